// The bridge loader's search through a scripted OS: environment and registry values of
// every length and content, registry keys missing or refusing to open, the bridge already
// in the process or a file at the place the search should look, with an export missing or
// any version resource. What the loader tries and what it accepts are held to the
// search's rules, and every key, module reference and heap block it takes must be given
// back by the unload.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bridge_sdk/bridge_exports.h"
#include "bridge_sdk/bridge_loader.h"
#include "bridge_sdk/bridge_reasons.h"
#include "platform/os.h"
#include "support/fake_os.h"

namespace {

[[noreturn]] void Broken(const char* rule, int line) {
    std::fprintf(stderr, "loader_path_fuzzer: rule broken at line %d: %s\n", line, rule);
    std::abort();
}
#define REQUIRE(rule)                     \
  do {                                    \
    if (!(rule)) Broken(#rule, __LINE__); \
  } while (0)

constexpr std::string_view kVariable = "ZAM_APP_PATH";
constexpr std::string_view kProductKey = "SOFTWARE\\ZAM Inc\\Tessary";
constexpr std::string_view kAppKey = "SOFTWARE\\ZAM.App";
constexpr std::string_view kValueName = "SDKRuntimePath";
constexpr std::string_view kSdkFolder = "/resources/SDK/";
constexpr std::string_view kFileName = "ZAM_Bridge.dll";
constexpr std::size_t kPathSize = platform::kMaxPath;  // bytes, terminator included
constexpr const char* kInProcessPath = "C:/Game/Plugins/ZAM_Bridge.dll";

// Where the search should look, and whether it ends because the application is missing.
struct Expected {
    std::optional<std::string> path;
    bool appMissing = false;
    bool registryConsulted = false;
};

struct Key {
    bool exists = false;
    int32_t openStatus = platform::kStatusSuccess;
    std::optional<std::string> value;
};

Key MakeKey(FuzzedDataProvider& in) {
    Key key;
    key.exists = in.ConsumeIntegralInRange(0, 3) != 0;
    if (in.ConsumeIntegralInRange(0, 7) == 0) key.openStatus = in.ConsumeBool() ? 5 : in.ConsumeIntegral<int32_t>();
    if (key.openStatus == platform::kStatusFileNotFound) key.openStatus = 5;
    if (in.ConsumeIntegralInRange(0, 3) != 0) key.value = in.ConsumeRandomLengthString(300);
    return key;
}

Expected Predict(const std::optional<std::string>& environment, const Key& key) {
    Expected expected;
    if (environment && !environment->empty() && environment->size() + 1 <= kPathSize &&
        environment->size() + kSdkFolder.size() + kFileName.size() + 1 <= kPathSize) {
        expected.path = *environment + std::string(kSdkFolder) + std::string(kFileName);
        return expected;
    }
    expected.registryConsulted = true;
    if (!key.exists) {
        expected.appMissing = true;
        return expected;
    }
    if (key.openStatus != platform::kStatusSuccess || !key.value || key.value->size() + 1 > kPathSize) return expected;
    // The value is a C string: whatever follows an embedded terminator is not part of it.
    std::string folder = key.value->substr(0, key.value->find('\0'));
    if (folder.empty()) return expected;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    if (folder.size() + 1 > kPathSize) return expected;
    const std::string path = folder + std::string(kFileName);
    if (path.size() + 1 <= kPathSize) expected.path = path;
    return expected;
}

std::optional<test_support::FakeVersion> MakeVersion(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange(0, 3) == 0) return std::nullopt;
    test_support::FakeVersion version;
    for (uint16_t& part : version.parts) {
        part = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(0, 16) : in.ConsumeIntegral<uint16_t>();
    }
    if (in.ConsumeIntegralInRange(0, 7) == 0) version.signature = in.ConsumeIntegral<uint32_t>();
    if (in.ConsumeIntegralInRange(0, 7) == 0) version.handleOut = in.ConsumeIntegral<uint32_t>();
    version.readFails = in.ConsumeIntegralInRange(0, 7) == 0;
    version.queryFails = in.ConsumeIntegralInRange(0, 7) == 0;
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
        version.reportedLength = in.ConsumeIntegralInRange<uint32_t>(0, 2 * sizeof(platform::FixedFileInfo));
    }
    return version;
}

