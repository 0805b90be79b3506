#include "pixel_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace host::pixels {
namespace {

struct FrameCase {
    int32_t frame;
    uint32_t code;
};

// Frames wrap at 65536, and the host's frame counter may be anywhere in int32.
constexpr FrameCase kFrames[] = {
    {0, 0},
    {1, 1},
    {255, 255},
    {256, 256},
    {65535, 65535},
    {65536, 0},
    {65537, 1},
    {-1, 65535},
    {131071, 65535},
    {std::numeric_limits<int32_t>::max(), 65535},
    {std::numeric_limits<int32_t>::min(), 0},
};

TEST(PixelCode, FrameAndCameraSurviveColourAndDepth) {
    for (const FrameCase& c : kFrames) {
        EXPECT_EQ(FrameCode(c.frame), c.code) << c.frame;
        for (const uint32_t camera : {0u, 1u, 3u, 63u}) {
            EXPECT_EQ(DecodeColor(EncodeColor(c.frame, camera)), (ColorMark{c.code, camera}))
                << "frame " << c.frame << " camera " << camera;
        }
        EXPECT_EQ(DecodeDepth(EncodeDepth(c.frame)), c.code) << c.frame;
    }
}

TEST(PixelCode, EveryCodeIsItsOwnAndNeighboursDiffer) {
    // Every code, so that no byte of the colour and no slice of the depth is lost, and the
    // depth value still decodes after a 24-bit depth buffer has rounded it.
    constexpr double kUnorm24 = (1 << 24) - 1;
    for (uint32_t code = 0; code < kFrameCodes; ++code) {
        const auto frame = static_cast<int32_t>(code);
        ASSERT_EQ(DecodeColor(EncodeColor(frame, 2)), (ColorMark{code, 2u})) << code;
        ASSERT_NE(EncodeColor(frame, 2), EncodeColor(frame + 1, 2)) << code;
        ASSERT_NE(EncodeColor(frame, 2), EncodeColor(frame, 3)) << code;
        ASSERT_EQ(DecodeDepth(EncodeDepth(frame)), code);
        ASSERT_NE(EncodeDepth(frame), EncodeDepth(frame + 1)) << code;
        const auto rounded = static_cast<float>(std::round(EncodeDepth(frame) * kUnorm24) / kUnorm24);
        ASSERT_EQ(DecodeDepth(rounded), code) << code;
    }
    // One full wrap later the marks repeat: a frame number is only known modulo the codes.
    EXPECT_EQ(EncodeColor(5, 1), EncodeColor(5 + static_cast<int32_t>(kFrameCodes), 1));
    EXPECT_EQ(EncodeDepth(5), EncodeDepth(5 + static_cast<int32_t>(kFrameCodes)));
}

TEST(PixelCode, UnmarkedPixelsDecodeToNothing) {
    const Rgba8 marked = EncodeColor(300, 1);
    for (const Rgba8& pixel :
         {Rgba8{0, 0, 0, 0}, Rgba8{255, 255, 255, 255}, Rgba8{marked[0], marked[1], marked[2], 0xFF}})
        EXPECT_FALSE(DecodeColor(pixel).has_value()) << int{pixel[3]};
    const float slice = 1.0f / kFrameCodes;
    for (const float depth : {0.0f, 1.0f, -0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 300 * slice,
                              EncodeDepth(300) + 0.4f * slice})
        EXPECT_FALSE(DecodeDepth(depth).has_value()) << depth;
}

}  // namespace
}  // namespace host::pixels
