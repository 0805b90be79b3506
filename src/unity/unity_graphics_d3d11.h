// Our own declaration of the engine's Direct3D 11 interface. Only the leading slot is
// used; the engine's table continues past it, and we only ever read it through a
// pointer the engine owns, so declaring the prefix keeps the layout exact.
#pragma once

#include "platform/d3d11.h"
#include "unity/unity_interfaces.h"

struct IUnityGraphicsD3D11 {
    static constexpr unsigned long long kGuidHigh = 0xAAB37EF87A87D748ULL;
    static constexpr unsigned long long kGuidLow = 0xBF76967F07EFB177ULL;

    ID3D11Device*(MURVEN_UNITY_API* GetDevice)();
};
