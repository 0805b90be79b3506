// The shipped DLL on a machine without the graphics library: a copy of it in a folder with
// no plom.dll, loaded by a process that has none either. It must load, run the mock, say
// once where it looked for the library, log to the debugger output, and give no texture.
// The game's render buffers are made by code built into this test, not by a plom.dll.
#include <gtest/gtest.h>

#include <string>

#include "debug_output_capture.h"
#include "graphics/plom_library.h"
#include "plugin_dll.h"
#include "real_d3d11.h"
#include "stand_in_controls.h"
#include "unity_host.h"
#include "win32_paths.h"

namespace {

using namespace windows_test;

// Counts the texts that contain the part, not its occurrences: one text holding it twice adds 1,
// two texts holding it once add 2. The comparison is case-sensitive.
size_t Mentions(const std::vector<std::string>& texts, const std::string& part) {
    size_t count = 0;
    for (const std::string& text : texts) count += text.find(part) != std::string::npos ? 1 : 0;
    return count;
}

class PluginDllWithoutPlom : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before the plugin is loaded, because a plom.dll already in the process could be
        // found by its name alone and the tests would then prove nothing.
        ASSERT_EQ(LoadedModulePath("plom.dll"), "") << "this test's process must not have the library";
        std::string error;
        ASSERT_TRUE(dll.Load(MURVEN_CAPTURE_DLL_WITHOUT_PLOM, error)) << error;
    }
    void TearDown() override {
        if (dll.module != nullptr && dll.IsCaptureProtocolCreated()) dll.DestroyCaptureProtocol();
        dll.Unload();
        SetEnvironmentVariableA("ZAM_APP_PATH", nullptr);
    }

    // Constructed with the fixture, before SetUp loads the DLL, so lines written during the load
    // are kept too. Its constructor empties the shared list, so the counts start from zero in each
    // test.
    DebugOutputCapture debugOutput;
    PluginDll dll;
};

TEST_F(PluginDllWithoutPlom, MockPipelineRuns) {
    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    dll.UnityPluginLoad(host.interfaces());
    ASSERT_EQ(dll.CreateCaptureProtocol(MurvenProtocolMock), Ok);
    ErrorCode error = static_cast<ErrorCode>(0x5A5A5A5A);
    Capture* capture = dll.CreateCapture(&error);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(error, Ok);

    MurvenResourceContext* context = dll.GetResourceContext(capture);
    // Resource 1 has a null texture, and resource 2 of the binding below is not registered by this
    // test. The mock must still accept the frame and run its render event.
    context->resources[1] = std::make_shared<vun::plom::RenderBufferDX11>(nullptr, 4, 4, GraphicsFormat{});
    CameraDesc camera{};
    const TextureBinding binding{0, 1, 2};
    const RenderFrame frame{9, &camera, 1, "meta", context, &binding, 1};
    EXPECT_EQ(dll.SubmitRenderFrame(capture, &frame), Ok);
    dll.GetRenderEventFunc()(0, capture);
    RequestedFrame requested{};
    EXPECT_EQ(dll.GetRequestedFrame(capture, &requested), Ok);
    EXPECT_EQ(requested.cameraCount, 3);

    dll.DestroyCapture(capture);
    EXPECT_EQ(dll.DestroyCaptureProtocol(), Ok);
    EXPECT_EQ(LoadedModulePath("plom.dll"), "") << "nothing loaded a graphics library on the way";
}

TEST_F(PluginDllWithoutPlom, LogGoesToTheDebuggerAndTexturesAreUnavailable) {
    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    dll.UnityPluginLoad(host.interfaces());

    // A failed bridge load logs; without the library the line reaches the debugger output.
    SetEnvironmentVariableA("ZAM_APP_PATH", "Z:\\no\\such\\application");
    EXPECT_EQ(dll.CreateCaptureProtocol(MurvenProtocolBridge), BridgeLoadFailed);
    // The result is not checked; the call is there so that the creation further down starts with
    // no protocol.
    dll.DestroyCaptureProtocol();
    // Mentions looks for the exact characters, so the path has to be spelled as the plugin logs
    // it, with the directory in DOS form.
    const std::string besideThePlugin = DosPath(MURVEN_PLUGIN_WITHOUT_PLOM_DIR) + "\\plom.dll";
    EXPECT_EQ(Mentions(debugOutput.Texts(), "murven-capture: Failed to load ZAM!"), 1u);
    EXPECT_EQ(Mentions(debugOutput.Texts(), "the graphics library was not found"), 1u);
    EXPECT_EQ(Mentions(debugOutput.Texts(), besideThePlugin), 1u) << "names where it looked";

    // The log checks stand above this point because they need no Direct3D device; the texture
    // checks below do.
    RealD3D11 d3d;
    MURVEN_NEED_D3D11(d3d);
    ID3D11Texture2D* color = d3d.MakeTexture(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ASSERT_NE(color, nullptr);
    // Set after UnityPluginLoad but before the capture is created, so the host has a device to
    // give by then.
    host.device = d3d.device();
    SetEnvironmentVariableA("ZAM_APP_PATH", DosPath(MURVEN_ZAM_APP_DIR).c_str());
    ASSERT_EQ(dll.CreateCaptureProtocol(MurvenProtocolBridge), Ok);
    StandInControls bridge;
    std::string error;
    ASSERT_TRUE(bridge.Resolve(error)) << error;
    bridge.Reset();
    ErrorCode created = Ok;
    Capture* capture = dll.CreateCapture(&created);
    ASSERT_NE(capture, nullptr);

    MurvenResourceContext* context = dll.GetResourceContext(capture);
    context->resources[11] = std::make_shared<vun::plom::RenderBufferDX11>(color, 64, 32, GraphicsFormat{});
    CameraDesc camera{};
    // The same buffer serves as color and as depth, so both records would have a real texture to
    // name. Both must be absent all the same.
    const TextureBinding binding{0, 11, 11};
    const RenderFrame frame{3, &camera, 1, "no library", context, &binding, 1};
    ASSERT_EQ(dll.SubmitRenderFrame(capture, &frame), Ok);
    dll.GetRenderEventFunc()(0, capture);

    // One published frame with empty records tells a left-out texture from a frame that was never
    // sent.
    ASSERT_EQ(bridge.PublishedCount(), 1u) << "the frame still goes out";
    EXPECT_TRUE(bridge.Published(0, "frame.texture0").empty()) << "no texture record without the library";
    EXPECT_TRUE(bridge.Published(0, "frame.dtexture0").empty());
    // The list still holds the lines from the first half of the test, so a repeat by the second
    // protocol or by the texture lookup would make this 2.
    EXPECT_EQ(Mentions(debugOutput.Texts(), "the graphics library was not found"), 1u) << "said once";

    dll.DestroyCapture(capture);
    EXPECT_EQ(dll.DestroyCaptureProtocol(), Ok);
    color->Release();
}

}  // namespace
