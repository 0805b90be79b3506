// The host's account of every frame it submits: each one ends up sent, dropped, or
// still queued. The plugin reports nothing per frame, so the ledger applies the queue's
// rule (a successful render event sends the oldest frame, keeps the one frame behind it
// when only one is, and drops a longer backlog but for its newest frame when the last
// event without a backlog kept one; a frame not sent on 8 events in a row is dropped)
// and, where the bridge can show what arrived, checks each event against that.
//
// Not thread-safe: the host calls it with submissions and render events serialised.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace host {

class FrameLedger {
public:
    void Submitted(int32_t frameIndex) {
        ++submitted_;
        pending_.push_back(frameIndex);
    }

    // A render event that sent a frame. `sentIndex` is the frame index that arrived when
    // it could be observed; anything but the oldest queued frame is counted as wrong.
    // Returns the frame the queue's rule sends, nullopt when nothing was queued.
    std::optional<int32_t> EventSent(std::optional<int32_t> sentIndex) {
        ++events_;
        return Send(sentIndex);
    }
    // The same for an event beyond those the frames were owed, run at the end to send what
    // is still queued; it is not counted among the events.
    std::optional<int32_t> ClosingEventSent(std::optional<int32_t> sentIndex) { return Send(sentIndex); }

    // A render event after which nothing arrived: the queue keeps its frames.
    void EventNotSent() {
        ++events_;
        if (pending_.empty()) {
            ++emptyEvents_;
            return;
        }
        ++retries_;
        // The plugin gives up on a frame it has offered this many times in a row.
        if (++refusalsInARow_ < kRefusalsBeforeDrop) return;
        refusalsInARow_ = 0;
        refusedAndDropped_.push_back(pending_.front());
        ++dropped_;
        pending_.pop_front();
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
    // Frames dropped after kRefusalsBeforeDrop refusals, among the dropped ones.
    const std::vector<int32_t>& refusedAndDropped() const { return refusedAndDropped_; }

    static constexpr uint32_t kRefusalsBeforeDrop = 8;

private:
    std::optional<int32_t> Send(std::optional<int32_t> sentIndex) {
        if (pending_.empty()) {
            ++wrongFrames_;  // something arrived though nothing was queued
            return std::nullopt;
        }
        const int32_t oldest = pending_.front();
        if (sentIndex && *sentIndex != oldest) ++wrongFrames_;
        ++sent_;
        refusalsInARow_ = 0;
        pending_.pop_front();
        // One frame behind the sent one is the engine's next frame and stays; a longer
        // backlog goes, but for its newest frame when the last event without a backlog
        // found one behind the sent one.
        if (pending_.size() < 2) {
            framesAhead_ = pending_.size();
        } else {
            const std::size_t stale = pending_.size() - framesAhead_;
            dropped_ += stale;
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(stale));
        }
        return oldest;
    }

    std::deque<int32_t> pending_;
    std::vector<int32_t> refusedAndDropped_;
    uint32_t refusalsInARow_ = 0;
    std::size_t framesAhead_ = 0;
    uint64_t submitted_ = 0;
    uint64_t sent_ = 0;
    uint64_t dropped_ = 0;
    uint64_t events_ = 0;
    uint64_t emptyEvents_ = 0;
    uint64_t retries_ = 0;
    uint64_t wrongFrames_ = 0;
};

}  // namespace host
