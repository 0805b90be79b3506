// What the capture tests share: frames that own what they point at, and a fixture that
// starts and ends every test with an empty protocol slot and no live capture.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/plugin_state.h"
#include "murven_capture.h"
#include "support/recording_protocol.h"
#include "unity_host.h"

namespace test_support {

// Every field differs from its neighbours and from other ids, so that a dropped,
// swapped or stale field shows up in a comparison.
inline CameraDesc MakeCamera(int32_t id) {
    CameraDesc camera{};
    camera.id = id;
    camera.frameIndex = id * 7 + 1;
    camera.width = 640 + id;
    camera.height = 480 + id;
    camera.projectionType = id % 3;
    for (int i = 0; i < 16; ++i) camera.projectionMatrix[i] = static_cast<float>(id) + 0.25f * static_cast<float>(i);
    camera.nearClipPlane = 0.5f + static_cast<float>(id);
    camera.farClipPlane = 100.0f + static_cast<float>(id);
    camera.verticalFov = 60.0f - static_cast<float>(id % 30);
    camera.orthographicSize = 2.0f + static_cast<float>(id);
    for (int i = 0; i < 3; ++i) camera.positionLocal[i] = static_cast<float>(id * 10 + i);
    for (int i = 0; i < 4; ++i) camera.rotationLocal[i] = static_cast<float>(id * 100 + i);
    for (int i = 0; i < 3; ++i) camera.lossyScale[i] = static_cast<float>(id * 1000 + i);
    camera.depthEncodingType = id % 5;
    return camera;
}

// CameraDesc has no padding, so equal bytes mean equal fields.
inline bool SameCameras(const std::vector<CameraDesc>& a, const std::vector<CameraDesc>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CameraDesc)) == 0);
}

// A frame description that owns the arrays and text its RenderFrame points at.
struct FrameData {
    int32_t sessionId = 0;
    std::vector<CameraDesc> cameras;
    std::string metadata;
    vun::plom::ResourceContext* context = nullptr;
    std::vector<TextureBinding> bindings;

    RenderFrame View() const {
        return RenderFrame{
            .sessionId = sessionId,
            .cameras = cameras.empty() ? nullptr : cameras.data(),
            .cameraCount = static_cast<int32_t>(cameras.size()),
            .metadata = metadata.c_str(),
            .context = context,
            .bindings = bindings.empty() ? nullptr : bindings.data(),
            .bindingCount = static_cast<uint32_t>(bindings.size()),
        };
    }
};

// A frame of `cameraCount` cameras whose contents all derive from `sessionId`.
inline FrameData MakeFrame(int32_t sessionId, int cameraCount = 1) {
    FrameData frame;
    frame.sessionId = sessionId;
    for (int i = 0; i < cameraCount; ++i) frame.cameras.push_back(MakeCamera(sessionId * 4 + i));
    frame.metadata = "frame " + std::to_string(sessionId);
    return frame;
}

class CaptureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyCaptureProtocol();
        stand_in::ResetUnityHost();
        UnityPluginLoad(nullptr);
    }

    void TearDown() override {
        // Without a protocol DestroyCapture discards what is queued without waiting.
        DestroyCaptureProtocol();
        for (Capture* capture : captures_) DestroyCapture(capture);
        UnityPluginLoad(nullptr);
    }

    void UseRecordingProtocol() { capture::ProtocolSlot::Instance().Put(std::make_unique<RecordingProtocol>(journal)); }

    // A capture that TearDown destroys; fails the test when none is made.
    Capture* NewCapture() {
        ErrorCode error = InvalidArgument;
        Capture* capture = CreateCapture(&error);
        EXPECT_NE(capture, nullptr);
        EXPECT_EQ(error, Ok);
        if (capture != nullptr) captures_.push_back(capture);
        return capture;
    }

    static ErrorCode Submit(Capture* capture, const FrameData& frame) {
        const RenderFrame view = frame.View();
        return SubmitRenderFrame(capture, &view);
    }

    // For a script thread that submits without pause while a render thread drains: the
    // queue may fill all the same, and a full queue refuses the frame, which is offered
    // again here until there is room (or for a few seconds).
    static ErrorCode SubmitWhenRoom(Capture* capture, const FrameData& frame) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        ErrorCode result = Submit(capture, frame);
        while (result == FrameEnqueueFailed && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
            result = Submit(capture, frame);
        }
        return result;
    }

    static void RenderEvent(Capture* capture) { GetRenderEventFunc()(0, capture); }

    std::vector<int32_t> SentSessions() const {
        std::vector<int32_t> sessions;
        for (const Call& call : journal->CallsOf(Op::SubmitFrame)) sessions.push_back(call.sessionId);
        return sessions;
    }

    std::shared_ptr<ProtocolJournal> journal = std::make_shared<ProtocolJournal>();

private:
    std::vector<Capture*> captures_;
};

}  // namespace test_support
