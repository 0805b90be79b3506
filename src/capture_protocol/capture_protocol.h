// The channel between the capture pipeline and the companion application. The pipeline
// holds one protocol and drives it only through these operations.
//
// Threads: Load..GetRequestedFrame run on the script thread; SubmitFrame, SetTexture and
// Publish on the render thread, one call at a time. Implementations keep what the two
// threads share in atomics and touch nothing of one thread's from the other.
//
// Input: the exports refuse what no protocol could take, so that every protocol answers
// it alike. SetAudio is handed fewer than 2^30 samples (their byte size fits in 32 bits)
// and samples whenever the count is not 0. SetApplicationOutput's texts may be null:
// the record is the host's own, and a protocol still writes the texts it has.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "murven_capture.h"
#include "vun/plom/resources.h"

struct IUnityInterfaces;

class CaptureProtocol {
public:
    virtual ~CaptureProtocol() = default;

    virtual ErrorCode Load() = 0;
    virtual ErrorCode Unload() = 0;
    virtual ErrorCode SetGraphics(IUnityInterfaces* unity) = 0;
    virtual std::expected<bool, ErrorCode> IsConnected() = 0;
    virtual ErrorCode SetApplicationOutput(const ApplicationOutput& output) = 0;
    virtual ErrorCode SetAudio(const float* samples, uint32_t sampleCount) = 0;
    virtual ErrorCode GetRequestedFrame(RequestedFrame& out, std::vector<RequestedCamera>& storage) = 0;
    virtual ErrorCode SubmitFrame(int32_t sessionId, const std::vector<CameraDesc>& cameras,
                                  const std::string& metadata) = 0;
    virtual ErrorCode SetTexture(uint32_t cameraIndex, const std::shared_ptr<vun::plom::Resource>& resource,
                                 TextureKind kind) = 0;
    virtual ErrorCode Publish() = 0;
};
