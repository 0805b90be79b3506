/*
 * Turns the argument list into a HostOptions value or an error text. One loop reads the arguments
 * from left to right and checks each value by itself, stopping at the first fault. Rules between
 * the flags of a run wait until the loop has ended, so they hold in whatever order the flags came,
 * and defaults that depend on other flags are settled there too. When a flag is repeated, its last
 * value stands.
 */
#include "host_options.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>

#include "requested_poses.h"

namespace host {
namespace {

// The whole text must be digits: from_chars takes no leading space or sign for an unsigned type,
// so "-1", "+5", "12x" and a number too big for 64 bits all fail. `out` can change even on
// failure, since "12x" stores 12 before the end check refuses it, so a caller must drop it then.
bool ParseCount(const std::string& text, uint64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// from_chars also reads "inf" and "nan", which the isfinite test refuses. Exponents are accepted,
// so "1e3" gives 1000. As in ParseCount, `out` may hold a refused value, such as -1 for "-1".
bool ParseNonNegative(const std::string& text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(out) && out >= 0;
}

}  // namespace

// `args` starts after the program's name. "doctor" is a command only as the first element; further
// on it is refused as an unknown argument.
std::expected<HostOptions, std::string> ParseHostOptions(const std::vector<std::string>& args,
                                                         const std::string& defaultPluginPath) {
    HostOptions options;
    options.pluginPath = defaultPluginPath;
    std::size_t i = 0;
    if (!args.empty() && args[0] == "doctor") {
        options.command = Command::Doctor;
        i = 1;
    }
    // These record that a flag was typed, which the values cannot show: `--lag 1` may equal the
    // default and must still be refused with free pacing.
    bool framesGiven = false;
    bool pacingGiven = false;
    bool lagOrStallGiven = false;
    for (; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Tested before the doctor rule, so `doctor --help` gives help. It ends the parse, so
        // faults after it go unreported, while an earlier fault has already returned an error.
        if (flag == "--help" || flag == "-h") {
            options.command = Command::Help;
            return options;
        }
        const bool runOnly = flag != "--plugin";
        if (runOnly && options.command == Command::Doctor)
            return std::unexpected("doctor takes only --plugin, not " + flag);
        // Handled before a value is fetched, because it takes none and would otherwise swallow the
        // next flag.
        if (flag == "--bridge") {
            options.bridge = true;
            continue;
        }
        // Every flag in the chain below must be listed here, or it is refused as unknown. The
        // reverse holds too: a flag listed here without a branch of its own would fall into the
        // last else and set the dump path.
        const bool takesValue = flag == "--plugin" || flag == "--frames" || flag == "--seconds" || flag == "--fps" ||
                                flag == "--poses" || flag == "--dump" || flag == "--pacing" || flag == "--lag" ||
                                flag == "--stall" || flag == "--refuse" || flag == "--cameras";
        if (!takesValue) return std::unexpected("unknown argument " + flag);
        if (i + 1 >= args.size()) return std::unexpected(flag + " needs a value");
        // Whatever comes next is the value, even if it looks like a flag: `--plugin --bridge` sets
        // the path to "--bridge" and leaves the bridge off.
        const std::string& value = args[++i];
        if (flag == "--plugin") {
            options.pluginPath = value;
        } else if (flag == "--frames") {
            // Zero is refused because the driver reads 0 frames as no frame limit, and does the
            // same with 0 seconds.
            if (!ParseCount(value, options.frames) || options.frames == 0)
                return std::unexpected("--frames needs a whole number above 0, not " + value);
            framesGiven = true;
        } else if (flag == "--seconds") {
            if (!ParseNonNegative(value, options.seconds) || options.seconds == 0)
                return std::unexpected("--seconds needs a number above 0, not " + value);
        } else if (flag == "--fps") {
            if (!ParseNonNegative(value, options.fps))
                return std::unexpected("--fps needs a number of 0 or more, not " + value);
        } else if (flag == "--pacing") {
            if (value == "engine") options.pacing = Pacing::Engine;
            else if (value == "free") options.pacing = Pacing::Free;
            else return std::unexpected("--pacing is engine or free, not " + value);
            pacingGiven = true;
        } else if (flag == "--lag") {
            if (!ParseNonNegative(value, options.lag) || options.lag > kMaxLag)
                return std::unexpected("--lag needs a number of periods from 0 to 2, not " + value);
            lagOrStallGiven = true;
        } else if (flag == "--stall") {
            if (!ParseCount(value, options.stall)) return std::unexpected("--stall needs a whole number, not " + value);
            lagOrStallGiven = true;
        } else if (flag == "--refuse") {
            uint64_t frame = 0;
            // The host counts frames in int32_t, so 2147483647 is the highest number a frame can
            // have; 2147483648 is refused here.
            if (!ParseCount(value, frame) || frame > INT32_MAX)
                return std::unexpected("--refuse needs a frame number, not " + value);
            options.refuse = frame;
        } else if (flag == "--cameras") {
            // The checks after the loop read 0 as no --cameras given, so it cannot also be a valid
            // count.
            if (!ParseCount(value, options.cameras) || options.cameras == 0 || options.cameras > kMaxRequestedCameras)
                return std::unexpected("--cameras needs a whole number from 1 to " +
                                       std::to_string(kMaxRequestedCameras) + ", not " + value);
        } else if (flag == "--poses") {
            options.posesPath = value;
        } else {
            options.dumpPath = value;
        }
    }
    // Doctor needs none of this, since the loop lets it take only --plugin.
    if (options.command == Command::Run) {
        if (!options.bridge && !options.posesPath.empty()) return std::unexpected("--poses needs --bridge");
        if (!options.bridge && !options.dumpPath.empty()) return std::unexpected("--dump needs --bridge");
        if (!options.bridge && options.refuse) return std::unexpected("--refuse needs --bridge");
        if (!options.bridge && options.cameras > 0) return std::unexpected("--cameras needs --bridge");
        if (options.cameras > 0 && !options.posesPath.empty())
            return std::unexpected("--cameras and --poses both say which cameras are requested");
        // With --seconds alone the frame count is left as it was, so the default number of frames
        // does not cut a timed run short.
        if (!framesGiven && options.seconds == 0) options.frames = kDefaultFrames;
        // This must come before the two pacing checks. `--fps 0` alone becomes free pacing here
        // and passes them; `--fps 0 --pacing engine` keeps engine and fails the first; `--fps 0
        // --lag 1` becomes free and fails the second.
        if (!pacingGiven && options.fps == 0) options.pacing = Pacing::Free;
        if (options.pacing == Pacing::Engine && options.fps == 0)
            return std::unexpected("--pacing engine needs --fps above 0");
        if (options.pacing == Pacing::Free && lagOrStallGiven)
            return std::unexpected("--lag and --stall need --pacing engine");
    }
    return options;
}

// The 300 frames and the lag limit of 2 are written out in this text, not built from
// kDefaultFrames and kMaxLag. Changing either constant means editing the text as well, and for the
// lag also the error message in ParseHostOptions.
const char* HostUsage() {
    return "usage: murven-host [--plugin PATH] [--bridge] [--frames N | --seconds S] [--fps F]\n"
           "                   [--pacing engine|free] [--lag L] [--stall N] [--refuse K]\n"
           "                   [--cameras N | --poses FILE] [--dump FILE]\n"
           "       murven-host doctor [--plugin PATH]\n"
           "\n"
           "Loads the capture plugin as the engine does and drives it from a script thread and a\n"
           "render thread, then prints what became of every frame and what the calls cost.\n"
           "\n"
           "  --plugin PATH  the plugin library (default: the one this build made)\n"
           "  --bridge       use the bridge protocol with the stand-in bridge, found through\n"
           "                 ZAM_APP_PATH (default: this build's zam_app folder); without it, the mock\n"
           "  --frames N     run N frames (default 300)\n"
           "  --seconds S    run for S seconds; with --frames, whichever ends first\n"
           "  --fps F        target frame rate, 0 for as fast as possible (default 60)\n"
           "  --pacing P     engine: frame k is submitted at k periods and its render event runs --lag\n"
           "                 periods later, the script thread at most one frame ahead (the default\n"
           "                 with a frame rate); free: one render event per submitted frame, as soon\n"
           "                 as the render thread gets to it (the default with --fps 0)\n"
           "  --lag L        render event behind its submit, in periods, 0 to 2 (default 1)\n"
           "  --stall N      leave out the render events of N frames once, mid-run (default 0)\n"
           "  --refuse K     the stand-in bridge refuses frame K whenever the plugin offers it (--bridge)\n"
           "  --cameras N    the stand-in application requests N cameras, the default two in turn\n"
           "  --poses FILE   requested poses as JSON, reported by the stand-in bridge (default: two cameras)\n"
           "  --dump FILE    write every frame published to the bridge as JSON (keeps them all in memory)\n"
           "\n"
           "With a Direct3D 11 device that draws (Windows with a display), --bridge also marks every camera's\n"
           "textures with the frame and checks what the bridge reads of them: \"pixels: checked N, wrong W\".\n"
           "MURVEN_REQUIRE_D3D11=1 makes a run without such a device a set-up failure.\n"
           "\n"
           "doctor walks the bridge search step by step and exits non-zero when the bridge cannot be loaded.\n"
           "Exit codes: 0 success, 1 calls failed or frames went astray, 2 bad arguments, 3 set-up failed.\n";
}

}  // namespace host
