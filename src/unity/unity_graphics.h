// Our own declaration of the engine's graphics interface, in the engine's slot order.
#pragma once

#include "unity/unity_interfaces.h"

// The engine passes these numbers across a binary boundary, so the values and the gaps between
// them must stay as they are.
typedef enum UnityGfxRenderer {
    kUnityGfxRendererD3D11 = 2,
    kUnityGfxRendererNull = 4,
    kUnityGfxRendererOpenGLES30 = 11,
    kUnityGfxRendererMetal = 16,
    kUnityGfxRendererOpenGLCore = 17,
    kUnityGfxRendererD3D12 = 18,
    kUnityGfxRendererVulkan = 21,
} UnityGfxRenderer;

typedef enum UnityGfxDeviceEventType {
    kUnityGfxDeviceEventInitialize = 0,
    kUnityGfxDeviceEventShutdown = 1,
    kUnityGfxDeviceEventBeforeReset = 2,
    kUnityGfxDeviceEventAfterReset = 3,
} UnityGfxDeviceEventType;

typedef void(MURVEN_UNITY_API* IUnityGraphicsDeviceEventCallback)(UnityGfxDeviceEventType eventType);

// The engine owns this table and each slot is found by its position, so members must not be
// reordered or inserted. The static identifiers take no space in it; UnityGetInterface uses them
// to look the table up.
struct IUnityGraphics {
    static constexpr unsigned long long kGuidHigh = 0x7CBA0A9CA4DDB544ULL;
    static constexpr unsigned long long kGuidLow = 0x8C5AD4926EB17B11ULL;

    UnityGfxRenderer(MURVEN_UNITY_API* GetRenderer)();
    void(MURVEN_UNITY_API* RegisterDeviceEventCallback)(IUnityGraphicsDeviceEventCallback callback);
    void(MURVEN_UNITY_API* UnregisterDeviceEventCallback)(IUnityGraphicsDeviceEventCallback callback);
    int(MURVEN_UNITY_API* ReserveEventIDRange)(int count);
};
