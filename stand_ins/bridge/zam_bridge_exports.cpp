// The exports of the stand-in bridge runtime: the 33 names a bridge must have, and the
// controls of zam_bridge_control.h.
#include <type_traits>

#include "bridge_sdk/bridge_exports.h"
#include "bridge_sdk/bridge_runtime.h"
#include "stand_in_bridge.h"
#include "zam_bridge_control.h"

using zam_stand_in::Bridge;

// Never called by the plugin; they only have to exist.
#define ZAM_STAND_IN_UNUSED_EXPORT(name) \
  ZAM_STAND_IN_API uint64_t name(void) { return 0; }

extern "C" {

// Expands to nothing, so the names handed to it get no generated body. The hand-written functions
// below need this: C linkage allows no overloads, and a generated `name(void)` beside a definition
// with parameters would not compile.
#define ZAM_STAND_IN_CALLED_EXPORT(name)  // defined below
// Names given to the first macro become functions that take nothing and return 0. A name moved to
// the second needs a body written below, as that macro emits none and reports nothing.
BRIDGE_SDK_EXPORTS(ZAM_STAND_IN_UNUSED_EXPORT, ZAM_STAND_IN_CALLED_EXPORT)

ZAM_STAND_IN_API uint64_t SetDirectXDriver(ID3D11Device* device) { return Bridge().SetDirectXDriver(device); }

ZAM_STAND_IN_API uint64_t ZamSDKSet(const char* key, const void* data, uint32_t size, uint32_t kind) {
    return Bridge().Set(key, data, size, kind);
}

// `data` is written through here, hence not const as in ZamSDKSet.
ZAM_STAND_IN_API uint64_t ZamSDKGet(const char* key, void* data, uint32_t size, uint32_t kind) {
    return Bridge().Get(key, data, size, kind);
}

// Copy what is still needed from the call record and the published frames first: their getters
// hand out pointers into storage that this empties.
ZAM_STAND_IN_API void ZamStandInReset(void) { Bridge().Reset(); }
ZAM_STAND_IN_API void ZamStandInRecord(bool on) { Bridge().Record(on); }
ZAM_STAND_IN_API void ZamStandInSeed(const char* key, const void* data, uint32_t size, uint32_t kind) {
    Bridge().Seed(key, data, size, kind);
}
ZAM_STAND_IN_API void ZamStandInErase(const char* key) { Bridge().Erase(key); }

// Sets and Gets share one countdown: n = 3 lets two of them through and fails the third, whichever
// kind each is.
ZAM_STAND_IN_API void ZamStandInFailNthCall(uint64_t n) { Bridge().FailNthCall(n); }
ZAM_STAND_IN_API void ZamStandInFailKey(const char* key) { Bridge().FailKey(key); }
ZAM_STAND_IN_API void ZamStandInFailEveryCall(bool on) { Bridge().FailEveryCall(on); }
// The parameter is wider than a byte so that -1 can mean none while 0 remains a usable fill byte.
ZAM_STAND_IN_API void ZamStandInGarbageOnFailure(int32_t byteOrMinusOneForNone) {
    Bridge().GarbageOnFailure(byteOrMinusOneForNone);
}
ZAM_STAND_IN_API void ZamStandInRefuseFrame(int32_t frameIndex) { Bridge().RefuseFrame(frameIndex); }
ZAM_STAND_IN_API void ZamStandInSleepOnSet(const char* key, uint32_t milliseconds) {
    Bridge().SleepOnSet(key, milliseconds);
}

ZAM_STAND_IN_API uint64_t ZamStandInCallCount(void) { return Bridge().CallCount(); }
ZAM_STAND_IN_API bool ZamStandInGetCall(uint64_t index, ZamStandInCall* out) { return Bridge().GetCall(index, out); }

ZAM_STAND_IN_API uint64_t ZamStandInPublishedCount(void) { return Bridge().PublishedCount(); }
ZAM_STAND_IN_API const char* ZamStandInPublishedChannel(uint64_t frame) { return Bridge().PublishedChannel(frame); }
// `data` receives a pointer into the frame's own snapshot, not a copy. The caller does not free
// it, and a later Set of the same key does not change it.
ZAM_STAND_IN_API bool ZamStandInPublishedValue(uint64_t frame, const char* key, const unsigned char** data,
                                               uint32_t* size, uint32_t* kind) {
    return Bridge().PublishedValue(frame, key, data, size, kind);
}
ZAM_STAND_IN_API const char* ZamStandInPublishedKey(uint64_t frame, uint64_t index) {
    return Bridge().PublishedKey(frame, index);
}

}  // extern "C"

// The plugin calls these three through pointers of its own types.
static_assert(std::is_same_v<decltype(&ZamSDKSet), bridge_sdk::ZamSDKSetFn>);
// An exported C name carries no parameter types, so a mismatched signature would still resolve by
// name and go wrong only at the call. The assertion makes it a compile error.
static_assert(std::is_same_v<decltype(&ZamSDKGet), bridge_sdk::ZamSDKGetFn>);
static_assert(std::is_same_v<decltype(&SetDirectXDriver), bridge_sdk::SetDirectXDriverFn>);
