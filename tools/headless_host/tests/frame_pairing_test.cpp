#include "frame_pairing.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

TEST(FramePairing, CountsWhatEachEventPublishedAgainstItsOwnFrame) {
    FramePairing pairing;
    for (int32_t frame = 0; frame < 5; ++frame) pairing.Submitted(frame, 1000u * static_cast<uint64_t>(frame));
    pairing.Published(0, 0, 400);              // its own frame
    pairing.Published(1, 2, 2700);             // the next frame beside event 1: mismatched
    pairing.Published(2, 2, 3000);             // frame 2 again, by its own event: paired, no second latency
    pairing.Published(std::nullopt, 4, 4100);  // an event of no frame is paired with none
    pairing.Published(3, 9, 5000);             // a frame never submitted

    EXPECT_EQ(pairing.published(), 5u);
    EXPECT_EQ(pairing.mismatched(), 2u);
    EXPECT_EQ(pairing.unpublished(), 2u) << "frames 1 and 3 never went out";
    EXPECT_EQ(pairing.latencies(), (std::vector<uint64_t>{400, 700, 100}));
}

}  // namespace
}  // namespace host
