// The checks the benchmarks rest on: that the no-op runtime counts what it is given, that
// a run's writes are judged by the frame's formula, and how the paced percentiles and the
// CPU sets are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_call_count.h"
#include "percentile.h"
#include "protocol_session.h"
#include "thread_cpus.h"

namespace bench {
namespace {

TEST(BridgeWriteCount, NoopRuntimeCountsEveryWriteFromTheStart) {
    // Opening the session comes first: the count is looked up in the runtime that the session has
    // loaded.
    perf::ProtocolSession session(perf::Protocol::NoopBridge);
    ASSERT_EQ(session.failure(), "");
    BridgeCallCount calls;
    ASSERT_STREQ(calls.failure(), "");
    // The count is compared as a difference, so writes made before this point, such as any from
    // opening the session, do not matter.
    const uint64_t before = calls.Now();
    const int32_t value = 7;
    for (int i = 0; i < 5; ++i) session.runtimeSet()("frame.sessionid", &value, sizeof value, 9);
    EXPECT_EQ(calls.Now() - before, 5u);
}

TEST(BridgeWriteCount, NoCountWithoutTheNoopRuntime) {
    perf::ProtocolSession session(perf::Protocol::Mock);
    ASSERT_EQ(session.failure(), "");
    // Under the mock protocol the lookup leaves the reader null, and failure() then returns its
    // text instead of an empty string.
    EXPECT_STRNE(BridgeCallCount().failure(), "");
}

TEST(BridgeWriteCount, FramesAreJudgedByTheirShape) {
    EXPECT_EQ(BridgeWritesPerFrame(0, 0), 4u);
    EXPECT_EQ(BridgeWritesPerFrame(3, 3), 52u);
    // Unequal cameras and bindings catch swapped arguments: 2 and 5 make 42 writes, 5 and 2 would
    // make 78.
    EXPECT_EQ(BridgeWritesPerFrame(2, 5), 3u + 28u + 10u + 1u);

    // With Drops::None only 832 writes pass for 16 frames. With Drops::Allowed, 780 is 15 whole
    // frames and passes, 831 ends in a partial frame, and 884 is whole but one frame too many.
    struct Case {
        uint64_t calls;
        uint64_t frames;
        Drops drops;
        bool fine;
    };
    // Frames of 3 cameras and 3 bindings: 52 writes each.
    const Case cases[] = {
        {16 * 52, 16, Drops::None, true},          {16 * 52 - 1, 16, Drops::None, false},
        {16 * 52 + 1, 16, Drops::None, false},     {15 * 52, 16, Drops::None, false},
        {15 * 52, 16, Drops::Allowed, true},       {0, 16, Drops::Allowed, true},
        {15 * 52 + 51, 16, Drops::Allowed, false}, {17 * 52, 16, Drops::Allowed, false},
    };
    for (const Case& c : cases) {
        const std::string failure = WriteCountFailure(c.calls, c.frames, 3, 3, c.drops);
        EXPECT_EQ(failure.empty(), c.fine) << c.calls << " writes, " << c.frames << " frames: " << failure;
        if (!c.fine) {
            // The message must give the count that was measured, not just the expected one.
            EXPECT_NE(failure.find(std::to_string(c.calls) + " bridge writes"), std::string::npos);
        }
    }
}

// The result is a value from the list, never one in between: the median of 1 to 100 is 50, not
// 50.5.
TEST(PacedFigures, PercentileIsTheNearestRank) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);  // unsorted on purpose
    EXPECT_EQ(Percentile(hundred, 50), 50);
    EXPECT_EQ(Percentile(hundred, 99), 99);
    EXPECT_EQ(Percentile(hundred, 100), 100);
    EXPECT_EQ(Percentile(hundred, 0), 1);

    // Here 99% of 300 is exactly rank 297, so a rank rounded up from a product slightly too large
    // would show as 298.
    std::vector<double> three_hundred;
    for (int i = 1; i <= 300; ++i) three_hundred.push_back(i);
    EXPECT_EQ(Percentile(three_hundred, 99), 297);
    // A single value answers for the 99th percentile, and an empty list gives 0.
    EXPECT_EQ(Percentile({5}, 99), 5);
    EXPECT_EQ(Percentile({}, 50), 0);
}

TEST(ThreadCpus, SetsAreWrittenWithRanges) {
    // A range needs three neighbours: 0 and 1 stay "0,1", while 5, 6 and 7 become "5-7". The last
    // case sets the highest CPU a set can hold.
    const std::pair<std::vector<std::size_t>, const char*> cases[] = {
        {{}, "?"},
        {{0}, "0"},
        {{0, 1}, "0,1"},
        {{0, 1, 2}, "0-2"},
        {{3, 5, 6, 7, 9}, "3,5-7,9"},
        {{kMaxCpus - 1}, "1023"},
    };
    for (const auto& [cpus, text] : cases) {
        CpuSet set;
        for (std::size_t cpu : cpus) set.set(cpu);
        EXPECT_EQ(DescribeCpus(set), text);
    }
}

TEST(ThreadCpus, OnlyRunsWithBothThreadsAreShown) {
    CpuSet some;
    some.set(2);
    SetCurrentRun("test/script_only");
    RecordThreadCpus(ThreadRole::Script, some);
    SetCurrentRun("test/both");
    RecordThreadCpus(ThreadRole::Script, some);
    // The script's set is already recorded, so adding CPU 4 must show up in the render set only.
    some.set(4);
    RecordThreadCpus(ThreadRole::Render, some);
    const auto seen = ThreadCpusSeen();
    EXPECT_FALSE(seen.contains("test/script_only"));
    ASSERT_TRUE(seen.contains("test/both"));
    EXPECT_EQ(DescribeCpus(seen.at("test/both").script), "2");
    EXPECT_EQ(DescribeCpus(seen.at("test/both").render), "2,4");
}

}  // namespace
}  // namespace bench
