// The stand-in bridge's texture read-back as the host sees it through the controls: which
// values it reads at a publish, what it reports of each, and that it keeps to its switch
// and to resets. Reading a real texture needs Direct3D 11: tests/windows does that.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zam_bridge_readback.h"

extern "C" {
uint64_t ZamSDKSet(const char* key, const void* data, uint32_t size, uint32_t kind);
}

namespace {

constexpr uint32_t kTextureRecord = 27;

std::array<unsigned char, 56> Record(uintptr_t texture, int32_t format, int32_t width, int32_t height) {
    std::array<unsigned char, 56> record{};
    std::memcpy(record.data() + 8, &texture, sizeof texture);
    std::memcpy(record.data() + 36, &format, 4);
    std::memcpy(record.data() + 44, &width, 4);
    std::memcpy(record.data() + 48, &height, 4);
    return record;
}

bool Publish() { return ZamSDKSet("publish", "ZAM.MURVEN.GAME", 15, 36) != 0; }

std::vector<ZamStandInPixel> Latest(uint64_t* publish) {
    std::vector<ZamStandInPixel> pixels(8);
    pixels.resize(ZamStandInLatestPixels(pixels.data(), static_cast<uint32_t>(pixels.size()), publish));
    return pixels;
}

class StandInReadbackTest : public ::testing::Test {
protected:
    void SetUp() override { ZamStandInReset(); }
    void TearDown() override { ZamStandInReset(); }
};

TEST_F(StandInReadbackTest, EachTextureRecordIsReportedWithItsFieldsAtEveryPublish) {
    ZamStandInReadPixels(true);
    // A null texture, and one that cannot be read because no device was handed over: the
    // runtime says so rather than touch the pointer.
    const auto colour = Record(0, 28, 640, 360);
    const auto depth = Record(0x1000, 39, 320, 180);
    ASSERT_NE(ZamSDKSet("frame.texture0", colour.data(), 56, kTextureRecord), 0u);
    ASSERT_NE(ZamSDKSet("frame.dtexture0", depth.data(), 56, kTextureRecord), 0u);
    // Neither a record of another kind nor one of another size is a texture record.
    ASSERT_NE(ZamSDKSet("frame.texture1", colour.data(), 56, 36), 0u);
    ASSERT_NE(ZamSDKSet("frame.texture2", colour.data(), 48, kTextureRecord), 0u);
    ASSERT_NE(ZamSDKSet("requestedpose.texture0", colour.data(), 56, kTextureRecord), 0u);

    uint64_t publish = 7;
    EXPECT_TRUE(Latest(&publish).empty());
    EXPECT_EQ(publish, 0u);
    ASSERT_TRUE(Publish());
    const std::vector<ZamStandInPixel> pixels = Latest(&publish);
    EXPECT_EQ(publish, 1u);
    ASSERT_EQ(pixels.size(), 2u);
    EXPECT_STREQ(pixels[0].key, "frame.dtexture0");
    EXPECT_EQ(pixels[0].status, ZamStandInPixelNoDevice);
    EXPECT_EQ(pixels[0].recordFormat, 39);
    EXPECT_EQ(pixels[0].recordWidth, 320);
    EXPECT_EQ(pixels[0].recordHeight, 180);
    EXPECT_STREQ(pixels[1].key, "frame.texture0");
    EXPECT_EQ(pixels[1].status, ZamStandInPixelNoTexture);
    EXPECT_EQ(pixels[1].recordFormat, 28);
    EXPECT_EQ(pixels[1].recordWidth, 640);
    EXPECT_EQ(pixels[1].recordHeight, 360);

    // The recorded frame keeps its own; a frame that does not exist has none.
    std::array<ZamStandInPixel, 4> recorded{};
    ASSERT_EQ(ZamStandInPublishedPixels(0, recorded.data(), 4), 2u);
    EXPECT_EQ(std::memcmp(&recorded[0], &pixels[0], sizeof recorded[0]), 0);
    EXPECT_EQ(ZamStandInPublishedPixels(1, recorded.data(), 4), 0u);
    // Capacity short of the count: the count is still the whole.
    EXPECT_EQ(ZamStandInLatestPixels(recorded.data(), 1, nullptr), 2u);

    ASSERT_TRUE(Publish());
    Latest(&publish);
    EXPECT_EQ(publish, 2u);
    ZamStandInReadPixels(false);
    ASSERT_TRUE(Publish());
    Latest(&publish);
    EXPECT_EQ(publish, 2u) << "read while switched off";
    EXPECT_EQ(ZamStandInPublishedPixels(2, recorded.data(), 4), 0u);

    ZamStandInReset();
    EXPECT_TRUE(Latest(&publish).empty());
    EXPECT_EQ(publish, 0u);
}

TEST_F(StandInReadbackTest, ReadsOffTheLockWhileTheScriptSideWrites) {
    ZamStandInRecord(false);
    ZamStandInReadPixels(true);
    const auto record = Record(0, 28, 64, 64);
    ASSERT_NE(ZamSDKSet("frame.texture0", record.data(), 56, kTextureRecord), 0u);
    std::atomic<bool> done{false};
    std::thread script([&] {
        for (int32_t i = 0; !done.load(); ++i) ZamSDKSet("ZAM.audio", &i, sizeof i, 252);
    });
    constexpr uint64_t kPublishes = 2000;
    for (uint64_t i = 0; i < kPublishes; ++i) ASSERT_TRUE(Publish());
    done = true;
    script.join();
    uint64_t publish = 0;
    EXPECT_EQ(Latest(&publish).size(), 1u);
    EXPECT_EQ(publish, kPublishes);
}

}  // namespace
