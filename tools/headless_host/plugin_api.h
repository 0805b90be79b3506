// The plugin's fourteen exports, resolved by name from a library loaded by path. The
// function types come from the plugin's own header, so a change there shows up here at
// compile time instead of as a crash at run time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_os.h"
#include "murven_capture.h"
#include "murven_capture_exports.h"

namespace host {

struct PluginApi {
#define MURVEN_HOST_ENTRY_POINT(name) decltype(&::name) name = nullptr;
    MURVEN_CAPTURE_EXPORTS(MURVEN_HOST_ENTRY_POINT)
#undef MURVEN_HOST_ENTRY_POINT
};

// The loaded plugin with every export resolved.
struct LoadedPlugin {
    Module module;
    PluginApi api;
};

// Loads the library and resolves all fourteen names. On failure `error` says why: the
// loader's reason, or every name that is missing.
std::optional<LoadedPlugin> LoadPlugin(const std::string& path, std::string& error);

}  // namespace host
