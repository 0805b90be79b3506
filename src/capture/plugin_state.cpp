#include "capture/plugin_state.h"

#include "capture/bounded_wait.h"

namespace capture {
namespace {
std::atomic<IUnityInterfaces*> unityInterfaces{nullptr};
}  // namespace

ProtocolSlot& ProtocolSlot::Instance() {
    static ProtocolSlot slot;
    return slot;
}

std::unique_ptr<CaptureProtocol> ProtocolSlot::Take() {
    CaptureProtocol* protocol = protocol_.exchange(nullptr);
    if (protocol == nullptr) return nullptr;
    if (!WaitForRenderThread([&] { return leases_.load() == 0; })) return nullptr;
    return std::unique_ptr<CaptureProtocol>(protocol);
}

// At library unload the protocol is destroyed without being unloaded.
ProtocolSlot::~ProtocolSlot() { delete protocol_.exchange(nullptr); }

IUnityInterfaces* UnityInterfaces() { return unityInterfaces.load(); }
void SetUnityInterfaces(IUnityInterfaces* interfaces) { unityInterfaces.store(interfaces); }

}  // namespace capture
