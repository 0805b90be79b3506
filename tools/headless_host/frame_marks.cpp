/*
 * Clears each camera's two textures, giving all cameras of a frame one depth value but each a
 * colour encoded with its index.
 */
#include "frame_marks.h"

#include "pixel_code.h"

namespace host {

void DrawFrameMarks(GraphicsDevice& device, std::span<const CameraTextures> cameras, int32_t frame) {
    const float depth = pixels::EncodeDepth(frame);
    for (uint32_t i = 0; i < cameras.size(); ++i) {
        device.ClearColor(cameras[i].color, pixels::EncodeColor(frame, i));
        device.ClearDepth(cameras[i].depth, depth);
    }
}

}  // namespace host
