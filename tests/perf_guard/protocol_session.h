// One plugin protocol for the length of a test or benchmark, made through the exports as a
// game makes it: the mock, or the bridge protocol over a chosen bridge runtime. The bridge
// runtime is found by the plugin's own loader, pointed at the runtime's application folder
// through "ZAM_APP_PATH".
#pragma once

#include <string>

#include "bridge_sdk/bridge_runtime.h"
#include "d3d11/fake_d3d11.h"
#include "murven_capture.h"
#include "platform/os.h"

namespace perf {

enum class Protocol { Mock, NoopBridge, StandInBridge };

const char* ProtocolName(Protocol protocol);

// The native OS, except that "ZAM_APP_PATH" names a chosen folder.
class AppFolderOs final : public platform::Os {
public:
    explicit AppFolderOs(std::string folder) : folder_(std::move(folder)) {}

    uint32_t ReadEnvironment(const char* name, char* buffer, uint32_t size) override;
    int32_t OpenUserKey(const char* subkey, platform::RegistryKey* key) override {
        return native().OpenUserKey(subkey, key);
    }
    int32_t ReadKeyString(platform::RegistryKey key, const char* subkey, const char* valueName, char* data,
                          uint32_t* size) override {
        return native().ReadKeyString(key, subkey, valueName, data, size);
    }
    int32_t CloseKey(platform::RegistryKey key) override { return native().CloseKey(key); }
    bool ReferenceLoadedModule(const char* name, platform::ModuleHandle* module) override {
        return native().ReferenceLoadedModule(name, module);
    }
    platform::ModuleHandle LoadModuleFile(const char* path) override { return native().LoadModuleFile(path); }
    bool ReleaseModule(platform::ModuleHandle module) override { return native().ReleaseModule(module); }
    uint32_t ModulePathOfAddress(const void* address, char* buffer, uint32_t size) override {
        return native().ModulePathOfAddress(address, buffer, size);
    }
    void* FindSymbol(platform::ModuleHandle module, const char* name) override {
        return native().FindSymbol(module, name);
    }
    uint32_t ModuleFileName(platform::ModuleHandle module, char16_t* buffer, uint32_t size) override {
        return native().ModuleFileName(module, buffer, size);
    }
    uint32_t VersionInfoSize(const char16_t* file, uint32_t* handle) override {
        return native().VersionInfoSize(file, handle);
    }
    bool ReadVersionInfo(const char16_t* file, uint32_t handle, uint32_t size, void* data) override {
        return native().ReadVersionInfo(file, handle, size, data);
    }
    bool QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) override {
        return native().QueryVersionValue(block, subBlock, value, length);
    }
    void* AllocateZeroed(size_t size) override { return native().AllocateZeroed(size); }
    bool FreeAllocation(void* block) override { return native().FreeAllocation(block); }
    int32_t FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) override {
        return native().FormatThree(buffer, size, format, a, b, c);
    }
    void WriteDebugOutput(const char* text) override { native().WriteDebugOutput(text); }

private:
    static platform::Os& native() { return platform::NativeOs(); }
    std::string folder_;
};

class ProtocolSession {
public:
    explicit ProtocolSession(Protocol protocol);
    ~ProtocolSession();
    ProtocolSession(const ProtocolSession&) = delete;
    ProtocolSession& operator=(const ProtocolSession&) = delete;

    // Empty when the protocol is loaded and its bridge runtime (if any) is the one asked
    // for; otherwise what went wrong.
    const std::string& failure() const { return failure_; }

    // The loaded runtime's own ZamSDKSet, for calls that bypass the plugin; null for the mock.
    bridge_sdk::ZamSDKSetFn runtimeSet() const { return runtimeSet_; }

private:
    void OpenRuntime(Protocol protocol, const std::string& folder);

    AppFolderOs* os_ = nullptr;
    platform::Os* replacedOs_ = nullptr;
    platform::ModuleHandle runtime_ = nullptr;
    bridge_sdk::ZamSDKSetFn runtimeSet_ = nullptr;
    stand_in::FakeDevice device_;
    std::string failure_;
};

}  // namespace perf
