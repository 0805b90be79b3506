/*
 * Copies a frame's cameras, metadata and bindings into a ring slot on one thread and reads the
 * bindings back on another. Submit alone stores tail_ and Drain alone stores head_, and each
 * release store pairs with the other side's acquire load. The array sizes are fixed by the
 * constructor's frame, so every later frame must hold at least that much.
 */
#include "handoff_floor.h"

#include <cstring>

namespace bench {

HandoffFloor::HandoffFloor(const RenderFrame& frame)
    : cameraBytes_(static_cast<std::size_t>(frame.cameraCount) * sizeof(CameraDesc)),
      metadataBytes_(std::strlen(frame.metadata)),
      bindingBytes_(frame.bindingCount * sizeof(TextureBinding)),
      metadataOffset_(LinesFor(cameraBytes_) * sizeof(Line)),
      bindingOffset_(metadataOffset_ + LinesFor(metadataBytes_) * sizeof(Line)),
      slotLines_(LinesFor(cameraBytes_) + LinesFor(metadataBytes_) + LinesFor(bindingBytes_)),
      lines_(std::make_unique<Line[]>(kSlots * slotLines_)) {}

bool HandoffFloor::Submit(const RenderFrame& frame) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    // Both indices only count up, so their difference is the number of taken slots: tail 16 and
    // head 0 is full, while head 1 lets frame 16 reuse slot 0.
    if (tail - head_.load(std::memory_order_acquire) == kSlots) return false;
    unsigned char* slot = Slot(tail);
    std::memcpy(slot, frame.cameras, cameraBytes_);
    std::memcpy(slot + metadataOffset_, frame.metadata, metadataBytes_);
    std::memcpy(slot + bindingOffset_, frame.bindings, bindingBytes_);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

void HandoffFloor::Drain() {
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    uint64_t head = head_.load(std::memory_order_relaxed);
    for (; head != tail; ++head) {
        const unsigned char* bindings = Slot(head) + bindingOffset_;
        for (std::size_t b = 0; b < bindingBytes_; b += sizeof(TextureBinding)) {
            TextureBinding binding;
            std::memcpy(&binding, bindings + b, sizeof binding);
            checksum_ += binding.colorTextureId + binding.depthTextureId;
        }
    }
    head_.store(head, std::memory_order_release);
}

}  // namespace bench
