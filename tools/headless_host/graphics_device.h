// The Direct3D 11 device the host's stand-in engine reports, and the textures it hands
// to the graphics library's render buffers. One file per build: fake objects where the
// portable Direct3D declarations are used, a real device on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/d3d11.h"

namespace host {

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;
    virtual ID3D11Device* device() = 0;
    // The device keeps the texture until it is destroyed; null when it cannot be made.
    virtual ID3D11Texture2D* CreateTexture(uint32_t width, uint32_t height, bool depth) = 0;
    // Said in the summary, so that a run on fake objects is never mistaken for a real one.
    virtual std::string Description() const = 0;
};

// The device of this build: on Windows a real one when the machine can make it, else
// (and everywhere else) fake objects. `note` says why a real device was not used.
std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(std::string& note);
std::unique_ptr<GraphicsDevice> CreateFakeGraphicsDevice();

}  // namespace host
