// A stand-in for the engine's interface registry: it serves the graphics interface with
// a chosen renderer and the Direct3D 11 interface with a chosen device. The engine's
// tables are plain function pointers without a context, so there is one host per process.
#pragma once

#include "unity/unity_graphics.h"
#include "unity/unity_graphics_d3d11.h"

namespace stand_in {

struct UnityHost {
    UnityGfxRenderer renderer = kUnityGfxRendererD3D11;
    ID3D11Device* device = nullptr;
    bool serveGraphics = true;
    bool serveD3D11 = true;
    int deviceCallbacksRegistered = 0;
    IUnityGraphicsDeviceEventCallback lastCallback = nullptr;

    // The registry to hand to UnityPluginLoad.
    IUnityInterfaces* interfaces();
};

// The process's host, reset to its defaults.
UnityHost& ResetUnityHost();
UnityHost& CurrentUnityHost();

}  // namespace stand_in
