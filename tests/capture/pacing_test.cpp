// The render event's queue rule against the ways the engine paces its two threads. The
// script thread submits frame k at k periods; the render thread runs frame k's render
// event some periods later. Each row turns its pacing into one interleaving of submits and
// events, drives the exports through it, and checks which frames went out, which never
// did, and how many went out beside another frame's event (whose camera has just drawn
// the textures of its own frame, not of the one described).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "capture_fixture.h"

namespace test_support {
namespace {

constexpr int32_t kFrames = 12;

struct PacingCase {
    const char* name;
    // Render event k runs lagHalves / 2 periods after submit k. When that is a whole number
    // of periods, event k ties with a later submit; the race goes each way in turn: the
    // submit first when k is odd.
    int lagHalves;
    std::set<int32_t> eventsLeftOut;   // frames submitted whose render event never runs
    std::set<int32_t> submitsLeftOut;  // frames the script skips; their render events still run
    // What the queue's rule makes of it.
    int published;
    int mismatched;
    std::vector<int32_t> unpublished;  // submitted and never sent, including any still queued at the end
};

struct Step {
    bool submit;
    int32_t frame;
};

std::vector<Step> Interleave(const PacingCase& row) {
    struct Timed {
        int halfPeriods;
        int order;  // at equal times: an event of order 0, then submits (1), then an event of order 2
        Step step;
    };
    std::vector<Timed> timed;
    for (int32_t k = 0; k < kFrames; ++k) {
        if (!row.submitsLeftOut.contains(k)) timed.push_back({2 * k, 1, {true, k}});
        if (!row.eventsLeftOut.contains(k)) timed.push_back({2 * k + row.lagHalves, k % 2 == 1 ? 2 : 0, {false, k}});
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
        return a.halfPeriods != b.halfPeriods ? a.halfPeriods < b.halfPeriods : a.order < b.order;
    });
    std::vector<Step> steps;
    for (const Timed& t : timed) steps.push_back(t.step);
    return steps;
}

std::string Describe(const std::vector<Step>& steps) {
    std::string text;
    for (const Step& step : steps) text += (step.submit ? " S" : " E") + std::to_string(step.frame);
    return text;
}

const PacingCase kCases[] = {
    {"render event half a period behind", 1, {}, {}, 12, 0, {}},
    {"render event a period behind, racing the next submit", 2, {}, {}, 12, 0, {}},
    // The next frame is always queued behind the one being sent.
    {"render event one and a half periods behind", 3, {}, {}, 12, 0, {}},
    // The first event after the stall sends the oldest of a backlog and drops the rest but
    // the newest, since the script thread ran a frame ahead before the stall: the next
    // event sends that one, paired again.
    {"render events stalled for three frames", 2, {4, 5, 6}, {}, 9, 1, {5, 6, 7}},
    {"render events stalled, one and a half periods behind", 3, {4, 5, 6}, {}, 9, 1, {5, 6, 7}},
    // Frame 4 stays queued in front of frame 5 at event 5, and so on: the queue shows the
    // same as a render thread one and a half periods behind, so the shift stays.
    {"a submit without its render event", 1, {4}, {}, 11, 7, {11}},
    {"two render events without a submit", 1, {}, {4, 5}, 10, 0, {}},
};

void PrintTo(const PacingCase& row, std::ostream* out) { *out << row.name; }

class PacingTest : public CaptureFixture, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(PacingTest, PublishesDropsAndPairsAsTheRowSays) {
    const PacingCase& row = GetParam();
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    journal->Clear();
    const std::vector<Step> steps = Interleave(row);
    SCOPED_TRACE("steps:" + Describe(steps));

    std::vector<FrameData> frames;
    for (int32_t k = 0; k < kFrames; ++k) frames.push_back(MakeFrame(k, 2));
    std::set<int32_t> unpublished;
    int published = 0;
    int mismatched = 0;
    for (const Step& step : steps) {
        if (step.submit) {
            ASSERT_EQ(Submit(capture, frames[static_cast<std::size_t>(step.frame)]), Ok);
            unpublished.insert(step.frame);
            continue;
        }
        const std::size_t sentBefore = journal->CallsOf(Op::SubmitFrame).size();
        const std::size_t publishedBefore = journal->CallsOf(Op::Publish).size();
        RenderEvent(capture);
        const std::vector<Call> sent = journal->CallsOf(Op::SubmitFrame);
        if (journal->CallsOf(Op::Publish).size() == publishedBefore) {
            EXPECT_EQ(sent.size(), sentBefore) << "event " << step.frame << " sent a frame it did not publish";
            continue;
        }
        ASSERT_EQ(sent.size(), sentBefore + 1) << "event " << step.frame;
        const Call& frame = sent.back();
        ASSERT_TRUE(unpublished.contains(frame.sessionId))
            << "event " << step.frame << " sent frame " << frame.sessionId << ", which is not waiting";
        // The description must be the sent frame's own, whichever frame that is.
        EXPECT_TRUE(SameCameras(frame.cameras, frames[static_cast<std::size_t>(frame.sessionId)].cameras));
        EXPECT_EQ(frame.metadata, "frame " + std::to_string(frame.sessionId));
        unpublished.erase(frame.sessionId);
        ++published;
        if (frame.sessionId != step.frame) ++mismatched;
    }
    EXPECT_EQ(published, row.published);
    EXPECT_EQ(mismatched, row.mismatched);
    EXPECT_EQ(std::vector<int32_t>(unpublished.begin(), unpublished.end()), row.unpublished);
}

INSTANTIATE_TEST_SUITE_P(EnginePacing, PacingTest, ::testing::ValuesIn(kCases), [](const auto& test) {
    std::string name = test.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

}  // namespace
}  // namespace test_support
