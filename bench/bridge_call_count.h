// The writes a frame costs in the bridge store, counted by the no-op runtime itself: a
// benchmark whose path left out a write, or made one twice, would time another job than
// its floor's, so such a run fails instead of being reported.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace bench {

// ZamSDKSet calls for one frame: the session id, camera count and metadata; fourteen
// values per camera; a colour and a depth record per binding; the publish. Written out
// here rather than taken from the plugin's field table, so that a change there shows.
constexpr uint64_t BridgeWritesPerFrame(uint64_t cameras, uint64_t bindings) {
    return 3 + 14 * cameras + 2 * bindings + 1;
}

// Whether a run may send fewer frames than it submits. A render event drops what it finds
// queued behind the frame it sent, and beside a running render thread a frame may arrive
// just then: each frame is then sent whole or not at all, and never twice.
enum class Drops { None, Allowed };

// Why `calls` writes are not what `frames` frames of that shape make, or empty when they
// are: exactly their writes, or with Drops::Allowed, a whole number of frames' writes and
// at most `frames` frames'.
std::string WriteCountFailure(uint64_t calls, uint64_t frames, uint32_t cameras, uint32_t bindings, Drops drops);

// The count of the no-op runtime loaded in this process; valid while the protocol
// session that loaded it lives.
class BridgeCallCount {
public:
    BridgeCallCount();

    // Why the count cannot be read (no runtime loaded, or not the no-op one), or empty.
    const char* failure() const { return read_ != nullptr ? "" : "the no-op runtime's call count was not found"; }
    uint64_t Now() const { return read_ != nullptr ? read_() : 0; }

    // Starts a window: calls before it are not the timed frames'.
    void Start() { start_ = Now(); }
    // True when the calls since Start are what `frames` frames make (WriteCountFailure);
    // otherwise fails `state` with the reason and returns false. Sets the counters
    // "bridge_calls" (per frame submitted) and, with Drops::Allowed, "unsent".
    bool Check(benchmark::State& state, uint64_t frames, uint32_t cameras, uint32_t bindings,
               Drops drops = Drops::None) const;

private:
    using ReadFn = uint64_t (*)();
    ReadFn read_ = nullptr;
    uint64_t start_ = 0;
};

}  // namespace bench
