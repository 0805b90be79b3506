// What the host's pretend game hands the plugin each frame: the requested cameras
// turned into camera descriptions, a metadata text, and a block of audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "murven_capture.h"

namespace host {

inline constexpr uint32_t kAudioSampleRate = 48000;
inline constexpr uint32_t kAudioChannels = 2;

class GameScript {
public:
    // `fps` 0 paces audio as 60 frames per second.
    explicit GameScript(double fps);

    // Takes the poses the application asks for: each becomes a camera with a lossy scale
    // of 1. Reuses its storage, so a steady camera count allocates nothing.
    void Aim(const RequestedCamera* requested, int32_t count);
    // The cameras last aimed, stamped with the game's frame counter.
    const std::vector<CameraDesc>& CamerasFor(int32_t frameIndex);
    // A short JSON text naming the frame; valid until the next call.
    const char* MetadataFor(int32_t frameIndex);
    // One frame's worth of interleaved stereo samples of a steady tone.
    const std::vector<float>& NextAudioBlock();

    static const ApplicationOutput& Identification();

private:
    std::vector<CameraDesc> cameras_;
    std::vector<float> audio_;
    double phase_ = 0;
    char metadata_[64] = {};
};

}  // namespace host
