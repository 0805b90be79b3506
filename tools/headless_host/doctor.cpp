/*
 * Turns the recorded OS calls of one bridge search into a numbered text report, then sets the
 * outcome against the plugin's own answer. RunDoctor runs the search and gathers the facts that
 * the trace cannot tell apart. DescribeDiscovery walks the trace: the folder step yields the index
 * of the file's load, and the version step looks only from that index on. An index equal to
 * calls.size() stands for "no such call" throughout. Lines gather in the report and are printed
 * together once the plugin has been asked.
 */
#include "doctor.h"

#include <cstdio>

#include "bridge_sdk/bridge_exports.h"
#include "bridge_sdk/bridge_search.h"
#include "bridge_sdk/bridge_version.h"
#include "doctor_exports.h"
#include "error_names.h"
#include "graphics/plom_binding.h"
#include "host_os.h"
#include "host_run.h"
#include "plugin_api.h"

namespace host {
namespace {

using Kind = TracedCall::Kind;
using Calls = std::vector<TracedCall>;

// Taken from the SDK's path type, so the sizes quoted in the report follow that type when it
// changes.
constexpr size_t kPathBytes = sizeof(bridge_sdk::BridgePath);

// The first call of that kind at or after `from`; null when there is none.
const TracedCall* Find(const Calls& calls, Kind kind, size_t from = 0) {
    // A `from` of calls.size(), which IndexOf gives for a null call, runs the loop zero times, so
    // a chain of lookups stays null once one link is missing.
    for (size_t i = from; i < calls.size(); ++i) {
        if (calls[i].kind == kind) return &calls[i];
    }
    return nullptr;
}

// The pointer must come from this same vector, as Find's results do, because the index is a
// pointer difference.
size_t IndexOf(const Calls& calls, const TracedCall* call) {
    return call == nullptr ? calls.size() : static_cast<size_t>(call - calls.data());
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes in only once there is text: two names a and b give "a, b", and an empty
    // list gives an empty string.
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Removes line ends at the end only; each report line gets its own newline when printed.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Where the file came from; the index of the file's load, or the end when there was none.
size_t DescribeFolder(DoctorReport& report, const Calls& calls, const DoctorFacts& facts) {
    const TracedCall* env = Find(calls, Kind::ReadEnvironment);
    const TracedCall* key = Find(calls, Kind::OpenUserKey);
    // This is the first load in the trace. It belongs to the environment's folder only when the
    // registry was not consulted; the registry branch below looks up its own load.
    const TracedCall* load = Find(calls, Kind::LoadModuleFile);
    const bool registryConsulted = key != nullptr;

    report.Step(std::string("environment variable ") + bridge_sdk::kAppPathVariable);
    if (env == nullptr) {
        report.Line("not read: the bridge is already in this process");
    } else if (env->number == 0) {
        // A count of 0 covers both an unset and an empty variable, so this program's own reading
        // of it picks the wording.
        report.Line(std::string(facts.environmentValue ? "set but empty" : "not set") +
                    (registryConsulted ? ": the registry is consulted" : ""));
    } else if (env->value.empty()) {
        // A nonzero count without a value is the size the variable needs, terminator included,
        // hence the minus one: 301 is reported as 300 characters. The trace holds no text in this
        // case, so the text comes from the facts.
        report.Line(Quoted(facts.environmentValue.value_or("")) + " (" + std::to_string(env->number - 1) +
                    " characters): too long for the loader's " + std::to_string(kPathBytes) +
                    "-byte buffer, so the registry is consulted");
    } else {
        report.Line(Quoted(env->value));
        if (registryConsulted) {
            // The value was read whole and the registry was still asked, which leaves the length
            // of the built path as the reason.
            report.Line("the path built from it would not fit in " + std::to_string(kPathBytes) +
                        " bytes, so the registry is consulted");
        } else if (load != nullptr) {
            report.Line("path built from it: " + load->name);
        }
    }

    report.Step("registry");
    if (!registryConsulted) {
        report.Line(load != nullptr ? "not consulted: the environment gave the folder" : "not consulted");
        return IndexOf(calls, load);
    }
    report.Line("key HKEY_CURRENT_USER\\" + key->name + ", value " + Quoted(bridge_sdk::kRuntimePathValue));
    if (key->status == platform::kStatusFileNotFound) {
        // A missing key and a platform without a registry give the same status; only the facts
        // separate them.
        report.Line(facts.registry ? "the key does not exist"
                                   : "this platform has no registry: every key reads as missing");
        return calls.size();
    }
    if (key->status != platform::kStatusSuccess) {
        report.Line("the key cannot be opened (error " + std::to_string(key->status) + ")");
        return calls.size();
    }
    const TracedCall* value = Find(calls, Kind::ReadKeyString, IndexOf(calls, key));
    if (value == nullptr || value->status != platform::kStatusSuccess) {
        // A null `value` means the read was never recorded, and the line then shows error 0.
        report.Line("the value cannot be read as a string (error " +
                    std::to_string(value != nullptr ? value->status : 0) + ")");
        return calls.size();
    }
    report.Line("value: " + Quoted(value->value));
    // Searched from the value's read onwards, so a load recorded earlier is not taken for the
    // registry's.
    const TracedCall* registryLoad = Find(calls, Kind::LoadModuleFile, IndexOf(calls, value));
    if (registryLoad != nullptr) {
        report.Line("path built from it: " + registryLoad->name);
    } else if (value->value.empty()) {
        // No load followed the read. An empty value explains that by itself; otherwise the path
        // was too long for the buffer.
        report.Line("the value is empty: it names no folder");
    } else {
        report.Line("the path built from it would not fit in " + std::to_string(kPathBytes) + " bytes");
    }
    return IndexOf(calls, registryLoad);
}

// True when the version step let the module through.
bool DescribeVersion(DoctorReport& report, const Calls& calls, size_t from, const DoctorFacts& facts) {
    report.Step("version");
    const TracedCall* size = Find(calls, Kind::VersionInfoSize, from);
    if (size == nullptr) {
        report.Line("not checked");
        // With no version query in the trace nothing was rejected, so the module counts as let
        // through. An absent or unreadable resource below is accepted in the same way; only a
        // verdict on real numbers can return false.
        return true;
    }
    if (size->number == 0) {
        report.Line(facts.versionResources ? "the file has no version resource: accepted"
                                           : "files on this platform carry no version resource: accepted, as a "
                                             "bridge without one is");
        return true;
    }
    const TracedCall* query = Find(calls, Kind::QueryVersionValue, IndexOf(calls, size));
    // The null test on `query` must come before its fields are read, and `version` must hold a
    // value before its signature is compared.
    if (size->status != 0 || query == nullptr || !query->version ||
        query->version->signature != platform::kFixedFileInfoSignature) {
        report.Line("the version resource cannot be read: accepted");
        return true;
    }
    const platform::FixedFileInfo& info = *query->version;
    const bridge_sdk::FileVersionParts p{info.fileVersionMS >> 16, info.fileVersionMS & 0xFFFFu,
                                         info.fileVersionLS >> 16, info.fileVersionLS & 0xFFFFu};
    const bridge_sdk::VersionVerdict verdict = bridge_sdk::JudgeVersion(p);
    // The last text covers every verdict other than Accepted and TooOld, so a new verdict value
    // would need its own branch here.
    const char* outcome = verdict == bridge_sdk::VersionVerdict::Accepted ? "accepted"
                          : verdict == bridge_sdk::VersionVerdict::TooOld ? "rejected (too old)"
                                                                          : "rejected (the first part must be 0)";
    char line[256];
    // Each part is at most 65535, which keeps the line well within the buffer; snprintf would cut
    // a longer one short rather than overrun it.
    std::snprintf(line, sizeof line,
                  "file version %u.%u.%u.%u: bridge version %u.%u.%u against the minimal %d.%d.%d: %s", p.p1, p.p2,
                  p.p3, p.p4, p.p2, p.p3, p.p4, bridge_sdk::kMinimalMajor, bridge_sdk::kMinimalMinor,
                  bridge_sdk::kMinimalPatch, outcome);
    report.Line(line);
    // Starts at the version query, so debug output recorded before it is left out of this step.
    for (size_t i = IndexOf(calls, query); i < calls.size(); ++i) {
        if (calls[i].kind == Kind::DebugOutput) report.Line("the loader says: " + Trimmed(calls[i].value));
    }
    return verdict == bridge_sdk::VersionVerdict::Accepted;
}

// The library the plugin binds when the game has none loaded: the one beside the plugin.
void DescribeGraphicsLibrary(DoctorReport& report, const std::string& pluginPath) {
    report.Step("graphics library");
    const std::string name = graphics::PlomFileName();
    const size_t separator = pluginPath.find_last_of("/\\");
    // Keeps the separator itself: "build/plugin.dll" gives the folder "build/", and a path without
    // a separator gives the bare library name.
    const std::string file = (separator == std::string::npos ? "" : pluginPath.substr(0, separator + 1)) + name;
    report.Line("beside the plugin: " + file);
    if (!FileExists(file)) {
        report.Line("not found: the plugin then takes a " + name +
                    " that the game has loaded already, or else logs to the debugger output and gives no textures");
        return;
    }
    std::string error;
    const std::optional<Module> module = Module::Open(file, error);
    if (!module) {
        report.Line("found, but it does not load: " + error);
        return;
    }
    // Two sources are combined: the loaded module answers whether an exact name exists, and the
    // file's own export list serves to spot the same functions under other names. For a file that
    // is not a PE image that list is empty, so nothing is reported as foreign.
    const PlomNames names = CheckPlomNames([&module](const char* symbol) { return module->Symbol(symbol) != nullptr; },
                                           ReadPeExportNames(file));
    if (names.missing.empty()) {
        report.Line("exports CastRenderBuffer, util::log and RenderBufferDX11's type in this toolchain's names");
        return;
    }
    report.Line("lacks " + Joined(names.missing) + " in this toolchain's names");
    // The toolchain explanation needs evidence from the export list; without it only the missing
    // names are reported.
    if (!names.foreign.empty()) {
        report.Line("exports " + Joined(names.foreign) +
                    " instead: it was built by another C++ toolchain, and only a " + name +
                    " built by the plugin's own (MinGW-w64 GCC with libstdc++) can work");
    }
    report.Line("without them the plugin logs to the debugger output and gives no textures");
}

}  // namespace

void DescribeDiscovery(DoctorReport& report, const BridgeDiscovery& discovery, const DoctorFacts& facts) {
    const Calls& calls = discovery.calls;
    const TracedCall* present = Find(calls, Kind::ReferenceLoadedModule);
    const bool inProcess = present != nullptr && present->found;
    // DescribeFolder writes the first two steps itself. When the bridge is already in the process
    // it is not called, and the same two steps are written just below, so the step numbers agree
    // on both routes.
    const size_t loadIndex = inProcess ? IndexOf(calls, present) : DescribeFolder(report, calls, facts);
    if (inProcess) {
        report.Step(std::string("environment variable ") + bridge_sdk::kAppPathVariable);
        report.Line("not read: the bridge is already in this process");
        report.Step("registry");
        report.Line("not consulted: the bridge is already in this process");
    }

    report.Step("bridge file");
    bool loaded = false;
    if (inProcess) {
        report.Line(std::string(bridge_sdk::kBridgeModuleName) + " is already in this process: used as it is");
        loaded = true;
    } else if (loadIndex < calls.size()) {
        const TracedCall& load = calls[loadIndex];
        report.Line("trying " + load.name);
        loaded = load.found;
        // The reason is asked for only after a failed load, and an unset whyNotLoaded falls back
        // to a plain "does not load".
        report.Line(loaded ? "loads" : (facts.whyNotLoaded ? facts.whyNotLoaded(load.name) : "does not load"));
    } else {
        report.Line("not checked: no file to try");
    }

    // Stays false when nothing loaded; the exports step tests `loaded` first, so that case is not
    // reported as a wrong version.
    bool accepted = false;
    if (loaded) {
        accepted = DescribeVersion(report, calls, loadIndex, facts);
    } else {
        report.Step("version");
        report.Line("not checked: no file loaded");
    }

    report.Step("exports");
    if (!loaded) {
        report.Line("not checked: no file loaded");
    } else if (!accepted) {
        report.Line("not checked: the loader releases a bridge of the wrong version");
    } else {
        report.Line(std::to_string(discovery.exportsFound.size()) + " of " +
                    std::to_string(bridge_sdk::kBridgeExportNames.size()) + " resolved");
        if (!discovery.exportsMissing.empty()) report.Line("missing: " + Joined(discovery.exportsMissing));
    }

    report.Step("the loader's reason");
    report.Line(discovery.reason);
}

int RunDoctor(const std::string& pluginPath) {
    std::printf("murven-host doctor: how the plugin finds the bridge\n");
    // Runs before the plugin is loaded, so the search sees the process without anything the plugin
    // might bring in. Moved after it, the trace could show a bridge already in the process and
    // skip the folder steps.
    const BridgeDiscovery discovery = DiscoverBridge(platform::NativeOs());
    DoctorFacts facts;
    facts.environmentValue = GetEnvironment(bridge_sdk::kAppPathVariable);
    facts.registry = platform::NativeOsFacilities().registry;
    facts.versionResources = platform::NativeOsFacilities().versionResources;
    facts.whyNotLoaded = [](const std::string& path) {
        if (!FileExists(path)) return std::string("no such file");
        std::string error;
        // Opens the file again to obtain the error text, which the trace does not supply. A
        // success here is reported as a difference from the traced attempt.
        return Module::Open(path, error) ? std::string("loads here, but not in the loader")
                                         : "found, but it does not load: " + error;
    };
    DoctorReport report;
    DescribeDiscovery(report, discovery, facts);
    DescribeGraphicsLibrary(report, pluginPath);
    report.Step("verdict from the plugin");
    // Prints what has gathered so far and empties the list, so a second call would not repeat
    // lines. Each way out of the function below has to call it, or the report is lost.
    const auto print = [&report] {
        for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
        report.lines.clear();
    };
    std::string error;
    std::optional<LoadedPlugin> plugin = LoadPlugin(pluginPath, error);
    if (!plugin) {
        report.Line(error);
        print();
        // A plugin that does not load gets the setup code, apart from the failure code for a
        // plugin that loads but cannot create the bridge protocol.
        return kExitSetup;
    }
    const PluginApi& api = plugin->api;
    // A protocol that already exists is destroyed first, so the result below belongs to this
    // creation.
    if (api.IsCaptureProtocolCreated()) api.DestroyCaptureProtocol();
    const ErrorCode created = api.CreateCaptureProtocol(MurvenProtocolBridge);
    api.DestroyCaptureProtocol();
    report.Line("CreateCaptureProtocol(0) with " + pluginPath + ": " + ErrorName(created));
    // The two answers are compared as booleans. A mismatch only adds a note; the closing line and
    // the exit code follow the plugin's answer alone.
    if (discovery.loaded != (created == Ok)) {
        report.Line(std::string("note: the steps above expected ") + (discovery.loaded ? "success" : "a failure") +
                    "; the plugin's loader and this walk disagree");
    }
    print();
    std::printf("%s\n", created == Ok ? "bridge: loads" : "bridge: cannot be loaded");
    return created == Ok ? kExitOk : kExitFailures;
}

}  // namespace host
