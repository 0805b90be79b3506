// The doctor over a scripted machine: the plugin's own loader runs, traced, and the report
// tells each step from what the loader asked and got.
#include "bridge_discovery.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge_sdk/bridge_exports.h"
#include "bridge_sdk/bridge_reasons.h"
#include "doctor.h"
#include "support/fake_os.h"

namespace host {
namespace {

using test_support::FakeModuleSpec;
using test_support::FakeOs;
using test_support::FakeVersion;

// Written out here, so that the report's texts are checked against the machine's names.
const std::string kProductKey = "SOFTWARE\\ZAM Inc\\Tessary";
// What is appended to the application folder given by the environment. It is 29 characters long,
// which the case of the overlong folder depends on.
const std::string kSdk = "/resources/SDK/ZAM_Bridge.dll";

// The four parts of a file version. The report takes the last three as the bridge version, so 0,
// 2, 0, 14 reads as 2.0.14, and the first part has to be 0.
FakeModuleSpec WithVersion(uint16_t p1, uint16_t p2, uint16_t p3, uint16_t p4) {
    FakeModuleSpec spec;
    spec.version = FakeVersion{};
    spec.version->parts = {p1, p2, p3, p4};
    return spec;
}

// The script is a plain function pointer, so its lambda can capture nothing from the test. The
// environment and registry members are facts handed to the report, apart from the fake machine,
// and must agree with what the script sets up there.
struct Case {
    const char* name;
    void (*script)(FakeOs&);
    std::optional<std::string> environment;  // as this program sees the variable
    bool registry;
    std::vector<std::string> expected;  // each in some line of the report
    bool loaded;
};

// Runs the discovery first and describes it afterwards, since the report is drawn from the
// finished record plus the facts. The discovery is handed back too, so that the caller can check
// the record itself.
std::string Report(FakeOs& os, const Case& c, BridgeDiscovery& discovery) {
    discovery = DiscoverBridge(os);
    DoctorFacts facts;
    facts.environmentValue = c.environment;
    facts.registry = c.registry;
    facts.whyNotLoaded = [](const std::string& path) { return "cannot load " + path; };
    DoctorReport report;
    DescribeDiscovery(report, discovery, facts);
    std::string text;
    for (const std::string& line : report.lines) text += line + "\n";
    return text;
}

// The cases get further along the loader's path as they go: folder lookup, version check, export
// resolution, success. A step that was not reached must be reported as such, which is why several
// expected texts say "not consulted", "not checked" or "not read".
TEST(BridgeDiscovery, ReportFollowsTheLoadersOwnSteps) {
    // With the 29 characters of kSdk the path has 260, leaving no room in 260 bytes for the
    // terminating null. One character less would fit.
    const std::string longFolder = "E:/" + std::string(228, 'x');  // 231 characters
    const Case cases[] = {
        {"folder without the bridge",
         [](FakeOs& os) { os.SetEnvironment("ZAM_APP_PATH", "D:/App"); },
         "D:/App",
         true,
         {"\"D:/App\"", "path built from it: D:/App" + kSdk, "cannot load D:/App" + kSdk,
          "not consulted: the environment gave the folder", bridge_sdk::reason::kNotFound},
         false},
        {"folder too long for the whole path",
         [](FakeOs& os) { os.SetEnvironment("ZAM_APP_PATH", "E:/" + std::string(228, 'x')); },
         longFolder,
         true,
         {"would not fit in 260 bytes, so the registry is consulted", "key HKEY_CURRENT_USER\\" + kProductKey,
          "the key does not exist", bridge_sdk::reason::kAppMissing},
         false},
        {"no registry on this machine",
         [](FakeOs&) {},
         std::nullopt,
         false,
         {"not set: the registry is consulted", "this platform has no registry", bridge_sdk::reason::kAppMissing},
         false},
        {"stored folder without a separator, bridge too old",
         [](FakeOs& os) {
             // The registry value names the bridge's own folder, so just a slash and the file name
             // are added, without the resources/SDK part. Version 2.0.14 is one step below the
             // minimum.
             os.SetRegistryValue("SOFTWARE\\ZAM Inc\\Tessary", "SDKRuntimePath", "R:\\Reg");
             os.AddModuleFile("R:\\Reg/ZAM_Bridge.dll", WithVersion(0, 2, 0, 14));
         },
         std::nullopt,
         true,
         {"value: \"R:\\Reg\"", "path built from it: R:\\Reg/ZAM_Bridge.dll", "loads",
          "file version 0.2.0.14: bridge version 2.0.14 against the minimal 2.0.15: rejected (too old)",
          "the loader says: ZAM Native SDK using bridge version 2.0.14",
          "not checked: the loader releases a bridge of the wrong version", bridge_sdk::reason::kIncompatibleVersion},
         false},
        {"first version part not 0",
         [](FakeOs& os) {
             // The last three parts equal the minimum, so the rejection can come from the first
             // part alone.
             os.SetEnvironment("ZAM_APP_PATH", "D:/App");
             os.AddModuleFile("D:/App" + kSdk, WithVersion(1, 2, 0, 15));
         },
         "D:/App",
         true,
         {"rejected (the first part must be 0)"},
         false},
        {"exports missing",
         [](FakeOs& os) {
             // Version 2.0.15 is exactly the minimum and is accepted, so the loader goes on to the
             // exports. Two of the 33 are absent, which leaves 31.
             os.SetEnvironment("ZAM_APP_PATH", "D:/App");
             FakeModuleSpec spec = WithVersion(0, 2, 0, 15);
             spec.missingExports = {"NewFrame", "GetFeatureBits"};
             os.AddModuleFile("D:/App" + kSdk, spec);
         },
         "D:/App",
         true,
         {"against the minimal 2.0.15: accepted", "31 of 33 resolved", "missing: NewFrame, GetFeatureBits",
          bridge_sdk::reason::kExportMissing},
         false},
        {"already in the process",
         [](FakeOs& os) { os.AddLoadedModule("C:/Elsewhere/ZAM_Bridge.dll"); },
         std::nullopt,
         true,
         {"not read: the bridge is already in this process", "is already in this process: used as it is",
          "the file has no version resource: accepted", "33 of 33 resolved", "no_error"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so references and open keys left by one case cannot affect
        // the counts of the next.
        FakeOs os;
        c.script(os);
        BridgeDiscovery discovery;
        const std::string text = Report(os, c, discovery);
        for (const std::string& expected : c.expected)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
        EXPECT_EQ(discovery.loaded, c.loaded);
        EXPECT_FALSE(discovery.calls.empty()) << "the loader's calls are recorded";
        // Both paths are checked in every case, including those that never add the file, where the
        // count is 0 anyway. In the version and export cases this shows that a rejected bridge was
        // released.
        for (const char* module : {"D:/App/resources/SDK/ZAM_Bridge.dll", "R:\\Reg/ZAM_Bridge.dll"}) {
            EXPECT_EQ(os.References(module), 0u) << "the doctor leaves nothing of the bridge held: " << module;
        }
        EXPECT_EQ(os.References("C:/Elsewhere/ZAM_Bridge.dll"), c.loaded ? 1u : 0u) << "only the host's own reference";
        // Holds for the failing cases as well: a registry key opened on the way must be closed
        // even when the lookup gives no usable bridge.
        EXPECT_EQ(os.OpenKeys(), 0u);
        EXPECT_EQ(os.badHandles, 0u);
    }
}

TEST(BridgeDiscovery, ExportListHasThirtyThreeDistinctNames) {
    // A set drops duplicates, so equal sizes mean distinct names. The number 33 itself is pinned
    // by the "of 33 resolved" texts above.
    const std::set<std::string> names(bridge_sdk::kBridgeExportNames.begin(), bridge_sdk::kBridgeExportNames.end());
    EXPECT_EQ(names.size(), bridge_sdk::kBridgeExportNames.size());
    for (const char* needed : {"ZamSDKSet", "ZamSDKGet", "SetDirectXDriver"}) EXPECT_EQ(names.count(needed), 1u);
}

}  // namespace
}  // namespace host
