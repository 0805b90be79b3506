// The shipped plugin as a game loads it: the DLL by file, each of the fourteen entry
// points by its undecorated name. Nothing of the plugin is linked into the test.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "murven_capture.h"
#include "murven_capture_exports.h"

namespace windows_test {

struct PluginDll {
    // Loads the DLL and resolves every entry point; `error` says what failed.
    bool Load(const char* path, std::string& error);
    // FreeLibrary; true when the module is then gone from the process.
    bool Unload();

    HMODULE module = nullptr;
#define MURVEN_DLL_ENTRY_POINT(name) decltype(&::name) name = nullptr;
    MURVEN_CAPTURE_EXPORTS(MURVEN_DLL_ENTRY_POINT)
#undef MURVEN_DLL_ENTRY_POINT
};

}  // namespace windows_test
