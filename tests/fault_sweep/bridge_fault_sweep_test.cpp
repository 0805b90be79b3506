// Every call an operation makes into the bridge runtime, failed in turn, one at a time,
// through the exports and the render event as a host drives them: the code reported,
// which of the other calls were still made, and what the failure left behind (the
// caller's requested frame and storage, the frame queue). Each sweep runs with failed
// reads leaving their buffers untouched and with them filling them with garbage.
// Then hostile values in the runtime's store, and a runtime that fails every call.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture_protocol/capture_protocol_bridge.h"
#include "capture_protocol/stand_in_record.h"
#include "fake_d3d11.h"
#include "graphics/plom_library.h"
#include "murven_capture.h"
#include "plom_stand_in.h"
#include "unity_host.h"
#include "zam_bridge_control.h"

using bridge_test::Call;
using bridge_test::CallsSince;
using bridge_test::Mark;
using bridge_test::Seed;

namespace {

constexpr int32_t kRequestedCameras = 2;
constexpr int32_t kSessionId = 4242;

// Requested camera fields as the application stores them: suffix, size, kind, offset.
struct PoseField {
    const char* suffix;
    uint32_t size;
    uint32_t kind;
    std::size_t offset;
};
constexpr PoseField kPoseFields[] = {
    {".id", 4, 9, 0},
    {".width", 4, 9, 8},
    {".height", 4, 9, 12},
    {".projectiontype", 4, 9, 16},
    {".projectionmatrix", 64, 6, 20},
    {".nearclipplane", 4, 13, 84},
    {".farclipplane", 4, 13, 88},
    {".verticalfov", 4, 13, 92},
    {".orthographicsize", 4, 13, 96},
    {".positionlocal", 12, 30, 100},
    {".rotationlocal", 16, 8, 112},
    {".depthencodingtype", 4, 9, 128},
};

// A requested camera whose every byte is known and none is zero (but frameIndex, which a
// request does not carry).
RequestedCamera RequestedCameraOf(int index) {
    RequestedCamera camera;
    std::memset(&camera, 0x30 + index, sizeof camera);
    camera.frameIndex = 0;
    return camera;
}

void SeedRequest(int32_t count, int32_t seededCameras) {
    Seed("requestedpose.cameracount", count, 9);
    Seed("requestedpose.sessionid", int32_t{11}, 9);
    Seed("requestedpose.targetframerate", int32_t{60}, 9);
    Seed("requestedpose.framebufferlength", int32_t{3}, 9);
    for (int32_t i = 0; i < seededCameras; ++i) {
        const RequestedCamera camera = RequestedCameraOf(i);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&camera);
        for (const PoseField& field : kPoseFields) {
            const std::string key = "requestedpose.cameras.camera" + std::to_string(i) + field.suffix;
            ZamStandInSeed(key.c_str(), bytes + field.offset, field.size, field.kind);
        }
        Seed(("requestedpose.cameras.camera" + std::to_string(i) + ".frameindex").c_str(), int32_t{99}, 9);
    }
}

// The companion application, connected and requesting two cameras.
void SeedApplication() {
    Seed("ZAM.MURVENPOSE.active", int32_t{1}, 9);
    SeedRequest(kRequestedCameras, kRequestedCameras);
}

bool SameBytes(const RequestedCamera& a, const RequestedCamera& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void IssueRenderEvent(Capture* capture) {
    std::thread([capture] { GetRenderEventFunc()(0, capture); }).join();
}

class BridgeFaultSweep : public ::testing::Test {
protected:
    void SetUp() override {
        PlomSetLogSink([](const char*, int32_t, const char*, int32_t, void*) {}, nullptr);
        ZamStandInReset();
        stand_in::UnityHost& host = stand_in::ResetUnityHost();
        host.device = &device;
        UnityPluginLoad(host.interfaces());
        ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolBridge), Ok);
        ErrorCode error = InvalidArgument;
        capture = CreateCapture(&error);
        ASSERT_EQ(error, Ok);
        for (uint32_t id = 0; id < 4; ++id) {
            GetResourceContext(capture)->resources[id] =
                std::make_shared<vun::plom::RenderBufferDX11>(&textures[id], 64, 64, GraphicsFormat{});
        }
    }
    void TearDown() override {
        // Without a protocol, frames the faults left queued are discarded at once.
        DestroyCaptureProtocol();
        DestroyCapture(capture);
        ZamStandInReset();
        PlomSetLogSink(nullptr, nullptr);
    }

    // Two cameras, each with its colour and depth texture.
    ErrorCode SubmitFrame(int32_t sessionId) {
        const CameraDesc cameras[2] = {};
        const TextureBinding bindings[2] = {{0, 0, 1}, {1, 2, 3}};
        const RenderFrame frame{sessionId, cameras, 2, "m", GetResourceContext(capture), bindings, 2};
        return SubmitRenderFrame(capture, &frame);
    }

    // The session ids the runtime has published since the last reset.
    static std::vector<int32_t> PublishedSessions() {
        std::vector<int32_t> sessions;
        for (uint64_t i = 0; i < ZamStandInPublishedCount(); ++i) {
            const auto bytes = bridge_test::PublishedBytes(i, "frame.sessionid");
            sessions.push_back(bytes ? bridge_test::ValueAt<int32_t>(*bytes, 0) : -1);
        }
        return sessions;
    }

    stand_in::FakeDevice device;
    std::array<stand_in::FakeTexture2D, 4> textures;
    Capture* capture = nullptr;
};

