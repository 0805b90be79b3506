// The bridge loader over the real Win32 calls: environment, HKEY_CURRENT_USER, LoadLibraryA,
// version resources and the debugger output, against stand-in bridges built with chosen
// file versions.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "bridge_sdk/bridge_loader.h"
#include "bridge_sdk/bridge_runtime.h"
#include "debug_output_capture.h"
#include "registry_keys.h"
#include "win32_paths.h"

namespace {

using namespace windows_test;

constexpr const char* kBridge = "ZAM_Bridge.dll";
constexpr const char* kNoError = "no_error";
constexpr const char* kExportMissing = "We found the bridge DLL, but we couldn't load all the needed functions.";
constexpr const char* kNotFound =
    "We couldn't find the bridge DLL in any system search path: the ZAM App is probably not installed, or if it is, "
    "has never been ran.";
constexpr const char* kIncompatible = "We found the ZAM bridge DLL but the version is not compatible.";
constexpr const char* kAppMissing =
    "Cannot find the ZAM App. Is ZAM installed? Please run ZAM at least once to perform first time installation.";
constexpr const char* kMinimalLine = "ZAM Native SDK minimal version      2.0.15\n";
// Sent after each load, so that "no version lines" is seen to come from a working capture.
constexpr const char* kEndMark = "end of load\n";

// Application folders, as a user's machine would name them.
std::string VersionFolder(const char* version) { return DosPath(std::string(MURVEN_ZAM_VERSIONS_DIR "/") + version); }
std::string IncompleteFolder() { return AppFolderOfSdkFolder(DosPath(MURVEN_ZAM_INCOMPLETE_SDK_DIR)); }
// The folder the registry names: the bridge's own, not the application's.
std::string SdkFolderOf(const std::string& appFolder) { return appFolder + "\\resources\\SDK"; }
std::string BridgeFileIn(const std::string& appFolder) { return SdkFolderOf(appFolder) + "\\ZAM_Bridge.dll"; }

void SetAppPath(const std::string& value) { SetEnvironmentVariableA("ZAM_APP_PATH", value.c_str()); }

std::vector<std::string> VersionLines(const char* reported) {
    if (reported == nullptr) return {kEndMark};
    return {std::string("ZAM Native SDK using bridge version ") + reported + "\n", kMinimalLine, kEndMark};
}

class LoaderOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string refused = RemoveTestKeys();
        ASSERT_EQ(refused, "");
        SetEnvironmentVariableA("ZAM_APP_PATH", nullptr);
        bridge_sdk::BridgeUnload();
        bridge_sdk::BridgeLastError();
    }
    void TearDown() override {
        bridge_sdk::BridgeUnload();
        SetEnvironmentVariableA("ZAM_APP_PATH", nullptr);
        RemoveTestKeys();
    }

    // Loads with the capture running; the texts sent meanwhile are in `debugTexts`.
    bool Load(int32_t mode) {
        DebugOutputCapture capture;
        const bool loaded = bridge_sdk::BridgeLoad(mode);
        OutputDebugStringA(kEndMark);
        debugTexts = capture.Texts();
        return loaded;
    }

    std::vector<std::string> debugTexts;
};

// --- The version gate ---

struct VersionCase {
    const char* folder;
    bool accepted;
    const char* reported;  // the version in the first debugger line; null: no lines
};

class VersionGate : public LoaderOnWindows, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionGate, AcceptsOrRejectsAndReportsTheFileVersion) {
    const VersionCase& c = GetParam();
    SetAppPath(VersionFolder(c.folder));

    EXPECT_EQ(Load(1), c.accepted);
    EXPECT_EQ(debugTexts, VersionLines(c.reported));
    EXPECT_STREQ(bridge_sdk::BridgeLastError(), c.accepted ? kNoError : kIncompatible);
    if (c.accepted) {
        EXPECT_TRUE(SamePath(LoadedModulePath(kBridge), BridgeFileIn(VersionFolder(c.folder))))
            << LoadedModulePath(kBridge);
    } else {
        EXPECT_EQ(LoadedModulePath(kBridge), "") << "a refused bridge must be released";
    }
    bridge_sdk::BridgeUnload();
    EXPECT_EQ(LoadedModulePath(kBridge), "");
}

