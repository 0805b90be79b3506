/*
 * Opens the plugin's module and fills one slot of PluginApi for each name in
 * MURVEN_CAPTURE_EXPORTS, succeeding only when every export is found.
 */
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
        // error already holds the reason from Module::Open, which is kept at the end of the new
        // text.
        error = "cannot load " + path + ": " + error;
        return std::nullopt;
    }
    LoadedPlugin plugin{std::move(*module), {}};
    PluginApi& api = plugin.api;
    // Missing names are gathered instead of stopping at the first, so one error lists them all.
    std::vector<std::string> missing;
    const Module& m = plugin.module;
#define MURVEN_HOST_RESOLVE(name) Resolve(m, #name, api.name, missing);
    MURVEN_CAPTURE_EXPORTS(MURVEN_HOST_RESOLVE)
#undef MURVEN_HOST_RESOLVE
    if (!missing.empty()) {
        error = path + " lacks the export(s):";
        for (const std::string& name : missing) error += " " + name;
        return std::nullopt;
    }
    return plugin;
}

}  // namespace host
