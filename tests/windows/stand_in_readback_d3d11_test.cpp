// The stand-in bridge's read-back on the machine's own Direct3D 11: at a publish it reads
// the centre pixel of each texture record's texture, the one-pixel copy for a colour
// texture and the whole copy for a depth-stencil one, and says why where it cannot.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "real_d3d11.h"
#include "zam_bridge_readback.h"

extern "C" {
// Declared by hand with C linkage, so the linker matches names alone: a change of parameters in
// the bridge would not be caught here.
uint64_t ZamSDKSet(const char* key, const void* data, uint32_t size, uint32_t kind);
uint64_t SetDirectXDriver(ID3D11Device* device);
}

namespace {

using windows_test::RealD3D11;

// Packs a 56-byte record by offset: the pointer at 8, the format at 36, the width at 44 and the
// height at 48, with the rest zero. The pointer goes in raw and no reference is taken here, so the
// texture must outlive the publishes. A failed ASSERT_NE leaves this helper only; the calling test
// carries on.
void SetRecord(const char* key, ID3D11Texture2D* texture, int32_t format, int32_t width, int32_t height) {
    std::array<unsigned char, 56> record{};
    const auto pointer = reinterpret_cast<uintptr_t>(texture);
    std::memcpy(record.data() + 8, &pointer, sizeof pointer);
    std::memcpy(record.data() + 36, &format, 4);
    std::memcpy(record.data() + 44, &width, 4);
    std::memcpy(record.data() + 48, &height, 4);
    ASSERT_NE(ZamSDKSet(key, record.data(), 56, 27), 0u);
}

// The size 15 is the length of the channel text without its terminator. The vector offers room for
// 8 pixels and is then cut to the count returned, so four records give a vector of four.
std::vector<ZamStandInPixel> PublishAndRead() {
    EXPECT_NE(ZamSDKSet("publish", "ZAM.MURVEN.GAME", 15, 36), 0u);
    std::vector<ZamStandInPixel> pixels(8);
    pixels.resize(ZamStandInLatestPixels(pixels.data(), static_cast<uint32_t>(pixels.size()), nullptr));
    return pixels;
}

class StandInReadbackD3D11 : public ::testing::Test {
protected:
    void SetUp() override { ZamStandInReset(); }
    void TearDown() override { ZamStandInReset(); }
};

// Sets four records with different expected outcomes: a colour and a depth texture that can be
// read, one in an unsupported format and one from another device. Both publishes must give the
// same results.
TEST_F(StandInReadbackD3D11, ReadsTheCentrePixelOfColourAndDepthTextures) {
    RealD3D11 d3d;
    MURVEN_NEED_D3D11(d3d);
    // Every pixel of the colour texture tells where it is, so only the centre reads back
    // as (32, 24).
    constexpr UINT kWidth = 64, kHeight = 48;
    std::vector<uint8_t> texels(kWidth * kHeight * 4);
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            // Rows are packed without padding: the centre texel (32, 24) starts at byte (24 * 64 +
            // 32) * 4 = 6272.
            uint8_t* t = &texels[(y * kWidth + x) * 4];
            t[0] = static_cast<uint8_t>(x);
            t[1] = static_cast<uint8_t>(y);
            t[2] = 7;
            t[3] = 9;
        }
    const D3D11_SUBRESOURCE_DATA initial{texels.data(), kWidth * 4, 0};
    ID3D11Texture2D* colour = d3d.MakeTexture(kWidth, kHeight, DXGI_FORMAT_R8G8B8A8_UNORM,
                                              D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, &initial);
    ASSERT_NE(colour, nullptr);

    // The typeless format lets the texture be bound both as depth-stencil and as shader resource,
    // which a D32_FLOAT texture may not be; the view below then names the concrete format.
    ID3D11Texture2D* depth =
        d3d.MakeTexture(40, 30, DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    ASSERT_NE(depth, nullptr);
    D3D11_DEPTH_STENCIL_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_D32_FLOAT;
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_TRUE(SUCCEEDED(d3d.device()->CreateDepthStencilView(depth, &view, &dsv)));
    ID3D11DeviceContext* context = nullptr;
    d3d.device()->GetImmediateContext(&context);
    ASSERT_NE(context, nullptr);
    // The texture was made without initial data, so this clear gives it a known value. 0.375 is
    // 3/8, exact in binary floating point, which lets the test compare with plain equality.
    context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.375f, 0);

    // A format the read-back has no size for.
    ID3D11Texture2D* narrow = d3d.MakeTexture(8, 8, DXGI_FORMAT_R8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ASSERT_NE(narrow, nullptr);
    // A second device, so that `foreign` belongs to a device other than the one handed to the
    // bridge below.
    RealD3D11 other;
    ID3D11Texture2D* foreign = other.MakeTexture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ASSERT_NE(foreign, nullptr);

    ZamStandInReadPixels(true);
    SetDirectXDriver(d3d.device());
    // The record's fields are reported as written, here unlike the texture's own.
    SetRecord("frame.texture0", colour, 28, 1280, 720);
    SetRecord("frame.dtexture0", depth, 39, 40, 30);
    SetRecord("frame.texture1", narrow, 61, 8, 8);
    SetRecord("frame.texture2", foreign, 28, 8, 8);
    // Twice: the second publish reuses the staging textures of the first.
    for (int round = 0; round < 2; ++round) {
        const std::vector<ZamStandInPixel> pixels = PublishAndRead();
        ASSERT_EQ(pixels.size(), 4u);

        // The pixels are expected in key order, not in the order the records were set:
        // "frame.dtexture0" sorts before "frame.texture0", so depth comes first.
        const ZamStandInPixel& d = pixels[0];
        EXPECT_STREQ(d.key, "frame.dtexture0");
        ASSERT_EQ(d.status, ZamStandInPixelRead);
        EXPECT_EQ(d.textureFormat, DXGI_FORMAT_R32_TYPELESS);
        EXPECT_EQ(d.textureWidth, 40);
        ASSERT_EQ(d.size, 4u);
        float value = 0;
        std::memcpy(&value, d.bytes, 4);
        EXPECT_EQ(value, 0.375f);

        const ZamStandInPixel& c = pixels[1];
        EXPECT_STREQ(c.key, "frame.texture0");
        ASSERT_EQ(c.status, ZamStandInPixelRead);
        // The record's size and the texture's own are reported side by side: 1280 was written in
        // the record, 64 is the real width.
        EXPECT_EQ(c.recordWidth, 1280);
        EXPECT_EQ(c.textureWidth, 64);
        EXPECT_EQ(c.textureHeight, 48);
        ASSERT_EQ(c.size, 4u);
        // 64 / 2 = 32 and 48 / 2 = 24 give the first two bytes; the constants 7 and 9 show that
        // the other two channels arrive in order.
        EXPECT_EQ((std::array<uint8_t, 4>{c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]}),
                  (std::array<uint8_t, 4>{32, 24, 7, 9}));

        EXPECT_EQ(pixels[2].status, ZamStandInPixelUnreadableFormat);
        EXPECT_EQ(pixels[2].textureFormat, DXGI_FORMAT_R8_UNORM);
        EXPECT_EQ(pixels[3].status, ZamStandInPixelOtherDevice);
    }

    ZamStandInReadPixels(false);
    foreign->Release();
    narrow->Release();
    context->Release();
    dsv->Release();
    depth->Release();
    colour->Release();
}

}  // namespace
