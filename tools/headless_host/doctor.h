// `murven-host doctor`: runs the plugin's own bridge search step by step over a tracing OS
// seam and tells what each step found, checks the graphics library beside the plugin, then
// asks the plugin itself for the verdict.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge_discovery.h"

namespace host {

// What the report needs beyond the trace: what the trace cannot tell apart.
struct DoctorFacts {
    std::optional<std::string> environmentValue;  // the variable as this program sees it; nullopt: unset
    bool registry = true;                         // the machine has one
    bool versionResources = true;                 // its files can carry one
    // Why a file the loader could not load did not load.
    std::function<std::string(const std::string& path)> whyNotLoaded;
};

// Numbered steps, each with its indented lines.
class DoctorReport {
public:
    void Step(const std::string& title) { lines.push_back(std::to_string(++steps_) + ". " + title); }
    void Line(const std::string& text) { lines.push_back("   " + text); }
    std::vector<std::string> lines;

private:
    int steps_ = 0;
};

// The search's steps.
void DescribeDiscovery(DoctorReport& report, const BridgeDiscovery& discovery, const DoctorFacts& facts);

// 0 when the plugin loads the bridge, non-zero when it cannot (or the plugin itself
// cannot be loaded).
int RunDoctor(const std::string& pluginPath);

}  // namespace host
