// The shipped plugin as a game loads it: the DLL by file, each of the fourteen entry
// points by its undecorated name. Nothing of the plugin is linked into the test.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "murven_capture.h"

namespace windows_test {

struct PluginDll {
    // Loads the DLL and resolves every entry point; `error` says what failed.
    bool Load(const char* path, std::string& error);
    // FreeLibrary; true when the module is then gone from the process.
    bool Unload();

    HMODULE module = nullptr;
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

}  // namespace windows_test
