#include "bridge_call_count.h"

#include <cstdio>

#include "platform/os.h"

namespace bench {

BridgeCallCount::BridgeCallCount() {
    platform::Os& os = platform::NativeOs();
    platform::ModuleHandle runtime = nullptr;
    if (!os.ReferenceLoadedModule("ZAM_Bridge.dll", &runtime)) return;
    read_ = reinterpret_cast<ReadFn>(os.FindSymbol(runtime, "ZamNoopSetCalls"));
    // The session's own reference keeps the runtime loaded while the count is read.
    os.ReleaseModule(runtime);
}

bool BridgeCallCount::Check(benchmark::State& state, uint64_t frames, uint32_t cameras, uint32_t bindings) const {
    const uint64_t calls = Now() - start_;
    const uint64_t expected = frames * BridgeWritesPerFrame(cameras, bindings);
    state.counters["bridge_calls"] = frames != 0 ? static_cast<double>(calls) / static_cast<double>(frames) : 0.0;
    if (read_ != nullptr && calls == expected) return true;
    char message[200];
    std::snprintf(message, sizeof message,
                  "%llu bridge writes for %llu frames of %u cameras and %u bindings, expected %llu per frame (%llu)",
                  static_cast<unsigned long long>(calls), static_cast<unsigned long long>(frames), cameras, bindings,
                  static_cast<unsigned long long>(BridgeWritesPerFrame(cameras, bindings)),
                  static_cast<unsigned long long>(expected));
    state.SkipWithError(read_ == nullptr ? failure() : message);
    return false;
}

}  // namespace bench