// The bridge is refused only when its version can be read and is too old (or its most
// significant part is not 0); only the low byte of each other part counts.
bool VersionAccepted(const std::optional<test_support::FakeVersion>& version, bool allocationsFail) {
    if (!version || version->handleOut != 0 || allocationsFail || version->readFails || version->queryFails ||
        version->reportedLength < sizeof(platform::FixedFileInfo) ||
        version->signature != platform::kFixedFileInfoSignature) {
        return true;
    }
    const auto& p = version->parts;
    const uint32_t packed = uint32_t{p[1] & 0xFFu} << 16 | uint32_t{p[2] & 0xFFu} << 8 | (p[3] & 0xFFu);
    return packed >= 0x02000Fu && p[0] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    test_support::FakeOs os;
    bridge_sdk::BridgeLastError();  // forget the reason an earlier input left

    std::optional<std::string> environment;
    if (in.ConsumeIntegralInRange(0, 3) != 0) {
        std::string value = in.ConsumeRandomLengthString(300);
        environment = value.substr(0, value.find('\0'));  // no variable holds a terminator
        os.SetEnvironment(std::string(kVariable), *environment);
    }
    const Key productKey = MakeKey(in);
    const Key appKey = MakeKey(in);
    for (const auto& [name, key] : {std::pair{kProductKey, productKey}, std::pair{kAppKey, appKey}}) {
        if (!key.exists) continue;
        os.SetRegistryKey(std::string(name), key.openStatus);
        if (key.value) os.SetRegistryValue(std::string(name), std::string(kValueName), *key.value);
    }
    const int32_t mode = in.ConsumeBool() ? 1 : in.ConsumeIntegral<int32_t>();
    const bool inProcess = in.ConsumeIntegralInRange(0, 7) == 0;
    const Expected expected = Predict(environment, mode == 1 ? productKey : appKey);

    test_support::FakeModuleSpec spec;
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        spec.missingExports.insert(bridge_sdk::kBridgeExportNames[in.ConsumeIntegralInRange<size_t>(
            0, bridge_sdk::kBridgeExportNames.size() - 1)]);
    }
    spec.version = MakeVersion(in);
    const bool missingExport = !spec.missingExports.empty();
    const bool allocationsFail = in.ConsumeIntegralInRange(0, 15) == 0;
    os.FailAllocations(allocationsFail);
    std::string modulePath;
    if (inProcess) {
        modulePath = kInProcessPath;
        os.AddLoadedModule(modulePath, spec);
    } else if (expected.path && in.ConsumeIntegralInRange(0, 3) != 0) {
        modulePath = *expected.path;
        os.AddModuleFile(modulePath, spec);
    }
    const bool found = !modulePath.empty();
    const bool versionAccepted = VersionAccepted(spec.version, allocationsFail);

    const bool loaded = bridge_sdk::BridgeLoad(mode);
    REQUIRE(loaded == (found && versionAccepted && !missingExport));

    // What the search did.
    REQUIRE(os.pathsTried.size() <= 1);
    for (const std::string& path : os.pathsTried) {
        REQUIRE(path.size() < kPathSize && path.find('\0') == std::string::npos);
        REQUIRE(std::string_view(path).ends_with(kFileName));
    }
    if (inProcess) {
        REQUIRE(os.pathsTried.empty() && os.keysOpened.empty());
    } else {
        REQUIRE(expected.path ? os.pathsTried == std::vector<std::string>{*expected.path} : os.pathsTried.empty());
        const std::string key(mode == 1 ? kProductKey : kAppKey);
        REQUIRE(expected.registryConsulted ? os.keysOpened == std::vector<std::string>{key} : os.keysOpened.empty());
    }

    // Why it failed.
    const std::string_view reason = bridge_sdk::BridgeLastError();
    if (loaded) {
        REQUIRE(reason == bridge_sdk::reason::kNone);
    } else if (found && !versionAccepted) {
        REQUIRE(reason == bridge_sdk::reason::kIncompatibleVersion);
    } else if (found) {
        REQUIRE(reason == bridge_sdk::reason::kExportMissing);
    } else if (expected.appMissing) {
        REQUIRE(reason == bridge_sdk::reason::kAppMissing);
    } else {
        REQUIRE(reason == bridge_sdk::reason::kNotFound);
    }

    // A load stopped at a missing export keeps the module and resolves again without a
    // search; any other load after an unload searches afresh and finds the same path.
    const std::size_t pathsBefore = os.pathsTried.size();
    if (in.ConsumeBool()) {
        REQUIRE(bridge_sdk::BridgeLoad(mode) == loaded);
        if (found && versionAccepted && missingExport) REQUIRE(os.pathsTried.size() == pathsBefore);
    }
    bridge_sdk::BridgeUnload();
    if (in.ConsumeBool()) {
        bridge_sdk::BridgeLoad(mode);
        if (!inProcess && expected.path) REQUIRE(os.pathsTried.back() == *expected.path);
        bridge_sdk::BridgeUnload();
    }

    REQUIRE(bridge_sdk::SdkFlags() == bridge_sdk::kSdkFlagsUnloaded);
    REQUIRE(os.OpenKeys() == 0);
    REQUIRE(os.OutstandingAllocations() == 0);
    REQUIRE(os.badHandles == 0);
    if (found) REQUIRE(os.References(modulePath) == (inProcess ? 1u : 0u));
    return 0;
}
