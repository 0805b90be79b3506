// The bridge loader over a scripted machine: where it looks, what it accepts, what it
// holds, and what it says when it fails.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge_sdk/bridge_exports.h"
#include "bridge_sdk/bridge_loader.h"
#include "bridge_sdk/bridge_version.h"
#include "support/fake_os.h"

namespace {

using bridge_sdk::BridgeGet;
using bridge_sdk::BridgeLastError;
using bridge_sdk::BridgeLoad;
using bridge_sdk::BridgeSet;
using bridge_sdk::BridgeSetDirectXDriver;
using bridge_sdk::BridgeUnload;
using bridge_sdk::SdkFlags;
using test_support::FakeModuleSpec;
using test_support::FakeOs;
using test_support::FakeVersion;

// Written out again here, so that a changed letter in the loader shows.
const std::string kExportMissing = "We found the bridge DLL, but we couldn't load all the needed functions.";
const std::string kNotFound =
    "We couldn't find the bridge DLL in any system search path: the ZAM App is probably not installed, or if it is, "
    "has never been ran.";
const std::string kIncompatible = "We found the ZAM bridge DLL but the version is not compatible.";
const std::string kAppMissing =
    "Cannot find the ZAM App. Is ZAM installed? Please run ZAM at least once to perform first time installation.";
// Returned when no reason is pending. The tables below also use it to mark the rows whose load
// succeeds.
const std::string kNoError = "no_error";

const std::string kProductKey = "SOFTWARE\\ZAM Inc\\Tessary";
const std::string kAppKey = "SOFTWARE\\ZAM.App";
// Ends in a separator, so the loader must join it with the file name without adding another one.
const std::string kRegistryFolder = "R:\\Reg\\";
const std::string kRegistryBridge = "R:\\Reg\\ZAM_Bridge.dll";

// The suffix is 29 characters long, which the length limits in the environment cases are built on.
std::string BridgeUnder(const std::string& appFolder) { return appFolder + "/resources/SDK/ZAM_Bridge.dll"; }

FakeModuleSpec WithVersion(uint16_t p1, uint16_t p2, uint16_t p3, uint16_t p4) {
    FakeModuleSpec spec;
    spec.version = FakeVersion{};
    spec.version->parts = {p1, p2, p3, p4};
    return spec;
}

// The names in table order. Tests compare the whole list with the recorded lookups, so the order
// of lookup is checked along with its completeness.
std::vector<std::string> AllExports() {
    return {bridge_sdk::kBridgeExportNames.begin(), bridge_sdk::kBridgeExportNames.end()};
}

// What the fake bridge's three called entry points last saw.
struct Seen {
    std::string key;
    const void* data = nullptr;
    uint32_t size = 0;
    uint32_t kind = 0;
    void* device = nullptr;
    int calls = 0;
    // What RecordSet and RecordGet return. The test sets it before a call, and both carry it over
    // when they overwrite the rest.
    uint64_t result = 0;
};
Seen seen;

uint64_t RecordSet(const char* key, const void* data, uint32_t size, uint32_t kind) {
    // The right side is built from the old counter and result before the assignment replaces them,
    // so calls grows by one and result survives. The device is cleared.
    seen = {key, data, size, kind, nullptr, seen.calls + 1, seen.result};
    return seen.result;
}
uint64_t RecordGet(const char* key, void* data, uint32_t size, uint32_t kind) {
    seen = {key, data, size, kind, nullptr, seen.calls + 1, seen.result};
    return seen.result;
}
// Returns 0 on purpose of the check below: BridgeSetDirectXDriver still reports true, so its
// success does not depend on this result.
uint64_t RecordDriver(ID3D11Device* device) {
    seen.device = device;
    ++seen.calls;
    return 0;
}

// A fake machine, with the loader unloaded and no reason recorded before and after, so
// that the cases of a table can run one after another in one process.
struct Machine {
    // Clean runs in the bodies of the constructor and destructor, when the os member is alive in
    // both cases. A module still held at the end of a case is thus released while its fake machine
    // exists.
    Machine() { Clean(); }
    ~Machine() { Clean(); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    // The loader's state is global and outlives a case. Unloading drops the held module, and
    // reading the last error clears it, because a pending reason survives an unload.
    static void Clean() {
        BridgeUnload();
        BridgeLastError();
    }
    // The search records, so that a later load can be checked for searching again.
    void ForgetQuestions() {
        os.environmentRead.clear();
        os.loadedNamesAsked.clear();
        os.pathsTried.clear();
        os.keysOpened.clear();
        os.symbolsLooked.clear();
        os.debugLines.clear();
    }
    // Public, so that each case can set up the machine and read its records directly.
    FakeOs os;
};

// Each row offers a bridge in the registry folder too, so the load succeeds either way and the
// path tried shows which source was chosen. An environment value that is unset, empty or too long
// falls through to the registry.
TEST(BridgeSearch, EnvironmentFolderIsUsedWhenTheWholePathFits) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool environmentUsed;
    };
    // The prefix has 3 characters, so 3 + 227 = 230, and the 29 of the suffix make 259. One more
    // character makes 260, and the search must turn to the registry.
    const std::string longest = "E:/" + std::string(227, 'x');  // 230 characters: the path takes 259 bytes
    const std::vector<Case> cases = {
        {"folder", "D:\\Apps\\Companion", true},
        {"230 characters", longest, true},
        {"231 characters", longest + "y", false},
        {"259 characters", "E:/" + std::string(256, 'x'), false},
        {"260 characters, too long for the buffer", "E:/" + std::string(257, 'x'), false},
        {"empty", "", false},
        {"unset", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        // The module is placed even under a folder that is too long. A loader that tried such a
        // path would find it there, and the list of tried paths would differ.
        if (c.value) {
            machine.os.SetEnvironment("ZAM_APP_PATH", *c.value);
            machine.os.AddModuleFile(BridgeUnder(*c.value));
        }
        machine.os.SetRegistryValue(kProductKey, "SDKRuntimePath", kRegistryFolder);
        machine.os.AddModuleFile(kRegistryBridge);

        ASSERT_TRUE(BridgeLoad(1));
        const std::string expected = c.environmentUsed ? BridgeUnder(*c.value) : kRegistryBridge;
        // Exactly one path is tried, so the unused source is not probed as well.
        EXPECT_EQ(machine.os.pathsTried, std::vector<std::string>{expected});
        EXPECT_EQ(machine.os.References(expected), 1u);
        EXPECT_EQ(machine.os.keysOpened.empty(), c.environmentUsed);
    }
}

// A usable environment folder commits the search. The registry here points to a bridge that would
// load, yet its key is not even opened after the environment path fails.
TEST(BridgeSearch, EnvironmentFolderWithoutTheBridgeEndsTheSearch) {
    Machine machine;
    machine.os.SetEnvironment("ZAM_APP_PATH", "D:/Empty");
    machine.os.SetRegistryValue(kProductKey, "SDKRuntimePath", kRegistryFolder);
    machine.os.AddModuleFile(kRegistryBridge);

    EXPECT_FALSE(BridgeLoad(1));
    EXPECT_EQ(BridgeLastError(), kNotFound);
    EXPECT_EQ(machine.os.pathsTried, std::vector<std::string>{BridgeUnder("D:/Empty")});
    EXPECT_TRUE(machine.os.keysOpened.empty());
}

// The mode picks one key, and the other is not consulted as a fallback. A key that does not exist
// gives the reason that the app is missing, while a key that fails to open or holds no usable
// folder gives the reason that the bridge was not found.
TEST(BridgeSearch, RegistryKeyAndStoredFolder) {
    struct Case {
        const char* name;
        int32_t mode;
        std::string subkey;
        int32_t openStatus;
        std::optional<std::string> stored;
        std::string opened;                // the one key the search opens
        std::optional<std::string> tried;  // the one path it loads, when it gets that far
        std::string reason;                // kNoError when the load succeeds
    };
    // The longest folders whose path still fits in 259 characters, with and without separator.
    const std::string withSeparator = "R:/" + std::string(241, 'x') + "/";
    // This folder has 3 + 241 = 244 characters. The added separator and the 14 of the file name
    // bring it to 259, the same path as with the separator stored, so both rows expect
    // longestPath.
    const std::string withoutSeparator = "R:/" + std::string(241, 'x');
    const std::string longestPath = withSeparator + "ZAM_Bridge.dll";
    const std::vector<Case> cases = {
        {"mode 1 reads the product key", 1, kProductKey, 0, kRegistryFolder, kProductKey, kRegistryBridge, kNoError},
        {"mode 0 reads the application key", 0, kAppKey, 0, kRegistryFolder, kAppKey, kRegistryBridge, kNoError},
        {"mode 1 never consults the application key", 1, kAppKey, 0, kRegistryFolder, kProductKey, std::nullopt,
         kAppMissing},
        {"mode 0 never consults the product key", 0, kProductKey, 0, kRegistryFolder, kAppKey, std::nullopt,
         kAppMissing},
        {"key cannot be opened", 1, kProductKey, 5, kRegistryFolder, kProductKey, std::nullopt, kNotFound},
        {"key without the value", 1, kProductKey, 0, std::nullopt, kProductKey, std::nullopt, kNotFound},
        {"empty value", 1, kProductKey, 0, "", kProductKey, std::nullopt, kNotFound},
        {"value too long for the buffer", 1, kProductKey, 0, "R:/" + std::string(300, 'x'), kProductKey, std::nullopt,
         kNotFound},
        {"folder without a trailing separator", 1, kProductKey, 0, "R:/Reg", kProductKey, "R:/Reg/ZAM_Bridge.dll",
         kNoError},
        {"longest folder that fits", 1, kProductKey, 0, withSeparator, kProductKey, longestPath, kNoError},
        {"longest folder without separator that fits", 1, kProductKey, 0, withoutSeparator, kProductKey, longestPath,
         kNoError},
        {"folder one character too long", 1, kProductKey, 0, "y" + withSeparator, kProductKey, std::nullopt, kNotFound},
        {"folder without separator one character too long", 1, kProductKey, 0, "y" + withoutSeparator, kProductKey,
         std::nullopt, kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.os.SetRegistryKey(c.subkey, c.openStatus);
        if (c.stored) machine.os.SetRegistryValue(c.subkey, "SDKRuntimePath", *c.stored);
        // Rows that expect no attempt place no module, and the check on the tried paths below
        // shows that none was asked for.
        if (c.tried) machine.os.AddModuleFile(*c.tried);

        EXPECT_EQ(BridgeLoad(c.mode), c.reason == kNoError);
        EXPECT_EQ(BridgeLastError(), c.reason);
        // Checked for the failing rows too: the mode shows in the flags once a load was attempted,
        // whether or not it found a bridge.
        EXPECT_EQ(SdkFlags(), c.mode == 1 ? 0x10u : 0u);
        EXPECT_EQ(machine.os.keysOpened, std::vector<std::string>{c.opened});
        EXPECT_EQ(machine.os.pathsTried, c.tried ? std::vector<std::string>{*c.tried} : std::vector<std::string>{});
        // The key must be closed again on every way out, including a missing value and a folder
        // that is too long.
        EXPECT_EQ(machine.os.OpenKeys(), 0u);
        EXPECT_EQ(machine.os.badHandles, 0u);
    }
}

// The comparison uses the low byte of parts two to four, while the report prints them whole. So
// 2.256.15 counts as 2.0.15 and passes, 258.0.0 counts as 2.0.0 and fails, and 2.0.256 counts as
// 2.0.0 and fails. A first part other than zero refuses the version whatever follows.
TEST(BridgeVersion, LowByteOfEachPartAgainstTwoZeroFifteen) {
    struct Case {
        FakeVersion::Parts parts;
        bool accepted;
        std::string reported;
    };
    const std::vector<Case> cases = {
        {{0, 2, 0, 15}, true, "2.0.15"},     {{0, 3, 0, 0}, true, "3.0.0"},      {{0, 2, 1, 0}, true, "2.1.0"},
        {{0, 2, 0, 14}, false, "2.0.14"},    {{1, 2, 0, 15}, false, "2.0.15"},   {{0, 1, 255, 255}, false, "1.255.255"},
        {{0, 2, 256, 15}, true, "2.256.15"}, {{0, 258, 0, 0}, false, "258.0.0"}, {{0, 1, 512, 0}, false, "1.512.0"},
        {{0, 2, 0, 256}, false, "2.0.256"},
    };
    for (const Case& c : cases) {
        // The reported text leaves out the first part, so two rows share 2.0.15. The suffix tells
        // them apart in a failure message.
        SCOPED_TRACE(c.reported + (c.parts[0] != 0 ? " with P1 set" : ""));
        Machine machine;
        machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
        FakeModuleSpec spec;
        spec.version = FakeVersion{c.parts};
        machine.os.AddModuleFile(BridgeUnder("D:/App"), spec);

        EXPECT_EQ(BridgeLoad(1), c.accepted);
        EXPECT_EQ(BridgeLastError(), c.accepted ? kNoError : kIncompatible);
        // A refused module is released at once, unlike one that lacks an export.
        EXPECT_EQ(machine.os.References(BridgeUnder("D:/App")), c.accepted ? 1u : 0u);
        // Both lines are written before the verdict takes effect, so a refused bridge also leaves
        // its version in the debug output.
        EXPECT_EQ(machine.os.debugLines,
                  (std::vector<std::string>{"ZAM Native SDK using bridge version " + c.reported + "\n",
                                            "ZAM Native SDK minimal version      2.0.15\n"}));
        EXPECT_EQ(machine.os.OutstandingAllocations(), 0u);
        EXPECT_EQ(machine.os.badHandles, 0u);
        // The version gate comes before the export lookup, so nothing is resolved from a refused
        // module.
        if (!c.accepted) {
            EXPECT_TRUE(machine.os.symbolsLooked.empty());
        }
    }
}

// Any step that fails while reading the version skips the gate. The version used is 1.0.0, which
// would be refused if it were read, so a successful load shows that the check was passed over.
TEST(BridgeVersion, UnreadableVersionIsAcceptedSilently) {
    struct Case {
        const char* name;
        void (*spoil)(FakeVersion&);
        bool allocationFails;
    };
    const std::vector<Case> cases = {
        {"no version resource", nullptr, false},
        {"size query leaves the handle set", [](FakeVersion& v) { v.handleOut = 0x0FEEDD11; }, false},
        {"allocation fails", [](FakeVersion&) {}, true},
        {"read fails", [](FakeVersion& v) { v.readFails = true; }, false},
        {"root query fails", [](FakeVersion& v) { v.queryFails = true; }, false},
        {"root block of length 0", [](FakeVersion& v) { v.reportedLength = 0; }, false},
        {"wrong signature", [](FakeVersion& v) { v.signature = 0xFEEF04BC; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
        // Too old, were it readable.
        FakeModuleSpec spec;
        // Without a spoil function the file keeps no version at all. Otherwise the old version is
        // set first and then damaged in one way.
        if (c.spoil != nullptr) {
            spec.version = FakeVersion{{0, 1, 0, 0}};
            c.spoil(*spec.version);
        }
        machine.os.AddModuleFile(BridgeUnder("D:/App"), spec);
        machine.os.FailAllocations(c.allocationFails);

        EXPECT_TRUE(BridgeLoad(1));
        // The version lines are absent, since there is no version to report.
        EXPECT_TRUE(machine.os.debugLines.empty());
        // The buffer for the version data must be freed on the failing ways out as well.
        EXPECT_EQ(machine.os.OutstandingAllocations(), 0u);
        EXPECT_EQ(machine.os.badHandles, 0u);
    }
}

// Follows one module reference through two failed loads, a successful one and an unload. The
// failure for a missing export keeps the module, so the next load starts at the export lookup.
TEST(BridgeLifecycle, MissingExportKeepsTheModuleForTheNextLoad) {
    Machine machine;
    const std::string path = BridgeUnder("D:/App");
    machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
    FakeModuleSpec spec = WithVersion(0, 2, 0, 15);
    spec.missingExports = {"NewFrame"};
    machine.os.AddModuleFile(path, spec);

    EXPECT_FALSE(BridgeLoad(1));
    EXPECT_EQ(BridgeLastError(), kExportMissing);
    std::vector<std::string> upToMissing = AllExports();
    // The lookup stops at the first missing name, which is itself asked for. With the name at
    // index n, the list holds n + 1 entries.
    upToMissing.resize(bridge_sdk::BridgeExportIndex("NewFrame") + 1);
    EXPECT_EQ(machine.os.symbolsLooked, upToMissing);
    EXPECT_EQ(machine.os.References(path), 1u);

    // Still incomplete: the held reference is neither dropped nor doubled.
    machine.ForgetQuestions();
    EXPECT_FALSE(BridgeLoad(1));
    EXPECT_EQ(BridgeLastError(), kExportMissing);
    EXPECT_EQ(machine.os.References(path), 1u);

    // Completes the module in place while the loader still holds it, so the next load can succeed
    // without loading a file.
    machine.os.Spec(path).missingExports.clear();
    machine.ForgetQuestions();
    EXPECT_TRUE(BridgeLoad(1));
    // The lookup starts again from the first name and does not resume at the one that was missing.
    EXPECT_EQ(machine.os.symbolsLooked, AllExports());
    // Reused as held: no search, no second version check.
    EXPECT_TRUE(machine.os.environmentRead.empty());
    EXPECT_TRUE(machine.os.loadedNamesAsked.empty());
    EXPECT_TRUE(machine.os.pathsTried.empty());
    EXPECT_TRUE(machine.os.debugLines.empty());
    EXPECT_EQ(machine.os.References(path), 1u);

    // A single unload is enough after three loads, because they shared one reference.
    BridgeUnload();
    EXPECT_EQ(machine.os.References(path), 0u);
}

// After an unload nothing of the earlier load may be reused: the second load asks for a loaded
// module and searches the path again.
TEST(BridgeLifecycle, UnloadThenLoadSearchesAfreshForTheSamePath) {
    Machine machine;
    const std::string path = BridgeUnder("D:/App");
    machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
    FakeModuleSpec spec;
    spec.symbols = {{"ZamSDKGet", reinterpret_cast<void*>(&RecordGet)}};
    machine.os.AddModuleFile(path, spec);
    // The recorder is global and keeps what earlier tests left, so it is cleared before its call
    // count is used.
    seen = {};
    EXPECT_EQ(SdkFlags(), bridge_sdk::kSdkFlagsUnloaded);

    ASSERT_TRUE(BridgeLoad(0));
    // Mode 0 gives a flags word of zero, which must stay distinct from the unloaded value.
    EXPECT_EQ(SdkFlags(), 0u);
    EXPECT_EQ(machine.os.symbolsLooked, AllExports());
    BridgeUnload();
    EXPECT_EQ(SdkFlags(), bridge_sdk::kSdkFlagsUnloaded);
    EXPECT_EQ(machine.os.References(path), 0u);
    // A call-through after unload must not reach the released module.
    int value = 0;
    // With a result of 1, a call that still reached the recorder would return true, so both the
    // return value and the counter would give it away.
    seen.result = 1;
    EXPECT_FALSE(BridgeGet("frame.sessionid", &value, sizeof value, 9));
    EXPECT_EQ(seen.calls, 0);

    ASSERT_TRUE(BridgeLoad(1));
    EXPECT_EQ(SdkFlags(), 0x10u);
    // One entry per load shows that the second load did search.
    EXPECT_EQ(machine.os.pathsTried, (std::vector<std::string>{path, path}));
    EXPECT_EQ(machine.os.loadedNamesAsked, (std::vector<std::string>{"ZAM_Bridge.dll", "ZAM_Bridge.dll"}));
    EXPECT_EQ(machine.os.References(path), 1u);
}

// A copy that the process has already loaded comes before the environment and the registry, but it
// still has to pass the version gate. If it is refused, the search does not go on to the other
// copies, although a loadable one is set up.
TEST(BridgeLifecycle, ModuleAlreadyInTheProcessIsUsedWithoutASearch) {
    struct Case {
        FakeModuleSpec spec;
        bool accepted;
    };
    const std::vector<Case> cases = {{WithVersion(0, 2, 0, 15), true}, {WithVersion(0, 2, 0, 14), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted ? "accepted" : "too old");
        Machine machine;
        const std::string hostCopy = "C:/Game/Plugins/ZAM_Bridge.dll";
        machine.os.AddLoadedModule(hostCopy, c.spec);
        machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
        machine.os.AddModuleFile(BridgeUnder("D:/App"));
        machine.os.SetRegistryValue(kProductKey, "SDKRuntimePath", kRegistryFolder);

        EXPECT_EQ(BridgeLoad(1), c.accepted);
        EXPECT_EQ(BridgeLastError(), c.accepted ? kNoError : kIncompatible);
        // The two version lines, written for a module found this way as well.
        EXPECT_EQ(machine.os.debugLines.size(), 2u);
        EXPECT_TRUE(machine.os.environmentRead.empty());
        EXPECT_TRUE(machine.os.pathsTried.empty());
        EXPECT_TRUE(machine.os.keysOpened.empty());
        // One reference belongs to the process. An accepted load adds its own and makes two, and a
        // refused one gives its own back.
        EXPECT_EQ(machine.os.References(hostCopy), c.accepted ? 2u : 1u);

        // In the refused case the loader holds nothing, so this unload must leave the process's
        // own reference alone.
        BridgeUnload();
        EXPECT_EQ(machine.os.References(hostCopy), 1u);
        EXPECT_EQ(machine.os.badHandles, 0u);
    }
}

// A reason stays pending until it is read or a load succeeds. Each block builds on the state that
// the one before it left, so their order matters.
TEST(BridgeLastErrorTest, ReasonLifetime) {
    Machine machine;
    EXPECT_EQ(BridgeLastError(), kNoError);

    // Nothing installed: the missing key is the reason, and it outlives an unload until read.
    EXPECT_FALSE(BridgeLoad(1));
    BridgeUnload();
    // The first read returns the reason and clears it, which the second read shows.
    EXPECT_EQ(BridgeLastError(), kAppMissing);
    EXPECT_EQ(BridgeLastError(), kNoError);

    // A failure with no reason of its own leaves the earlier one in place.
    EXPECT_FALSE(BridgeLoad(1));
    // With no reason pending, this same failure reports that the bridge was not found. Here the
    // missing app is still unread, and it is kept.
    machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
    EXPECT_FALSE(BridgeLoad(1));
    EXPECT_EQ(BridgeLastError(), kAppMissing);

    // A success clears it.
    EXPECT_FALSE(BridgeLoad(1));
    // The environment folder was set above, so adding the file is all that the next load needs.
    machine.os.AddModuleFile(BridgeUnder("D:/App"));
    EXPECT_TRUE(BridgeLoad(1));
    EXPECT_EQ(BridgeLastError(), kNoError);
}

// Checks both ends of a call-through: the recorder sees the same key, pointer, size and kind, and
// the wide result is reduced to true or false.
TEST(BridgeCallThrough, ArgumentsPassUnchangedAndAnyNonZeroResultIsSuccess) {
    Machine machine;
    seen = {};
    int32_t value = 0;
    // Never loaded: nothing to call.
    EXPECT_FALSE(BridgeSet("k", &value, sizeof value, 9));
    EXPECT_FALSE(BridgeGet("k", &value, sizeof value, 9));
    EXPECT_EQ(seen.calls, 0);

    FakeModuleSpec spec;
    spec.symbols = {{"ZamSDKSet", reinterpret_cast<void*>(&RecordSet)},
                    {"ZamSDKGet", reinterpret_cast<void*>(&RecordGet)},
                    {"SetDirectXDriver", reinterpret_cast<void*>(&RecordDriver)}};
    machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
    machine.os.AddModuleFile(BridgeUnder("D:/App"), spec);
    ASSERT_TRUE(BridgeLoad(1));

    // The last value has its low 32 bits all zero. Cutting the result to 32 bits before the test
    // would turn this success into a failure.
    for (const uint64_t result : {uint64_t{0}, uint64_t{1}, uint64_t{1} << 32}) {
        SCOPED_TRACE(result);
        seen.result = result;
        EXPECT_EQ(BridgeSet("frame.cameracount", &value, 4, 9), result != 0);
        EXPECT_EQ(seen.key, "frame.cameracount");
        EXPECT_EQ(seen.data, &value);
        EXPECT_EQ(seen.size, 4u);
        EXPECT_EQ(seen.kind, 9u);
        char text[5] = {};
        EXPECT_EQ(BridgeGet("publish", text, 5, 36), result != 0);
        EXPECT_EQ(seen.key, "publish");
        // Compares addresses, not contents: the caller's own buffer must reach the bridge without
        // a copy in between.
        EXPECT_EQ(seen.data, text);
        EXPECT_EQ(seen.size, 5u);
        EXPECT_EQ(seen.kind, 36u);
    }

    const int callsBefore = seen.calls;
    // A null device is refused before the bridge is called, so the counter must not move.
    EXPECT_FALSE(BridgeSetDirectXDriver(nullptr));
    EXPECT_EQ(seen.calls, callsBefore);
    // Only an address to compare. Neither the recorder nor this test reads through it, so it needs
    // no real device behind it.
    auto* device = reinterpret_cast<ID3D11Device*>(&value);
    EXPECT_TRUE(BridgeSetDirectXDriver(device));
    EXPECT_EQ(seen.device, device);
}

}  // namespace

// The driver entry point is resolved before the last exports: a bridge that lacks one of
// those has it in the table, and must still not be handed the device.
TEST(BridgeCallThrough, DriverIsRefusedUnlessEveryExportWasFound) {
    Machine machine;
    seen = {};
    const std::string path = BridgeUnder("D:/App");
    FakeModuleSpec spec;
    spec.symbols = {{"SetDirectXDriver", reinterpret_cast<void*>(&RecordDriver)}};
    spec.missingExports = {"NJSetSmall"};
    // Guards the premise of the test. If the missing export came first, the driver entry would not
    // have been resolved, and the refusal would prove nothing about a partly filled table.
    ASSERT_GT(bridge_sdk::BridgeExportIndex("NJSetSmall"), bridge_sdk::kSetDirectXDriverIndex);
    machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
    machine.os.AddModuleFile(path, spec);
    int32_t value = 0;
    auto* device = reinterpret_cast<ID3D11Device*>(&value);

    EXPECT_FALSE(BridgeSetDirectXDriver(device)) << "never loaded";
    ASSERT_FALSE(BridgeLoad(1));
    EXPECT_FALSE(BridgeSetDirectXDriver(device)) << "an export is missing";
    EXPECT_EQ(seen.calls, 0);

    // The held module becomes complete, and the same call with the same device is now let through.
    machine.os.Spec(path).missingExports.clear();
    ASSERT_TRUE(BridgeLoad(1));
    EXPECT_TRUE(BridgeSetDirectXDriver(device));
    EXPECT_EQ(seen.device, device);

    // A later load that finds the same module incomplete again refuses once more.
    BridgeUnload();
    EXPECT_FALSE(BridgeSetDirectXDriver(device)) << "unloaded";
    machine.os.Spec(path).missingExports = {"NJSetSmall"};
    // The successful call above raised the counter, so it is cleared before checking that the
    // refused call does not reach the bridge.
    seen = {};
    ASSERT_FALSE(BridgeLoad(1));
    EXPECT_FALSE(BridgeSetDirectXDriver(device));
    EXPECT_EQ(seen.calls, 0);
}

// A file-level counter, because the teardown is a plain function without a context argument.
int tearDowns = 0;
void CountTearDown() { ++tearDowns; }

// The sharing's mark counts only between a load and the next unload, and the unload runs
// the teardown registered with it, once.
TEST(BridgeLifecycle, SharingMarkRunsItsTeardownAtTheNextUnload) {
    struct Case {
        const char* name;
        bool unmarkFirst;
        int tearDowns;
    };
    // The two rows differ only in whether the mark is taken back before the unload, which must
    // also cancel the teardown.
    for (const Case c : {Case{"marked", false, 1}, Case{"unmarked again", true, 0}}) {
        SCOPED_TRACE(c.name);
        Machine machine;
        tearDowns = 0;
        EXPECT_FALSE(bridge_sdk::MarkGLShare(&CountTearDown)) << "no load, nothing to mark";
        EXPECT_FALSE(bridge_sdk::GLShareMarked());
        // The refused mark must not have registered its teardown, so this unload runs nothing.
        BridgeUnload();
        EXPECT_EQ(tearDowns, 0);

        machine.os.SetEnvironment("ZAM_APP_PATH", "D:/App");
        machine.os.AddModuleFile(BridgeUnder("D:/App"));
        ASSERT_TRUE(BridgeLoad(1));
        EXPECT_TRUE(bridge_sdk::SdkLoadActive());
        EXPECT_TRUE(bridge_sdk::MarkGLShare(&CountTearDown));
        EXPECT_TRUE(bridge_sdk::GLShareMarked());
        // The mark is added to the mode's bit and leaves that bit in place.
        EXPECT_EQ(SdkFlags(), 0x10u | bridge_sdk::kSdkFlagGLShare);
        if (c.unmarkFirst) bridge_sdk::UnmarkGLShare();
        BridgeUnload();
        EXPECT_EQ(tearDowns, c.tearDowns);
        EXPECT_FALSE(bridge_sdk::SdkLoadActive());
        bridge_sdk::UnmarkGLShare();
        EXPECT_EQ(SdkFlags(), bridge_sdk::kSdkFlagsUnloaded) << "unmarking outside a load leaves the word whole";

        // The registration ends with the unload: a later load and unload run nothing.
        ASSERT_TRUE(BridgeLoad(1));
        // The count stays where the first unload left it, at 1 for the marked row and 0 for the
        // other. A registration that was kept would make it 2.
        BridgeUnload();
        EXPECT_EQ(tearDowns, c.tearDowns);
    }
}

// The gate the loader and the doctor share, on its own: which rule refuses a version.
TEST(BridgeVersion, VerdictNamesTheRuleThatRefuses) {
    using bridge_sdk::VersionVerdict;
    const std::pair<bridge_sdk::FileVersionParts, VersionVerdict> cases[] = {
        {{0, 2, 0, 15}, VersionVerdict::Accepted},         {{0, 2, 0, 14}, VersionVerdict::TooOld},
        {{1, 2, 0, 15}, VersionVerdict::FirstPartNotZero}, {{0, 3, 0, 0}, VersionVerdict::Accepted},
        {{0, 2, 256, 15}, VersionVerdict::Accepted},       {{0, 258, 0, 0}, VersionVerdict::TooOld},
        {{0, 2, 1, 0}, VersionVerdict::Accepted},          {{0, 1, 255, 255}, VersionVerdict::TooOld},
        {{1, 1, 0, 0}, VersionVerdict::FirstPartNotZero},
    };
    for (const auto& [parts, verdict] : cases) {
        EXPECT_EQ(bridge_sdk::JudgeVersion(parts), verdict)
            << parts.p1 << "." << parts.p2 << "." << parts.p3 << "." << parts.p4;
    }
}
