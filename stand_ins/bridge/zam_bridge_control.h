// Controls of the stand-in bridge runtime, for tests and for the headless host. They are
// extra exports of the stand-in library, next to the 33 names the loader resolves.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  define ZAM_STAND_IN_API __declspec(dllexport)
#else
#  define ZAM_STAND_IN_API __attribute__((visibility("default")))
#endif

extern "C" {

enum ZamStandInOp : int32_t { ZamStandInSet = 0, ZamStandInGet = 1, ZamStandInSetDirectXDriver = 2 };

// One call the runtime saw. `key` and `data` point into the stand-in's own copy, valid
// until the next reset.
typedef struct ZamStandInCall {
    int32_t op;
    const char* key;
    const unsigned char* data;  // Set: the bytes handed in; Get: the bytes handed out
    uint32_t size;
    uint32_t kind;
    bool succeeded;
    void* device;  // SetDirectXDriver only
} ZamStandInCall;

// Empties the store, the call record, the faults and the published frames.
ZAM_STAND_IN_API void ZamStandInReset(void);
// Off: calls are neither recorded nor published frames kept (for long runs). On by default.
ZAM_STAND_IN_API void ZamStandInRecord(bool on);
// Stores a value as the companion application would (not recorded as a call).
ZAM_STAND_IN_API void ZamStandInSeed(const char* key, const void* data, uint32_t size, uint32_t kind);
// Removes a value from the store.
ZAM_STAND_IN_API void ZamStandInErase(const char* key);

// Faults. The n-th Set or Get call from now (1 = the next) fails; calls for `key` fail
// until reset; every call fails while `on`. A failed Get fills its buffer with `garbage`
// bytes when ZamStandInGarbageOnFailure was given one, else leaves it untouched.
ZAM_STAND_IN_API void ZamStandInFailNthCall(uint64_t n);
ZAM_STAND_IN_API void ZamStandInFailKey(const char* key);
ZAM_STAND_IN_API void ZamStandInFailEveryCall(bool on);
ZAM_STAND_IN_API void ZamStandInGarbageOnFailure(int32_t byteOrMinusOneForNone);
// Refuses one frame for ever: every Set of camera 0's frame index key (under the frame
// base) with the value `frameIndex` fails until reset, so each offer of that frame fails
// and other frames go through.
ZAM_STAND_IN_API void ZamStandInRefuseFrame(int32_t frameIndex);

// Delay: every Set of `key` from now until reset sleeps `milliseconds` before it stores,
// as a runtime stalled by the companion application would (0 ends the delay). The sleep
// holds no lock: other calls go on meanwhile.
ZAM_STAND_IN_API void ZamStandInSleepOnSet(const char* key, uint32_t milliseconds);

// The call record.
ZAM_STAND_IN_API uint64_t ZamStandInCallCount(void);
ZAM_STAND_IN_API bool ZamStandInGetCall(uint64_t index, ZamStandInCall* out);

// Published frames: at each Set of the publish key, a snapshot of every value under the
// frame prefix in the store, and the channel name that was set.
ZAM_STAND_IN_API uint64_t ZamStandInPublishedCount(void);
ZAM_STAND_IN_API const char* ZamStandInPublishedChannel(uint64_t frame);
// Reads one value of a published frame; false when the frame or key does not exist.
ZAM_STAND_IN_API bool ZamStandInPublishedValue(uint64_t frame, const char* key, const unsigned char** data,
                                               uint32_t* size, uint32_t* kind);
// Iterates a published frame's keys in ascending order; null past the end.
ZAM_STAND_IN_API const char* ZamStandInPublishedKey(uint64_t frame, uint64_t index);

}  // extern "C"
