// The operating system as the bridge loader sees it: environment, the current user's
// registry, dynamic modules, file version resources, the process heap and debugger output.
//
// Each operation keeps the semantics of the Win32 call it is named after in its comment, so
// that the loader is one portable piece: the Windows implementation forwards to that call,
// the POSIX one gives the nearest meaning (no registry, no version resources), and tests
// install a scripted fake with SetCurrentOs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// Opaque handles; each implementation casts its own handles to and from them.
using ModuleHandle = struct OpaqueModule*;
using RegistryKey = struct OpaqueRegistryKey*;

// Registry status codes the loader distinguishes (Win32 error codes).
inline constexpr int32_t kStatusSuccess = 0;
inline constexpr int32_t kStatusFileNotFound = 2;

// Win32 MAX_PATH, in characters of either width.
inline constexpr uint32_t kMaxPath = 260;

inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;

// The root block of a version resource, laid out as VS_FIXEDFILEINFO.
struct FixedFileInfo {
    uint32_t signature;
    uint32_t structVersion;
    uint32_t fileVersionMS;
    uint32_t fileVersionLS;
    uint32_t productVersionMS;
    uint32_t productVersionLS;
    uint32_t fileFlagsMask;
    uint32_t fileFlags;
    uint32_t fileOS;
    uint32_t fileType;
    uint32_t fileSubtype;
    uint32_t fileDateMS;
    uint32_t fileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52);

class Os {
public:
    virtual ~Os() = default;

    // GetEnvironmentVariableA: 0 when the variable is unset; when it fits, the number of
    // characters stored without the terminator; when `size` is too small, the size needed
    // including the terminator, and the buffer's contents are unspecified.
    virtual uint32_t ReadEnvironment(const char* name, char* buffer, uint32_t size) = 0;

    // RegOpenKeyA under HKEY_CURRENT_USER: a status code, kStatusFileNotFound when the key
    // does not exist; `key` is set only on success.
    virtual int32_t OpenUserKey(const char* subkey, RegistryKey* key) = 0;
    // RegGetValueA restricted to string values (RRF_RT_REG_SZ): on entry `*size` is the
    // buffer's size in bytes, on success the bytes written including the terminator.
    virtual int32_t ReadKeyString(RegistryKey key, const char* subkey, const char* valueName, char* data,
                                  uint32_t* size) = 0;
    // RegCloseKey.
    virtual int32_t CloseKey(RegistryKey key) = 0;

    // GetModuleHandleExA with no flags: true when a module of that name is already in the
    // process, and then `module` holds a counted reference that ReleaseModule gives back.
    virtual bool ReferenceLoadedModule(const char* name, ModuleHandle* module) = 0;
    // LoadLibraryA: null on failure.
    virtual ModuleHandle LoadModuleFile(const char* path) = 0;
    // FreeLibrary.
    virtual bool ReleaseModule(ModuleHandle module) = 0;
    // GetProcAddress: null when the module has no such export.
    virtual void* FindSymbol(ModuleHandle module, const char* name) = 0;
    // GetModuleHandleExA for the module that holds `address`, without taking a reference,
    // then GetModuleFileNameA: the characters stored without the terminator, 0 when no
    // module holds the address or the path does not fit in `size` with its terminator.
    virtual uint32_t ModulePathOfAddress(const void* address, char* buffer, uint32_t size) = 0;
    // GetModuleFileNameW: the characters stored without the terminator, 0 on failure; a
    // name that does not fit is cut to `size` characters including the terminator, and
    // the result is then `size`.
    virtual uint32_t ModuleFileName(ModuleHandle module, char16_t* buffer, uint32_t size) = 0;

    // GetFileVersionInfoSizeW: the resource's size in bytes, 0 when there is none; sets
    // `*handle` to 0 (the call's documented out-value).
    virtual uint32_t VersionInfoSize(const char16_t* file, uint32_t* handle) = 0;
    // GetFileVersionInfoW.
    virtual bool ReadVersionInfo(const char16_t* file, uint32_t handle, uint32_t size, void* data) = 0;
    // VerQueryValueW: `*value` points into `block`; for the root block u"\\" it is a
    // FixedFileInfo and `*length` its size.
    virtual bool QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) = 0;

    // HeapAlloc on the process heap with HEAP_ZERO_MEMORY: null on failure.
    virtual void* AllocateZeroed(size_t size) = 0;
    // HeapFree on the process heap.
    virtual bool FreeAllocation(void* block) = 0;

    // wsprintfA with three int arguments, for formats of "%d" conversions and plain text:
    // the characters written without the terminator. `buffer` holds at least `size` bytes,
    // and the formatted text must fit in it.
    virtual int32_t FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) = 0;

    // OutputDebugStringA.
    virtual void WriteDebugOutput(const char* text) = 0;
};

// The implementation for the operating system the plugin was built for.
Os& NativeOs();

// How this operating system names a shared library's file: prefix, stem, extension
// ("plom.dll" on Windows, "libplom.so" on POSIX systems).
extern const char* const kLibraryPrefix;
extern const char* const kLibraryExtension;

// What the native implementation can answer at all: a report that explains the loader's
// steps tells "this machine has none" apart from "not there".
struct OsFacilities {
    bool registry;
    bool versionResources;
    bool debugOutputIsStandardError;  // where WriteDebugOutput writes
};
OsFacilities NativeOsFacilities();

namespace detail {
inline std::atomic<Os*> currentOs{nullptr};
}  // namespace detail

// The instance every caller goes through: the native one unless a test installed another.
inline Os& CurrentOs() {
    Os* os = detail::currentOs.load(std::memory_order_acquire);
    return os != nullptr ? *os : NativeOs();
}

// Installs `os` (null restores the native instance) and returns the one it replaces, or
// null when that was the native one.
inline Os* SetCurrentOs(Os* os) { return detail::currentOs.exchange(os, std::memory_order_acq_rel); }

}  // namespace platform
