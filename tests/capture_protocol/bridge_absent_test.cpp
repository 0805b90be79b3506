// The bridge protocol on a machine without the companion application. This executable
// does not link the stand-in bridge, so no bridge module is in the process.
#include <gtest/gtest.h>

#include "bridge_test_support.h"
#include "murven_capture.h"
#include "unity_host.h"

using namespace bridge_test;

namespace {

// Walks one process through a bridge that cannot load: creation fails, each later operation
// reports BridgeNotLoaded, and destruction still succeeds. The failed protocol keeps its place in
// the slot, so a mock cannot be created until DestroyCaptureProtocol has run. The log is emptied
// between stages, which ties each line to the call that wrote it.
TEST(BridgeAbsent, LoadFailsOnceAndTheProtocolStaysToRefuseEveryOperation) {
    ScopedZamAppPath appPath{MURVEN_ZAM_APP_DIR "/no_such_application"};
    LogCapture log;
    UnityPluginLoad(stand_in::ResetUnityHost().interfaces());

    EXPECT_EQ(CreateCaptureProtocol(MurvenProtocolBridge), BridgeLoadFailed);
    const std::vector<LogLine> loadLines = log.Take();
    ASSERT_EQ(loadLines.size(), 1u);
    EXPECT_EQ(loadLines[0].message, "Failed to load ZAM!");
    EXPECT_EQ(loadLines[0].level, 2);
    EXPECT_EQ(loadLines[0].file, "src/capture_protocol/capture_protocol_bridge.cpp");

    EXPECT_TRUE(IsCaptureProtocolCreated());
    EXPECT_EQ(CreateCaptureProtocol(MurvenProtocolMock), ProtocolAlreadyCreated);
    ErrorCode error = Ok;
    EXPECT_FALSE(IsConnected(&error));
    EXPECT_EQ(error, BridgeNotLoaded);
    const ApplicationOutput output{"e", "ev", "a", "av", "g", "s", "sv"};
    EXPECT_EQ(SetApplicationOutput(&output), BridgeNotLoaded);
    const float samples[2] = {};
    EXPECT_EQ(SetAudio(samples, 2), BridgeNotLoaded);
    // Set back to Ok so that the code checked below must have been written by CreateCapture and
    // not left over from IsConnected.
    error = Ok;
    EXPECT_EQ(CreateCapture(&error), nullptr);
    EXPECT_EQ(error, BridgeNotLoaded);
    const std::vector<LogLine> captureLines = log.Take();
    // One line since the last Take: the refused connection, output and audio calls before
    // CreateCapture logged nothing.
    ASSERT_EQ(captureLines.size(), 1u);
    EXPECT_EQ(captureLines[0].message, "Bridge, Unable to init DX11 Device, bridge was not loaded!");

    EXPECT_EQ(DestroyCaptureProtocol(), Ok);
    EXPECT_FALSE(IsCaptureProtocolCreated());
    EXPECT_TRUE(log.Take().empty()) << "unloading an unloaded bridge logs nothing";
    stand_in::ResetUnityHost();
}

}  // namespace
