// The bridge protocol as a host drives it: through the exports, with the stand-in
// companion application installed, the fake engine registry, and render events issued on
// a render thread of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stand_in_plugin_fixture.h"
#include "capture/capture.h"
#include "stand_in_record.h"
#include "fake_d3d11.h"
#include "graphics/plom_library.h"
#include "murven_capture.h"
#include "unity_host.h"
#include "vun/plom/resources.h"

using namespace bridge_test;

namespace {

CameraDesc MakeCamera(int32_t seed) {
    CameraDesc camera{};
    camera.id = seed;
    camera.frameIndex = seed * 3;
    camera.width = 1280;
    camera.height = 720;
    for (int i = 0; i < 16; ++i) camera.projectionMatrix[i] = static_cast<float>(seed) + 0.5f * static_cast<float>(i);
    camera.nearClipPlane = 0.3f;
    camera.farClipPlane = 1000.0f;
    camera.verticalFov = 60.0f;
    for (int i = 0; i < 3; ++i) camera.lossyScale[i] = static_cast<float>(seed + i);
    camera.depthEncodingType = 1;
    return camera;
}

// Unity's render thread: one event per call, on a thread that is not the script's.
void IssueRenderEvent(Capture* capture) {
    std::thread renderThread([capture] { GetRenderEventFunc()(0, capture); });
    // Joining before returning means the event is over, and its effects visible to this thread,
    // when a test reads the published frames.
    renderThread.join();
}

// Adds to the base fixture the bridge protocol and the two textures that every capture made here
// shares.
class BridgePipeline : public StandInPluginTest {
protected:
    void SetUp() override {
        // The base fixture's set-up has to come first, since creating the bridge protocol relies
        // on what it prepares.
        StandInPluginTest::SetUp();
        ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolBridge), Ok);
    }

    // Each capture's colour texture under id 10 and depth texture under id 11.
    Capture* NewCapture() {
        // The qualified name calls the base version; without it this function would call itself
        // without end.
        Capture* capture = StandInPluginTest::NewCapture();
        // A null capture is handed back untouched, so the test's own assertion reports the failure
        // instead of a crash here.
        if (capture != nullptr) {
            GetResourceContext(capture)->resources[10] =
                std::make_shared<vun::plom::RenderBufferDX11>(&colorTexture, 1280, 720, GraphicsFormat{});
            GetResourceContext(capture)->resources[11] =
                std::make_shared<vun::plom::RenderBufferDX11>(&depthTexture, 1280, 720, GraphicsFormat{});
        }
        return capture;
    }

    ErrorCode Submit(Capture* capture, int32_t sessionId, const std::vector<CameraDesc>& cameras,
                     const std::string& metadata) {
        // Binds the textures to the last camera: two cameras give index 1 and the key
        // frame.texture1, one camera gives frame.texture0. The list must not be empty, or the
        // index would wrap round to 4294967295.
        const std::vector<TextureBinding> bindings = {{static_cast<uint32_t>(cameras.size() - 1), 10, 11}};
        // The frame points into the caller's vectors and this function's bindings, which may be
        // gone by the time the render event runs. SubmitRenderFrame therefore has to copy what it
        // needs before it returns.
        const RenderFrame frame{sessionId,
                                cameras.data(),
                                static_cast<int32_t>(cameras.size()),
                                metadata.c_str(),
                                GetResourceContext(capture),
                                bindings.data(),
                                static_cast<uint32_t>(bindings.size())};
        return SubmitRenderFrame(capture, &frame);
    }

    // The render buffers are built on the addresses of these two members, so the textures must
    // outlive every render event that uses them.
    stand_in::FakeTexture2D colorTexture{1280, 720, DXGI_FORMAT_R8G8B8A8_UNORM};
    stand_in::FakeTexture2D depthTexture{1280, 720, DXGI_FORMAT_D32_FLOAT};
};

