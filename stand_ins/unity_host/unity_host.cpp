#include "unity_host.h"

namespace stand_in {
namespace {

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

IUnityInterface* MURVEN_UNITY_API GetInterfaceSplit(unsigned long long high, unsigned long long low) {
    if (host.serveGraphics && high == IUnityGraphics::kGuidHigh && low == IUnityGraphics::kGuidLow)
        return reinterpret_cast<IUnityInterface*>(&graphics);
    if (host.serveD3D11 && high == IUnityGraphicsD3D11::kGuidHigh && low == IUnityGraphicsD3D11::kGuidLow)
        return reinterpret_cast<IUnityInterface*>(&graphicsD3D11);
    return nullptr;
}
IUnityInterface* MURVEN_UNITY_API GetInterface(UnityInterfaceGUID guid) { return GetInterfaceSplit(guid.high, guid.low); }
void MURVEN_UNITY_API RegisterInterface(UnityInterfaceGUID, IUnityInterface*) {}
void MURVEN_UNITY_API RegisterInterfaceSplit(unsigned long long, unsigned long long, IUnityInterface*) {}

IUnityInterfaces registry{GetInterface, RegisterInterface, GetInterfaceSplit, RegisterInterfaceSplit};

}  // namespace

IUnityInterfaces* UnityHost::interfaces() { return &registry; }

UnityHost& ResetUnityHost() {
    host = UnityHost{};
    return host;
}
UnityHost& CurrentUnityHost() { return host; }

}  // namespace stand_in
