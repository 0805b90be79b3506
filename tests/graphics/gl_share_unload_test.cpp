// The bridge unload tears the texture sharing down when it was set up since the load.
// The test links the stand-in bridge to read what it was handed; the loader finds that
// same module in the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bridge_sdk/bridge_loader.h"
#include "graphics/gl_share/gl_share.h"
#include "graphics/gl_share/gl_share_testing.h"
#include "graphics/gl_share_fake_machine.h"
#include "zam_bridge_control.h"

namespace {

using gl_share_test::FakeMachine;

void SetAppPath(const char* value) {
#if defined(_WIN32)
    _putenv_s("ZAM_APP_PATH", value);
#else
    setenv("ZAM_APP_PATH", value, 1);
#endif
}

class GLShareUnload : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        SetAppPath(MURVEN_ZAM_APP_DIR);
        ZamStandInReset();
        graphics::SetGLShareSystemForTesting(&machine.table);
    }
    void TearDown() override {
        // Whatever a failed check left behind goes with this test's machine.
        graphics::GLShareTearDown();
        bridge_sdk::BridgeUnload();
        graphics::SetGLShareSystemForTesting(nullptr);
        SetAppPath("");
    }
    FakeMachine machine;
};

// With the teardown already done by hand, the unload finds the bit clear and releases
// nothing a second time.
TEST_P(GLShareUnload, ReleasesTheSharingOnce) {
    const bool tornDownFirst = GetParam();
    ASSERT_TRUE(bridge_sdk::BridgeLoad(1));
    ASSERT_TRUE(graphics::GLShareSetUp());
    ASSERT_NE(graphics::GLShareTexture(5, 64, 32, 28), nullptr);

    // The bridge was handed the sharing device.
    bool handed = false;
    for (uint64_t i = 0; i < ZamStandInCallCount(); ++i) {
        ZamStandInCall call{};
        ASSERT_TRUE(ZamStandInGetCall(i, &call));
        if (call.op == ZamStandInSetDirectXDriver && call.device == machine.Device()) handed = true;
    }
    EXPECT_TRUE(handed);

    if (tornDownFirst) graphics::GLShareTearDown();
    bridge_sdk::BridgeUnload();

    EXPECT_EQ(bridge_sdk::SdkFlags(), bridge_sdk::kSdkFlagsUnloaded);
    EXPECT_TRUE(graphics::GLShareEntries().empty());
    for (const auto& object : machine.objects) {
        EXPECT_EQ(object.references, 0) << machine.NameOf(&object);
        EXPECT_EQ(object.releasesBelowZero, 0) << machine.NameOf(&object);
    }
    ASSERT_EQ(machine.windows.size(), 1u);
    EXPECT_TRUE(machine.windows[0].destroyed);
    EXPECT_EQ(machine.openInteropDevices, 0);
    EXPECT_TRUE(machine.liveTextures.empty());

    // The next load starts without sharing: a set-up makes everything anew.
    ASSERT_TRUE(bridge_sdk::BridgeLoad(1));
    EXPECT_TRUE(graphics::GLShareSetUp());
    EXPECT_EQ(machine.windows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, GLShareUnload, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "AfterTearDown" : "Directly"; });

}  // namespace
