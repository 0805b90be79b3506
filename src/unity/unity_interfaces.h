// Our own declarations of the engine's plugin interface registry. The layout (field
// order, by-value 128-bit identifier) matches what the engine hands to UnityPluginLoad.
#pragma once

#if defined(_WIN32)
#  define MURVEN_UNITY_API __stdcall
#else
#  define MURVEN_UNITY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct UnityInterfaceGUID {
    unsigned long long high;
    unsigned long long low;
} UnityInterfaceGUID;

// Every interface the registry serves is a table of function pointers behind this tag.
typedef struct IUnityInterface IUnityInterface;

typedef struct IUnityInterfaces {
    IUnityInterface*(MURVEN_UNITY_API* GetInterface)(UnityInterfaceGUID guid);
    void(MURVEN_UNITY_API* RegisterInterface)(UnityInterfaceGUID guid, IUnityInterface* ptr);
    IUnityInterface*(MURVEN_UNITY_API* GetInterfaceSplit)(unsigned long long high, unsigned long long low);
    void(MURVEN_UNITY_API* RegisterInterfaceSplit)(unsigned long long high, unsigned long long low,
                                                   IUnityInterface* ptr);
} IUnityInterfaces;

// Unity's render-event-with-data callback form.
typedef void(MURVEN_UNITY_API* UnityRenderingEventAndData)(int eventId, void* data);

#ifdef __cplusplus
}  // extern "C"

// Typed lookup by the interface's identifier constants.
template <typename Interface>
Interface* UnityGetInterface(IUnityInterfaces* registry) {
    if (registry == nullptr || registry->GetInterface == nullptr) return nullptr;
    return reinterpret_cast<Interface*>(registry->GetInterface(UnityInterfaceGUID{Interface::kGuidHigh, Interface::kGuidLow}));
}
#endif
