#include "plugin_api.h"

namespace host {
namespace {

template <typename Function>
void Resolve(const Module& module, const char* name, Function& slot, std::vector<std::string>& missing) {
    slot = ResolveAs<Function>(module, name);
    if (slot == nullptr) missing.emplace_back(name);
}

}  // namespace

std::optional<LoadedPlugin> LoadPlugin(const std::string& path, std::string& error) {
    std::optional<Module> module = Module::Open(path, error);
    if (!module) {
        error = "cannot load " + path + ": " + error;
        return std::nullopt;
    }
    LoadedPlugin plugin{std::move(*module), {}};
    PluginApi& api = plugin.api;
    std::vector<std::string> missing;
    const Module& m = plugin.module;
    Resolve(m, "UnityPluginLoad", api.UnityPluginLoad, missing);
    Resolve(m, "UnityRenderingExtEvent", api.UnityRenderingExtEvent, missing);
    Resolve(m, "CreateCaptureProtocol", api.CreateCaptureProtocol, missing);
    Resolve(m, "DestroyCaptureProtocol", api.DestroyCaptureProtocol, missing);
    Resolve(m, "IsCaptureProtocolCreated", api.IsCaptureProtocolCreated, missing);
    Resolve(m, "IsConnected", api.IsConnected, missing);
    Resolve(m, "SetApplicationOutput", api.SetApplicationOutput, missing);
    Resolve(m, "SetAudio", api.SetAudio, missing);
    Resolve(m, "GetRequestedFrame", api.GetRequestedFrame, missing);
    Resolve(m, "CreateCapture", api.CreateCapture, missing);
    Resolve(m, "DestroyCapture", api.DestroyCapture, missing);
    Resolve(m, "GetResourceContext", api.GetResourceContext, missing);
    Resolve(m, "SubmitRenderFrame", api.SubmitRenderFrame, missing);
    Resolve(m, "GetRenderEventFunc", api.GetRenderEventFunc, missing);
    if (!missing.empty()) {
        error = path + " lacks the export(s):";
        for (const std::string& name : missing) error += " " + name;
        return std::nullopt;
    }
    return plugin;
}

}  // namespace host
