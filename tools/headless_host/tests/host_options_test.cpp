/*
 * Passes argument lists to ParseHostOptions and checks either the resulting options or the text of
 * the error. Some defaults depend on other flags: the frame rate picks the pacing, and a time
 * limit removes the default frame count. The refusal table holds the other half of the contract,
 * with bad values, missing values and flags that are valid alone but not together. Results are
 * asserted before they are dereferenced in most tests, since a refused list has no options to
 * read.
 */
#include "host_options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Fallback plugin path given to each parse; it shows up in the options only when --plugin is
// absent.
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
    EXPECT_EQ(options->pacing, Pacing::Engine);
    EXPECT_EQ(options->lag, 1.0);
    EXPECT_EQ(options->stall, 0u);
}

TEST(HostOptions, ReadsEveryFlag) {
    auto options = ParseHostOptions({"--bridge", "--frames", "12", "--seconds", "1.5", "--fps", "0", "--poses",
                                     "p.json", "--dump", "d.json", "--plugin", "x.so", "--refuse", "7"},
                                    kBuilt);
    ASSERT_TRUE(options) << options.error();
    EXPECT_TRUE(options->bridge);
    EXPECT_EQ(options->frames, 12u);
    // 1.5 has an exact binary form, so comparing the parsed number for equality is sound.
    EXPECT_EQ(options->seconds, 1.5);
    // A rate of 0 is a legal value, unlike --frames 0 or --seconds 0, and it also changes the
    // default pacing from Engine to Free.
    EXPECT_EQ(options->fps, 0);
    EXPECT_EQ(options->posesPath, "p.json");
    EXPECT_EQ(options->dumpPath, "d.json");
    EXPECT_EQ(options->pluginPath, "x.so");
    EXPECT_EQ(options->refuse, 7u);
}

TEST(HostOptions, PacingFollowsTheFrameRateUnlessGiven) {
    // {arguments, pacing chosen}
    const std::pair<std::vector<std::string>, Pacing> cases[] = {
        {{"--fps", "240", "--lag", "1.5", "--stall", "30"}, Pacing::Engine},
        {{"--fps", "0"}, Pacing::Free},
        {{"--pacing", "free"}, Pacing::Free},
        {{"--pacing", "engine", "--lag", "0"}, Pacing::Engine},
    };
    // The failure message prints args[0] and args[1], so a new case needs at least two arguments.
    for (const auto& [args, pacing] : cases) {
        auto options = ParseHostOptions(args, kBuilt);
        ASSERT_TRUE(options) << args[0] << ": " << options.error();
        EXPECT_EQ(options->pacing, pacing) << args[0] << " " << args[1];
    }
    // Parses the first case again to look at its values. It is dereferenced without a check
    // because the loop has already asserted that these same arguments are accepted.
    auto engine = ParseHostOptions({"--fps", "240", "--lag", "1.5", "--stall", "30"}, kBuilt);
    EXPECT_EQ(engine->lag, 1.5);
    EXPECT_EQ(engine->stall, 30u);
}

TEST(HostOptions, CamerasForTheStandInApplication) {
    auto options = ParseHostOptions({"--bridge", "--cameras", "4"}, kBuilt);
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->cameras, 4u);
    // Without the flag the count is 0. An explicit --cameras 0 is refused, so 0 in the options can
    // only mean that the flag was not given.
    EXPECT_EQ(ParseHostOptions({"--bridge"}, kBuilt)->cameras, 0u);
}

TEST(HostOptions, SecondsAloneRunWithoutAFrameLimit) {
    auto options = ParseHostOptions({"--seconds", "2"}, kBuilt);
    ASSERT_TRUE(options);
    // The default frame count applies when no limit is given. With --seconds alone it becomes 0,
    // which a user cannot ask for directly because --frames 0 is refused.
    EXPECT_EQ(options->frames, 0u);
    EXPECT_EQ(options->seconds, 2);
}

TEST(HostOptions, DoctorAndHelp) {
    auto doctor = ParseHostOptions({"doctor", "--plugin", "y.so"}, kBuilt);
    ASSERT_TRUE(doctor);
    EXPECT_EQ(doctor->command, Command::Doctor);
    EXPECT_EQ(doctor->pluginPath, "y.so");
    // --help decides the command even when it follows other complete flags.
    EXPECT_EQ(ParseHostOptions({"--frames", "3", "--help"}, kBuilt)->command, Command::Help);
}

TEST(HostOptions, RefusesBadArgumentsByName) {
    // Each entry pairs arguments with a piece of text the error must contain, so wording around
    // that piece may change freely. 2147483648 is one above the largest int32_t, which makes it no
    // valid frame number for --refuse. In {"--fps", "0", "--pacing", "engine"} both values are
    // accepted elsewhere, and only the combination is refused.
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
        {{"--pacing", "fast"}, "--pacing is engine or free"},
        {{"--lag", "2.5"}, "--lag"},
        {{"--lag", "-0.5"}, "--lag"},
        {{"--stall", "x"}, "--stall"},
        {{"--fps", "0", "--pacing", "engine"}, "--pacing engine needs --fps above 0"},
        {{"--fps", "0", "--lag", "1"}, "--lag and --stall need --pacing engine"},
        {{"--pacing", "free", "--stall", "3"}, "--lag and --stall need --pacing engine"},
        {{"--bridge", "--cameras", "0"}, "--cameras"},
        {{"--bridge", "--cameras", "65"}, "--cameras"},
        {{"--cameras", "2"}, "--cameras needs --bridge"},
        {{"--bridge", "--cameras", "2", "--poses", "p.json"}, "--cameras and --poses"},
        {{"--refuse", "3"}, "--refuse needs --bridge"},
        {{"--bridge", "--refuse", "-1"}, "--refuse needs a frame number"},
        {{"--bridge", "--refuse", "2147483648"}, "--refuse needs a frame number"},
    };
    for (const auto& [args, because] : bad) {
        auto options = ParseHostOptions(args, kBuilt);
        // Must stop the test here, because error() may be read only when parsing failed.
        ASSERT_FALSE(options) << "accepted: " << args[0];
        EXPECT_NE(options.error().find(because), std::string::npos) << options.error();
    }
}

}  // namespace
}  // namespace host
