/*
 * Builds one frame's input for the plugin in storage that is overwritten in place. Aim fills the
 * camera list and CamerasFor stamps it, so a caller may skip Aim and get the previous cameras
 * again; audio and metadata have buffers of their own. What the per-frame methods return points
 * into the object, so it changes with the next call.
 */
#include "game_script.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace host {

GameScript::GameScript(double fps) {
    const double rate = fps > 0 ? fps : 60.0;
    // At 60 frames per second this is 48000 / 60 = 800 samples a channel, so 1600 floats. Above
    // 96000 frames per second it rounds to 0, and the floor of 1 keeps the block from being empty.
    const auto framesPerBlock = static_cast<uint32_t>(std::lround(kAudioSampleRate / rate));
    audio_.resize(static_cast<std::size_t>(std::max<uint32_t>(framesPerBlock, 1)) * kAudioChannels);
}

void GameScript::Aim(const RequestedCamera* requested, int32_t count) {
    // A null array or a count of zero or less empties the list, so the loop never reads
    // `requested`.
    cameras_.resize(requested != nullptr && count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const RequestedCamera& r = requested[i];
        CameraDesc& c = cameras_[i];
        c.id = r.id;
        c.frameIndex = 0;
        c.width = r.width;
        c.height = r.height;
        c.projectionType = r.projectionType;
        std::memcpy(c.projectionMatrix, r.projectionMatrix, sizeof c.projectionMatrix);
        c.nearClipPlane = r.nearClipPlane;
        c.farClipPlane = r.farClipPlane;
        c.verticalFov = r.verticalFov;
        c.orthographicSize = r.orthographicSize;
        std::memcpy(c.positionLocal, r.positionLocal, sizeof c.positionLocal);
        std::memcpy(c.rotationLocal, r.rotationLocal, sizeof c.rotationLocal);
        c.lossyScale[0] = c.lossyScale[1] = c.lossyScale[2] = 1.0f;
        c.depthEncodingType = r.depthEncodingType;
    }
}

const std::vector<CameraDesc>& GameScript::CamerasFor(int32_t frameIndex) {
    for (CameraDesc& camera : cameras_) camera.frameIndex = frameIndex;
    return cameras_;
}

const char* GameScript::MetadataFor(int32_t frameIndex) {
    static constexpr char kHead[] = "{\"frame\":";
    char* out = metadata_;
    std::memcpy(out, kHead, sizeof kHead - 1);
    out += sizeof kHead - 1;
    // Two bytes are held back for the brace and the terminator. The head takes 9 characters and an
    // int32_t at most 11, so 22 of the 64 bytes suffice.
    out = std::to_chars(out, metadata_ + sizeof metadata_ - 2, frameIndex).ptr;
    *out++ = '}';
    *out = '\0';
    return metadata_;
}

const std::vector<float>& GameScript::NextAudioBlock() {
    constexpr double kTone = 440.0;
    constexpr double kStep = 2 * std::numbers::pi * kTone / kAudioSampleRate;
    for (std::size_t i = 0; i < audio_.size(); i += kAudioChannels) {
        const auto sample = static_cast<float>(0.25 * std::sin(phase_));
        for (uint32_t channel = 0; channel < kAudioChannels; ++channel) audio_[i + channel] = sample;
        // Carrying the phase over joins the blocks without a jump, and wrapping at a full turn
        // keeps it small enough to stay precise on long runs.
        phase_ = std::fmod(phase_ + kStep, 2 * std::numbers::pi);
    }
    return audio_;
}

const ApplicationOutput& GameScript::Identification() {
    static const ApplicationOutput output{
        .engineName = "murven-host",
        .engineVersion = "1.0",
        .applicationName = "murven-capture headless host",
        .applicationVersion = "1.0",
        .graphicsApi = "Direct3D 11",
        .sdkId = "murven-capture",
        .sdkVersion = "0.1.0",
    };
    return output;
}

}  // namespace host