TEST_F(BridgePipeline, ASubmittedFrameIsPublishedOnTheGamesChannelWithItsValues) {
    const ApplicationOutput output{"Engine", "2022.3", "Game", "1.0", "Direct3D11", "sdk", "9"};
    EXPECT_EQ(SetApplicationOutput(&output), Ok);
    Seed("ZAM.MURVENPOSE.active", int32_t{1}, 9);
    ErrorCode error = Ok;
    EXPECT_TRUE(IsConnected(&error));

    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    const std::vector<CameraDesc> cameras = {MakeCamera(21), MakeCamera(22)};
    ASSERT_EQ(Submit(capture, 42, cameras, "{\"level\":3}"), Ok);
    IssueRenderEvent(capture);

    ASSERT_EQ(ZamStandInPublishedCount(), 1u);
    EXPECT_STREQ(ZamStandInPublishedChannel(0), "ZAM.MURVEN.GAME");
    const auto session = PublishedBytes(0, "frame.sessionid");
    const auto count = PublishedBytes(0, "frame.cameracount");
    const auto metadata = PublishedBytes(0, "frame.metadata");
    ASSERT_TRUE(session && count && metadata);
    EXPECT_EQ(ValueAt<int32_t>(*session, 0), 42);
    EXPECT_EQ(ValueAt<int32_t>(*count, 0), 2);
    EXPECT_EQ(std::string(metadata->begin(), metadata->end()), "{\"level\":3}");

    const auto matrix = PublishedBytes(0, "frame.cameras.camera1.projectionmatrix");
    const auto scale = PublishedBytes(0, "frame.cameras.camera1.lossyscale");
    ASSERT_TRUE(matrix && scale);
    // Sixteen floats of 4 bytes make 64, and the comparison below is byte for byte, with no
    // rounding allowed.
    ASSERT_EQ(matrix->size(), 64u);
    EXPECT_EQ(std::memcmp(matrix->data(), cameras[1].projectionMatrix, 64), 0);
    // Byte 8 is where the third float starts. Camera 1 was made from seed 22, so its value is 22 +
    // 2 = 24.
    EXPECT_EQ(ValueAt<float>(*scale, 8), cameras[1].lossyScale[2]);

    const auto color = PublishedBytes(0, "frame.texture1");
    const auto depth = PublishedBytes(0, "frame.dtexture1");
    ASSERT_TRUE(color && depth);
    // The cast goes through the interface type first, because converting the fake object straight
    // to void* could give another address if that base does not sit at its start.
    EXPECT_EQ(ValueAt<void*>(*color, 8), static_cast<void*>(static_cast<ID3D11Texture2D*>(&colorTexture)));
    EXPECT_EQ(ValueAt<void*>(*depth, 8), static_cast<void*>(static_cast<ID3D11Texture2D*>(&depthTexture)));
    // The render buffer was given an empty GraphicsFormat, so the format expected here is the one
    // the texture itself was made with.
    EXPECT_EQ(ValueAt<int32_t>(*depth, 36), DXGI_FORMAT_D32_FLOAT);

    // The queue was emptied: the next frame is the next one published.
    ASSERT_EQ(Submit(capture, 43, {MakeCamera(5)}, ""), Ok);
    IssueRenderEvent(capture);
    // The published count is a running total, so the second frame is found at index 1.
    ASSERT_EQ(ZamStandInPublishedCount(), 2u);
    const auto next = PublishedBytes(1, "frame.sessionid");
    ASSERT_TRUE(next);
    EXPECT_EQ(ValueAt<int32_t>(*next, 0), 43);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(BridgePipeline, TheRequestedFrameLandsInTheCapturesStorage) {
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    // The request is complete: four values for the whole frame and all twelve fields of its one
    // camera. Missing camera fields would make GetRequestedFrame answer RequestedFrameReadFailed.
    Seed("requestedpose.cameracount", int32_t{1}, 9);
    Seed("requestedpose.sessionid", int32_t{8}, 9);
    Seed("requestedpose.targetframerate", int32_t{72}, 9);
    Seed("requestedpose.framebufferlength", int32_t{2}, 9);
    const int32_t ints[] = {31, 1920, 1080, 0};
    const char* intKeys[] = {".id", ".width", ".height", ".projectiontype"};
    // The two arrays are paired by position, so .id gets 31 and .width gets 1920; a new key needs
    // its value at the same place.
    for (int i = 0; i < 4; ++i) Seed((std::string("requestedpose.cameras.camera0") + intKeys[i]).c_str(), ints[i], 9);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ZamStandInSeed("requestedpose.cameras.camera0.projectionmatrix", matrix, 64, 6);
    for (const char* key : {".nearclipplane", ".farclipplane", ".verticalfov", ".orthographicsize"})
        Seed((std::string("requestedpose.cameras.camera0") + key).c_str(), 2.5f, 13);
    const float position[3] = {1, 2, 3};
    const float rotation[4] = {0, 0, 0, 1};
    ZamStandInSeed("requestedpose.cameras.camera0.positionlocal", position, 12, 30);
    ZamStandInSeed("requestedpose.cameras.camera0.rotationlocal", rotation, 16, 8);
    Seed("requestedpose.cameras.camera0.depthencodingtype", int32_t{2}, 9);

    // The caller supplies no room for cameras. The array behind out.cameras is the capture's, so
    // it must be read while the capture exists.
    RequestedFrame out{};
    ASSERT_EQ(GetRequestedFrame(capture, &out), Ok);
    EXPECT_EQ(out.sessionId, 8);
    EXPECT_EQ(out.targetFrameRate, 72);
    ASSERT_EQ(out.cameraCount, 1);
    ASSERT_NE(out.cameras, nullptr);
    EXPECT_EQ(out.cameras[0].id, 31);
    EXPECT_EQ(out.cameras[0].width, 1920);
    EXPECT_EQ(out.cameras[0].positionLocal[2], 3.0f);
    EXPECT_EQ(out.cameras[0].rotationLocal[3], 1.0f);
    EXPECT_EQ(out.cameras[0].depthEncodingType, 2);
}

// One failing CreateCapture unbinds the device for every capture: their frames still go
// out, without textures, until a later CreateCapture binds it again.
TEST_F(BridgePipeline, AFailedDeviceBindingStopsTheTexturesOfEveryCapture) {
    Capture* first = NewCapture();
    Capture* second = NewCapture();
    ASSERT_TRUE(first && second);

    // Switches the fake host's renderer under two working captures, so that the next CreateCapture
    // meets a renderer the bridge does not support.
    stand_in::CurrentUnityHost().renderer = kUnityGfxRendererVulkan;
    ErrorCode error = Ok;
    EXPECT_EQ(CreateCapture(&error), nullptr);
    EXPECT_EQ(error, UnsupportedRenderer);

    uint64_t published = 0;
    for (Capture* capture : {first, second}) {
        ASSERT_EQ(Submit(capture, 1, {MakeCamera(1)}, ""), Ok);
        IssueRenderEvent(capture);
        // The assertion evaluates its arguments once, so the increment is sound here. The newest
        // frame is then at published - 1.
        ASSERT_EQ(ZamStandInPublishedCount(), ++published);
        EXPECT_FALSE(PublishedBytes(published - 1, "frame.texture0")) << "frame " << published;
        EXPECT_FALSE(PublishedBytes(published - 1, "frame.dtexture0")) << "frame " << published;
    }

    stand_in::CurrentUnityHost().renderer = kUnityGfxRendererD3D11;
    // The new capture submits nothing itself; making it binds the device again, and the two older
    // captures get their textures back.
    ASSERT_NE(NewCapture(), nullptr);
    for (Capture* capture : {first, second}) {
        ASSERT_EQ(Submit(capture, 2, {MakeCamera(1)}, ""), Ok);
        IssueRenderEvent(capture);
        ASSERT_EQ(ZamStandInPublishedCount(), ++published);
        EXPECT_TRUE(PublishedBytes(published - 1, "frame.texture0")) << "frame " << published;
        EXPECT_TRUE(PublishedBytes(published - 1, "frame.dtexture0")) << "frame " << published;
    }
}

TEST_F(BridgePipeline, AFrameTheBridgeCannotTakeStaysQueuedAndGoesOutLater) {
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(Submit(capture, 77, {MakeCamera(1)}, "kept"), Ok);
    // The failure lasts for exactly one render event, which is too few refusals for the frame to
    // be dropped.
    ZamStandInFailEveryCall(true);
    IssueRenderEvent(capture);
    ZamStandInFailEveryCall(false);
    EXPECT_EQ(ZamStandInPublishedCount(), 0u);

    // Nothing new was submitted, so the frame published now must be the one left in the queue.
    IssueRenderEvent(capture);
    ASSERT_EQ(ZamStandInPublishedCount(), 1u);
    const auto session = PublishedBytes(0, "frame.sessionid");
    ASSERT_TRUE(session);
    EXPECT_EQ(ValueAt<int32_t>(*session, 0), 77);
}

// A frame the bridge refuses for ever holds the capture back for a bounded number of
// render events only: it is dropped, counted, and the frames after it are published.
TEST_F(BridgePipeline, AFrameTheBridgeRefusesForEverIsDroppedAndLaterFramesArePublished) {
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    ZamStandInRefuseFrame(MakeCamera(2).frameIndex);
    const auto publishedSession = [](uint64_t frame) {
        const auto session = PublishedBytes(frame, "frame.sessionid");
        // No session here is numbered -1, so a published frame without a session id fails the
        // comparison instead of reading an empty value.
        return session ? ValueAt<int32_t>(*session, 0) : -1;
    };

    ASSERT_EQ(Submit(capture, 1, {MakeCamera(1)}, ""), Ok);
    IssueRenderEvent(capture);
    ASSERT_EQ(Submit(capture, 2, {MakeCamera(2), MakeCamera(7)}, ""), Ok);
    // Starting at 1 stops one event short of the limit. With a limit of 3, two events would run
    // here and the one after the checks would drop the frame.
    for (uint32_t event = 1; event < capture::RefusedFrames::kRefusalsBeforeDrop; ++event) IssueRenderEvent(capture);
    EXPECT_EQ(ZamStandInPublishedCount(), 1u);
    EXPECT_EQ(capture::CaptureRegistry::Find(capture)->refusals.dropped(), 0u) << "dropped before its last chance";
    IssueRenderEvent(capture);
    EXPECT_EQ(capture::CaptureRegistry::Find(capture)->refusals.dropped(), 1u);

    for (int32_t session = 3; session <= 5; ++session) {
        ASSERT_EQ(Submit(capture, session, {MakeCamera(session)}, ""), Ok);
        // One event per frame is enough again, which shows that the dropped frame no longer blocks
        // the queue.
        IssueRenderEvent(capture);
    }
    ASSERT_EQ(ZamStandInPublishedCount(), 4u);
    for (uint64_t frame = 0; frame < 4; ++frame) {
        // Session 2 is missing, so after index 0 the sessions run two ahead of the index: 1 holds
        // 3, 2 holds 4 and 3 holds 5.
        EXPECT_EQ(publishedSession(frame), frame == 0 ? 1 : static_cast<int32_t>(frame) + 2)
            << "published frame " << frame;
    }
    // Still one: publishing the later frames neither adds to the count of dropped frames nor
    // resets it.
    EXPECT_EQ(capture::CaptureRegistry::Find(capture)->refusals.dropped(), 1u);
}

}  // namespace
