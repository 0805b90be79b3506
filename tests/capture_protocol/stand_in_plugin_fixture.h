// A test of the plugin as a host drives it over the stand-in companion application: the
// loader pointed at the stand-in's folder, the fake engine registry with a Direct3D 11
// device, the graphics library's log collected, and every capture the test made destroyed
// before the protocol at the end.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "bridge_test_support.h"
#include "fake_d3d11.h"
#include "murven_capture.h"
#include "stand_in_record.h"
#include "unity_host.h"

namespace bridge_test {

class StandInPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZamStandInReset();
        stand_in::UnityHost& host = stand_in::ResetUnityHost();
        host.renderer = kUnityGfxRendererD3D11;
        host.device = &device;
        UnityPluginLoad(host.interfaces());
    }
    void TearDown() override {
        for (Capture* capture : captures) DestroyCapture(capture);
        DestroyCaptureProtocol();
        ZamStandInReset();
        stand_in::ResetUnityHost();
    }

    // A capture destroyed at the end of the test.
    Capture* NewCapture() {
        ErrorCode error = InvalidArgument;
        Capture* capture = CreateCapture(&error);
        EXPECT_EQ(error, Ok);
        if (capture != nullptr) captures.push_back(capture);
        return capture;
    }

    ScopedZamAppPath appPath{MURVEN_ZAM_APP_DIR};
    LogCapture log;
    stand_in::FakeDevice device;
    std::vector<Capture*> captures;
};

}  // namespace bridge_test
