/*
 * Runs the bridge loader once over a recording OS layer and reports the steps it took and the
 * exports its module has. DiscoverBridge installs a TracingOs as the current OS; the loader's
 * calls pass through it to the given one, and the traced methods log arguments and results as
 * TracedCall entries. KeptModule replays that log to find the module the loader ended with, which
 * must still be loaded when its exports are looked up. The current OS is shared state, so
 * InstalledOs puts the previous one back at the end of the scope.
 */
#include "bridge_discovery.h"

#include <cstring>

#include "bridge_sdk/bridge_exports.h"
#include "bridge_sdk/bridge_loader.h"

namespace host {
namespace {

using Kind = TracedCall::Kind;

TracedCall Call(Kind kind, const char* name = nullptr) {
    // A std::string cannot be built from a null pointer, so calls without a name get an empty one.
    TracedCall call{kind, name != nullptr ? name : "", {}, 0, 0, false, nullptr, std::nullopt};
    return call;
}

// The module the search ended with: the last one it took from the process or loaded.
platform::ModuleHandle KeptModule(const std::vector<TracedCall>& calls) {
    platform::ModuleHandle module = nullptr;
    for (const TracedCall& call : calls) {
        if (call.kind == Kind::ReferenceLoadedModule || call.kind == Kind::LoadModuleFile) {
            // A failed lookup or load carries a null module and leaves the earlier handle
            // standing: taking A and then failing to load B still gives A.
            if (call.module != nullptr) module = call.module;
        } else if (call.kind == Kind::ReleaseModule && call.module == module) {
            // Only releasing the module held at this point clears it: after A and then B were
            // taken, a release of A leaves B.
            module = nullptr;
        }
    }
    return module;
}

// Installs an OS seam for the life of the object.
class InstalledOs {
public:
    // SetCurrentOs returns the OS it replaces, so nested objects must end in reverse order, as
    // scopes make them do.
    explicit InstalledOs(platform::Os& os) : previous_(platform::SetCurrentOs(&os)) {}
    ~InstalledOs() { platform::SetCurrentOs(previous_); }
    InstalledOs(const InstalledOs&) = delete;
    InstalledOs& operator=(const InstalledOs&) = delete;

private:
    platform::Os* previous_;
};

}  // namespace

uint32_t TracingOs::ReadEnvironment(const char* name, char* buffer, uint32_t size) {
    TracedCall call = Call(Kind::ReadEnvironment, name);
    const uint32_t result = inner_.ReadEnvironment(name, buffer, size);
    call.number = result;
    // Text is taken only when the result is below `size`. With a 260-byte buffer, a result of 300
    // is a needed size, not a length, so just the number is recorded.
    if (result > 0 && result < size) call.value.assign(buffer, result);
    calls.push_back(std::move(call));
    return result;
}

int32_t TracingOs::OpenUserKey(const char* subkey, platform::RegistryKey* key) {
    TracedCall call = Call(Kind::OpenUserKey, subkey);
    const int32_t status = inner_.OpenUserKey(subkey, key);
    call.status = status;
    calls.push_back(std::move(call));
    return status;
}

int32_t TracingOs::ReadKeyString(platform::RegistryKey key, const char* subkey, const char* valueName, char* data,
                                 uint32_t* size) {
    TracedCall call = Call(Kind::ReadKeyString, valueName);
    // The call may overwrite `*size`, so the buffer's capacity is saved first to bound the scan
    // below.
    const uint32_t capacity = *size;
    const int32_t status = inner_.ReadKeyString(key, subkey, valueName, data, size);
    call.status = status;
    // Registry strings need not be terminated, so the scan ends at the first null or at the
    // capacity.
    if (status == platform::kStatusSuccess) call.value.assign(data, strnlen(data, capacity));
    calls.push_back(std::move(call));
    return status;
}

bool TracingOs::ReferenceLoadedModule(const char* name, platform::ModuleHandle* module) {
    TracedCall call = Call(Kind::ReferenceLoadedModule, name);
    const bool found = inner_.ReferenceLoadedModule(name, module);
    call.found = found;
    // The out-value is read only on success, as a failed call may not have set it.
    call.module = found ? *module : nullptr;
    calls.push_back(std::move(call));
    return found;
}

platform::ModuleHandle TracingOs::LoadModuleFile(const char* path) {
    TracedCall call = Call(Kind::LoadModuleFile, path);
    call.module = inner_.LoadModuleFile(path);
    call.found = call.module != nullptr;
    calls.push_back(call);
    return call.module;
}

bool TracingOs::ReleaseModule(platform::ModuleHandle module) {
    TracedCall call = Call(Kind::ReleaseModule);
    call.module = module;
    call.found = inner_.ReleaseModule(module);
    calls.push_back(call);
    return call.found;
}

void* TracingOs::FindSymbol(platform::ModuleHandle module, const char* name) {
    TracedCall call = Call(Kind::FindSymbol, name);
    void* symbol = inner_.FindSymbol(module, name);
    call.module = module;
    call.found = symbol != nullptr;
    calls.push_back(std::move(call));
    return symbol;
}

uint32_t TracingOs::VersionInfoSize(const char16_t* file, uint32_t* handle) {
    TracedCall call = Call(Kind::VersionInfoSize);
    const uint32_t size = inner_.VersionInfoSize(file, handle);
    call.number = size;
    call.status = *handle;
    calls.push_back(std::move(call));
    return size;
}

bool TracingOs::ReadVersionInfo(const char16_t* file, uint32_t handle, uint32_t size, void* data) {
    TracedCall call = Call(Kind::ReadVersionInfo);
    call.found = inner_.ReadVersionInfo(file, handle, size, data);
    // `found` can still be read after the move, because moving the struct merely copies a bool.
    calls.push_back(std::move(call));
    return call.found;
}

bool TracingOs::QueryVersionValue(const void* block, const char16_t* subBlock, void** value, uint32_t* length) {
    TracedCall call = Call(Kind::QueryVersionValue);
    call.found = inner_.QueryVersionValue(block, subBlock, value, length);
    call.number = *length;
    // A shorter result is left out so that the copy cannot read past it. Copying the structure
    // also keeps it valid in the log after the caller frees the version block.
    if (call.found && *value != nullptr && *length >= sizeof(platform::FixedFileInfo)) {
        platform::FixedFileInfo info;
        std::memcpy(&info, *value, sizeof info);
        call.version = info;
    }
    calls.push_back(std::move(call));
    return call.found;
}

void TracingOs::WriteDebugOutput(const char* text) {
    TracedCall call = Call(Kind::DebugOutput);
    call.value = text != nullptr ? text : "";
    // Logged before it is forwarded, as there is no result to wait for.
    calls.push_back(std::move(call));
    inner_.WriteDebugOutput(text);
}

BridgeDiscovery DiscoverBridge(platform::Os& os) {
    TracingOs tracing(os);
    BridgeDiscovery discovery;
    {
        // Declared after `tracing`, so the previous OS is back in place before the object the
        // loader calls through is destroyed.
        InstalledOs installed(tracing);
        bridge_sdk::BridgeUnload();
        bridge_sdk::BridgeLastError();
        // Drops whatever the calls above logged, so the trace begins with the load itself.
        tracing.calls.clear();

        // The mode the bridge protocol loads with.
        discovery.loaded = bridge_sdk::BridgeLoad(1);
        discovery.reason = bridge_sdk::BridgeLastError();
        // Copied before the final unload, whose own calls would otherwise end up in the report.
        const std::vector<TracedCall> loadCalls = tracing.calls;
        // The loader stops at the first missing export; the rest are looked up here, on
        // the module it kept, so that the report names them all.
        if (platform::ModuleHandle kept = KeptModule(loadCalls)) {
            // These lookups go to `os` directly and so stay out of the trace. They run even when
            // the load failed, provided a module was kept; with none, both lists stay empty.
            for (const char* name : bridge_sdk::kBridgeExportNames) {
                (os.FindSymbol(kept, name) != nullptr ? discovery.exportsFound : discovery.exportsMissing)
                    .emplace_back(name);
            }
        }
        bridge_sdk::BridgeUnload();
        discovery.calls = loadCalls;
    }
    return discovery;
}

}  // namespace host
