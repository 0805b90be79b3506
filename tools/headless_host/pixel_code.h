// How the host's pretend engine marks each frame in its textures, so that whoever reads a
// published texture can tell which frame and which camera drew it. A colour pixel carries
// the frame's code in red and green, the camera index in blue and a fixed alpha; a depth
// pixel carries the frame's code alone.
//
// Frame codes wrap every 65536 frames: far more than any frame can wait in a queue, and
// few enough that a 24-bit depth buffer of a real driver still keeps every code apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace host::pixels {

inline constexpr uint32_t kFrameCodes = 1u << 16;
// Neither 0 nor 255, so a texture that was never cleared, or cleared to black or white,
// is told apart from a marked one.
inline constexpr uint8_t kColorMarker = 0xA5;

using Rgba8 = std::array<uint8_t, 4>;

struct ColorMark {
    uint32_t frameCode = 0;
    uint32_t camera = 0;
    bool operator==(const ColorMark&) const = default;
};

// The frame number as it survives in a pixel: modulo kFrameCodes, negatives included.
uint32_t FrameCode(int32_t frame);

// Camera indices above 255 do not fit a byte and wrap like frames do.
Rgba8 EncodeColor(int32_t frame, uint32_t camera);
// nullopt when the pixel does not carry the marker.
std::optional<ColorMark> DecodeColor(const Rgba8& pixel);

// The value a depth texture is cleared to: the centre of the frame code's slice of (0, 1).
float EncodeDepth(int32_t frame);
// nullopt unless the value lies close to the centre of a slice: a cleared-to-0 or
// cleared-to-1 buffer, or one a driver left alone, decodes to nothing.
std::optional<uint32_t> DecodeDepth(float depth);

}  // namespace host::pixels
