#include "bridge_sdk/bridge_loader.h"

#include <array>

#include "bridge_sdk/bridge_exports.h"
#include "bridge_sdk/bridge_reasons.h"
#include "bridge_sdk/bridge_runtime.h"
#include "bridge_sdk/bridge_search.h"
#include "platform/os.h"

namespace bridge_sdk {
namespace {

struct LoaderState {
    uint32_t sdkFlags = kSdkFlagsUnloaded;
    platform::ModuleHandle module = nullptr;
    std::array<void*, kBridgeExportNames.size()> table{};
    const char* reason = nullptr;
    BridgePath path = {};
    // Every export resolved: only then may anything of the table be called.
    bool complete = false;
    // What BridgeUnload runs while the texture sharing is marked set up.
    void (*glShareTearDown)() = nullptr;
};

LoaderState& State() {
    static LoaderState state;
    return state;
}

template <typename Fn>
Fn Entry(size_t index) {
    return reinterpret_cast<Fn>(State().table[index]);
}

}  // namespace

uint32_t SdkFlags() { return State().sdkFlags; }

bool SdkLoadActive() { return State().sdkFlags != kSdkFlagsUnloaded; }

// The all-ones word of an unloaded bridge has the sharing bit set too: it counts only
// between a load and the next unload.
bool GLShareMarked() { return SdkLoadActive() && (State().sdkFlags & kSdkFlagGLShare) != 0; }

bool MarkGLShare(void (*tearDown)()) {
    if (!SdkLoadActive()) return false;
    State().sdkFlags |= kSdkFlagGLShare;
    State().glShareTearDown = tearDown;
    return true;
}

void UnmarkGLShare() {
    if (SdkLoadActive()) State().sdkFlags &= ~kSdkFlagGLShare;
}

void ReplaceSdkFlagsForTesting(uint32_t flags) { State().sdkFlags = flags; }

bool BridgeLoad(int32_t mode) {
    LoaderState& state = State();
    platform::Os& os = platform::CurrentOs();
    detail::zamSDKSet = nullptr;
    detail::zamSDKGet = nullptr;
    state.complete = false;

    // Texture sharing set up since the held module's load is still up: keep its bit so
    // that the next unload tears it down.
    const uint32_t kept =
        state.module != nullptr && state.sdkFlags != kSdkFlagsUnloaded ? state.sdkFlags & kSdkFlagGLShare : 0;
    state.sdkFlags = (mode == 1 ? kSdkFlagProductKey : 0) | kept;

    // A module held from a load that stopped at a missing export is reused as it is.
    if (state.module == nullptr) {
        state.module = FindBridge(os, state.sdkFlags, state.path, state.reason);
    }
    if (state.module == nullptr) {
        if (state.reason == nullptr) state.reason = reason::kNotFound;
        return false;
    }

    for (size_t i = 0; i < kBridgeExportNames.size(); ++i) {
        state.table[i] = os.FindSymbol(state.module, kBridgeExportNames[i]);
        if (state.table[i] == nullptr) {
            state.reason = reason::kExportMissing;
            return false;
        }
    }
    detail::zamSDKSet = Entry<ZamSDKSetFn>(kZamSDKSetIndex);
    detail::zamSDKGet = Entry<ZamSDKGetFn>(kZamSDKGetIndex);
    state.complete = true;
    state.reason = nullptr;
    return true;
}

void BridgeUnload() {
    LoaderState& state = State();
    if (GLShareMarked() && state.glShareTearDown != nullptr) state.glShareTearDown();
    state.glShareTearDown = nullptr;
    detail::zamSDKSet = nullptr;
    detail::zamSDKGet = nullptr;
    state.complete = false;
    if (state.module != nullptr) platform::CurrentOs().ReleaseModule(state.module);
    state.sdkFlags = kSdkFlagsUnloaded;
    state.table.fill(nullptr);
    state.module = nullptr;
}

bool BridgeSetDirectXDriver(ID3D11Device* device) {
    // A bridge that lacks an export may be another product or a broken install: its
    // entry point, though found, is not called.
    if (device == nullptr || !State().complete) return false;
    const auto setDriver = Entry<SetDirectXDriverFn>(kSetDirectXDriverIndex);
    if (setDriver == nullptr) return false;
    setDriver(device);
    return true;
}

const char* BridgeLastError() {
    LoaderState& state = State();
    const char* text = state.reason != nullptr ? state.reason : reason::kNone;
    state.reason = nullptr;
    return text;
}

}  // namespace bridge_sdk
