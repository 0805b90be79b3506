// The stand-in bridge runtime, linked directly: its store, faults, call record and
// published frames, which the protocol's and the host's tests rely on.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d11.h"
#include "zam_bridge_control.h"

extern "C" {
// Zero means the call failed and any other value means it succeeded. The test helpers turn that
// into a bool or an optional. With C linkage the linker does not compare parameter types, so these
// declarations must be kept in step with the definitions by hand.
uint64_t ZamSDKSet(const char* key, const void* data, uint32_t size, uint32_t kind);
uint64_t ZamSDKGet(const char* key, void* data, uint32_t size, uint32_t kind);
uint64_t SetDirectXDriver(ID3D11Device* device);
}

namespace {

constexpr uint32_t kInt32 = 9;
constexpr uint32_t kText = 36;

class StandInBridgeTest : public ::testing::Test {
protected:
    // The store, the faults, the call record and the published frames sit behind free functions
    // and outlive a fixture object. Resetting before and after keeps one test's leftovers, such as
    // a failing key, out of the next.
    void SetUp() override { ZamStandInReset(); }
    void TearDown() override { ZamStandInReset(); }

    // The pointer passed on is to this function's own parameter, which is gone once the helper
    // returns, so the helper relies on the bridge copying during the call.
    static bool SetInt(const char* key, int32_t value) { return ZamSDKSet(key, &value, sizeof value, kInt32) != 0; }
    // The size leaves out the terminating null: "abcdefgh" is stored as 8 bytes, and a reader has
    // to ask for exactly 8.
    static bool SetText(const char* key, const std::string& text) {
        return ZamSDKSet(key, text.data(), static_cast<uint32_t>(text.size()), kText) != 0;
    }
    // An empty optional keeps a failed read apart from a stored 0. Each use is one Get, so it also
    // advances the count towards a fault set on the n-th call.
    static std::optional<int32_t> GetInt(const char* key) {
        int32_t value = 0;
        if (ZamSDKGet(key, &value, sizeof value, kInt32) == 0) return std::nullopt;
        return value;
    }
};

TEST_F(StandInBridgeTest, StoreKeepsBytesBySizeAndCopiesThemDuringTheCall) {
    {
        // The variable is overwritten and then leaves scope before the key is read. A store that
        // kept the pointer would not reliably give back 41.
        int32_t onStack = 41;
        ASSERT_NE(ZamSDKSet("frame.sessionid", &onStack, sizeof onStack, kInt32), 0u);
        onStack = 0;
    }
    EXPECT_EQ(GetInt("frame.sessionid"), 41);
    EXPECT_EQ(GetInt("frame.missing"), std::nullopt);

    // Eight bytes are asked of a four-byte value. That wide stays 0 shows that the refused Get did
    // not copy even the four bytes it had.
    int64_t wide = 0;
    EXPECT_EQ(ZamSDKGet("frame.sessionid", &wide, sizeof wide, kInt32), 0u) << "a Get of another size fails";
    EXPECT_EQ(wide, 0);

    // A key rewritten at another size answers only at the new size.
    ASSERT_TRUE(SetText("frame.sessionid", "abcdefgh"));
    EXPECT_EQ(GetInt("frame.sessionid"), std::nullopt);
    char text[8] = {};
    ASSERT_NE(ZamSDKGet("frame.sessionid", text, sizeof text, kText), 0u);
    // The buffer has no room for a terminator, so the string is built with an explicit length.
    EXPECT_EQ(std::string(text, sizeof text), "abcdefgh");

    ZamStandInErase("frame.sessionid");
    // The same key, size and kind were read successfully just before, so the failure comes from
    // the erase.
    EXPECT_EQ(ZamSDKGet("frame.sessionid", text, sizeof text, kText), 0u);

    const int32_t seeded = 1;
    ZamStandInSeed("connected", &seeded, sizeof seeded, kInt32);
    EXPECT_EQ(GetInt("connected"), 1);

    EXPECT_EQ(ZamSDKSet(nullptr, &seeded, sizeof seeded, kInt32), 0u);
    EXPECT_EQ(ZamSDKSet("k", nullptr, 4, kInt32), 0u);
    EXPECT_EQ(ZamSDKGet(nullptr, text, sizeof text, kText), 0u);
}

TEST_F(StandInBridgeTest, FaultsFailTheChosenCalls) {
    ASSERT_TRUE(SetInt("a", 1));
    ASSERT_TRUE(SetInt("b", 2));

    // The n-th call from now, counting Sets and Gets alike, and only that one.
    ZamStandInFailNthCall(3);
    // Counting from the fault: this Set is call 1, the next Get is call 2, the Get after it is
    // call 3 and fails, and call 4 succeeds again.
    EXPECT_TRUE(SetInt("a", 1));
    EXPECT_EQ(GetInt("a"), 1);
    EXPECT_EQ(GetInt("a"), std::nullopt);
    EXPECT_EQ(GetInt("a"), 1);

    // Unlike the counted fault, this one stays until the reset. The buffer checks further down
    // depend on it, since "a" still holds a value of the right size.
    ZamStandInFailKey("a");
    EXPECT_FALSE(SetInt("a", 5));
    EXPECT_EQ(GetInt("a"), std::nullopt);
    EXPECT_EQ(GetInt("b"), 2);

    ZamStandInFailEveryCall(true);
    EXPECT_FALSE(SetInt("b", 3));
    EXPECT_EQ(GetInt("b"), std::nullopt);
    ZamStandInFailEveryCall(false);
    EXPECT_EQ(GetInt("b"), 2) << "a failed Set stores nothing";

    // A failed Get leaves the buffer alone, unless garbage was asked for.
    int32_t buffer = 77;
    EXPECT_EQ(ZamSDKGet("a", &buffer, sizeof buffer, kInt32), 0u);
    EXPECT_EQ(buffer, 77);
    ZamStandInGarbageOnFailure(0xAB);
    EXPECT_EQ(ZamSDKGet("a", &buffer, sizeof buffer, kInt32), 0u);
    // All four bytes take the fill value. The cast is needed because the pattern is negative as an
    // int32_t.
    EXPECT_EQ(static_cast<uint32_t>(buffer), 0xABABABABu);
    EXPECT_EQ(ZamSDKGet("missing", &buffer, sizeof buffer, kInt32), 0u);

    ZamStandInReset();
    EXPECT_EQ(GetInt("a"), std::nullopt) << "reset empties the store";
    // An empty read alone could also mean that the key is still failing. Writing and reading it
    // back tells the two apart.
    EXPECT_TRUE(SetInt("a", 6));
    EXPECT_EQ(GetInt("a"), 6) << "reset lifts the key fault";
}

// One frame refused for ever: only camera 0's frame index with the chosen value fails,
// every time, and a reset lifts it.
TEST_F(StandInBridgeTest, ARefusedFrameFailsItsFirstCamerasFrameIndexOnly) {
    constexpr const char* kIndex = "frame.cameras.camera0.frameindex";
    ZamStandInRefuseFrame(30);
    for (int offer = 0; offer < 3; ++offer) EXPECT_FALSE(SetInt(kIndex, 30)) << "offer " << offer;
    EXPECT_TRUE(SetInt(kIndex, 31));
    EXPECT_EQ(GetInt(kIndex), 31) << "the refused write stored nothing";
    EXPECT_TRUE(SetInt("frame.cameras.camera1.frameindex", 30));
    EXPECT_TRUE(SetInt("frame.sessionid", 30));
    // Key and number match the refused write, but the value is eight bytes long instead of four.
    const int64_t wide = 30;
    EXPECT_NE(ZamSDKSet(kIndex, &wide, sizeof wide, kInt32), 0u) << "another size is another value";

    ZamStandInReset();
    EXPECT_TRUE(SetInt(kIndex, 30));
}

TEST_F(StandInBridgeTest, CallRecordHoldsCopiesOfWhatWasPassed) {
    ASSERT_TRUE(SetInt("frame.cameracount", 3));
    int32_t out = 0;
    ASSERT_NE(ZamSDKGet("frame.cameracount", &out, sizeof out, kInt32), 0u);
    EXPECT_EQ(ZamSDKGet("nothing", &out, sizeof out, kInt32), 0u);
    int deviceStandIn = 0;
    auto* device = reinterpret_cast<ID3D11Device*>(&deviceStandIn);
    SetDirectXDriver(device);

    // The failed Get counts too: entry 0 is the Set, 1 the Get that succeeded, 2 the Get that
    // failed and 3 the device call. Index 4 is therefore the first one refused.
    ASSERT_EQ(ZamStandInCallCount(), 4u);
    ZamStandInCall call{};
    ASSERT_TRUE(ZamStandInGetCall(0, &call));
    EXPECT_EQ(call.op, ZamStandInSet);
    EXPECT_STREQ(call.key, "frame.cameracount");
    ASSERT_NE(call.data, nullptr);
    int32_t recorded = 0;
    std::memcpy(&recorded, call.data, sizeof recorded);
    EXPECT_EQ(recorded, 3);
    EXPECT_EQ(call.size, 4u);
    EXPECT_EQ(call.kind, kInt32);
    EXPECT_TRUE(call.succeeded);

    ASSERT_TRUE(ZamStandInGetCall(1, &call));
    EXPECT_EQ(call.op, ZamStandInGet);
    ASSERT_NE(call.data, nullptr);
    std::memcpy(&recorded, call.data, sizeof recorded);
    EXPECT_EQ(recorded, 3) << "a Get records the bytes it handed out";

    ASSERT_TRUE(ZamStandInGetCall(2, &call));
    EXPECT_FALSE(call.succeeded);
    EXPECT_EQ(call.data, nullptr) << "nothing was handed out";

    ASSERT_TRUE(ZamStandInGetCall(3, &call));
    EXPECT_EQ(call.op, ZamStandInSetDirectXDriver);
    EXPECT_EQ(call.device, static_cast<void*>(device));
    EXPECT_FALSE(ZamStandInGetCall(4, &call));

    ZamStandInRecord(false);
    ASSERT_TRUE(SetInt("frame.cameracount", 4));
    // Switching recording off keeps the four entries already made and adds none for the Set above.
    EXPECT_EQ(ZamStandInCallCount(), 4u);
    EXPECT_EQ(GetInt("frame.cameracount"), 4) << "not recording still stores";
}

TEST_F(StandInBridgeTest, PublishSnapshotsTheFrameValues) {
    ASSERT_TRUE(SetInt("frame.sessionid", 7));
    ASSERT_TRUE(SetInt("frame.cameracount", 1));
    // Stored before the first publish, so its absence from that frame's keys comes from its prefix
    // and not from timing.
    ASSERT_TRUE(SetInt("requestedpose.cameracount", 2));
    ASSERT_TRUE(SetText("publish", "ZAM.MURVEN"));
    ASSERT_TRUE(SetInt("frame.sessionid", 8));
    ASSERT_TRUE(SetText("publish", "ZAM.OTHER"));
    ZamStandInFailKey("publish");
    EXPECT_FALSE(SetText("publish", "ZAM.FAILED"));

    ASSERT_EQ(ZamStandInPublishedCount(), 2u) << "a failed publish is not a frame";
    EXPECT_STREQ(ZamStandInPublishedChannel(0), "ZAM.MURVEN");
    EXPECT_STREQ(ZamStandInPublishedChannel(1), "ZAM.OTHER");
    EXPECT_EQ(ZamStandInPublishedChannel(2), nullptr);

    std::vector<std::string> keys;
    // The walk ends at the first null key. "frame.sessionid" was written first yet is expected
    // second, so the order is by name and not by time of writing.
    for (uint64_t i = 0; const char* key = ZamStandInPublishedKey(0, i); ++i) keys.emplace_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.cameracount", "frame.sessionid"}));

    // Each frame keeps the values as they were when it was published.
    for (const auto& [frame, expected] : std::vector<std::pair<uint64_t, int32_t>>{{0, 7}, {1, 8}}) {
        const unsigned char* data = nullptr;
        uint32_t size = 0;
        uint32_t kind = 0;
        ASSERT_TRUE(ZamStandInPublishedValue(frame, "frame.sessionid", &data, &size, &kind));
        // The size is asserted first because the copy below reads four bytes from data.
        ASSERT_EQ(size, 4u);
        int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        EXPECT_EQ(value, expected);
        EXPECT_EQ(kind, kInt32);
    }
    // The out pointers may be null here, where the lookup fails: first for a key outside the
    // snapshot, then for a frame past the end.
    EXPECT_FALSE(ZamStandInPublishedValue(0, "requestedpose.cameracount", nullptr, nullptr, nullptr));
    EXPECT_FALSE(ZamStandInPublishedValue(5, "frame.sessionid", nullptr, nullptr, nullptr));
}

// Two threads, as the render thread and the script side: every value read back is one that
// was written whole.
// The delay is a bound in itself: a delayed Set takes at least its time, and holds nothing
// that other calls wait for meanwhile.
TEST_F(StandInBridgeTest, DelayedKeySleepsBeforeItStoresWhileOtherCallsGoOn) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kDelay = std::chrono::milliseconds(1000);
    ZamStandInSleepOnSet("publish", static_cast<uint32_t>(kDelay.count()));
    std::atomic<bool> delayedDone{false};
    const auto start = Clock::now();
    std::thread delayed([&] {
        EXPECT_TRUE(SetText("publish", "ZAM.MURVEN"));
        delayedDone.store(true);
    });
    // Meanwhile, once the delayed Set has had time to begin, another key is stored and
    // read at once.
    std::this_thread::sleep_for(kDelay / 10);
    // This runs about 100 ms into a 1000 ms delay. If the sleeping Set held a lock these calls
    // need, they would return only after the delay, and the flag checked below could already be
    // true.
    EXPECT_TRUE(SetInt("frame.sessionid", 5));
    EXPECT_EQ(GetInt("frame.sessionid"), 5);
    EXPECT_FALSE(delayedDone.load()) << "the delayed Set did not wait";
    delayed.join();
    // The start was taken before the thread was created, so a thread that is slow to start can
    // only lengthen the measured time.
    EXPECT_GE(Clock::now() - start, kDelay);
    EXPECT_EQ(ZamStandInPublishedCount(), 1u) << "the delayed Set was not stored";