// One operation of the sweep. `stops` are the failure tables' cut points: a failed call
// at or before a stop ends the operation there (the calls up to the stop are made, the
// rest not); a failed call past every stop leaves all calls made.
struct Operation {
    const char* name;
    std::function<void()> prepare;
    std::function<std::optional<ErrorCode>()> run;  // nothing for the render event
    std::optional<ErrorCode> failure;
    std::vector<std::size_t> stops;
    std::function<void(std::size_t failed, const std::vector<Call>& calls)> checkState;
};

std::size_t CallsMadeWhenFailing(std::size_t failed, std::size_t all, const std::vector<std::size_t>& stops) {
    for (std::size_t stop : stops)
        if (failed <= stop) return stop;
    return all;
}

// GetRequestedFrame's frame-level reads: the call that makes each, the field it fills,
// the caller's value there before the request, and the value the application stores.
struct FrameRead {
    std::size_t call;
    int32_t RequestedFrame::*field;
    int32_t before;
    int32_t stored;
    const char* name;
};
constexpr FrameRead kFrameReads[] = {
    {3, &RequestedFrame::sessionId, -1, 11, "sessionId"},
    {4, &RequestedFrame::targetFrameRate, -2, 60, "targetFrameRate"},
    {5, &RequestedFrame::frameBufferLength, -3, 3, "frameBufferLength"},
};

