// The stand-in bridge's control exports, resolved from the copy the plugin loaded, so that
// a test reads the very store the plugin wrote.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zam_bridge_control.h"

namespace windows_test {

struct StandInControls {
    // Resolves every control from the module named "ZAM_Bridge.dll" in this process.
    bool Resolve(std::string& error);

    // The bytes of one value of a published frame; empty when it is not there.
    std::vector<unsigned char> Published(uint64_t frame, const char* key, uint32_t* kind = nullptr) const;
    // The device of the last SetDirectXDriver call the stand-in saw, or null.
    void* LastDevice() const;

    decltype(&::ZamStandInReset) Reset = nullptr;
    decltype(&::ZamStandInSeed) Seed = nullptr;
    decltype(&::ZamStandInCallCount) CallCount = nullptr;
    decltype(&::ZamStandInGetCall) GetCall = nullptr;
    decltype(&::ZamStandInPublishedCount) PublishedCount = nullptr;
    decltype(&::ZamStandInPublishedValue) PublishedValue = nullptr;
};

}  // namespace windows_test
