// The plugin's fourteen exports, resolved by name from a library loaded by path. The
// function types come from the plugin's own header, so a change there shows up here at
// compile time instead of as a crash at run time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_os.h"
#include "murven_capture.h"

namespace host {

struct PluginApi {
    decltype(&::UnityPluginLoad) UnityPluginLoad = nullptr;
    decltype(&::UnityRenderingExtEvent) UnityRenderingExtEvent = nullptr;
    decltype(&::CreateCaptureProtocol) CreateCaptureProtocol = nullptr;
    decltype(&::DestroyCaptureProtocol) DestroyCaptureProtocol = nullptr;
    decltype(&::IsCaptureProtocolCreated) IsCaptureProtocolCreated = nullptr;
    decltype(&::IsConnected) IsConnected = nullptr;
    decltype(&::SetApplicationOutput) SetApplicationOutput = nullptr;
    decltype(&::SetAudio) SetAudio = nullptr;
    decltype(&::GetRequestedFrame) GetRequestedFrame = nullptr;
    decltype(&::CreateCapture) CreateCapture = nullptr;
    decltype(&::DestroyCapture) DestroyCapture = nullptr;
    decltype(&::GetResourceContext) GetResourceContext = nullptr;
    decltype(&::SubmitRenderFrame) SubmitRenderFrame = nullptr;
    decltype(&::GetRenderEventFunc) GetRenderEventFunc = nullptr;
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