TEST_F(BridgeFaultSweep, EveryCallOfEveryOperationFailingInTurn) {
    const ApplicationOutput output{"engine", "1", "game", "2", "Direct3D 11", "sdk", "3"};
    const std::vector<float> samples(480, 0.25f);
    RequestedFrame out{};
    const RequestedCamera earlier = RequestedCameraOf(7);
    // The caller's state before each request: one earlier camera in storage with no room
    // for more, and a frame describing it.
    const auto resetRequest = [&] {
        capture::CaptureRegistry::Find(capture)->requestedCameras = std::vector<RequestedCamera>{earlier};
        out = RequestedFrame{-1, -2, -3, capture::CaptureRegistry::Find(capture)->requestedCameras.data(), 1};
    };
    int32_t nextSession = 1;

    const Operation operations[] = {
        {"render event",
         [&] { ASSERT_EQ(SubmitFrame(nextSession), Ok); },
         [&]() -> std::optional<ErrorCode> {
             IssueRenderEvent(capture);
             return std::nullopt;
         },
         std::nullopt,
         // The frame header's three writes, then the header and both cameras' 28 writes.
         {3, 3 + 2 * 14},
         [&](std::size_t failed, const std::vector<Call>& calls) {
             const bool submitFailed = failed <= 3 + 2 * 14;
             const bool publishFailed = calls[failed - 1].key == "publish";
             // Nothing published for a frame whose submit failed; the failed texture of a
             // published one is missing from it.
             ASSERT_EQ(ZamStandInPublishedCount(), submitFailed || publishFailed ? 0u : 1u);
             if (!submitFailed && !publishFailed) {
                 EXPECT_FALSE(bridge_test::PublishedBytes(0, calls[failed - 1].key)) << "a texture that was not stored";
             }
             // The next event, without faults: a frame whose submit failed is still the
             // oldest in the queue and goes out now; one that went out is gone.
             ZamStandInReset();
             IssueRenderEvent(capture);
             EXPECT_EQ(PublishedSessions(), submitFailed ? std::vector<int32_t>{nextSession} : std::vector<int32_t>{});
             ++nextSession;
         }},
        {"GetRequestedFrame",
         resetRequest,
         [&]() -> std::optional<ErrorCode> { return GetRequestedFrame(capture, &out); },
         RequestedFrameReadFailed,
         // The channel write; the count read; the three frame-level reads.
         {1, 2, 5},
         [&](std::size_t failed, const std::vector<Call>&) {
             const std::vector<RequestedCamera>& storage = capture::CaptureRegistry::Find(capture)->requestedCameras;
             if (failed <= 5) {
                 ASSERT_EQ(storage.size(), 1u);
                 EXPECT_TRUE(SameBytes(storage[0], earlier)) << "the earlier cameras were touched";
                 EXPECT_EQ(out.cameras, storage.data());
                 EXPECT_EQ(out.cameraCount, 1);
                 // Before the frame-level reads, the frame is as the caller left it; after
                 // them, reads that succeeded hold their values, the failed one what it left.
                 for (const FrameRead& read : kFrameReads) {
                     if (failed <= 2) {
                         EXPECT_EQ(out.*read.field, read.before) << read.name;
                     } else if (failed != read.call) {
                         EXPECT_EQ(out.*read.field, read.stored) << read.name;
                     }
                 }
                 return;
             }
             // A camera field failed: every other field of both cameras was read.
             ASSERT_EQ(storage.size(), static_cast<std::size_t>(kRequestedCameras));
             EXPECT_EQ(out.cameras, storage.data());
             EXPECT_EQ(out.cameraCount, kRequestedCameras);
             const std::size_t field = (failed - 6) % std::size(kPoseFields);
             const std::size_t failedCamera = (failed - 6) / std::size(kPoseFields);
             for (std::size_t i = 0; i < storage.size(); ++i) {
                 RequestedCamera expected = RequestedCameraOf(static_cast<int>(i));
                 RequestedCamera actual = storage[i];
                 if (i == failedCamera) {  // compare all but the failed field
                     std::memset(reinterpret_cast<unsigned char*>(&expected) + kPoseFields[field].offset, 0,
                                 kPoseFields[field].size);
                     std::memset(reinterpret_cast<unsigned char*>(&actual) + kPoseFields[field].offset, 0,
                                 kPoseFields[field].size);
                 }
                 EXPECT_TRUE(SameBytes(actual, expected)) << "camera " << i;
             }
         }},
        {"SetApplicationOutput",
         [] {},
         [&]() -> std::optional<ErrorCode> { return SetApplicationOutput(&output); },
         ApplicationOutputWriteFailed,
         {},
         nullptr},
        {"SetAudio",
         [] {},
         [&]() -> std::optional<ErrorCode> { return SetAudio(samples.data(), static_cast<uint32_t>(samples.size())); },
         AudioWriteFailed,
         {},
         nullptr},
        {"IsConnected",
         [] {},
         [&]() -> std::optional<ErrorCode> {
             ErrorCode error = Ok;
             const bool connected = IsConnected(&error);
             return connected && error == Ok ? Ok : error;
         },
         ConnectionStateReadFailed,
         {},
         nullptr},
    };

    // Garbage bytes a failed read leaves: none, and values that a read ignoring its
    // failure would take for a count of 0, a connected flag, or a huge count.
    for (const int32_t garbage : {-1, 0x00, 0x01, 0xFF}) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + ", garbage " + std::to_string(garbage));
            ZamStandInReset();
            SeedApplication();
            operation.prepare();
            const uint64_t cleanMark = Mark();
            const std::optional<ErrorCode> clean = operation.run();
            const std::vector<Call> cleanCalls = CallsSince(cleanMark);
            ASSERT_FALSE(cleanCalls.empty());
            if (clean) {
                ASSERT_EQ(*clean, Ok);
            }

            for (std::size_t failed = 1; failed <= cleanCalls.size(); ++failed) {
                SCOPED_TRACE("call " + std::to_string(failed) + " of " + std::to_string(cleanCalls.size()) + " (" +
                             cleanCalls[failed - 1].key + ") failing");
                ZamStandInReset();
                SeedApplication();
                operation.prepare();
                ZamStandInGarbageOnFailure(garbage);
                ZamStandInFailNthCall(failed);
                const uint64_t mark = Mark();
                const std::optional<ErrorCode> result = operation.run();
                const std::vector<Call> calls = CallsSince(mark);
                ZamStandInFailNthCall(0);

                if (operation.failure) {
                    EXPECT_EQ(result, operation.failure);
                }
                const std::size_t made = CallsMadeWhenFailing(failed, cleanCalls.size(), operation.stops);
                ASSERT_EQ(calls.size(), made) << "calls made after the failure";
                for (std::size_t i = 0; i < made; ++i) {
                    EXPECT_EQ(calls[i].key, cleanCalls[i].key) << "call " << i + 1;
                    EXPECT_EQ(calls[i].succeeded, i + 1 != failed) << "call " << i + 1;
                }
                if (operation.checkState) operation.checkState(failed, calls);
            }
        }
    }
}