    // Ended by a delay of 0, and by reset.
    ZamStandInSleepOnSet("publish", 0);
    ZamStandInSleepOnSet("frame.sessionid", 60000);
    ZamStandInReset();
    const auto undelayed = Clock::now();
    EXPECT_TRUE(SetText("publish", "ZAM.MURVEN"));
    EXPECT_TRUE(SetInt("frame.sessionid", 6));
    // Either delay left standing would break this limit: 1000 ms for the publish, 60000 ms for the
    // session id.
    EXPECT_LT(Clock::now() - undelayed, kDelay);
}

TEST_F(StandInBridgeTest, ConcurrentCallsSeeWholeValues) {
    // The record copies the bytes of each call, and the loops below make up to 60000 of them.
    ZamStandInRecord(false);
    using Block = std::array<uint8_t, 64>;
    const Block first = [] {
        Block b;
        b.fill(0x11);
        return b;
    }();
    // Stored before the writer starts, so the reader has a whole value to find from its first
    // pass.
    ASSERT_NE(ZamSDKSet("frame.block", first.data(), 64, 6), 0u);

    std::atomic<bool> torn{false};
    std::thread writer([&] {
        Block block;
        for (int i = 0; i < 20000; ++i) {
            // The cast wraps, so i = 256 fills with 0 again, but consecutive blocks always differ.
            // Each block repeats a single byte, so a mix of two neighbouring writes shows up as
            // unequal bytes.
            block.fill(static_cast<uint8_t>(i));
            ZamSDKSet("frame.block", block.data(), 64, 6);
            ZamSDKSet("frame.other", block.data(), 16, 6);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        Block read;
        // The block is uninitialised until a Get succeeds, so a failed read must not be inspected.
        if (ZamSDKGet("frame.block", read.data(), 64, 6) != 0) {
            for (uint8_t byte : read) {
                if (byte != read[0]) torn = true;
            }
        }
    }
    writer.join();
    EXPECT_FALSE(torn.load());
}

}  // namespace
