#include "stress/render_checker.h"

#include <algorithm>
#include <utility>

#include "capture/refused_frames.h"

namespace stress {
namespace {

constexpr std::size_t kViolationsKept = 20;

std::string FrameName(int32_t sessionId) {
    return "frame " + std::to_string(SequenceOf(sessionId)) + " of generation slot " +
           std::to_string(SlotOf(sessionId));
}

}  // namespace

RenderChecker::RenderChecker(const SubmissionLog& log, std::map<uint32_t, const vun::plom::Resource*> resources,
                             uint64_t seed)
    : log_(log), resources_(std::move(resources)), random_(seed) {}

RenderChecker::Generation& RenderChecker::StateOf(uint32_t slot) {
    Generation& state = generations_[slot];
    const uint32_t current = log_.GenerationAt(slot);
    if (state.id != current) {
        state = Generation{};
        state.id = current;
    }
    return state;
}

void RenderChecker::Violation(std::string text) {
    if (violations_.size() < kViolationsKept) violations_.push_back(std::move(text));
}

void RenderChecker::BeforeEvent(uint32_t generation) {
    eventGeneration_ = generation;
    submittedBeforeEvent_ = log_.SubmittedAt(generation % kGenerationSlots);
    sentInEvent_ = false;
    if (sending_.active) Violation("a render event began while the previous one had not published");
    sending_ = Sending{};
}

void RenderChecker::AfterEvent() {
    if (sending_.active) Violation(FrameName(sending_.sessionId) + " was sent but not published");
    sending_ = Sending{};
    if (!sentInEvent_) return;
    Generation& state = StateOf(sentSlot_);
    // The sent frame is gone. So is every frame submitted before the event began but the
    // newest of them when at least two of them were behind the sent one: the event found
    // them and dropped them all, the newest perhaps kept. With one behind it, that one may
    // be kept, or dropped with a later arrival. Only
    // when the event went to the capture we issued it for; a late event for a destroyed
    // capture can reach the capture that took over its handle.
    if (state.id == eventGeneration_) {
        const uint32_t gone = submittedBeforeEvent_ >= state.lastSent + 2 ? submittedBeforeEvent_ - 1 : state.lastSent;
        state.droppedThrough = std::max(state.droppedThrough, gone);
    }
    state.queuedBy = log_.SubmittedAt(sentSlot_);
}

void RenderChecker::Offered(int32_t sessionId, const std::vector<CameraDesc>& cameras, const std::string& metadata) {
    ++totals_.offers;
    if (!FrameIntact(sessionId, cameras, metadata)) Violation(FrameName(sessionId) + " arrived altered");

    const uint32_t sequence = SequenceOf(sessionId);
    const Generation& state = StateOf(SlotOf(sessionId));
    if (state.retrying) {
        if (sequence != state.retrySequence) {
            Violation("after a failed submit of frame " + std::to_string(state.retrySequence) + ", " +
                      FrameName(sessionId) + " was offered");
        }
    } else if (!state.anySent && state.droppedThrough == 0) {
        if (sequence != 1) Violation(FrameName(sessionId) + " was offered before frame 1, which nothing dropped");
    } else {
        if (sequence <= state.lastSent) Violation(FrameName(sessionId) + " offered again after it was sent");
        if (sequence <= state.droppedThrough)
            Violation(FrameName(sessionId) + " offered after a render event dropped it");
        // The last sending event dropped at most one frame submitted after the count it
        // read afterwards, so the oldest frame left is at most two past that count.
        if (sequence > state.queuedBy + 2) {
            Violation(FrameName(sessionId) + " offered while frame " + std::to_string(state.queuedBy + 2) +
                      " was still queued");
        }
    }
}

bool RenderChecker::InjectFault() {
    const uint32_t permille = faultPermille_.load();
    const bool fail = permille != 0 && random_() % 1000 < permille;
    if (fail) ++totals_.injectedFaults;
    return fail;
}

void RenderChecker::SubmitResult(int32_t sessionId, ErrorCode result) {
    Generation& state = StateOf(SlotOf(sessionId));
    if (result != Ok) {
        ++totals_.failedOffers;
        const uint32_t sequence = SequenceOf(sessionId);
        if (!state.retrying || state.retrySequence != sequence) state.refusalsInARow = 0;
        state.retrying = true;
        state.retrySequence = sequence;
        state.refusalsInARow = result == BridgeNotLoaded ? 0 : state.refusalsInARow + 1;
        if (state.refusalsInARow == capture::RefusedFrames::kRefusalsBeforeDrop) {
            // The event dropped this frame alone: the next one offered is the one behind it.
            ++totals_.refusedAndDropped;
            state.retrying = false;
            state.refusalsInARow = 0;
            state.droppedThrough = std::max(state.droppedThrough, sequence);
            state.queuedBy = sequence - 1;
        }
        return;
    }
    ++totals_.sent;
    state.retrying = false;
    state.anySent = true;
    state.lastSent = SequenceOf(sessionId);
    sentInEvent_ = true;
    sentSlot_ = SlotOf(sessionId);
    sending_ = Sending{true, sessionId, 0};
}

void RenderChecker::Texture(uint32_t cameraIndex, const vun::plom::Resource* resource, TextureKind kind) {
    ++totals_.textures;
    if (!sending_.active) {
        Violation("a texture was set without a sent frame");
        return;
    }
    const uint32_t call = sending_.textures++;
    const Shape shape = ShapeOf(sending_.sessionId);
    if (call >= 2 * shape.bindings) {
        Violation(FrameName(sending_.sessionId) + " got more textures than it binds");
        return;
    }
    const TextureBinding binding = BindingOf(sending_.sessionId, call / 2);
    const TextureKind expectedKind = call % 2 == 0 ? Color : Depth;
    const uint32_t id = expectedKind == Color ? binding.colorTextureId : binding.depthTextureId;
    const auto registered = resources_.find(id);
    if (cameraIndex != binding.cameraIndex || kind != expectedKind || registered == resources_.end() ||
        registered->second != resource) {
        Violation(FrameName(sending_.sessionId) + ": texture " + std::to_string(call) +
                  " has the wrong camera index, kind or resource");
    }
}

void RenderChecker::Published() {
    ++totals_.publishes;
    if (!sending_.active) {
        Violation("published without a sent frame");
        return;
    }
    if (sending_.textures != 2 * ShapeOf(sending_.sessionId).bindings) {
        Violation(FrameName(sending_.sessionId) + " was published after " + std::to_string(sending_.textures) +
                  " textures");
    }
    sending_ = Sending{};
}

}  // namespace stress
