// What the host's pretend engine renders each frame: every camera's colour and depth
// texture cleared to values that carry the frame's number and the camera's index.
#pragma once

#include <cstdint>
#include <span>

#include "graphics_device.h"

namespace host {

struct CameraTextures {
    ID3D11Texture2D* color = nullptr;
    ID3D11Texture2D* depth = nullptr;
};

// On the render thread, before the render event of the frame. `cameras` by camera index.
void DrawFrameMarks(GraphicsDevice& device, std::span<const CameraTextures> cameras, int32_t frame);

}  // namespace host
