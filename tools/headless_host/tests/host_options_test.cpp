#include "host_options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr const char* kBuilt = "/build/libmurven-capture.so";

TEST(HostOptions, DefaultsToThreeHundredMockFramesOfTheBuiltPlugin) {
    auto options = ParseHostOptions({}, kBuilt);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->command, Command::Run);
    EXPECT_EQ(options->pluginPath, kBuilt);
    EXPECT_FALSE(options->bridge);
    EXPECT_EQ(options->frames, kDefaultFrames);
    EXPECT_EQ(options->seconds, 0);
    EXPECT_EQ(options->fps, 60);
}

TEST(HostOptions, ReadsEveryFlag) {
    auto options = ParseHostOptions({"--bridge", "--frames", "12", "--seconds", "1.5", "--fps", "0", "--poses", "p.json",
                                     "--dump", "d.json", "--plugin", "x.so"},
                                    kBuilt);
    ASSERT_TRUE(options) << options.error();
    EXPECT_TRUE(options->bridge);
    EXPECT_EQ(options->frames, 12u);
    EXPECT_EQ(options->seconds, 1.5);
    EXPECT_EQ(options->fps, 0);
    EXPECT_EQ(options->posesPath, "p.json");
    EXPECT_EQ(options->dumpPath, "d.json");
    EXPECT_EQ(options->pluginPath, "x.so");
}

TEST(HostOptions, SecondsAloneRunWithoutAFrameLimit) {
    auto options = ParseHostOptions({"--seconds", "2"}, kBuilt);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->frames, 0u);
    EXPECT_EQ(options->seconds, 2);
}

TEST(HostOptions, DoctorAndHelp) {
    auto doctor = ParseHostOptions({"doctor", "--plugin", "y.so"}, kBuilt);
    ASSERT_TRUE(doctor);
    EXPECT_EQ(doctor->command, Command::Doctor);
    EXPECT_EQ(doctor->pluginPath, "y.so");
    EXPECT_EQ(ParseHostOptions({"--frames", "3", "--help"}, kBuilt)->command, Command::Help);
}

TEST(HostOptions, RefusesBadArgumentsByName) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--frame", "3"}, "--frame"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "3x"}, "--frames"},
        {{"--seconds", "0"}, "--seconds"},
        {{"--seconds", "inf"}, "--seconds"},
        {{"--fps", "-1"}, "--fps"},
        {{"--fps", "nan"}, "--fps"},
        {{"--poses", "p.json"}, "--poses needs --bridge"},
        {{"--dump", "d.json"}, "--dump needs --bridge"},
        {{"doctor", "--bridge"}, "doctor takes only --plugin"},
        {{"run"}, "unknown argument run"},
    };
    for (const auto& [args, because] : bad) {
        auto options = ParseHostOptions(args, kBuilt);
        ASSERT_FALSE(options) << "accepted: " << args[0];
        EXPECT_NE(options.error().find(because), std::string::npos) << options.error();
    }
}

}  // namespace
}  // namespace host
