#include "capture/plugin_state.h"

#include <type_traits>

#include "capture/bounded_wait.h"

namespace capture {
namespace {

std::atomic<IUnityInterfaces*> unityInterfaces{nullptr};

static_assert(std::is_trivially_destructible_v<ProtocolSlot>);

// Runs at library unload or process exit, with the library's other statics.
struct SlotReleaseAtExit {
    ~SlotReleaseAtExit() { ProtocolSlot::Instance().ReleaseAtExit(); }
};

}  // namespace

ProtocolSlot& ProtocolSlot::Instance() {
    static constinit ProtocolSlot slot;
    return slot;
}

void ProtocolSlot::Put(std::unique_ptr<CaptureProtocol> protocol) {
    // Made with the first protocol rather than at load, so that the release is ordered
    // among exit handlers like the other statics made after load.
    static SlotReleaseAtExit releaseAtExit;
    protocol_.store(protocol.release());
}

std::expected<std::unique_ptr<CaptureProtocol>, ErrorCode> ProtocolSlot::Take() {
    CaptureProtocol* protocol = protocol_.exchange(nullptr);
    if (protocol == nullptr) {
        if (!DestroyAbandoned()) return std::unexpected(ProtocolAlreadyCreated);
        return nullptr;
    }
    // A protocol is only put in an empty slot while nothing is abandoned, so this one can
    // take the abandoned place if it must.
    if (!WaitForRenderThread([&] { return leases_.load() == 0; })) {
        abandoned_.store(protocol);
        // Its event may have left between the wait's last look and now.
        if (!DestroyAbandoned()) return std::unexpected(ProtocolAlreadyCreated);
        return nullptr;
    }
    return std::unique_ptr<CaptureProtocol>(protocol);
}

bool ProtocolSlot::DestroyAbandoned() noexcept {
    if (abandoned_.load() == nullptr) return true;
    // Every lease that can hold the abandoned protocol began before it left the slot;
    // leases begun since see an empty slot. So no lease at all means none holds it.
    if (leases_.load() != 0) return false;
    if (destroying_.exchange(true)) return false;  // the other thread is at it
    if (CaptureProtocol* protocol = abandoned_.load()) {
        try {
            protocol->Unload();
        } catch (...) {
            // Destroyed all the same: nothing else will ever unload it.
        }
        delete protocol;
        // Only now may a new protocol load: it sees the loader as this one left it.
        abandoned_.store(nullptr);
    }
    destroying_.store(false);
    return true;
}

void ProtocolSlot::ReleaseAtExit() noexcept {
    CaptureProtocol* protocol = protocol_.exchange(nullptr);
    // A render event runs on, or the render thread is destroying the abandoned protocol:
    // everything stays in place.
    if (leases_.load() != 0 || destroying_.exchange(true)) {
        protocol_.store(protocol);
        return;
    }
    delete protocol;
    delete abandoned_.exchange(nullptr);
    // The claim is kept: from here on nothing destroys a protocol.
}

IUnityInterfaces* UnityInterfaces() { return unityInterfaces.load(); }
void SetUnityInterfaces(IUnityInterfaces* interfaces) { unityInterfaces.store(interfaces); }

}  // namespace capture
