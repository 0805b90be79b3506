// The machine's own OS seam with one environment variable answered by the test, for tests
// that load real modules from the build tree but must not change the process environment.
#pragma once

#include <cstring>
#include <string>

#include "platform/os.h"

namespace test_support {

// Is the current OS from construction to destruction. If several are nested they must end in
// reverse order, because each puts back the one it found.
class EnvironmentOs final : public platform::Os {
public:
    // Members are initialised in the order they are declared, and previous_ comes last. The name
    // and value are therefore ready before SetCurrentOs makes this object reachable.
    EnvironmentOs(std::string name, std::string value)
        : name_(std::move(name)), value_(std::move(value)), previous_(platform::SetCurrentOs(this)) {}
    ~EnvironmentOs() override { platform::SetCurrentOs(previous_); }
    // A copy would not install itself, yet its destructor would still put previous_ back, possibly
    // while the original is in use.
    EnvironmentOs(const EnvironmentOs&) = delete;
    EnvironmentOs& operator=(const EnvironmentOs&) = delete;

    uint32_t ReadEnvironment(const char* name, char* buffer, uint32_t size) override {
        // The null test comes first because comparing a std::string with a null pointer is
        // undefined.
        if (name == nullptr || name_ != name) return native_.ReadEnvironment(name, buffer, size);
        // The size counts the terminator. For the value "abc", a size of 3 returns 4, the room
        // needed, and writes nothing; a size of 4 copies the text and returns 3, its length
        // without the terminator.
        if (value_.size() >= size) return static_cast<uint32_t>(value_.size() + 1);
        std::memcpy(buffer, value_.c_str(), value_.size() + 1);
        return static_cast<uint32_t>(value_.size());
    }
    // From here on each call goes to the native OS unchanged. Key and module handles are its own,
    // so they can be passed back without translation.
    int32_t OpenUserKey(const char* subkey, platform::RegistryKey* key) override {
        return native_.OpenUserKey(subkey, key);
    }
    int32_t ReadKeyString(platform::RegistryKey key, const char* subkey, const char* valueName, char* data,
                          uint32_t* size) override {
        return native_.ReadKeyString(key, subkey, valueName, data, size);
    }
    int32_t CloseKey(platform::RegistryKey key) override { return native_.CloseKey(key); }
    bool ReferenceLoadedModule(const char* name, platform::ModuleHandle* module) override {
        return native_.ReferenceLoadedModule(name, module);
    }
    platform::ModuleHandle LoadModuleFile(const char* path) override { return native_.LoadModuleFile(path); }
    bool ReleaseModule(platform::ModuleHandle module) override { return native_.ReleaseModule(module); }
    void* FindSymbol(platform::ModuleHandle module, const char* name) override {
        return native_.FindSymbol(module, name);
    }
    uint32_t ModulePathOfAddress(const void* address, char* buffer, uint32_t size) override {
        return native_.ModulePathOfAddress(address, buffer, size);
    }
    uint32_t ModuleFileName(platform::ModuleHandle module, char16_t* buffer, uint32_t size) override {
        return native_.ModuleFileName(module, buffer, size);
    }
    uint32_t VersionInfoSize(const char16_t* file, uint32_t* handle) override {
        return native_.VersionInfoSize(file, handle);
    }
    bool ReadVersionInfo(const char16_t* file, uint32_t handle, uint32_t size, void* data) override {
        return native_.ReadVersionInfo(file, handle, size, data);
    }
    bool QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) override {
        return native_.QueryVersionValue(block, subBlock, value, length);
    }
    void* AllocateZeroed(size_t size) override { return native_.AllocateZeroed(size); }
    bool FreeAllocation(void* block) override { return native_.FreeAllocation(block); }
    int32_t FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) override {
        return native_.FormatThree(buffer, size, format, a, b, c);
    }
    void WriteDebugOutput(const char* text) override { native_.WriteDebugOutput(text); }

private:
    // Calls are forwarded to the native OS, not to previous_. Created over another override, this
    // object hides that one's answers until it is destroyed.
    platform::Os& native_ = platform::NativeOs();
    std::string name_;
    std::string value_;
    platform::Os* previous_;
};

}  // namespace test_support
