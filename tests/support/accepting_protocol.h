// A protocol that takes everything and answers Ok (connected), for tests that override only
// the operations they watch or hold.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "capture_protocol/capture_protocol.h"

namespace test_support {

class AcceptingProtocol : public CaptureProtocol {
public:
    ErrorCode Load() override { return Ok; }
    ErrorCode Unload() override { return Ok; }
    ErrorCode SetGraphics(IUnityInterfaces*) override { return Ok; }
    std::expected<bool, ErrorCode> IsConnected() override { return true; }
    ErrorCode SetApplicationOutput(const ApplicationOutput&) override { return Ok; }
    ErrorCode SetAudio(const float*, uint32_t) override { return Ok; }
    ErrorCode GetRequestedFrame(RequestedFrame&, std::vector<RequestedCamera>&) override { return Ok; }
    ErrorCode SubmitFrame(int32_t, const std::vector<CameraDesc>&, const std::string&) override { return Ok; }
    ErrorCode SetTexture(uint32_t, const std::shared_ptr<vun::plom::Resource>&, TextureKind) override { return Ok; }
    ErrorCode Publish() override { return Ok; }
};

}  // namespace test_support
