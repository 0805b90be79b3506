// The stand-in bridge in long runs: with recording off, rewriting and reading keys that
// exist at their size allocates nothing, so throughput tests measure the plugin.
//
// This executable replaces the global operator new (the counting allocator), which the
// stand-in's library uses too.
#include <gtest/gtest.h>

#include <array>

#include "support/counting_allocator.h"
#include "zam_bridge_control.h"

extern "C" {
uint64_t ZamSDKSet(const char* key, const void* data, uint32_t size, uint32_t kind);
uint64_t ZamSDKGet(const char* key, void* data, uint32_t size, uint32_t kind);
}

namespace {

TEST(StandInBridgeAllocation, SteadyWritesAndReadsAllocateNothingWithRecordingOff) {
    ZamStandInReset();
    ZamStandInRecord(false);
    ZamStandInFailKey("frame.refused.because.this.key.is.failing");
    std::array<unsigned char, 56> record{};
    const char channel[] = "ZAM.MURVEN";
    // Long keys: a copy into a string per call would have to allocate.
    const char* const recordKey = "frame.cameras.camera0.texture.colour.record";
    ASSERT_NE(ZamSDKSet(recordKey, record.data(), 56, 27), 0u);
    ASSERT_NE(ZamSDKSet("publish", channel, sizeof channel - 1, 36), 0u);

    test_support::AllThreadsAllocationWindow window;
    for (int i = 0; i < 1000; ++i) {
        record[0] = static_cast<unsigned char>(i);
        ZamSDKSet(recordKey, record.data(), 56, 27);
        ZamSDKGet(recordKey, record.data(), 56, 27);
        ZamSDKSet(recordKey, record.data(), 16, 27);  // a shorter value fits in place
        ZamSDKSet(recordKey, record.data(), 56, 27);
        ZamSDKSet("publish", channel, sizeof channel - 1, 36);
        ZamSDKSet("frame.refused.because.this.key.is.failing", record.data(), 4, 9);
        ZamSDKGet("frame.missing.key.that.is.long.enough", record.data(), 4, 9);
    }
    EXPECT_EQ(window.Count(), 0u);
    ZamStandInReset();
}

}  // namespace
