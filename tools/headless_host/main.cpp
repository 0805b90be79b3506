// murven-host: a headless stand-in for the engine and a game, driving the capture plugin
// through its exports only.
#include <cstdio>
#include <string>
#include <vector>

#include "doctor.h"
#include "host_options.h"
#include "host_run.h"
#include "plugin_api.h"
#include "requested_poses.h"

namespace {

// Appends to text rather than replacing it, so the caller must pass it empty: the size limit
// counts whatever it already holds. On false, text may hold part of the file.
bool ReadSmallFile(const std::string& path, std::string& text) {
    constexpr long kLimit = 1 << 20;  // a poses file is a few kilobytes
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[4096];
    // The loop stops at most one buffer past the limit, so a huge file is not read whole; the size
    // test afterwards turns it into a failure.
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kLimit) text.append(buffer, n);
    const bool ok = std::ferror(file) == 0 && text.size() <= kLimit;
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto options = host::ParseHostOptions(args, MURVEN_HOST_DEFAULT_PLUGIN);
    if (!options) {
        std::fprintf(stderr, "murven-host: %s\n\n%s", options.error().c_str(), host::HostUsage());
        return host::kExitUsage;
    }
    // Help and the doctor return before the poses are read, so a bad poses file cannot stop either
    // of them.
    if (options->command == host::Command::Help) {
        std::printf("%s", host::HostUsage());
        return host::kExitOk;
    }
    if (options->command == host::Command::Doctor) return host::RunDoctor(options->pluginPath);

    host::RunConfig config;
    config.bridge = options->bridge;
    config.frames = options->frames;
    config.seconds = options->seconds;
    config.fps = options->fps;
    config.dumpPath = options->dumpPath;
    config.pacing = options->pacing;
    config.lag = options->lag;
    config.stall = options->stall;
    config.refuse = options->refuse;
    config.zamAppDefault = MURVEN_HOST_DEFAULT_ZAM_APP;
    // The built-in poses take the same route through ParseRequestedPoses as a file's do, so a
    // mistake in either is reported the same way.
    std::string posesText(host::DefaultRequestedPosesJson());
    if (!options->posesPath.empty()) {
        posesText.clear();
        if (!ReadSmallFile(options->posesPath, posesText)) {
            std::fprintf(stderr, "murven-host: cannot read the poses file %s\n", options->posesPath.c_str());
            return host::kExitUsage;
        }
    }
    auto poses = host::ParseRequestedPoses(posesText);
    if (!poses) {
        std::fprintf(stderr, "murven-host: %s: %s\n",
                     options->posesPath.empty() ? "the built-in poses" : options->posesPath.c_str(),
                     poses.error().c_str());
        return host::kExitUsage;
    }
    // A count of zero keeps the cameras just as the poses gave them.
    if (options->cameras > 0) host::RepeatCameras(*poses, options->cameras);
    config.poses = std::move(*poses);
    std::string error;
    // plugin stays in scope until RunHost returns, so the module is still held while the host
    // calls through its api.
    std::optional<host::LoadedPlugin> plugin = host::LoadPlugin(options->pluginPath, error);
    if (!plugin) {
        std::fprintf(stderr, "murven-host: %s\n", error.c_str());
        return host::kExitSetup;
    }
    return host::RunHost(plugin->api, config);
}
