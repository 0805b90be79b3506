// The loader on this machine's own OS seam, finding a bridge that lacks one export. A
// process of its own: the complete stand-in has the same file name.
#include <gtest/gtest.h>

#include "bridge_sdk/bridge_loader.h"
#include "support/environment_os.h"

namespace {

TEST(BridgeIncompleteLoad, MissingExportIsReasonOneAndTheModuleIsReused) {
    test_support::EnvironmentOs os("ZAM_APP_PATH", MURVEN_TEST_INCOMPLETE_APP_DIR);
    bridge_sdk::BridgeUnload();
    bridge_sdk::BridgeLastError();

    EXPECT_FALSE(bridge_sdk::BridgeLoad(1));
    EXPECT_STREQ(bridge_sdk::BridgeLastError(),
                 "We found the bridge DLL, but we couldn't load all the needed functions.");
    platform::ModuleHandle module = nullptr;
    ASSERT_TRUE(platform::NativeOs().ReferenceLoadedModule("ZAM_Bridge.dll", &module))
        << "the module stays loaded after a missing export";
    platform::NativeOs().ReleaseModule(module);

    EXPECT_FALSE(bridge_sdk::BridgeLoad(1));
    EXPECT_STREQ(bridge_sdk::BridgeLastError(),
                 "We found the bridge DLL, but we couldn't load all the needed functions.");
    bridge_sdk::BridgeUnload();
}

}  // namespace
