#include "plugin_dll.h"

#include <utility>

namespace windows_test {
namespace {

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& slot, std::string& error) {
    void* address = reinterpret_cast<void*>(GetProcAddress(module, name));
    if (address == nullptr) {
        error += std::string(error.empty() ? "" : ", ") + "no export " + name;
        return false;
    }
    slot = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

bool PluginDll::Load(const char* path, std::string& error) {
    module = LoadLibraryA(path);
    if (module == nullptr) {
        error = "LoadLibraryA(" + std::string(path) + ") failed with " + std::to_string(GetLastError());
        return false;
    }
    bool ok = true;
    ok &= Resolve(module, "UnityPluginLoad", UnityPluginLoad, error);
    ok &= Resolve(module, "UnityRenderingExtEvent", UnityRenderingExtEvent, error);
    ok &= Resolve(module, "CreateCaptureProtocol", CreateCaptureProtocol, error);
    ok &= Resolve(module, "DestroyCaptureProtocol", DestroyCaptureProtocol, error);
    ok &= Resolve(module, "IsCaptureProtocolCreated", IsCaptureProtocolCreated, error);
    ok &= Resolve(module, "IsConnected", IsConnected, error);
    ok &= Resolve(module, "SetApplicationOutput", SetApplicationOutput, error);
    ok &= Resolve(module, "SetAudio", SetAudio, error);
    ok &= Resolve(module, "GetRequestedFrame", GetRequestedFrame, error);
    ok &= Resolve(module, "CreateCapture", CreateCapture, error);
    ok &= Resolve(module, "DestroyCapture", DestroyCapture, error);
    ok &= Resolve(module, "GetResourceContext", GetResourceContext, error);
    ok &= Resolve(module, "SubmitRenderFrame", SubmitRenderFrame, error);
    ok &= Resolve(module, "GetRenderEventFunc", GetRenderEventFunc, error);
    return ok;
}

bool PluginDll::Unload() {
    if (module == nullptr) return true;
    char name[MAX_PATH] = {};
    GetModuleFileNameA(module, name, MAX_PATH);
    FreeLibrary(std::exchange(module, nullptr));
    return GetModuleHandleA(name) == nullptr;
}

}  // namespace windows_test
