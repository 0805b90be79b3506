// The stand-in bridge in long runs: with recording off, rewriting and reading keys that
// exist at their size allocates nothing, so throughput tests measure the plugin.
//
// This executable replaces the global operator new, which the stand-in's library uses too.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "zam_bridge_control.h"

extern "C" {
uint64_t ZamSDKSet(const char* key, const void* data, uint32_t size, uint32_t kind);
uint64_t ZamSDKGet(const char* key, void* data, uint32_t size, uint32_t kind);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* Allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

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

    allocations.store(0);
    counting.store(true);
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
    counting.store(false);
    EXPECT_EQ(allocations.load(), 0);
    ZamStandInReset();
}

}  // namespace
