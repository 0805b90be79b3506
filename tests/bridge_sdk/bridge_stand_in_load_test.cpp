// The loader on this machine's own OS seam, finding the stand-in bridge of the build tree
// through "ZAM_APP_PATH" and calling through to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge_sdk/bridge_loader.h"
#include "platform/os.h"
#include "support/environment_os.h"
#include "zam_bridge_control.h"

namespace {

using bridge_sdk::BridgeGet;
using bridge_sdk::BridgeLastError;
using bridge_sdk::BridgeLoad;
using bridge_sdk::BridgeSet;
using bridge_sdk::BridgeSetDirectXDriver;
using bridge_sdk::BridgeUnload;

// The stand-in's controls, reached through the module the loader loaded.
struct Controls {
    // The types come from the control header, but the addresses are looked up in the loaded
    // module, so the controls act on the same instance that the loader calls.
    decltype(&ZamStandInReset) reset = nullptr;
    decltype(&ZamStandInCallCount) callCount = nullptr;
    decltype(&ZamStandInGetCall) getCall = nullptr;
};

TEST(BridgeStandInLoad, FoundThroughTheEnvironmentAndCalledThrough) {
    test_support::EnvironmentOs os("ZAM_APP_PATH", MURVEN_TEST_ZAM_APP_DIR);
    BridgeUnload();
    BridgeLastError();
    platform::ModuleHandle before = nullptr;
    // A bridge already in the process would be used without a search, and the test would then say
    // nothing about the environment folder.
    ASSERT_FALSE(platform::NativeOs().ReferenceLoadedModule("ZAM_Bridge.dll", &before))
        << "the bridge must not be in the process before the load";

    ASSERT_TRUE(BridgeLoad(1)) << BridgeLastError();
    EXPECT_STREQ(BridgeLastError(), "no_error");

    platform::ModuleHandle module = nullptr;
    // Takes a reference of the test's own, which keeps the module and the control functions in it
    // valid until it is released below.
    ASSERT_TRUE(platform::NativeOs().ReferenceLoadedModule("ZAM_Bridge.dll", &module));
    char16_t file[platform::kMaxPath] = {};
    platform::NativeOs().ModuleFileName(module, file, platform::kMaxPath);
    // The OS may spell the folder its own way (drive letter, separators): compare the tail.
    std::u16string loaded(file);
    std::replace(loaded.begin(), loaded.end(), u'\\', u'/');
    EXPECT_TRUE(loaded.ends_with(u"/zam_app/resources/SDK/ZAM_Bridge.dll"))
        << std::string(loaded.begin(), loaded.end());
    Controls controls;
    controls.reset =
        reinterpret_cast<decltype(controls.reset)>(platform::NativeOs().FindSymbol(module, "ZamStandInReset"));
    controls.callCount =
        reinterpret_cast<decltype(controls.callCount)>(platform::NativeOs().FindSymbol(module, "ZamStandInCallCount"));
    controls.getCall =
        reinterpret_cast<decltype(controls.getCall)>(platform::NativeOs().FindSymbol(module, "ZamStandInGetCall"));
    ASSERT_TRUE(controls.reset && controls.callCount && controls.getCall);
    // Clears the record so that the count further down covers only the calls made from here on.
    controls.reset();

    const int32_t written = 0x12345678;
    ASSERT_TRUE(BridgeSet("frame.sessionid", &written, sizeof written, 9));
    int32_t read = 0;
    ASSERT_TRUE(BridgeGet("frame.sessionid", &read, sizeof read, 9));
    EXPECT_EQ(read, written);
    // Eight bytes are asked for where four were stored. The bridge refuses the mismatch, and the
    // loader passes the refusal on as false.
    int64_t wrongSize = 0;
    EXPECT_FALSE(BridgeGet("frame.sessionid", &wrongSize, sizeof wrongSize, 9));
    EXPECT_FALSE(BridgeGet("frame.unknown", &read, sizeof read, 9));

    int deviceStandIn = 0;
    auto* device = reinterpret_cast<ID3D11Device*>(&deviceStandIn);
    EXPECT_TRUE(BridgeSetDirectXDriver(device));

    // One set, three gets and one driver call. The two refused gets count as well, since they
    // reached the bridge, so the driver call has index 4.
    ASSERT_EQ(controls.callCount(), 5u);
    ZamStandInCall call{};
    ASSERT_TRUE(controls.getCall(0, &call));
    EXPECT_EQ(call.op, ZamStandInSet);
    EXPECT_STREQ(call.key, "frame.sessionid");
    EXPECT_EQ(call.kind, 9u);
    ASSERT_TRUE(controls.getCall(4, &call));
    EXPECT_EQ(call.op, ZamStandInSetDirectXDriver);
    EXPECT_EQ(call.device, static_cast<void*>(device));

    // The control function lies inside the module, so it must be called before the references are
    // given back.
    controls.reset();
    platform::NativeOs().ReleaseModule(module);
    BridgeUnload();
    // Once unloaded, the call is refused by the loader itself, although the same arguments
    // succeeded above.
    EXPECT_FALSE(BridgeSet("frame.sessionid", &written, sizeof written, 9));
}

}  // namespace
