// The Direct3D 11 device the host's stand-in engine reports, and the textures it hands
// to the graphics library's render buffers. One file per build: fake objects where the
// portable Direct3D declarations are used, a real device on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/d3d11.h"

namespace host {

// The formats of every camera's textures, on every device. The depth texture is typeless
// with a 32-bit float depth view, as an engine makes a depth buffer that a compositor can
// also sample: a clear stores the value exactly, and the copy to a staging texture that a
// reader maps keeps its bits.
inline constexpr DXGI_FORMAT kColorTextureFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
inline constexpr DXGI_FORMAT kDepthTextureFormat = DXGI_FORMAT_R32_TYPELESS;

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;
    virtual ID3D11Device* device() = 0;
    // The device keeps the texture until it is destroyed; null when it cannot be made.
    virtual ID3D11Texture2D* CreateTexture(uint32_t width, uint32_t height, bool depth) = 0;
    // Whether the clears below reach the textures; fake objects hold no pixels.
    virtual bool Draws() const = 0;
    // On the thread that renders. Textures must come from CreateTexture, colour or depth.
    virtual void ClearColor(ID3D11Texture2D* texture, const std::array<uint8_t, 4>& rgba) = 0;
    virtual void ClearDepth(ID3D11Texture2D* texture, float depth) = 0;
    // Said in the summary, so that a run on fake objects is never mistaken for a real one.
    virtual std::string Description() const = 0;
};

// The device of this build: on Windows a real one when the machine can make it, else
// (and everywhere else) fake objects. `note` says why a real device was not used.
std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(std::string& note);
std::unique_ptr<GraphicsDevice> CreateFakeGraphicsDevice();

}  // namespace host
