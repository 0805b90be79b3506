// The host's command line.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace host {

enum class Command { Run, Doctor, Help };

struct HostOptions {
    Command command = Command::Run;
    std::string pluginPath;  // the built plugin unless --plugin says otherwise
    bool bridge = false;
    uint64_t frames = 0;
    double seconds = 0;
    double fps = 60;
    std::string posesPath;
    std::string dumpPath;
};

inline constexpr uint64_t kDefaultFrames = 300;

// `args` excludes the program name. An error names the offending argument; the caller
// prints it with the usage.
std::expected<HostOptions, std::string> ParseHostOptions(const std::vector<std::string>& args,
                                                         const std::string& defaultPluginPath);

const char* HostUsage();

}  // namespace host
