/*
 * Answers the OS seam from tables in memory, so that a test decides which environment values,
 * registry keys and modules are found. The test fills the tables, then the code under test calls
 * through the seam, and many of the calls record the names they were asked for. Key and module
 * handles are addresses of table entries, and one that is not open or loaded adds to badHandles
 * instead of being followed. Version data passes through the caller's block: ReadVersionInfo fills
 * a block from AllocateZeroed, and QueryVersionValue reads it back.
 */
#include "support/fake_os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace test_support {
namespace {

// Unlike the placeholder addresses below, these three can really be called; FindSymbol hands them
// out when the module's spec names no symbol of its own.
uint64_t InertSet(const char*, const void*, uint32_t, uint32_t) { return 0; }
uint64_t InertGet(const char*, void*, uint32_t, uint32_t) { return 0; }
uint64_t InertSetDriver(void*) { return 0; }

// Addresses for exports that only have to exist.
char uncallableExports[64];

// What ReadVersionInfo leaves in the caller's block, for QueryVersionValue to hand out.
struct VersionBlock {
    // Must stay the first member: QueryVersionValue returns the address of the whole block as the
    // address of this information.
    platform::FixedFileInfo info;
    uint32_t queryFails;
    uint32_t reportedLength;
};

// Keeps only the low byte of each unit, so just ASCII paths come through unchanged. Null gives an
// empty string.
std::string Narrow(const char16_t* text) {
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text) narrow.push_back(static_cast<char>(*text));
    return narrow;
}

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

FakeOs::FakeOs() : previous_(platform::SetCurrentOs(this)) {}

FakeOs::~FakeOs() {
    platform::SetCurrentOs(previous_);
    // Releases the blocks that the code under test did not give back through FreeAllocation.
    for (void* block : allocations_) std::free(block);
}

void FakeOs::SetEnvironment(const std::string& name, const std::string& value) { environment_[name] = value; }

void FakeOs::SetRegistryValue(const std::string& subkey, const std::string& valueName, const std::string& value) {
    registry_[subkey].values[valueName] = value;
}

void FakeOs::SetRegistryKey(const std::string& subkey, int32_t openStatus) {
    registry_[subkey].openStatus = openStatus;
}

void FakeOs::AddModuleFile(const std::string& path, FakeModuleSpec spec) {
    // With no references the file exists but is not loaded: LoadModuleFile finds it,
    // ReferenceLoadedModule does not. Adding a path again replaces its spec and resets its count.
    modules_[path] = Module{path, std::move(spec), 0};
}

void FakeOs::AddLoadedModule(const std::string& path, FakeModuleSpec spec) {
    // Starts with one reference, as if something else in the process had loaded it. After balanced
    // calls by the code under test, the count is back at 1, not 0.
    modules_[path] = Module{path, std::move(spec), 1};
}

// Lets a test change a module after adding it. A path that was never added throws
// std::out_of_range.
FakeModuleSpec& FakeOs::Spec(const std::string& path) { return modules_.at(path).spec; }

uint32_t FakeOs::References(const std::string& path) const {
    const auto it = modules_.find(path);
    return it == modules_.end() ? 0 : it->second.references;
}

FakeOs::Module* FakeOs::FindModule(platform::ModuleHandle handle) {
    // Compares addresses without following the handle, so a stale or invented one is counted and
    // refused. A module released down to zero references is refused as well.
    for (auto& [path, module] : modules_) {
        if (reinterpret_cast<platform::ModuleHandle>(&module) == handle && module.references > 0) return &module;
    }
    ++badHandles;
    return nullptr;
}

// Looks up by path alone; the module need not be loaded, unlike in FindModule.
FakeOs::Module* FakeOs::FindModuleFile(const char16_t* file) {
    const auto it = modules_.find(Narrow(file));
    return it == modules_.end() ? nullptr : &it->second;
}

uint32_t FakeOs::ReadEnvironment(const char* name, char* buffer, uint32_t size) {
    // Recorded before the lookup, so names that are not set appear as well.
    environmentRead.emplace_back(name);
    const auto it = environment_.find(name);
    if (it == environment_.end()) return 0;
    const std::string& value = it->second;
    if (value.size() >= size) return static_cast<uint32_t>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return static_cast<uint32_t>(value.size());
}

