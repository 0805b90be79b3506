#include "doctor.h"

#include <cstdio>

#include "bridge_discovery.h"
#include "bridge_sdk/bridge_exports.h"
#include "error_names.h"
#include "host_os.h"
#include "host_run.h"
#include "plugin_api.h"

namespace host {
namespace {

// The outcome of the walk: the reason the loader would record, 0 for none.
struct Walk {
    int reason = 0;
    std::string file;
};

void Step(int number, const char* title) { std::printf("%d. %s\n", number, title); }

// A line of plain text, printed as it stands rather than read as a format.
void Line(const char* text) { std::printf("   %s\n", text); }

template <typename... Args>
void Line(const char* format, Args... args) {
    std::printf("   ");
    std::printf(format, args...);
    std::printf("\n");
}

// Where the file comes from: the environment, else the registry. Empty when neither
// gives one, with the reason the loader records then.
Walk FindFile() {
    Walk walk;
    Step(1, "environment variable ZAM_APP_PATH");
    const std::optional<std::string> value = GetEnvironment("ZAM_APP_PATH");
    const EnvironmentStep env = FromEnvironment(value);
    switch (env.outcome) {
        case EnvironmentStep::Outcome::Unset: Line("not set: the registry is consulted"); break;
        case EnvironmentStep::Outcome::Empty: Line("set but empty: the registry is consulted"); break;
        case EnvironmentStep::Outcome::TooLong:
            Line("\"%s\" (%zu characters): the path built from it would not fit in %zu bytes, so the registry is "
                 "consulted",
                 value->c_str(), value->size(), kPathLimit);
            break;
        case EnvironmentStep::Outcome::Used:
            Line("\"%s\"", value->c_str());
            Line("path built from it: %s", env.path.c_str());
            walk.file = env.path;
            Step(2, "registry");
            Line("not consulted: the environment gave the folder");
            return walk;
    }

    Step(2, "registry");
    Line("key HKEY_CURRENT_USER\\%s, value \"%s\"", kRegistryKey, kRegistryValue);
    const RegistryRead read = ReadUserRegistryString(kRegistryKey, kRegistryValue);
    switch (read.outcome) {
        case RegistryRead::Outcome::NoRegistry:
            Line("this platform has no registry: every key reads as missing");
            walk.reason = 4;
            break;
        case RegistryRead::Outcome::KeyMissing:
            Line("the key does not exist");
            walk.reason = 4;
            break;
        case RegistryRead::Outcome::OpenFailed:
            Line("the key cannot be opened (error %d)", read.systemCode);
            walk.reason = 2;
            break;
        case RegistryRead::Outcome::ValueMissing:
            Line("the value cannot be read as a string (error %d)", read.systemCode);
            walk.reason = 2;
            break;
        case RegistryRead::Outcome::Found:
            Line("value: \"%s\"", read.value.c_str());
            if (auto path = FromRegistryValue(read.value)) {
                Line("path built from it: %s", path->c_str());
                walk.file = *path;
            } else {
                Line("the path built from it would not fit in %zu bytes", kPathLimit);
                walk.reason = 2;
            }
            break;
    }
    return walk;
}

void SkipTo(int from, const char* why) {
    static const char* const kTitles[] = {"bridge file", "version", "exports"};
    for (int step = from; step <= 5; ++step) {
        Step(step, kTitles[step - 3]);
        Line("%s", why);
    }
}

void CheckFile(Walk& walk) {
    if (walk.file.empty()) {
        SkipTo(3, "not checked: no file to try");
        return;
    }
    Step(3, "bridge file");
    Line("trying %s", walk.file.c_str());
    if (!FileExists(walk.file)) {
        Line("no such file");
        walk.reason = 2;
        SkipTo(4, "not checked: no file loaded");
        return;
    }
    std::string error;
    std::optional<Module> module = Module::Open(walk.file, error);
    if (!module) {
        Line("found, but it does not load: %s", error.c_str());
        walk.reason = 2;
        SkipTo(4, "not checked: no file loaded");
        return;
    }
    Line("loads");

    Step(4, "version");
    const FileVersion version = ReadFileVersion(walk.file);
    switch (version.outcome) {
        case FileVersion::Outcome::Unsupported:
            Line("files on this platform carry no version resource: accepted, as a bridge without one is");
            break;
        case FileVersion::Outcome::NoResource: Line("the file has no version resource: accepted"); break;
        case FileVersion::Outcome::Unreadable: Line("the version resource cannot be read: accepted"); break;
        case FileVersion::Outcome::Found: {
            const auto& p = version.parts;
            const bool accepted = VersionAccepted(p);
            Line("file version %u.%u.%u.%u: bridge version %u.%u.%u against the minimal %u.%u.%u: %s", p[0], p[1], p[2],
                 p[3], p[1], p[2], p[3], kMinimalVersion[0], kMinimalVersion[1], kMinimalVersion[2],
                 accepted ? "accepted" : (p[0] != 0 ? "rejected (the first part must be 0)" : "rejected (too old)"));
            if (!accepted) {
                walk.reason = 3;
                SkipTo(5, "not checked: the loader releases a bridge of the wrong version");
                return;
            }
            break;
        }
    }

    Step(5, "exports");
    std::string missing;
    std::size_t resolved = 0;
    for (const char* name : bridge_sdk::kBridgeExportNames) {
        if (module->Symbol(name) != nullptr) ++resolved;
        else missing += std::string(missing.empty() ? "" : ", ") + name;
    }
    Line("%zu of %zu resolved", resolved, bridge_sdk::kBridgeExportNames.size());
    if (!missing.empty()) {
        Line("missing: %s", missing.c_str());
        walk.reason = 1;
    }
    // Released here so that the plugin's own load below starts from a process without it.
}

}  // namespace

int RunDoctor(const std::string& pluginPath) {
    std::printf("murven-host doctor: how the plugin finds the bridge\n");
    Walk walk = FindFile();
    CheckFile(walk);
    Step(6, "the loader's reason");
    Line("%s", LoaderReasonText(walk.reason));

    Step(7, "verdict from the plugin");
    std::string error;
    std::optional<LoadedPlugin> plugin = LoadPlugin(pluginPath, error);
    if (!plugin) {
        Line("%s", error.c_str());
        return kExitSetup;
    }
    const PluginApi& api = plugin->api;
    if (api.IsCaptureProtocolCreated()) api.DestroyCaptureProtocol();
    const ErrorCode created = api.CreateCaptureProtocol(MurvenProtocolBridge);
    api.DestroyCaptureProtocol();
    Line("CreateCaptureProtocol(0) with %s: %s", pluginPath.c_str(), ErrorName(created).c_str());
    const bool walkSaysLoads = walk.reason == 0;
    if (walkSaysLoads != (created == Ok))
        Line("note: the steps above expected %s; the plugin's loader and this walk disagree",
             walkSaysLoads ? "success" : "a failure");
    std::printf("%s\n", created == Ok ? "bridge: loads" : "bridge: cannot be loaded");
    return created == Ok ? kExitOk : kExitFailures;
}

}  // namespace host
