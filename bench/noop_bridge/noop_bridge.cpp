// A bridge runtime that does nothing: the 33 exports a bridge must have, with ZamSDKSet
// and ZamSDKGet reporting success at once. It lives in its own shared library, so that a
// call into it costs what a call into the real runtime costs before the runtime's own
// work: a call through the loader's table into another module, never inlined.
//
// It also counts the calls to ZamSDKSet, so that a benchmark can tell that the path it
// timed made every write a frame needs, no more and no fewer.
#include <atomic>
#include <cstdint>

#include "bridge_sdk/bridge_exports.h"

#if defined(_WIN32)
#  define NOOP_BRIDGE_API __declspec(dllexport)
#else
#  define NOOP_BRIDGE_API __attribute__((visibility("default")))
#endif

#define NOOP_BRIDGE_UNUSED_EXPORT(name) \
  NOOP_BRIDGE_API uint64_t name(void) { return 0; }

namespace {

// One thread writes at a time (whichever runs the render step; the benchmarks join it
// before reading). A plain load and store, not a locked add: the count must cost the
// paths it counts no more than it costs their floor, and that is a cycle, not twenty.
std::atomic<uint64_t> setCalls{0};

}  // namespace

extern "C" {

#define NOOP_BRIDGE_CALLED_EXPORT(name)  // defined below
BRIDGE_SDK_EXPORTS(NOOP_BRIDGE_UNUSED_EXPORT, NOOP_BRIDGE_CALLED_EXPORT)

NOOP_BRIDGE_API uint64_t SetDirectXDriver(void*) { return 1; }
NOOP_BRIDGE_API uint64_t ZamSDKSet(const char*, const void*, uint32_t, uint32_t) {
    setCalls.store(setCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return 1;
}
NOOP_BRIDGE_API uint64_t ZamSDKGet(const char*, void*, uint32_t, uint32_t) { return 1; }

// Calls to ZamSDKSet since the runtime was loaded.
NOOP_BRIDGE_API uint64_t ZamNoopSetCalls(void) { return setCalls.load(std::memory_order_relaxed); }

}  // extern "C"
