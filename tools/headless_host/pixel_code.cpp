#include "pixel_code.h"

#include <cmath>

namespace host::pixels {

uint32_t FrameCode(int32_t frame) { return static_cast<uint32_t>(frame) % kFrameCodes; }

Rgba8 EncodeColor(int32_t frame, uint32_t camera) {
    const uint32_t code = FrameCode(frame);
    return {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(camera & 0xFF),
            kColorMarker};
}

std::optional<ColorMark> DecodeColor(const Rgba8& pixel) {
    if (pixel[3] != kColorMarker) return std::nullopt;
    return ColorMark{static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8), pixel[2]};
}

float EncodeDepth(int32_t frame) {
    return static_cast<float>((static_cast<double>(FrameCode(frame)) + 0.5) / kFrameCodes);
}

std::optional<uint32_t> DecodeDepth(float depth) {
    if (!std::isfinite(depth) || depth <= 0.0f || depth >= 1.0f) return std::nullopt;
    const double scaled = static_cast<double>(depth) * kFrameCodes;
    const double slice = std::floor(scaled);
    // A quarter of a slice either side of its centre: wide enough for a driver's rounding,
    // narrow enough that a value between two codes is refused rather than guessed.
    if (std::fabs(scaled - slice - 0.5) > 0.25) return std::nullopt;
    return static_cast<uint32_t>(slice);
}

}  // namespace host::pixels
