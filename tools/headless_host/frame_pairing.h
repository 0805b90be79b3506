// Whether each published frame went out beside its own render event. The engine issues
// render event k for frame k; the textures that event's camera has just drawn are frame
// k's, so a published description of any other frame is mismatched with its textures.
// Also keeps, for every frame that was published, the time from its submission to the
// end of the event that published it.
//
// Not thread-safe: the host calls it with submissions and render events serialised.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace host {

class FramePairing {
public:
    // `atNs`: when the frame was handed to the plugin, on the run's clock.
    void Submitted(int32_t frame, uint64_t atNs) { submittedAt_[frame] = atNs; }

    // A render event issued for frame `own` published `frame`, ending at `atNs`. `own` is
    // nullopt for an event that belongs to no frame (one that empties the queue at the end).
    void Published(std::optional<int32_t> own, int32_t frame, uint64_t atNs) {
        ++published_;
        if (own && *own != frame) ++mismatched_;
        const auto submitted = submittedAt_.find(frame);
        if (submitted == submittedAt_.end()) return;  // never submitted, or published before
        latencies_.push_back(atNs - submitted->second);
        submittedAt_.erase(submitted);
    }

    uint64_t published() const { return published_; }
    uint64_t mismatched() const { return mismatched_; }
    // Submitted frames that have not been published.
    uint64_t unpublished() const { return submittedAt_.size(); }
    // Submission to publication, in nanoseconds, one per published frame.
    std::vector<uint64_t>& latencies() { return latencies_; }

private:
    std::unordered_map<int32_t, uint64_t> submittedAt_;
    std::vector<uint64_t> latencies_;
    uint64_t published_ = 0;
    uint64_t mismatched_ = 0;
};

}  // namespace host
