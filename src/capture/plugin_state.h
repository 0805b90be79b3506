// Process-wide state of the plugin: the one protocol and the engine's interface registry.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "capture_protocol/capture_protocol.h"

struct IUnityInterfaces;

namespace capture {

// The protocol slot. The script thread fills and empties it; the render thread borrows
// the protocol through a Lease without a lock. Emptying the slot waits for leases to end,
// so a protocol is never unloaded or destroyed under a render event.
class ProtocolSlot {
public:
    static ProtocolSlot& Instance();

    // Render thread: holds the protocol, if any, for the lease's lifetime.
    class Lease {
    public:
        explicit Lease(ProtocolSlot& slot) : slot_(slot) {
            slot_.leases_.fetch_add(1);
            protocol_ = slot_.protocol_.load();
        }
        ~Lease() { slot_.leases_.fetch_sub(1); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        CaptureProtocol* get() const { return protocol_; }
        explicit operator bool() const { return protocol_ != nullptr; }
        CaptureProtocol* operator->() const { return protocol_; }

    private:
        ProtocolSlot& slot_;
        CaptureProtocol* protocol_;
    };

    // Script thread.
    CaptureProtocol* Get() const { return protocol_.load(); }
    bool HasProtocol() const { return protocol_.load() != nullptr; }
    void Put(std::unique_ptr<CaptureProtocol> protocol) { protocol_.store(protocol.release()); }
    // Empties the slot and hands the protocol over once no render event holds it. Null
    // when the slot was empty, or when a render event never let go (the protocol is then
    // abandoned, since unloading it under the render thread would crash the game).
    std::unique_ptr<CaptureProtocol> Take();

    ~ProtocolSlot();

private:
    ProtocolSlot() = default;
    std::atomic<CaptureProtocol*> protocol_{nullptr};
    // Raised and lowered by every render event; a line apart from the pointer that the
    // script thread's exports read on every call.
    alignas(64) std::atomic<uint32_t> leases_{0};
};

// The registry the engine handed to UnityPluginLoad, or null.
IUnityInterfaces* UnityInterfaces();
void SetUnityInterfaces(IUnityInterfaces* interfaces);

}  // namespace capture
