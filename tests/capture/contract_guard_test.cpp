// Debug builds stop a host that breaks the threading contract at the first overlap, with
// the rule it broke, instead of letting it corrupt a capture's queue.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "capture_fixture.h"
#include "support/thread_gate.h"

namespace test_support {
namespace {

class ContractGuardDeathTest : public CaptureFixture {
protected:
    void SetUp() override {
        // The children re-run the binary instead of forking a process with threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        CaptureFixture::SetUp();
        UseRecordingProtocol();
    }
};

TEST_F(ContractGuardDeathTest, TwoThreadsInsideOneCapturesCallsAbort) {
    EXPECT_DEATH(
        {
            Capture* capture = NewCapture();
            ThreadGate inside;
            ThreadGate never;
            journal->insideRequestedFrame = [&] {
                inside.Open();
                never.Wait();
            };
            std::thread script([&] {
                RequestedFrame out{};
                GetRequestedFrame(capture, &out);
            });
            script.detach();
            inside.Wait();
            Submit(capture, MakeFrame(1));
        },
        "one script thread per capture");
}

TEST_F(ContractGuardDeathTest, ARenderEventReenteringItsCaptureAborts) {
    EXPECT_DEATH(
        {
            Capture* capture = NewCapture();
            journal->insideSubmit = [capture] { RenderEvent(capture); };
            Submit(capture, MakeFrame(1));
            RenderEvent(capture);
        },
        "one render event at a time per capture");
}

// The checks stay silent for calls that keep to the contract, however they interleave
// across captures: each capture's calls from one thread, render events one at a time.
TEST_F(ContractGuardDeathTest, CallsThatKeepToTheContractPass) {
    Capture* first = NewCapture();
    Capture* second = NewCapture();
    // An event for another capture inside this one's event is allowed.
    journal->insideSubmit = [second, nested = false]() mutable {
        if (!std::exchange(nested, true)) RenderEvent(second);
    };
    ASSERT_EQ(Submit(first, MakeFrame(1)), Ok);
    ASSERT_EQ(Submit(second, MakeFrame(2)), Ok);
    std::thread other([&] {
        RequestedFrame out{};
        EXPECT_EQ(GetRequestedFrame(second, &out), Ok);
    });
    other.join();
    RenderEvent(first);
    EXPECT_EQ(SentSessions(), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace test_support
