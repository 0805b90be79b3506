// The shipped DLL on the bridge protocol with a real Direct3D 11 device and real textures:
// the game's device reaches the bridge runtime, and each texture record names the game's
// texture with the format its description reports, without taking a reference to it.
// Render buffers are made by plom.dll, as in a game, and read by the plugin DLL.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "graphics/plom_library.h"
#include "plugin_dll.h"
#include "real_d3d11.h"
#include "stand_in_controls.h"
#include "unity_host.h"
#include "win32_paths.h"

namespace {

using namespace windows_test;

constexpr uint32_t kTextureRecordKind = 27;

// Copies through memcpy because an offset need not be aligned for Value. A read that would pass
// the end gives a zero value: in 56 bytes an int32_t at 52 still fits (52 + 4 = 56), one at 53
// does not.
template <typename Value>
Value At(const std::vector<unsigned char>& bytes, size_t offset) {
    Value value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The 56-byte record by its byte offsets, as the runtime reads it.
struct RecordView {
    explicit RecordView(const std::vector<unsigned char>& b) : bytes(b) {}
    void* texture() const { return At<void*>(bytes, 8); }
    int32_t marker() const { return At<int32_t>(bytes, 32); }
    int32_t format() const { return At<int32_t>(bytes, 36); }
    int32_t width() const { return At<int32_t>(bytes, 44); }
    int32_t height() const { return At<int32_t>(bytes, 48); }
    // Only a reference, so the vector must outlive the view; a view over a temporary would dangle.
    const std::vector<unsigned char>& bytes;
};

class PluginDllBridge : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be in place before a test creates the bridge protocol. TearDown removes it again so
        // that later tests in this process do not inherit it.
        SetEnvironmentVariableA("ZAM_APP_PATH", DosPath(MURVEN_ZAM_APP_DIR).c_str());
        std::string error;
        ASSERT_TRUE(dll.Load(MURVEN_CAPTURE_DLL_PATH, error)) << error;
    }
    // Runs after a failed assertion too, so the module may be null or the protocol still alive.
    // The protocol goes first because its exports cannot be called once the module is unloaded.
    void TearDown() override {
        if (dll.module != nullptr && dll.IsCaptureProtocolCreated()) dll.DestroyCaptureProtocol();
        dll.Unload();
        SetEnvironmentVariableA("ZAM_APP_PATH", nullptr);
    }

    PluginDll dll;
};

TEST_F(PluginDllBridge, SendsRealTexturesOfTheGamesDevice) {
    RealD3D11 d3d;
    MURVEN_NEED_D3D11(d3d);
    ID3D11Texture2D* color =
        d3d.MakeTexture(320, 180, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    // Direct3D 11 wants a typeless format for a texture bound both as depth-stencil and as shader
    // resource, so the record is expected to say R32_TYPELESS too.
    ID3D11Texture2D* depth =
        d3d.MakeTexture(320, 180, DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);

    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    host.device = d3d.device();
    dll.UnityPluginLoad(host.interfaces());
    ASSERT_EQ(dll.CreateCaptureProtocol(MurvenProtocolBridge), Ok);
    StandInControls bridge;
    std::string error;
    // Resolved only once the protocol exists, since it is the protocol that holds ZAM_Bridge.dll
    // in the process.
    ASSERT_TRUE(bridge.Resolve(error)) << error;
    bridge.Reset();

    // Counted while both textures exist and before the capture does. The same number must come
    // back once the capture and the protocol are gone.
    const unsigned long deviceReferences = ReferenceCount(d3d.device());
    // A junk start value, so that the Ok expected below can only have been written by
    // CreateCapture.
    ErrorCode created = static_cast<ErrorCode>(0x5A5A5A5A);
    Capture* capture = dll.CreateCapture(&created);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(created, Ok);
    EXPECT_EQ(bridge.LastDevice(), static_cast<void*>(d3d.device()));

    const int32_t active = 1;
    bridge.Seed("ZAM.MURVENPOSE.active", &active, sizeof active, 9);
    ErrorCode connection = Ok;
    EXPECT_TRUE(dll.IsConnected(&connection));
    EXPECT_EQ(connection, Ok);

    // The game registers its render buffers; plom.dll makes them and holds the textures.
    MurvenResourceContext* context = dll.GetResourceContext(capture);
    context->resources[11] = std::make_shared<vun::plom::RenderBufferDX11>(color, 320, 180, GraphicsFormat{});
    context->resources[12] = std::make_shared<vun::plom::RenderBufferDX11>(depth, 320, 180, GraphicsFormat{});
    // Counted after the render buffers are made, so that any reference they hold is in the
    // baseline and only the submit and the render event lie between the two counts.
    const unsigned long colorReferences = ReferenceCount(color);

    CameraDesc camera{};
    camera.id = 5;
    camera.width = 320;
    camera.height = 180;
    // 11 and 12 are the keys filled in above, color before depth, so they must come out as
    // frame.texture0 and frame.dtexture0. The leading 0 is not the camera's id, which is 5.
    const TextureBinding binding{0, 11, 12};
    const RenderFrame frame{77, &camera, 1, "real textures", context, &binding, 1};
    ASSERT_EQ(dll.SubmitRenderFrame(capture, &frame), Ok);
    dll.GetRenderEventFunc()(0, capture);

    ASSERT_EQ(bridge.PublishedCount(), 1u);
    uint32_t kind = 0;
    const std::vector<unsigned char> colorBytes = bridge.Published(0, "frame.texture0", &kind);
    // The size is asserted before any field is read, because a short record would read as zeros
    // instead of failing clearly.
    ASSERT_EQ(colorBytes.size(), 56u);
    EXPECT_EQ(kind, kTextureRecordKind);
    const RecordView colorRecord(colorBytes);
    EXPECT_EQ(colorRecord.texture(), static_cast<void*>(color));
    EXPECT_EQ(colorRecord.format(), DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(colorRecord.width(), 320);
    EXPECT_EQ(colorRecord.height(), 180);
    EXPECT_EQ(colorRecord.marker(), 1);

    const std::vector<unsigned char> depthBytes = bridge.Published(0, "frame.dtexture0");
    ASSERT_EQ(depthBytes.size(), 56u);
    const RecordView depthRecord(depthBytes);
    EXPECT_EQ(depthRecord.texture(), static_cast<void*>(depth));
    EXPECT_EQ(depthRecord.format(), DXGI_FORMAT_R32_TYPELESS);

    EXPECT_EQ(ReferenceCount(color), colorReferences) << "texture records carry no reference";

    dll.DestroyCapture(capture);
    EXPECT_EQ(dll.DestroyCaptureProtocol(), Ok);
    EXPECT_EQ(LoadedModulePath("ZAM_Bridge.dll"), "") << "unloading the protocol releases the bridge";
    EXPECT_EQ(ReferenceCount(d3d.device()), deviceReferences) << "the device is handed on, not kept";

    // Released only after the device count is compared: a living texture holds its device, and
    // both were alive when the baseline was taken.
    color->Release();
    depth->Release();
}

}  // namespace
