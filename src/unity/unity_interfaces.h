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

// Typed lookup by the interface's identifier constants. The split form first: the engine's
// own identifier type has a user-written copy constructor, so on some 64-bit ABIs (Linux
// x86-64) it travels by hidden pointer and the by-value entry point above would read garbage;
// two integers cross the same way everywhere.
template <typename Interface>
Interface* UnityGetInterface(IUnityInterfaces* registry) {
    if (registry == nullptr) return nullptr;
    if (registry->GetInterfaceSplit != nullptr)
        return reinterpret_cast<Interface*>(registry->GetInterfaceSplit(Interface::kGuidHigh, Interface::kGuidLow));
    if (registry->GetInterface == nullptr) return nullptr;
    return reinterpret_cast<Interface*>(
        registry->GetInterface(UnityInterfaceGUID{Interface::kGuidHigh, Interface::kGuidLow}));
}
#endif
