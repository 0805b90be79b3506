// The shipped DLL driven through its exports only, as a game does, on the mock protocol.
// What crosses the boundary is checked by value: the records' layouts, one-byte bools,
// error out-pointers and the render event's calling form.
#include <gtest/gtest.h>

#include <cstring>

#include "plugin_dll.h"
#include "unity_host.h"

namespace {

using windows_test::PluginDll;

// Each test loads the DLL anew and unloads it afterwards, so a protocol created in one test is not
// meant to be seen by the next.
class PluginDllMock : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(dll.Load(MURVEN_CAPTURE_DLL_PATH, error)) << error;
    }
    // Also runs after a failed assertion, when the module may be null or a protocol left over.
    // Unload comes last because the function pointers lead into the module.
    void TearDown() override {
        if (dll.module != nullptr && dll.IsCaptureProtocolCreated()) dll.DestroyCaptureProtocol();
        dll.Unload();
    }

    PluginDll dll;
};

TEST_F(PluginDllMock, DrivesACaptureEndToEnd) {
    stand_in::UnityHost& host = stand_in::ResetUnityHost();
    dll.UnityPluginLoad(host.interfaces());
    EXPECT_EQ(host.deviceCallbacksRegistered, 1);

    EXPECT_FALSE(dll.IsCaptureProtocolCreated());
    ASSERT_EQ(dll.CreateCaptureProtocol(MurvenProtocolMock), Ok);
    EXPECT_TRUE(dll.IsCaptureProtocolCreated());
    // A second creation is refused without harming the first: the rest of the test goes on using
    // that protocol.
    EXPECT_EQ(dll.CreateCaptureProtocol(MurvenProtocolMock), ProtocolAlreadyCreated);

    ErrorCode error = static_cast<ErrorCode>(0x5A5A5A5A);
    EXPECT_TRUE(dll.IsConnected(&error));
    EXPECT_EQ(static_cast<uint32_t>(error), 0x5A5A5A5Au) << "a true result leaves the error variable alone";

    const ApplicationOutput texts{"engine", "6000.0", "game", "1.0", "Direct3D 11", "sdk", "0.1"};
    EXPECT_EQ(dll.SetApplicationOutput(&texts), Ok);
    const float samples[4] = {0.f, 0.25f, -0.25f, 1.f};
    EXPECT_EQ(dll.SetAudio(samples, 4), Ok);

    // Set to junk again, because here, unlike with IsConnected above, success must overwrite the
    // variable with Ok.
    error = static_cast<ErrorCode>(0x5A5A5A5A);
    Capture* capture = dll.CreateCapture(&error);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(error, Ok);
    // The handle is opaque: the context lives elsewhere, at one address for the capture's life.
    MurvenResourceContext* context = dll.GetResourceContext(capture);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(static_cast<void*>(context), static_cast<void*>(capture));
    EXPECT_EQ(dll.GetResourceContext(capture), context);

    RequestedFrame requested;
    // Filled with 0xCD so that the zeros expected below must come from the call; an untouched
    // 32-bit field would read 0xCDCDCDCD.
    std::memset(&requested, 0xCD, sizeof requested);
    ASSERT_EQ(dll.GetRequestedFrame(capture, &requested), Ok);
    EXPECT_EQ(requested.sessionId, 0);
    EXPECT_EQ(requested.targetFrameRate, 60);
    EXPECT_EQ(requested.frameBufferLength, 0);
    // Fatal on purpose, as the checks below index the array up to cameras[2].
    ASSERT_EQ(requested.cameraCount, 3);
    ASSERT_NE(requested.cameras, nullptr);
    // Values from both ends of each 132-byte record, so that a shifted field shows.
    EXPECT_EQ(static_cast<uint32_t>(requested.cameras[0].id), 0x8705C348u);
    // Compared as unsigned because 0xC0F9AEA3 has its top bit set and would be negative as a
    // signed 32-bit value.
    EXPECT_EQ(static_cast<uint32_t>(requested.cameras[2].id), 0xC0F9AEA3u);
    EXPECT_EQ(requested.cameras[1].width, 1024);
    EXPECT_FLOAT_EQ(requested.cameras[2].projectionMatrix[10], -2.25f);
    EXPECT_FLOAT_EQ(requested.cameras[2].nearClipPlane, 3.85f);
    EXPECT_FLOAT_EQ(requested.cameras[1].positionLocal[2], -7.74f);
    EXPECT_FLOAT_EQ(requested.cameras[2].rotationLocal[3], 0.91f);
    EXPECT_EQ(requested.cameras[2].depthEncodingType, 0);

    CameraDesc cameras[2] = {};
    cameras[0].id = 7;
    cameras[1].id = 8;
    const TextureBinding binding{0, 1, 2};
    const RenderFrame frame{42, cameras, 2, "meta", context, &binding, 1};
    EXPECT_EQ(dll.SubmitRenderFrame(capture, &frame), Ok);
    // The null metadata pointer is what gets this frame refused: the next test submits one that
    // also has no context and no bindings, but a non-null metadata pointer, and gets Ok.
    const RenderFrame noMetadata{42, cameras, 2, nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(dll.SubmitRenderFrame(capture, &noMetadata), InvalidArgument);

    MurvenRenderEventFunc renderEvent = dll.GetRenderEventFunc();
    ASSERT_NE(renderEvent, nullptr);
    renderEvent(0, capture);
    // A null capture must be tolerated. Neither this call nor the next has a result to check; they
    // pass by returning.
    renderEvent(0, nullptr);
    dll.UnityRenderingExtEvent(1, nullptr);

    dll.DestroyCapture(capture);
    EXPECT_EQ(dll.GetResourceContext(capture), nullptr) << "a destroyed handle names no context";
    EXPECT_EQ(dll.DestroyCaptureProtocol(), Ok);
    EXPECT_FALSE(dll.IsCaptureProtocolCreated());
    // Starts as Ok so that ProtocolNotCreated must have been written by the failing call.
    // IsConnected touches the variable only when it answers false.
    error = Ok;
    EXPECT_FALSE(dll.IsConnected(&error));
    EXPECT_EQ(error, ProtocolNotCreated);
}

// No render event follows the submit, and neither the capture nor the protocol is destroyed before
// the unload. From then on the capture pointer and the old function pointers are stale; the second
// Load fills the pointers again.
TEST_F(PluginDllMock, UnloadsWithAProtocolAndFramesLeftAndReloadsEmpty) {
    ASSERT_EQ(dll.CreateCaptureProtocol(MurvenProtocolMock), Ok);
    ErrorCode error = Ok;
    Capture* capture = dll.CreateCapture(&error);
    ASSERT_NE(capture, nullptr);
    const RenderFrame frame{1, nullptr, 0, "", nullptr, nullptr, 0};
    ASSERT_EQ(dll.SubmitRenderFrame(capture, &frame), Ok);

    // The game quits without tearing down: the module must go away completely.
    EXPECT_TRUE(dll.Unload()) << "something keeps murven-capture.dll loaded";

    std::string loadError;
    ASSERT_TRUE(dll.Load(MURVEN_CAPTURE_DLL_PATH, loadError)) << loadError;
    EXPECT_FALSE(dll.IsCaptureProtocolCreated());
    // Ok instead of ProtocolAlreadyCreated shows that the reloaded module kept nothing of the
    // first protocol.
    EXPECT_EQ(dll.CreateCaptureProtocol(MurvenProtocolMock), Ok);
}

}  // namespace
