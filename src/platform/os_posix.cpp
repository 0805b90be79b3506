// The OS seam on POSIX systems. There is no registry and no version resource here: every
// key is missing and every module has no version, which the loader treats as "look
// elsewhere" and "accept" respectively.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os.h"

namespace platform {
namespace {

// ERROR_INVALID_HANDLE: no key can have been opened, so none can be closed.
constexpr int32_t kStatusInvalidHandle = 6;

// Decodes one UTF-8 sequence at `text`; a byte that does not start a valid sequence stands
// for itself, so that any byte string still gives a usable name.
char32_t DecodeUtf8(const unsigned char*& text) {
    // Stepping past the lead byte first means every fallback below consumes exactly one byte, so
    // the caller's loop moves forward on malformed input too.
    const unsigned char lead = *text++;
    int follow = 0;
    char32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF5) {
        follow = 3;
        code = lead & 0x07u;
    } else if (lead >= 0xE0) {
        follow = 2;
        code = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        // Lead bytes C0 and C1 could only encode ASCII the long way, so two-byte sequences start
        // at C2. For C3 A9, 0x03 shifted left by 6 and joined with 0x29 gives U+00E9.
        follow = 1;
        code = lead & 0x1Fu;
    } else {
        return lead;
    }
    const unsigned char* cursor = text;
    for (int i = 0; i < follow; ++i, ++cursor) {
        // A zero terminator is not a continuation byte either, so a sequence cut off by the end of
        // the string stops here and nothing past the terminator is read.
        if ((*cursor & 0xC0u) != 0x80u) return lead;
        code = (code << 6) | (*cursor & 0x3Fu);
    }
    const bool overlong = (follow == 2 && code < 0x800) || (follow == 3 && code < 0x10000);
    // Overlong forms and surrogate code points are not valid UTF-8. `text` still points just after
    // the lead byte here, so the bytes that follow are decoded again on their own.
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return lead;
    text = cursor;
    return code;
}

class PosixOs final : public Os {
public:
    uint32_t ReadEnvironment(const char* name, char* buffer, uint32_t size) override {
        if (name == nullptr) return 0;
        const char* value = std::getenv(name);
        if (value == nullptr) return 0;
        const size_t length = std::strlen(value);
        // The terminator needs a slot too: "abc" with size 3 returns 4 and stores nothing, with
        // size 4 it returns 3. A null buffer acts as a size query. A variable set to an empty
        // string returns 0 when it fits, the same as an unset one.
        if (length >= size || buffer == nullptr) return static_cast<uint32_t>(length + 1);
        std::memcpy(buffer, value, length + 1);
        return static_cast<uint32_t>(length);
    }

    int32_t OpenUserKey(const char*, RegistryKey*) override { return kStatusFileNotFound; }
    int32_t ReadKeyString(RegistryKey, const char*, const char*, char*, uint32_t*) override {
        return kStatusFileNotFound;
    }
    int32_t CloseKey(RegistryKey) override { return kStatusInvalidHandle; }

    // Succeeds only for an object that is already loaded. The handle carries a reference, which
    // ReleaseModule must give back.
    bool ReferenceLoadedModule(const char* name, ModuleHandle* module) override {
        if (name == nullptr || module == nullptr) return false;
        // RTLD_NOLOAD matches a loaded object by the name it was opened with or by its
        // soname, and takes a reference without loading anything.
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (handle == nullptr) return false;
        *module = static_cast<ModuleHandle>(handle);
        return true;
    }

    ModuleHandle LoadModuleFile(const char* path) override {
        if (path == nullptr) return nullptr;
        // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency gives
        // null here instead of stopping the process at a later call. RTLD_LOCAL keeps the module's
        // symbols out of the lookup for libraries loaded afterwards.
        return static_cast<ModuleHandle>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
    }

    // dlclose reports success as 0, hence the comparison; a null handle is refused before the
    // call.
    bool ReleaseModule(ModuleHandle module) override { return module != nullptr && dlclose(module) == 0; }

    void* FindSymbol(ModuleHandle module, const char* name) override {
        if (module == nullptr || name == nullptr) return nullptr;
        return dlsym(module, name);
    }

    uint32_t ModulePathOfAddress(const void* address, char* buffer, uint32_t size) override {
        Dl_info info{};
        // dladdr signals failure with 0, the opposite of dlinfo and dlclose.
        if (buffer == nullptr || size == 0 || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return 0;
        const size_t length = std::strlen(info.dli_fname);
        if (length >= size) return 0;
        std::memcpy(buffer, info.dli_fname, length + 1);
        return static_cast<uint32_t>(length);
    }

    uint32_t ModuleFileName(ModuleHandle module, char16_t* buffer, uint32_t size) override {
        if (module == nullptr || buffer == nullptr || size == 0) return 0;
        link_map* map = nullptr;
        // The loader's link map holds the path of the opened object as bytes, which the loop below
        // turns into UTF-16.
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return 0;
        const auto* text = reinterpret_cast<const unsigned char*>(map->l_name);
        uint32_t stored = 0;
        while (*text != 0) {
            const char32_t code = DecodeUtf8(text);
            const uint32_t units = code >= 0x10000 ? 2 : 1;
            // One slot stays reserved for the terminator. With size 4, three single-unit
            // characters are stored and 3 is returned; a fourth makes 3 + 1 reach 4, so the name
            // is cut and 4 is returned.
            if (stored + units >= size) {
                buffer[size - 1] = 0;
                return size;
            }
            if (units == 2) {
                // Code points above U+FFFF take a surrogate pair: U+1F600 less 0x10000 is 0xF600,
                // whose upper bits give D83D and whose low ten bits give DE00.
                buffer[stored++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                buffer[stored++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                buffer[stored++] = static_cast<char16_t>(code);
            }
        }
        buffer[stored] = 0;
        return stored;
    }

    uint32_t VersionInfoSize(const char16_t*, uint32_t* handle) override {
        if (handle != nullptr) *handle = 0;
        return 0;
    }
    bool ReadVersionInfo(const char16_t*, uint32_t, uint32_t, void*) override { return false; }
    bool QueryVersionValue(const void*, const char16_t*, void**, uint32_t*) override { return false; }

    // calloc may return null for a zero size, which a caller would take for a failed allocation,
    // so one byte is requested instead.
    void* AllocateZeroed(size_t size) override { return std::calloc(1, size == 0 ? 1 : size); }
    bool FreeAllocation(void* block) override {
        std::free(block);
        return true;
    }

    int32_t FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) override {
        if (buffer == nullptr || size == 0 || format == nullptr) return 0;
        const int written = std::snprintf(buffer, size, format, a, b, c);
        if (written < 0) {
            buffer[0] = 0;
            return 0;
        }
        // snprintf returns the length the full text would have had. For 10, 20 and 30 with
        // "%d.%d.%d" that is 8; a buffer of 8 holds only 7 characters and the terminator, so 7 is
        // returned.
        return written < static_cast<int>(size) ? written : static_cast<int32_t>(size - 1);
    }

    void WriteDebugOutput(const char* text) override {
        if (text == nullptr) return;
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
};

}  // namespace

// The instance is built on the first call, and C++ makes that initialisation happen once even when
// threads race to it.
Os& NativeOs() {
    static PosixOs os;
    return os;
}

const char* const kLibraryPrefix = "lib";
const char* const kLibraryExtension = ".so";

OsFacilities NativeOsFacilities() { return {false, false, true}; }

}  // namespace platform
