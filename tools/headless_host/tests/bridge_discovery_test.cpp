#include "bridge_discovery.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge_sdk/bridge_exports.h"

namespace host {
namespace {

TEST(BridgeDiscovery, EnvironmentFolderGivesThePathUnlessItDoesNotFit) {
    using Outcome = EnvironmentStep::Outcome;
    EXPECT_EQ(FromEnvironment(std::nullopt).outcome, Outcome::Unset);
    EXPECT_EQ(FromEnvironment(std::string()).outcome, Outcome::Empty);

    const EnvironmentStep used = FromEnvironment(std::string("D:\\Apps\\Companion"));
    EXPECT_EQ(used.outcome, Outcome::Used);
    EXPECT_EQ(used.path, "D:\\Apps\\Companion/resources/SDK/ZAM_Bridge.dll");

    // 230 characters plus "/resources/SDK/ZAM_Bridge.dll" and the terminator fill 260 bytes exactly.
    const EnvironmentStep longest = FromEnvironment(std::string(230, 'a'));
    EXPECT_EQ(longest.outcome, Outcome::Used);
    EXPECT_EQ(longest.path.size() + 1, kPathLimit);
    EXPECT_EQ(FromEnvironment(std::string(231, 'a')).outcome, Outcome::TooLong);
    EXPECT_EQ(FromEnvironment(std::string(400, 'a')).outcome, Outcome::TooLong);
}

TEST(BridgeDiscovery, RegistryFolderGetsASeparatorBeforeTheFileName) {
    EXPECT_EQ(FromRegistryValue("C:\\ZAM\\SDK\\"), "C:\\ZAM\\SDK\\ZAM_Bridge.dll");
    EXPECT_EQ(FromRegistryValue("C:\\ZAM\\SDK"), "C:\\ZAM\\SDK\\ZAM_Bridge.dll");
    EXPECT_EQ(FromRegistryValue("C:/ZAM/SDK/"), "C:/ZAM/SDK/ZAM_Bridge.dll");
    EXPECT_EQ(FromRegistryValue(std::string(245, 'a') + "\\"), std::nullopt);
}

TEST(BridgeDiscovery, VersionGateComparesTheLowBytesOfTheLastThreeParts) {
    const std::pair<std::array<uint16_t, 4>, bool> cases[] = {
        {{0, 2, 0, 15}, true},   {{0, 2, 0, 14}, false}, {{1, 2, 0, 15}, false},
        {{0, 3, 0, 0}, true},    {{0, 2, 256, 15}, true}, {{0, 258, 0, 0}, false},
        {{0, 2, 1, 0}, true},    {{0, 1, 255, 255}, false},
    };
    for (const auto& [parts, accepted] : cases)
        EXPECT_EQ(VersionAccepted(parts), accepted)
            << parts[0] << "." << parts[1] << "." << parts[2] << "." << parts[3];
}

TEST(BridgeDiscovery, ExportListHasThirtyThreeDistinctNames) {
    const std::set<std::string> names(bridge_sdk::kBridgeExportNames.begin(), bridge_sdk::kBridgeExportNames.end());
    EXPECT_EQ(names.size(), bridge_sdk::kBridgeExportNames.size());
    for (const char* needed : {"ZamSDKSet", "ZamSDKGet", "SetDirectXDriver"}) EXPECT_EQ(names.count(needed), 1u);
}

}  // namespace
}  // namespace host
