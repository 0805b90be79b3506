// The OS seam on Windows: each operation is the one Win32 call its declaration names, with
// the arguments passed through, so that the loader's behaviour is Windows' own.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
#include <winver.h>

#include "platform/os.h"

namespace platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the wide calls as is");
static_assert(sizeof(VS_FIXEDFILEINFO) == sizeof(FixedFileInfo), "the root block is handed out unchanged");

// These helpers only reinterpret the handle's bits. They take no reference and check nothing, so
// null stays null and ownership stays where it was.
HMODULE ToNative(ModuleHandle module) { return reinterpret_cast<HMODULE>(module); }
ModuleHandle FromNative(HMODULE module) { return reinterpret_cast<ModuleHandle>(module); }
HKEY ToNative(RegistryKey key) { return reinterpret_cast<HKEY>(key); }
RegistryKey FromNative(HKEY key) { return reinterpret_cast<RegistryKey>(key); }
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

class Win32Os final : public Os {
public:
    // Arguments go through unchecked. An empty value and an unset variable both give 0, and
    // GetLastError is what tells them apart.
    uint32_t ReadEnvironment(const char* name, char* buffer, uint32_t size) override {
        return GetEnvironmentVariableA(name, buffer, size);
    }

    int32_t OpenUserKey(const char* subkey, RegistryKey* key) override {
        HKEY opened = nullptr;
        const LONG status = RegOpenKeyA(HKEY_CURRENT_USER, subkey, &opened);
        // The caller's `key` is written only when the open succeeded, so on failure it keeps what
        // it held. A key that was opened must go back through CloseKey.
        if (status == ERROR_SUCCESS) *key = FromNative(opened);
        return status;
    }

    int32_t ReadKeyString(RegistryKey key, const char* subkey, const char* valueName, char* data,
                          uint32_t* size) override {
        // DWORD is unsigned long, a different type from uint32_t even at equal width, so the size
        // travels through a local and is copied back. The copy also happens on failure: when the
        // buffer is too small, the call leaves the size it needs there.
        DWORD bytes = *size;
        const LONG status = RegGetValueA(ToNative(key), subkey, valueName, RRF_RT_REG_SZ, nullptr, data, &bytes);
        *size = bytes;
        return status;
    }

    int32_t CloseKey(RegistryKey key) override { return RegCloseKey(ToNative(key)); }

    bool ReferenceLoadedModule(const char* name, ModuleHandle* module) override {
        HMODULE found = nullptr;
        // Without flags the call raises the module's reference count, so each true result must be
        // matched by one ReleaseModule.
        if (GetModuleHandleExA(0, name, &found) == 0) return false;
        *module = FromNative(found);
        return true;
    }

    ModuleHandle LoadModuleFile(const char* path) override { return FromNative(LoadLibraryA(path)); }

    // Gives back one reference; the module leaves the process only when its count reaches zero.
    bool ReleaseModule(ModuleHandle module) override { return FreeLibrary(ToNative(module)) != 0; }

    void* FindSymbol(ModuleHandle module, const char* name) override {
        // A function pointer of unknown type: through void* without a cast-function-type warning.
        return reinterpret_cast<void*>(GetProcAddress(ToNative(module), name));
    }

    uint32_t ModulePathOfAddress(const void* address, char* buffer, uint32_t size) override {
        HMODULE holder = nullptr;
        // The first flag makes the name parameter be read as an address, which is why `address` is
        // cast to a character pointer below. The second leaves the reference count alone, so
        // nothing has to be released afterwards.
        const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
        if (size == 0 || GetModuleHandleExA(flags, static_cast<const char*>(address), &holder) == 0) return 0;
        // When the path does not fit, the call fills the buffer and returns `size` itself. Only a
        // result below `size` is therefore a whole path.
        const DWORD length = GetModuleFileNameA(holder, buffer, size);
        // A cut path names another file.
        return length < size ? length : 0;
    }

    uint32_t ModuleFileName(ModuleHandle module, char16_t* buffer, uint32_t size) override {
        // Unlike ModulePathOfAddress, a cut name is passed on: a result equal to `size` tells the
        // caller to retry with a larger buffer.
        return GetModuleFileNameW(ToNative(module), reinterpret_cast<wchar_t*>(buffer), size);
    }

    uint32_t VersionInfoSize(const char16_t* file, uint32_t* handle) override {
        // The caller's preset goes in, so that a call which leaves it alone is visible.
        DWORD value = *handle;
        const DWORD size = GetFileVersionInfoSizeW(Wide(file), &value);
        *handle = value;
        return size;
    }

    bool ReadVersionInfo(const char16_t* file, uint32_t handle, uint32_t size, void* data) override {
        // `size` should be the value VersionInfoSize returned for the same file, and `data` must
        // have room for that many bytes. The Win32 call ignores the handle.
        return GetFileVersionInfoW(Wide(file), handle, size, data) != 0;
    }

    bool QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) override {
        // Starting from 0 gives `*length` a defined value even when the query fails. `*value`
        // points into `block`, so it is valid only while the block is.
        UINT bytes = 0;
        const BOOL found = VerQueryValueW(block, Wide(subBlock), value, &bytes);
        *length = bytes;
        return found != 0;
    }

    void* AllocateZeroed(size_t size) override { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }

    bool FreeAllocation(void* block) override { return HeapFree(GetProcessHeap(), 0, block) != 0; }

    int32_t FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) override {
        if (size == 0) return 0;
        // wsprintfA takes no buffer size, so the caller must provide the room. Three int values in
        // "%d.%d.%d" need at most 36 bytes: 11 characters each, two dots and the terminator.
        return wsprintfA(buffer, format, a, b, c);
    }

    void WriteDebugOutput(const char* text) override { OutputDebugStringA(text); }
};

}  // namespace

Os& NativeOs() {
    static Win32Os os;
    return os;
}

const char* const kLibraryPrefix = "";
const char* const kLibraryExtension = ".dll";

// The values follow the field order of OsFacilities: registry, version resources, and false
// because debug output goes to the debugger and not to standard error.
OsFacilities NativeOsFacilities() { return {true, true, false}; }

}  // namespace platform
