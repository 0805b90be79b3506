// Process-wide state of the plugin: the one protocol and the engine's interface registry.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>

#include "capture_protocol/capture_protocol.h"

struct IUnityInterfaces;

namespace capture {

// The protocol slot. The script thread fills and empties it; the render thread borrows
// the protocol through a Lease without a lock. Emptying the slot waits for leases to end,
// so a protocol is never unloaded or destroyed under a render event.
//
// A protocol whose render event does not let go within the patience is abandoned: out of
// the slot, but not destroyed. While it is, no new protocol may start (loading one would
// rewrite the bridge loader's state under that event); it is unloaded and destroyed by
// whichever comes first once its event has left: the event's own lease release, the next
// CreateCaptureProtocol or the next DestroyCaptureProtocol.
//
// The slot is never destroyed (it has no destructor), so that a render event still running
// while the process exits reads a valid slot.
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
        ~Lease() {
            if (slot_.leases_.fetch_sub(1) == 1 && slot_.abandoned_.load() != nullptr) slot_.DestroyAbandoned();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        explicit operator bool() const { return protocol_ != nullptr; }
        CaptureProtocol* operator->() const { return protocol_; }

    private:
        ProtocolSlot& slot_;
        CaptureProtocol* protocol_;
    };

    // Script thread.
    CaptureProtocol* Get() const { return protocol_.load(); }
    bool HasProtocol() const { return protocol_.load() != nullptr; }
    void Put(std::unique_ptr<CaptureProtocol> protocol);
    // Empties the slot and hands the protocol over (null when the slot was empty) once no
    // render event holds it. ProtocolAlreadyCreated when a render event did not let go
    // in time, or an earlier abandoned protocol is still held: that protocol lives on.
    std::expected<std::unique_ptr<CaptureProtocol>, ErrorCode> Take();
    // Either thread: destroys an abandoned protocol that no render event holds any more.
    // True when no abandoned protocol remains.
    bool DestroyAbandoned() noexcept;
    // At library unload or process exit: destroys, without unloading, what no render
    // event holds; what one holds is left to the operating system.
    void ReleaseAtExit() noexcept;

private:
    constexpr ProtocolSlot() = default;

    std::atomic<CaptureProtocol*> protocol_{nullptr};
    std::atomic<CaptureProtocol*> abandoned_{nullptr};
    // Claimed by the thread that destroys the abandoned protocol.
    std::atomic<bool> destroying_{false};
    // Raised and lowered by every render event; a line apart from the pointers that the
    // script thread's exports read on every call.
    alignas(64) std::atomic<uint32_t> leases_{0};
};

// The registry the engine handed to UnityPluginLoad, or null.
IUnityInterfaces* UnityInterfaces();
void SetUnityInterfaces(IUnityInterfaces* interfaces);

}  // namespace capture