// Camera counts the application may hand over, through the export into the capture's
// storage: negative is none, the documented maximum is read whole, anything above it is
// refused before the storage is touched.
TEST_F(BridgeFaultSweep, HostileCameraCountsAreBoundedBeforeAnythingIsAllocated) {
    constexpr int32_t kMax = CaptureProtocolBridge::kMaxRequestedCameras;
    const struct {
        int32_t count;
        ErrorCode result;
        int32_t cameras;  // in storage afterwards; -1: the earlier storage untouched
    } cases[] = {
        {-1, Ok, 0},
        {INT32_MIN, Ok, 0},
        {0, Ok, 0},
        {kMax, Ok, kMax},
        {kMax + 1, RequestedFrameReadFailed, -1},
        {INT32_MAX, RequestedFrameReadFailed, -1},
    };
    const RequestedCamera earlier = RequestedCameraOf(7);
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        ZamStandInReset();
        SeedRequest(c.count, kMax);
        capture::CaptureRegistry::Find(capture)->requestedCameras = std::vector<RequestedCamera>{earlier};
        RequestedFrame out{-1, -2, -3, capture::CaptureRegistry::Find(capture)->requestedCameras.data(), 1};
        EXPECT_EQ(GetRequestedFrame(capture, &out), c.result);
        const std::vector<RequestedCamera>& storage = capture::CaptureRegistry::Find(capture)->requestedCameras;
        if (c.cameras < 0) {
            ASSERT_EQ(storage.size(), 1u);
            EXPECT_TRUE(SameBytes(storage[0], earlier));
            EXPECT_EQ(out.cameraCount, 1);
            EXPECT_EQ(out.sessionId, -1);
            EXPECT_LT(storage.capacity(), 64u) << "storage was reserved for a refused count";
        } else {
            EXPECT_EQ(out.cameraCount, c.cameras);
            ASSERT_EQ(storage.size(), static_cast<std::size_t>(c.cameras));
            if (c.cameras > 0) {
                EXPECT_EQ(out.cameras, storage.data());
                EXPECT_TRUE(SameBytes(storage.back(), RequestedCameraOf(c.cameras - 1)));
            }
        }
    }
}

// A runtime that fails every call, garbage in every read: each export reports its own
// failure, frames wait in the queue, and DestroyCapture does not wait for them.
TEST_F(BridgeFaultSweep, ARuntimeThatFailsEveryCallFailsEveryOperationCleanly) {
    SeedApplication();
    ZamStandInFailEveryCall(true);
    ZamStandInGarbageOnFailure(0x01);

    ErrorCode error = Ok;
    EXPECT_FALSE(IsConnected(&error));
    EXPECT_EQ(error, ConnectionStateReadFailed);
    RequestedFrame out{};
    EXPECT_EQ(GetRequestedFrame(capture, &out), RequestedFrameReadFailed);
    EXPECT_TRUE(capture::CaptureRegistry::Find(capture)->requestedCameras.empty());
    const ApplicationOutput output{"e", "ev", "a", "av", "g", "s", "sv"};
    EXPECT_EQ(SetApplicationOutput(&output), ApplicationOutputWriteFailed);
    const float sample = 1.0f;
    EXPECT_EQ(SetAudio(&sample, 1), AudioWriteFailed);

    // Device binding does not go through the store: a capture can still be made.
    error = InvalidArgument;
    Capture* second = CreateCapture(&error);
    EXPECT_EQ(error, Ok);

    ASSERT_EQ(SubmitFrame(1), Ok);
    ASSERT_EQ(SubmitFrame(2), Ok);
    IssueRenderEvent(capture);
    IssueRenderEvent(capture);
    EXPECT_EQ(ZamStandInPublishedCount(), 0u);
    EXPECT_EQ(capture::CaptureRegistry::Find(capture)->frames.ApproxSize(), 2u);

    // The second capture's queue cannot drain either: it is discarded without the wait.
    const TextureBinding none{};
    const CameraDesc camera{};
    const RenderFrame frame{9, &camera, 1, "", nullptr, &none, 0};
    ASSERT_EQ(SubmitRenderFrame(second, &frame), Ok);
    IssueRenderEvent(second);
    const auto start = std::chrono::steady_clock::now();
    DestroyCapture(second);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    // Once the runtime takes values again, the oldest waiting frame goes out.
    ZamStandInFailEveryCall(false);
    IssueRenderEvent(capture);
    EXPECT_EQ(PublishedSessions(), std::vector<int32_t>{1});
}

}  // namespace
