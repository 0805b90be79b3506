// Input that cannot be written is refused at the exports, the same way whichever protocol
// is in the slot: the mock answers as the bridge does, and the bridge writes nothing of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_test_support.h"
#include "murven_capture.h"
#include "stand_in_record.h"
#include "unity_host.h"

using namespace bridge_test;

namespace {

class BadInput : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        ZamStandInReset();
        UnityPluginLoad(stand_in::ResetUnityHost().interfaces());
        ASSERT_EQ(CreateCaptureProtocol(GetParam()), Ok);
    }
    void TearDown() override {
        EXPECT_EQ(DestroyCaptureProtocol(), Ok);
        ZamStandInReset();
    }

    // Being a member, this is set before SetUp runs and stays until after TearDown, so the path is
    // in place when the bridge loads.
    ScopedZamAppPath appPath{MURVEN_ZAM_APP_DIR};
};

TEST_P(BadInput, AudioWhoseSizeCannotBeWrittenIsRefusedWithNothingWritten) {
    const std::vector<float> samples(8, 0.5f);
    // 2^30 samples of 4 bytes come to 2^32 bytes, one more than an unsigned 32-bit size can hold.
    // The buffer has just 8 samples, so the two large counts must be refused before any sample is
    // read.
    const struct {
        const char* name;
        const float* samples;
        uint32_t count;
    } refused[] = {
        {"2^30 samples", samples.data(), 1u << 30},
        {"the most samples a count can hold", samples.data(), 0xFFFFFFFFu},
        {"no samples for a count", nullptr, 1},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const uint64_t mark = Mark();
        EXPECT_EQ(SetAudio(c.samples, c.count), AudioWriteFailed);
        EXPECT_TRUE(CallsSince(mark).empty());
    }
    // Just inside the contract, both go through.
    EXPECT_EQ(SetAudio(nullptr, 0), Ok);
    // Eight samples are 32 bytes. With the call above it shows that a null pointer is refused for
    // its non-zero count, not for being null.
    EXPECT_EQ(SetAudio(samples.data(), static_cast<uint32_t>(samples.size())), Ok);
}

TEST_P(BadInput, ANullTextIsNotWrittenAndTheOthersStillAre) {
    // In the order the bridge writes them.
    const struct {
        const char* ApplicationOutput::*field;
        const char* key;
    } texts[] = {
        {&ApplicationOutput::applicationName, "frame.strings.APPNAME"},
        {&ApplicationOutput::applicationVersion, "frame.strings.APPVER"},
        {&ApplicationOutput::engineName, "frame.strings.ENGNAME"},
        {&ApplicationOutput::engineVersion, "frame.strings.ENGVER"},
        {&ApplicationOutput::graphicsApi, "frame.strings.GFXAPI"},
        {&ApplicationOutput::sdkId, "frame.strings.SDKID"},
        {&ApplicationOutput::sdkVersion, "frame.strings.SDKVER"},
    };
    const ApplicationOutput full{"engine", "6000.0", "game", "1.0", "Direct3D 11", "sdk", "0.1"};
    for (const auto& missing : texts) {
        SCOPED_TRACE(missing.key);
        // Starting again from the full output each round keeps it to one null text at a time.
        ApplicationOutput output = full;
        output.*missing.field = nullptr;
        const uint64_t mark = Mark();
        EXPECT_EQ(SetApplicationOutput(&output), ApplicationOutputWriteFailed);
        // For the mock the error code is all that is checked; the keys below are those the bridge
        // writes.
        if (GetParam() != MurvenProtocolBridge) continue;
        std::vector<std::string> others;
        // Both loops walk the same array, so comparing key pointers is enough to leave out the
        // missing one. With engineName null, APPNAME and APPVER must still be followed by ENGVER:
        // a null text must not end the writing early.
        for (const auto& text : texts)
            if (text.key != missing.key) others.push_back(text.key);
        EXPECT_EQ(KeysOf(CallsSince(mark)), others);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProtocol, BadInput, ::testing::Values(MurvenProtocolMock, MurvenProtocolBridge),
                         [](const ::testing::TestParamInfo<int32_t>& param) {
                             // GoogleTest puts this after the test's name, so it has to be unique
                             // and made of letters, digits or underscores.
                             return std::string(param.param == MurvenProtocolMock ? "Mock" : "Bridge");
                         });

}  // namespace
