/*
 * Checks a benchmark run against the write count kept by the loaded no-op runtime. The constructor
 * looks the counter up once, Start sets the base of the window, and Check passes the difference
 * since then to WriteCountFailure, which holds the rule and words the message. A mismatch marks
 * the benchmark state as failed.
 */
#include "bridge_call_count.h"

#include <cstdio>

#include "platform/os.h"

namespace bench {

BridgeCallCount::BridgeCallCount() {
    platform::Os& os = platform::NativeOs();
    platform::ModuleHandle runtime = nullptr;
    // Returning here leaves read_ null, which failure() and Check report as a missing count.
    if (!os.ReferenceLoadedModule("ZAM_Bridge.dll", &runtime)) return;
    read_ = reinterpret_cast<ReadFn>(os.FindSymbol(runtime, "ZamNoopSetCalls"));
    // The session's own reference keeps the runtime loaded while the count is read.
    os.ReleaseModule(runtime);
}

std::string WriteCountFailure(uint64_t calls, uint64_t frames, uint32_t cameras, uint32_t bindings, Drops drops) {
    const uint64_t perFrame = BridgeWritesPerFrame(cameras, bindings);
    const uint64_t expected = frames * perFrame;
    // The remainder is always defined, since even a frame without cameras or bindings costs 4
    // writes.
    const bool fine = drops == Drops::Allowed ? calls % perFrame == 0 && calls <= expected : calls == expected;
    if (fine) return {};
    char message[240];
    std::snprintf(message, sizeof message,
                  "%llu bridge writes for %llu frames of %u cameras and %u bindings, expected %llu per frame (%s%llu)",
                  static_cast<unsigned long long>(calls), static_cast<unsigned long long>(frames), cameras, bindings,
                  static_cast<unsigned long long>(perFrame), drops == Drops::Allowed ? "whole frames, at most " : "",
                  static_cast<unsigned long long>(expected));
    return message;
}

bool BridgeCallCount::Check(benchmark::State& state, uint64_t frames, uint32_t cameras, uint32_t bindings,
                            Drops drops) const {
    if (read_ == nullptr) {
        state.SkipWithError(failure());
        return false;
    }
    const uint64_t calls = Now() - start_;
    state.counters["bridge_calls"] = frames != 0 ? static_cast<double>(calls) / static_cast<double>(frames) : 0.0;
    const std::string failure = WriteCountFailure(calls, frames, cameras, bindings, drops);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    if (drops == Drops::Allowed) {
        // The check above has passed, so the division is exact and cannot exceed frames: 780 calls
        // at 52 each leave 1 of 16 frames unsent.
        state.counters["unsent"] = static_cast<double>(frames - calls / BridgeWritesPerFrame(cameras, bindings));
    }
    return true;
}

}  // namespace bench
