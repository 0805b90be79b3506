// The bridge unload tears the texture sharing down when it was set up since the load.
// The loader loads the stand-in bridge; the test reads the bridge's call record through
// the module the loader holds, so that nothing has to be linked against it.
#include <gtest/gtest.h>

#include <vector>

#include "bridge_sdk/bridge_loader.h"
#include "graphics/gl_share/gl_share.h"
#include "graphics/gl_share/gl_share_testing.h"
#include "graphics/gl_share_fake_machine.h"
#include "platform/os.h"
#include "support/environment_os.h"
#include "zam_bridge_control.h"

namespace {

using gl_share_test::FakeMachine;

// A control of the stand-in bridge that the loader holds; valid until the unload. The
// type comes from the control's declaration, which is never linked.
template <typename Fn>
Fn StandInControl(const char* name) {
    platform::Os& os = platform::CurrentOs();
    platform::ModuleHandle bridge = nullptr;
    if (!os.ReferenceLoadedModule("ZAM_Bridge.dll", &bridge)) return nullptr;
    auto control = reinterpret_cast<Fn>(os.FindSymbol(bridge, name));
    os.ReleaseModule(bridge);
    return control;
}

// The devices the loaded stand-in bridge was handed since its last reset, in order.
std::vector<void*> DevicesHandedToBridge() {
    std::vector<void*> devices;
    auto count = StandInControl<decltype(&ZamStandInCallCount)>("ZamStandInCallCount");
    auto get = StandInControl<decltype(&ZamStandInGetCall)>("ZamStandInGetCall");
    if (count == nullptr || get == nullptr) return devices;
    for (uint64_t i = 0; i < count(); ++i) {
        ZamStandInCall call{};
        if (get(i, &call) && call.op == ZamStandInSetDirectXDriver) devices.push_back(call.device);
    }
    return devices;
}

class GLShareUnload : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { graphics::SetGLShareSystemForTesting(&machine.table); }
    void TearDown() override {
        // Whatever a failed check left behind goes with this test's machine.
        graphics::GLShareTearDown();
        bridge_sdk::BridgeUnload();
        graphics::SetGLShareSystemForTesting(nullptr);
    }
    // The loader finds the stand-in bridge of the build tree; the process environment stays as it was.
    test_support::EnvironmentOs appPath{"ZAM_APP_PATH", MURVEN_ZAM_APP_DIR};
    FakeMachine machine;
};

// With the teardown already done by hand, the unload finds the bit clear and releases
// nothing a second time.
TEST_P(GLShareUnload, ReleasesTheSharingOnce) {
    const bool tornDownFirst = GetParam();
    ASSERT_TRUE(bridge_sdk::BridgeLoad(1));
    auto reset = StandInControl<decltype(&ZamStandInReset)>("ZamStandInReset");
    ASSERT_NE(reset, nullptr);
    reset();
    ASSERT_TRUE(graphics::GLShareSetUp());
    ASSERT_NE(graphics::GLShareTexture(5, 64, 32, 28), nullptr);

    // The bridge was handed the sharing device.
    EXPECT_EQ(DevicesHandedToBridge(), std::vector<void*>{const_cast<void*>(machine.Device())});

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
