// What the render side of the stress run checks about every frame it is offered.
//
// The script thread publishes, per capture generation, how many frames it has submitted.
// Around each render event the checker reads that count, which brackets what the event
// could have dropped: every frame submitted before the event began was in the queue
// when the event sent one and dropped the rest (unless only one was behind it), and none
// submitted after the event returned was. From this
// it holds each offered frame to the pipeline's rules:
// - a frame arrives exactly as submitted;
// - after a failed submit the same frame is offered again, and nothing is published,
//   unless it was refused on eight events in a row (not counting "not loaded"): then it
//   is dropped and the frame behind it is the next offered;
// - frames are sent in submission order, none twice, and none that an event dropped;
// - the frame sent is the oldest queued: no frame that was surely still queued is skipped;
// - after a sent frame come its textures, colour then depth per binding, then one publish.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "murven_capture.h"
#include "stress/frame_pattern.h"
#include "vun/plom/resources.h"

namespace stress {

// Written by the script thread, read by the render thread.
class SubmissionLog {
public:
    // Before the generation's capture takes its first frame.
    void Begin(uint32_t generation) {
        submitted_[generation % kGenerationSlots].store(0);
        generation_[generation % kGenerationSlots].store(generation);
    }
    // After SubmitRenderFrame of frame `sequence` returned.
    void Submitted(uint32_t generation, uint32_t sequence) {
        submitted_[generation % kGenerationSlots].store(sequence);
    }

    uint32_t GenerationAt(uint32_t slot) const { return generation_[slot].load(); }
    uint32_t SubmittedAt(uint32_t slot) const { return submitted_[slot].load(); }

private:
    std::array<std::atomic<uint32_t>, kGenerationSlots> generation_{};
    std::array<std::atomic<uint32_t>, kGenerationSlots> submitted_{};
};

struct RenderTotals {
    uint64_t offers = 0;
    uint64_t sent = 0;
    uint64_t failedOffers = 0;
    uint64_t refusedAndDropped = 0;
    uint64_t injectedFaults = 0;
    uint64_t textures = 0;
    uint64_t publishes = 0;
};

// Render thread only; Totals and Violations once the render thread has stopped.
class RenderChecker {
public:
    // `resources` maps each bound texture id to the resource every capture holds under it.
    RenderChecker(const SubmissionLog& log, std::map<uint32_t, const vun::plom::Resource*> resources, uint64_t seed);

    // Chance, in thousandths, that a SubmitFrame fails before reaching the protocol.
    void SetFaultPermille(uint32_t permille) { faultPermille_.store(permille); }

    // Around each render event, with the generation of the capture it is issued for.
    void BeforeEvent(uint32_t generation);
    void AfterEvent();

    // From the protocol, in the order the render event calls them.
    void Offered(int32_t sessionId, const std::vector<CameraDesc>& cameras, const std::string& metadata);
    bool InjectFault();
    void SubmitResult(int32_t sessionId, ErrorCode result);
    void Texture(uint32_t cameraIndex, const vun::plom::Resource* resource, TextureKind kind);
    void Published();

    const RenderTotals& Totals() const { return totals_; }
    const std::vector<std::string>& Violations() const { return violations_; }

private:
    struct Generation {
        uint32_t id = UINT32_MAX;
        bool anySent = false;
        uint32_t lastSent = 0;
        uint32_t droppedThrough = 0;  // every frame up to here was sent or dropped
        uint32_t queuedBy = 0;        // frames submitted when the last sending event returned
        bool retrying = false;
        uint32_t retrySequence = 0;
        uint32_t refusalsInARow = 0;  // of the frame retried, not counting "not loaded"
    };
    struct Sending {
        bool active = false;
        int32_t sessionId = 0;
        uint32_t textures = 0;
    };

    Generation& StateOf(uint32_t slot);
    void Violation(std::string text);

    const SubmissionLog& log_;
    const std::map<uint32_t, const vun::plom::Resource*> resources_;
    std::mt19937_64 random_;
    std::atomic<uint32_t> faultPermille_{0};
    std::array<Generation, kGenerationSlots> generations_{};

    uint32_t eventGeneration_ = 0;
    uint32_t submittedBeforeEvent_ = 0;
    bool sentInEvent_ = false;
    uint32_t sentSlot_ = 0;
    Sending sending_;

    RenderTotals totals_;
    std::vector<std::string> violations_;
};

}  // namespace stress
