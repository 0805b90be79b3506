/*
 * Loads a DLL by path, fills one function pointer per listed export, and later frees the module
 * and checks that the process no longer has it.
 */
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
// The `&=` does not short-circuit, so resolving goes on after a failure and the error names each
// missing export.
#define MURVEN_DLL_RESOLVE(name) ok &= Resolve(module, #name, name, error);
    MURVEN_CAPTURE_EXPORTS(MURVEN_DLL_RESOLVE)
#undef MURVEN_DLL_RESOLVE
    return ok;
}

bool PluginDll::Unload() {
    if (module == nullptr) return true;
    char name[MAX_PATH] = {};
    // The path is read before FreeLibrary, because the handle names nothing once the module is
    // gone.
    GetModuleFileNameA(module, name, MAX_PATH);
    FreeLibrary(std::exchange(module, nullptr));
    return GetModuleHandleA(name) == nullptr;
}

}  // namespace windows_test
