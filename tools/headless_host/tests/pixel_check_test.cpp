/*
 * Builds the read-back of a correct two-camera frame, breaks one thing at a time and checks what
 * PixelCheck counts and reports. PublishedFrame supplies matching camera descriptions and texture
 * pixels; CheckFrame compares the two, and its results are read from checked, wrong and faults.
 * The marks come from the same encoders in pixel_code.h that a correct frame is expected to carry,
 * so no real drawing is involved.
 */
#include "pixel_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics_device.h"
#include "pixel_code.h"

namespace host {
namespace {

// Its code is 70000 - 65536 = 4464, so a check that compared the raw frame number with the decoded
// code would fail.
constexpr int32_t kFrame = 70000;  // past one wrap of the frame codes

// Two cameras of frame kFrame, and what a correct read-back finds in their textures.
struct PublishedFrame {
    std::vector<PublishedCamera> cameras{{kFrame, 640, 360}, {kFrame, 320, 180}};
    std::vector<ZamStandInPixel> pixels;

    // Adds colour and then depth for each camera in turn. Pixel() computes its index from this
    // order, so the two must change together.
    PublishedFrame() {
        for (uint32_t i = 0; i < cameras.size(); ++i) {
            for (const bool depth : {false, true}) {
                ZamStandInPixel& p = pixels.emplace_back();
                // Gives frame.texture0, frame.dtexture0, frame.texture1 and frame.dtexture1. The
                // size argument makes an overlong key get cut instead of overrunning the array.
                std::snprintf(p.key, sizeof p.key, "frame.%stexture%u", depth ? "d" : "", i);
                p.status = ZamStandInPixelRead;
                // Record and texture start with equal values, so a fault can change one side and
                // leave the other correct.
                p.recordFormat = p.textureFormat = depth ? kDepthTextureFormat : kColorTextureFormat;
                p.recordWidth = p.textureWidth = *cameras[i].width;
                p.recordHeight = p.textureHeight = *cameras[i].height;
                p.size = 4;
                if (depth) {
                    // Depth is stored as the four bytes of a float and marks only the frame, while
                    // colour marks the camera as well.
                    const float value = pixels::EncodeDepth(kFrame);
                    std::memcpy(p.bytes, &value, 4);
                } else {
                    std::memcpy(p.bytes, pixels::EncodeColor(kFrame, i).data(), 4);
                }
            }
        }
    }
    // Pixel(1, true) is index 2 * 1 + 1 = 3, the same entry the missing-record case erases. After
    // such an erase the indexes no longer hold.
    ZamStandInPixel& Pixel(uint32_t camera, bool depth) { return pixels[2 * camera + (depth ? 1 : 0)]; }
};

TEST(PixelCheck, ACorrectFrameHasNothingWrong) {
    PublishedFrame frame;
    PixelCheck check;
    check.CheckFrame(0, frame.cameras, frame.pixels);
    EXPECT_EQ(check.checked(), 4u);
    EXPECT_EQ(check.wrong(), 0u);
    EXPECT_TRUE(check.faults().empty());
}

TEST(PixelCheck, EachFaultMakesItsTextureWrongAndSaysWhy) {
    struct Case {
        const char* fault;
        // Applied to a fresh, correct frame, so the change it makes is the only fault present.
        std::function<void(PublishedFrame&)> make;
        const char* because;
        uint64_t wrong = 1;  // textures the fault makes wrong
    };
    const Case cases[] = {
        {"colour of the next frame",
         [](PublishedFrame& f) { std::memcpy(f.Pixel(1, false).bytes, pixels::EncodeColor(kFrame + 1, 1).data(), 4); },
         "colour of frame code"},
        {"colour of the other camera",
         [](PublishedFrame& f) { std::memcpy(f.Pixel(0, false).bytes, pixels::EncodeColor(kFrame, 1).data(), 4); },
         "colour of camera 1"},
        {"depth of the previous frame",
         [](PublishedFrame& f) {
             const float value = pixels::EncodeDepth(kFrame - 1);
             std::memcpy(f.Pixel(0, true).bytes, &value, 4);
         },
         "depth of frame code"},
        {"never drawn", [](PublishedFrame& f) { std::memset(f.Pixel(1, false).bytes, 0, 4); }, "unmarked colour"},
        {"record format of the colour texture",
         [](PublishedFrame& f) {
             // Both formats change together, so they still agree with each other and are wrong
             // only for a depth texture.
             f.Pixel(1, true).recordFormat = f.Pixel(1, true).textureFormat = kColorTextureFormat;
         },
         "record format"},
        {"record format from another field", [](PublishedFrame& f) { f.Pixel(0, false).recordFormat = 1; },
         "record format 1"},
        {"texture of another format", [](PublishedFrame& f) { f.Pixel(0, true).textureFormat = 40; },
         "texture format 40"},
        {"record size from another camera", [](PublishedFrame& f) { f.Pixel(1, false).recordWidth = 640; },
         "camera size 320x180"},
        {"texture of another size", [](PublishedFrame& f) { f.Pixel(1, true).textureHeight = 360; },
         "texture size 320x360"},
        {"texture of another device", [](PublishedFrame& f) { f.Pixel(0, false).status = ZamStandInPixelOtherDevice; },
         "another device"},
        {"record missing", [](PublishedFrame& f) { f.pixels.erase(f.pixels.begin() + 3); }, "no texture record"},
        // Both of the camera's textures go unmatched.
        {"description without a frame index", [](PublishedFrame& f) { f.cameras[1].frameIndex.reset(); },
         "no frame index", 2},
    };
    for (const Case& c : cases) {
        PublishedFrame frame;
        c.make(frame);
        PixelCheck check;
        check.CheckFrame(5, frame.cameras, frame.pixels);
        // The count stays at 4 even with a record erased or a frame index missing: it follows the
        // textures the cameras should have, not the records found.
        EXPECT_EQ(check.checked(), 4u) << c.fault;
        EXPECT_EQ(check.wrong(), c.wrong) << c.fault;
        // Fatal, because faults()[0] is read next and must exist.
        ASSERT_EQ(check.faults().size(), c.wrong) << c.fault;
        EXPECT_NE(check.faults()[0].find(c.because), std::string::npos) << c.fault << ": " << check.faults()[0];
        EXPECT_NE(check.faults()[0].find("published frame 5"), std::string::npos) << check.faults()[0];
    }
}

TEST(PixelCheck, FramesNeverSeenCountAsWrong) {
    PixelCheck check;
    check.Missed(3, 2);
    // 3 * 2 * 2 = 12, as each camera has a colour and a depth texture. All of them are counted as
    // wrong too, but the whole call adds a single fault text.
    EXPECT_EQ(check.checked(), 12u);
    EXPECT_EQ(check.wrong(), 12u);
    EXPECT_EQ(check.faults().size(), 1u);
    check.Missed(0, 2);
    // A first argument of 0 adds nothing to the total.
    EXPECT_EQ(check.wrong(), 12u);
    EXPECT_EQ(PixelSummary(check), "pixels: checked 12, wrong 12");
}

}  // namespace
}  // namespace host