int32_t FakeOs::OpenUserKey(const char* subkey, platform::RegistryKey* key) {
    keysOpened.emplace_back(subkey);
    const auto it = registry_.find(subkey);
    if (it == registry_.end()) return platform::kStatusFileNotFound;
    if (it->second.openStatus != platform::kStatusSuccess) return it->second.openStatus;
    // ReadKeyString and CloseKey accept only keys listed here.
    openKeys_.insert(&it->second);
    *key = reinterpret_cast<platform::RegistryKey>(const_cast<Key*>(&it->second));
    return platform::kStatusSuccess;
}

int32_t FakeOs::ReadKeyString(platform::RegistryKey key, const char* subkey, const char* valueName, char* data,
                              uint32_t* size) {
    constexpr int32_t kStatusMoreData = 234;
    constexpr int32_t kStatusInvalidHandle = 6;
    valuesRead.emplace_back(valueName);
    const auto* opened = reinterpret_cast<const Key*>(key);
    // Checked before opened is followed, since the handle may be closed or not a key at all.
    if (openKeys_.count(opened) == 0) {
        ++badHandles;
        return kStatusInvalidHandle;
    }
    // The loader reads the key's own values only.
    if (subkey == nullptr || *subkey != 0) return platform::kStatusFileNotFound;
    const auto it = opened->values.find(valueName);
    if (it == opened->values.end()) return platform::kStatusFileNotFound;
    const auto needed = static_cast<uint32_t>(it->second.size() + 1);
    // Sizes include the terminator. For the value "abc", a size of 3 fails with the size set to 4,
    // so the caller can retry with enough room; success also reports 4.
    if (needed > *size) {
        *size = needed;
        return kStatusMoreData;
    }
    std::memcpy(data, it->second.c_str(), needed);
    *size = needed;
    return platform::kStatusSuccess;
}

int32_t FakeOs::CloseKey(platform::RegistryKey key) {
    const auto it = openKeys_.find(reinterpret_cast<const Key*>(key));
    if (it == openKeys_.end()) {
        ++badHandles;
        return 6;
    }
    openKeys_.erase(it);
    return platform::kStatusSuccess;
}

bool FakeOs::ReferenceLoadedModule(const char* name, platform::ModuleHandle* module) {
    loadedNamesAsked.emplace_back(name);
    for (auto& [path, candidate] : modules_) {
        // Matches the last path component exactly, case included, and only in loaded modules.
        // Success takes a reference, which the caller must give back through ReleaseModule.
        if (candidate.references > 0 && BaseName(path) == name) {
            ++candidate.references;
            *module = reinterpret_cast<platform::ModuleHandle>(&candidate);
            return true;
        }
    }
    return false;
}

platform::ModuleHandle FakeOs::LoadModuleFile(const char* path) {
    pathsTried.emplace_back(path);
    // The whole path must match the one the module was added under, and a repeated load only adds
    // a reference.
    const auto it = modules_.find(path);
    if (it == modules_.end()) return nullptr;
    ++it->second.references;
    return reinterpret_cast<platform::ModuleHandle>(&it->second);
}

bool FakeOs::ReleaseModule(platform::ModuleHandle handle) {
    Module* module = FindModule(handle);
    if (module == nullptr) return false;
    // Cannot wrap below zero, because FindModule returns only modules that still have a reference.
    --module->references;
    return true;
}

void* FakeOs::FindSymbol(platform::ModuleHandle handle, const char* name) {
    symbolsLooked.emplace_back(name);
    Module* module = FindModule(handle);
    // A missing export wins over everything else, even over an entry in the spec's symbols.
    if (module == nullptr || module->spec.missingExports.count(name) != 0) return nullptr;
    if (const auto it = module->spec.symbols.find(name); it != module->spec.symbols.end()) return it->second;
    const std::string_view wanted(name);
    if (wanted == "ZamSDKSet") return reinterpret_cast<void*>(&InertSet);
    if (wanted == "ZamSDKGet") return reinterpret_cast<void*>(&InertGet);
    if (wanted == "SetDirectXDriver") return reinterpret_cast<void*>(&InertSetDriver);
    // Any other name resolves to a non-null address inside the array, the same one each time
    // within a run. Two names may share an address, and none of these may be called.
    return &uncallableExports[std::hash<std::string_view>{}(wanted) % sizeof uncallableExports];
}