INSTANTIATE_TEST_SUITE_P(
    FileVersions, VersionGate,
    ::testing::Values(VersionCase{"0.2.0.15", true, "2.0.15"}, VersionCase{"0.2.0.14", false, "2.0.14"},
                      VersionCase{"1.2.0.15", false, "2.0.15"}, VersionCase{"0.3.0.0", true, "3.0.0"},
                      VersionCase{"0.2.256.15", true, "2.256.15"}, VersionCase{"0.258.0.0", false, "258.0.0"},
                      VersionCase{"unversioned", true, nullptr}),
    [](const auto& tested) {
        std::string name = std::string("v") + tested.param.folder;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

// --- Where the bridge is looked for ---

enum class Stored { Nothing, FolderWithSeparator, FolderWithoutSeparator, FolderWithoutBridge, NotAString, NoValue };

struct RegistryCase {
    const char* name;
    const char* key;  // null: no key at all
    Stored stored;
    int32_t mode;
    const char* reason;  // kNoError when the bridge loads
};

class RegistrySearch : public LoaderOnWindows, public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(RegistrySearch, FindsTheBridgeThroughTheKeyOfTheMode) {
    const RegistryCase& c = GetParam();
    const std::string folder = VersionFolder("0.2.0.15");
    const std::string sdkFolder = SdkFolderOf(folder);
    if (c.key != nullptr) {
        bool stored = true;
        switch (c.stored) {
            case Stored::FolderWithSeparator: stored = StoreRuntimePath(c.key, sdkFolder + "\\"); break;
            case Stored::FolderWithoutSeparator: stored = StoreRuntimePath(c.key, sdkFolder); break;
            case Stored::FolderWithoutBridge: stored = StoreRuntimePath(c.key, folder + "\\"); break;
            case Stored::NotAString: stored = StoreRuntimePath(c.key, sdkFolder + "\\", StoredAs::Binary); break;
            case Stored::NoValue: stored = StoreRuntimePath(c.key, "", StoredAs::NoValue); break;
            case Stored::Nothing: break;
        }
        ASSERT_TRUE(stored);
    }

    const bool loads = std::string(c.reason) == kNoError;
    EXPECT_EQ(Load(c.mode), loads);
    EXPECT_STREQ(bridge_sdk::BridgeLastError(), c.reason);
    if (loads) {
        EXPECT_TRUE(SamePath(LoadedModulePath(kBridge), BridgeFileIn(folder))) << LoadedModulePath(kBridge);
        EXPECT_EQ(debugTexts, VersionLines("2.0.15"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RegistrySearch,
    ::testing::Values(
        RegistryCase{"ProductKeyWithSeparator", kProductKey, Stored::FolderWithSeparator, 1, kNoError},
        RegistryCase{"ProductKeyWithoutSeparator", kProductKey, Stored::FolderWithoutSeparator, 1, kNoError},
        RegistryCase{"AppKeyInMode0", kAppKey, Stored::FolderWithSeparator, 0, kNoError},
        RegistryCase{"OnlyTheAppKeyInMode1", kAppKey, Stored::FolderWithSeparator, 1, kAppMissing},
        RegistryCase{"OnlyTheProductKeyInMode0", kProductKey, Stored::FolderWithSeparator, 0, kAppMissing},
        RegistryCase{"NoKey", nullptr, Stored::Nothing, 1, kAppMissing},
        RegistryCase{"KeyWithoutTheValue", kProductKey, Stored::NoValue, 1, kNotFound},
        // The right folder, but not stored as a string: only string values are read.
        RegistryCase{"ValueNotAString", kProductKey, Stored::NotAString, 1, kNotFound},
        RegistryCase{"FolderWithoutTheBridge", kProductKey, Stored::FolderWithoutBridge, 1, kNotFound}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct EnvironmentCase {
    const char* name;
    std::string value;       // "<unset>" leaves the variable unset
    const char* loadedFrom;  // version folder the bridge comes from; null: no bridge
    const char* reason;
};

class EnvironmentSearch : public LoaderOnWindows, public ::testing::WithParamInterface<EnvironmentCase> {};

// The registry names another folder than the environment, so the module's file shows which
// of the two the search used.
TEST_P(EnvironmentSearch, PrefersTheEnvironmentWhenItNamesAPathThatFits) {
    const EnvironmentCase& c = GetParam();
    ASSERT_TRUE(StoreRuntimePath(kProductKey, SdkFolderOf(VersionFolder("0.3.0.0")) + "\\"));
    if (c.value != "<unset>") SetAppPath(c.value);

    EXPECT_EQ(Load(1), c.loadedFrom != nullptr);
    EXPECT_STREQ(bridge_sdk::BridgeLastError(), c.reason);
    if (c.loadedFrom != nullptr) {
        EXPECT_TRUE(SamePath(LoadedModulePath(kBridge), BridgeFileIn(VersionFolder(c.loadedFrom))))
            << LoadedModulePath(kBridge);
    }
}

// "Z:\" and padding to the given length: a folder that does not exist.
std::string MissingFolderOfLength(size_t length) { return "Z:\\" + std::string(length - 3, 'm'); }

INSTANTIATE_TEST_SUITE_P(
    Variable, EnvironmentSearch,
    ::testing::Values(EnvironmentCase{"Unset", "<unset>", "0.3.0.0", kNoError},
                      EnvironmentCase{"Empty", "", "0.3.0.0", kNoError},
                      EnvironmentCase{"NamesTheBridgeFolder", VersionFolder("0.2.0.15"), "0.2.0.15", kNoError},
                      // Named but empty of a bridge: the registry is not asked.
                      EnvironmentCase{"NamesAFolderWithoutTheBridge", VersionFolder("no-such-folder"), nullptr,
                                      kNotFound},
                      // 230 characters plus "/resources/SDK/ZAM_Bridge.dll" and the terminator fill 260 bytes.
                      EnvironmentCase{"LongestThatFits", MissingFolderOfLength(230), nullptr, kNotFound},
                      EnvironmentCase{"OneTooLong", MissingFolderOfLength(231), "0.3.0.0", kNoError}),
    [](const auto& tested) { return std::string(tested.param.name); });

// --- Modules held and released ---

TEST_F(LoaderOnWindows, UsesABridgeAlreadyInTheProcessAndReleasesOnlyItsOwnReference) {
    const std::string file = BridgeFileIn(VersionFolder("0.2.0.15"));
    HMODULE own = LoadLibraryA(file.c_str());
    ASSERT_NE(own, nullptr);
    // Nothing else would lead the search to a bridge.
    SetAppPath(VersionFolder("no-such-folder"));

    EXPECT_TRUE(Load(1));
    EXPECT_EQ(debugTexts, VersionLines("2.0.15")) << "the version check still runs";
    bridge_sdk::BridgeUnload();
    EXPECT_TRUE(SamePath(LoadedModulePath(kBridge), file)) << "the process's own reference must survive";

    FreeLibrary(own);
    EXPECT_EQ(LoadedModulePath(kBridge), "");
}

TEST_F(LoaderOnWindows, ReleasesARefusedBridgeAlreadyInTheProcessOnlyOnce) {
    const std::string file = BridgeFileIn(VersionFolder("0.2.0.14"));
    HMODULE own = LoadLibraryA(file.c_str());
    ASSERT_NE(own, nullptr);

    EXPECT_FALSE(Load(1));
    EXPECT_STREQ(bridge_sdk::BridgeLastError(), kIncompatible);
    EXPECT_TRUE(SamePath(LoadedModulePath(kBridge), file));

    FreeLibrary(own);
    EXPECT_EQ(LoadedModulePath(kBridge), "");
}

TEST_F(LoaderOnWindows, KeepsABridgeWithAMissingExportUntilUnloadAndReusesIt) {
    SetAppPath(IncompleteFolder());
    EXPECT_FALSE(Load(1));
    EXPECT_STREQ(bridge_sdk::BridgeLastError(), kExportMissing);
    const std::string held = LoadedModulePath(kBridge);
    EXPECT_TRUE(SamePath(held, BridgeFileIn(IncompleteFolder()))) << held;

    // A complete bridge is now named, but the held module is reused without a search.
    SetAppPath(VersionFolder("0.2.0.15"));
    EXPECT_FALSE(Load(1));
    EXPECT_STREQ(bridge_sdk::BridgeLastError(), kExportMissing);
    EXPECT_TRUE(SamePath(LoadedModulePath(kBridge), held));

    bridge_sdk::BridgeUnload();
    EXPECT_EQ(LoadedModulePath(kBridge), "");
    EXPECT_TRUE(Load(1)) << "after the unload the search starts afresh";
    EXPECT_TRUE(SamePath(LoadedModulePath(kBridge), BridgeFileIn(VersionFolder("0.2.0.15"))));
}

TEST_F(LoaderOnWindows, ReloadSearchesAfreshAndCallsThroughTheNewModule) {
    SetAppPath(VersionFolder("0.2.0.15"));
    ASSERT_TRUE(Load(1));
    const std::string first = LoadedModulePath(kBridge);

    const int32_t stored = -123456;
    ASSERT_TRUE(bridge_sdk::BridgeSet("murven.test.value", &stored, sizeof stored, bridge_sdk::kind::Int32));
    int32_t read = 0;
    ASSERT_TRUE(bridge_sdk::BridgeGet("murven.test.value", &read, sizeof read, bridge_sdk::kind::Int32));
    EXPECT_EQ(read, stored);

    bridge_sdk::BridgeUnload();
    EXPECT_EQ(LoadedModulePath(kBridge), "");
    EXPECT_EQ(bridge_sdk::SdkFlags(), bridge_sdk::kSdkFlagsUnloaded);

    ASSERT_TRUE(Load(1));
    EXPECT_EQ(LoadedModulePath(kBridge), first);
    EXPECT_EQ(debugTexts, VersionLines("2.0.15"));
    // A fresh module: the value stored in the old one is gone.
    read = 0;
    EXPECT_FALSE(bridge_sdk::BridgeGet("murven.test.value", &read, sizeof read, bridge_sdk::kind::Int32));
}

}  // namespace
