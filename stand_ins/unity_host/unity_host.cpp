/*
 * Answers interface lookups from one process-wide host object. A lookup goes through the registry
 * table to GetInterfaceSplit, which compares the identifier with the two it knows and returns a
 * static table whose functions read the host when they are called. A test can therefore change the
 * renderer or device after an interface was fetched. Callback registration writes into the same
 * host, so its count runs on until ResetUnityHost.
 */
#include "unity_host.h"

namespace stand_in {
namespace {

// The identifiers as the engine publishes them, written out here rather than taken from
// the plugin's declarations: a registry keyed by the plugin's own constants would serve
// a plugin whose constants are wrong.
struct InterfaceId {
    unsigned long long high;
    unsigned long long low;
};
constexpr InterfaceId kGraphicsId{0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL};
constexpr InterfaceId kGraphicsD3D11Id{0xAAB37EF87A87D748ULL, 0xBF76967F07EFB177ULL};

bool Is(const InterfaceId& id, unsigned long long high, unsigned long long low) {
    return id.high == high && id.low == low;
}

UnityHost host;

UnityGfxRenderer MURVEN_UNITY_API GetRenderer() { return host.renderer; }
void MURVEN_UNITY_API RegisterDeviceEventCallback(IUnityGraphicsDeviceEventCallback callback) {
    ++host.deviceCallbacksRegistered;
    host.lastCallback = callback;
}
void MURVEN_UNITY_API UnregisterDeviceEventCallback(IUnityGraphicsDeviceEventCallback) {}
int MURVEN_UNITY_API ReserveEventIDRange(int) { return 0; }
ID3D11Device* MURVEN_UNITY_API GetDevice() { return host.device; }

IUnityGraphics graphics{GetRenderer, RegisterDeviceEventCallback, UnregisterDeviceEventCallback, ReserveEventIDRange};
IUnityGraphicsD3D11 graphicsD3D11{GetDevice};

// Both lookup forms end here, so the serve flags act on them alike. An unknown identifier, or a
// known one whose flag is off, yields null.
IUnityInterface* MURVEN_UNITY_API GetInterfaceSplit(unsigned long long high, unsigned long long low) {
    if (host.serveGraphics && Is(kGraphicsId, high, low)) return reinterpret_cast<IUnityInterface*>(&graphics);
    if (host.serveD3D11 && Is(kGraphicsD3D11Id, high, low)) return reinterpret_cast<IUnityInterface*>(&graphicsD3D11);
    return nullptr;
}
IUnityInterface* MURVEN_UNITY_API GetInterface(UnityInterfaceGUID guid) {
    return GetInterfaceSplit(guid.high, guid.low);
}
void MURVEN_UNITY_API RegisterInterface(UnityInterfaceGUID, IUnityInterface*) {}
void MURVEN_UNITY_API RegisterInterfaceSplit(unsigned long long, unsigned long long, IUnityInterface*) {}

IUnityInterfaces registry{GetInterface, RegisterInterface, GetInterfaceSplit, RegisterInterfaceSplit};

}  // namespace

IUnityInterfaces* UnityHost::interfaces() { return &registry; }

UnityHost& ResetUnityHost() {
    // Assigns over the one object, so references handed out earlier stay valid and see the
    // defaults.
    host = UnityHost{};
    return host;
}
UnityHost& CurrentUnityHost() { return host; }

}  // namespace stand_in