uint32_t FakeOs::ModulePathOfAddress(const void*, char* buffer, uint32_t size) {
    const std::string& path = modulePathOfAddresses;
    // An empty path stands for a failed lookup. A path that does not fit also returns 0, not the
    // room needed as ReadEnvironment does.
    if (path.empty() || path.size() >= size) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<uint32_t>(path.size());
}

uint32_t FakeOs::ModuleFileName(platform::ModuleHandle handle, char16_t* buffer, uint32_t size) {
    Module* module = FindModule(handle);
    if (module == nullptr || size == 0) return 0;
    const std::string& path = module->path;
    const auto length = static_cast<uint32_t>(path.size());
    // Cuts a long path and still terminates it. Ten characters with a size of 8 store seven and
    // return 8; with a size of 11 all ten fit and 10 is returned. A result equal to the size
    // therefore means the path was cut.
    const uint32_t stored = length < size ? length : size - 1;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended into a different
    // char16_t.
    for (uint32_t i = 0; i < stored; ++i) buffer[i] = static_cast<unsigned char>(path[i]);
    buffer[stored] = 0;
    return length < size ? length : size;
}

uint32_t FakeOs::VersionInfoSize(const char16_t* file, uint32_t* handle) {
    Module* module = FindModuleFile(file);
    *handle = 0;
    if (module == nullptr || !module->spec.version) return 0;
    *handle = module->spec.version->handleOut;
    return sizeof(VersionBlock);
}

bool FakeOs::ReadVersionInfo(const char16_t* file, uint32_t, uint32_t size, void* data) {
    Module* module = FindModuleFile(file);
    if (module == nullptr || !module->spec.version || size < sizeof(VersionBlock)) return false;
    const FakeVersion& version = *module->spec.version;
    // Fails only here, after VersionInfoSize has reported a size, so a test can reach the caller's
    // handling of this step.
    if (version.readFails) return false;
    VersionBlock block{};
    block.info.signature = version.signature;
    // Two parts share each word, the first in the high half: parts 3 and 7 give 0x00030007.
    block.info.fileVersionMS = uint32_t{version.parts[0]} << 16 | version.parts[1];
    block.info.fileVersionLS = uint32_t{version.parts[2]} << 16 | version.parts[3];
    // The query receives no file name, so its planned outcome has to travel inside the block.
    block.queryFails = version.queryFails ? 1 : 0;
    block.reportedLength = version.reportedLength;
    std::memcpy(data, &block, sizeof block);
    return true;
}

bool FakeOs::QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) {
    // Only the start of a live block from AllocateZeroed is accepted, and this is checked before
    // the block is read.
    if (allocations_.count(const_cast<void*>(block)) == 0) {
        ++badHandles;
        return false;
    }
    // Only the root block, a single backslash, can be queried.
    if (subBlock == nullptr || subBlock[0] != u'\\' || subBlock[1] != 0) return false;
    VersionBlock copy;
    std::memcpy(&copy, block, sizeof copy);
    if (copy.queryFails != 0) return false;
    *value = const_cast<void*>(block);
    *length = copy.reportedLength;
    return true;
}

void* FakeOs::AllocateZeroed(size_t size) {
    if (failAllocations_) return nullptr;
    void* block = std::calloc(1, size);
    if (block != nullptr) allocations_.insert(block);
    return block;
}

bool FakeOs::FreeAllocation(void* block) {
    // A null, unknown or already freed block is counted as a bad handle and does not reach free.
    if (allocations_.erase(block) == 0) {
        ++badHandles;
        return false;
    }
    std::free(block);
    return true;
}

int32_t FakeOs::FormatThree(char* buffer, uint32_t size, const char* format, int32_t a, int32_t b, int32_t c) {
    const int written = std::snprintf(buffer, size, format, a, b, c);
    // snprintf returns the full length even when the text was cut to fit, so the result can be
    // size or more. An encoding error becomes 0.
    return written < 0 ? 0 : written;
}

void FakeOs::WriteDebugOutput(const char* text) { debugLines.emplace_back(text); }

}  // namespace test_support
