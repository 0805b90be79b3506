// The host's account of every frame it submits: each one ends up sent, dropped, or
// still queued. The plugin reports nothing per frame, so the ledger applies the queue's
// rule (a successful render event sends the oldest frame and drops the ones behind it,
// unless only one is: that one stays for the next event)
// and, where the bridge can show what arrived, checks each event against that.
//
// Not thread-safe: the host calls it with submissions and render events serialised.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace host {

class FrameLedger {
public:
    void Submitted(int32_t frameIndex) {
        ++submitted_;
        pending_.push_back(frameIndex);
    }

    // A render event that sent a frame. `sentIndex` is the frame index that arrived when
    // it could be observed; anything but the oldest queued frame is counted as wrong.
    void EventSent(std::optional<int32_t> sentIndex) {
        ++events_;
        if (pending_.empty()) {
            ++wrongFrames_;  // something arrived though nothing was queued
            return;
        }
        if (sentIndex && *sentIndex != pending_.front()) ++wrongFrames_;
        ++sent_;
        pending_.pop_front();
        if (pending_.size() == 1) return;
        dropped_ += pending_.size();
        pending_.clear();
    }

    // A render event after which nothing arrived: the queue keeps its frames.
    void EventNotSent() {
        ++events_;
        if (pending_.empty()) ++emptyEvents_;
        else ++retries_;
    }

    bool HasPending() const { return !pending_.empty(); }
    uint64_t submitted() const { return submitted_; }
    uint64_t sent() const { return sent_; }
    uint64_t dropped() const { return dropped_; }
    uint64_t queued() const { return pending_.size(); }
    uint64_t events() const { return events_; }
    uint64_t emptyEvents() const { return emptyEvents_; }
    uint64_t retries() const { return retries_; }
    uint64_t wrongFrames() const { return wrongFrames_; }

private:
    std::deque<int32_t> pending_;
    uint64_t submitted_ = 0;
    uint64_t sent_ = 0;
    uint64_t dropped_ = 0;
    uint64_t events_ = 0;
    uint64_t emptyEvents_ = 0;
    uint64_t retries_ = 0;
    uint64_t wrongFrames_ = 0;
};

}  // namespace host
