// The plugin's own bridge loader, run in this program over an OS seam that records every
// call it makes: the doctor shows those steps instead of retracing the loader's rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os.h"

namespace host {

// One call the loader made, with what went in and what came back.
struct TracedCall {
    enum class Kind {
        ReadEnvironment,        // name; value (when it fitted); number
        OpenUserKey,            // name (the subkey); status
        ReadKeyString,          // name (the value's); value; status
        ReferenceLoadedModule,  // name; module (null: not in the process)
        LoadModuleFile,         // name (the path); module (null: failed)
        ReleaseModule,          // module
        FindSymbol,             // name; found
        VersionInfoSize,        // number (the size); status (the handle out-value)
        ReadVersionInfo,        // found
        QueryVersionValue,      // found; number (the length); version (when a fixed-file-info came back)
        DebugOutput,            // value
    };
    Kind kind;
    std::string name;
    std::string value;
    int64_t number = 0;
    int64_t status = 0;
    bool found = false;
    platform::ModuleHandle module = nullptr;
    std::optional<platform::FixedFileInfo> version;
};

// Forwards every call to `inner` and records the ones the loader's story is told by.
class TracingOs final : public platform::Os {
public:
    explicit TracingOs(platform::Os& inner) : inner_(inner) {}

    std::vector<TracedCall> calls;

    uint32_t ReadEnvironment(const char* name, char* buffer, uint32_t size) override;
    int32_t OpenUserKey(const char* subkey, platform::RegistryKey* key) override;
    int32_t ReadKeyString(platform::RegistryKey key, const char* subkey, const char* valueName, char* data,
                          uint32_t* size) override;
    int32_t CloseKey(platform::RegistryKey key) override { return inner_.CloseKey(key); }
    bool ReferenceLoadedModule(const char* name, platform::ModuleHandle* module) override;
    platform::ModuleHandle LoadModuleFile(const char* path) override;
    bool ReleaseModule(platform::ModuleHandle module) override;
    void* FindSymbol(platform::ModuleHandle module, const char* name) override;
    uint32_t ModulePathOfAddress(const void* address, char* buffer, uint32_t size) override {
        return inner_.ModulePathOfAddress(address, buffer, size);
    }
    uint32_t ModuleFileName(platform::ModuleHandle module, char16_t* buffer, uint32_t size) override {
        return inner_.ModuleFileName(module, buffer, size);
    }
    uint32_t VersionInfoSize(const char16_t* file, uint32_t* handle) override;
    bool ReadVersionInfo(const char16_t* file, uint32_t handle, uint32_t size, void* data) override;
    bool QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) override;
    void* AllocateZeroed(size_t size) override { return inner_.AllocateZeroed(size); }
    bool FreeAllocation(void* block) override { return inner_.FreeAllocation(block); }
    int32_t FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) override {
        return inner_.FormatThree(buffer, size, format, a, b, c);
    }
    void WriteDebugOutput(const char* text) override;

private:
    platform::Os& inner_;
};

// What one traced load found.
struct BridgeDiscovery {
    std::vector<TracedCall> calls;
    bool loaded = false;
    std::string reason;  // the loader's recorded reason, "no_error" after a success
    // Every required export by whether the module that was kept has it; empty when no
    // module was kept.
    std::vector<std::string> exportsFound;
    std::vector<std::string> exportsMissing;
};

// Loads and unloads the bridge with the plugin's own loader, as the bridge protocol does,
// over `os` traced; afterwards nothing of the bridge is held.
BridgeDiscovery DiscoverBridge(platform::Os& os);

}  // namespace host
