// The host's command line.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class Command { Run, Doctor, Help };

// How the host times render events against submissions.
//   Engine: as the engine runs its threads. Frame k is submitted at k periods, its render
//           event runs `lag` periods later on the render thread, and the script thread
//           never gets more than one frame ahead of the render thread.
//   Free:   one render event per submitted frame, run as soon as the render thread gets
//           to it; the only pacing that works without a frame rate.
enum class Pacing { Engine, Free };

struct HostOptions {
    Command command = Command::Run;
    std::string pluginPath;  // the built plugin unless --plugin says otherwise
    bool bridge = false;
    uint64_t frames = 0;
    double seconds = 0;
    double fps = 60;
    std::string posesPath;
    std::string dumpPath;
    Pacing pacing = Pacing::Engine;  // Free when --fps is 0 and --pacing is not given
    double lag = 1.0;                // render event behind its submit, in frame periods
    uint64_t stall = 0;              // render events left out once, mid-run
    std::optional<uint64_t> refuse;  // the frame the stand-in bridge refuses whenever it is offered
    uint64_t cameras = 0;            // cameras the stand-in application requests; 0: the poses' own
};

// The lag may reach two periods: past that the script thread would be two frames ahead.
inline constexpr double kMaxLag = 2.0;

inline constexpr uint64_t kDefaultFrames = 300;

// `args` excludes the program name. An error names the offending argument; the caller
// prints it with the usage.
std::expected<HostOptions, std::string> ParseHostOptions(const std::vector<std::string>& args,
                                                         const std::string& defaultPluginPath);

const char* HostUsage();

}  // namespace host
