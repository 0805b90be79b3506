// A scripted operating system for the bridge loader's tests: environment, registry keys
// and values, module files and modules already in the process, version resources. It
// records what it was asked, and installs itself as the current OS while it lives.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"

namespace test_support {

// A module's version resource, and the ways reading it can go wrong.
struct FakeVersion {
    using Parts = std::array<uint16_t, 4>;  // P1.P2.P3.P4
    Parts parts{};
    uint32_t signature = platform::kFixedFileInfoSignature;
    uint32_t handleOut = 0;  // what the size query leaves in its handle out-argument
    bool readFails = false;
    bool queryFails = false;
    uint32_t reportedLength = sizeof(platform::FixedFileInfo);
};

struct FakeModuleSpec {
    std::set<std::string> missingExports;
    std::optional<FakeVersion> version;
    // Entry points for exports the test calls; every other export resolves to an address
    // that must not be called, except ZamSDKSet, ZamSDKGet and SetDirectXDriver, which
    // default to functions that return 0.
    std::map<std::string, void*> symbols;
};

class FakeOs final : public platform::Os {
public:
    FakeOs();
    ~FakeOs() override;
    FakeOs(const FakeOs&) = delete;
    FakeOs& operator=(const FakeOs&) = delete;

    // Scripting.
    void SetEnvironment(const std::string& name, const std::string& value);
    void SetRegistryValue(const std::string& subkey, const std::string& valueName, const std::string& value);
    // The key exists (without values) unless `status` makes opening it fail.
    void SetRegistryKey(const std::string& subkey, int32_t openStatus = platform::kStatusSuccess);
    // A file LoadModuleFile can load by exactly this path.
    void AddModuleFile(const std::string& path, FakeModuleSpec spec = {});
    // A module the process already has, holding one reference of its own (the host's).
    void AddLoadedModule(const std::string& path, FakeModuleSpec spec = {});
    FakeModuleSpec& Spec(const std::string& path);
    void FailAllocations(bool on) { failAllocations_ = on; }
    // The file every address belongs to, for ModulePathOfAddress; empty: none.
    std::string modulePathOfAddresses;

    // What was asked.
    std::vector<std::string> environmentRead;
    std::vector<std::string> loadedNamesAsked;  // ReferenceLoadedModule
    std::vector<std::string> pathsTried;        // LoadModuleFile
    std::vector<std::string> keysOpened;        // OpenUserKey, whatever the outcome
    std::vector<std::string> valuesRead;        // ReadKeyString's value names
    std::vector<std::string> symbolsLooked;
    std::vector<std::string> debugLines;
    uint32_t badHandles = 0;  // calls with a handle this fake never gave out

    // The references the process holds on a module (0: not in the process).
    uint32_t References(const std::string& path) const;
    size_t OpenKeys() const { return openKeys_.size(); }
    size_t OutstandingAllocations() const { return allocations_.size(); }

    uint32_t ReadEnvironment(const char* name, char* buffer, uint32_t size) override;
    int32_t OpenUserKey(const char* subkey, platform::RegistryKey* key) override;
    int32_t ReadKeyString(platform::RegistryKey key, const char* subkey, const char* valueName, char* data,
                          uint32_t* size) override;
    int32_t CloseKey(platform::RegistryKey key) override;
    bool ReferenceLoadedModule(const char* name, platform::ModuleHandle* module) override;
    platform::ModuleHandle LoadModuleFile(const char* path) override;
    bool ReleaseModule(platform::ModuleHandle module) override;
    void* FindSymbol(platform::ModuleHandle module, const char* name) override;
    uint32_t ModulePathOfAddress(const void* address, char* buffer, uint32_t size) override;
    uint32_t ModuleFileName(platform::ModuleHandle module, char16_t* buffer, uint32_t size) override;
    uint32_t VersionInfoSize(const char16_t* file, uint32_t* handle) override;
    bool ReadVersionInfo(const char16_t* file, uint32_t handle, uint32_t size, void* data) override;
    bool QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) override;
    void* AllocateZeroed(size_t size) override;
    bool FreeAllocation(void* block) override;
    int32_t FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) override;
    void WriteDebugOutput(const char* text) override;

private:
    struct Module {
        std::string path;
        FakeModuleSpec spec;
        uint32_t references = 0;
    };
    struct Key {
        int32_t openStatus = platform::kStatusSuccess;
        std::map<std::string, std::string> values;
    };

    Module* FindModule(platform::ModuleHandle handle);
    Module* FindModuleFile(const char16_t* file);

    platform::Os* previous_ = nullptr;
    std::map<std::string, std::string> environment_;
    std::map<std::string, Key> registry_;
    std::map<std::string, Module> modules_;  // by path; node addresses are the handles
    std::multiset<const Key*> openKeys_;
    std::set<void*> allocations_;
    bool failAllocations_ = false;
};

}  // namespace test_support
