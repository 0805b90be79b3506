// The machine's floor for handing a frame from one thread to another: the frame's three
// arrays copied into a ring of slots that never move, each array in lines of its own as
// the plugin keeps them, published by advancing an index. The other thread reads what any
// consumer must (the texture bindings, to find the textures) and frees the slot by
// advancing its own index. No checks, no spill, no protocol: what is left of submit's cost
// beside a busy render thread is the cache lines that must cross between the cores.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "murven_capture.h"

namespace bench {

class HandoffFloor {
public:
    static constexpr std::size_t kSlots = 16;

    // Slots sized for frames of `frame`'s shape.
    explicit HandoffFloor(const RenderFrame& frame);

    // Script thread. False when every slot is taken (the paced runs never fill it).
    bool Submit(const RenderFrame& frame);
    // Render thread: reads and frees every published slot.
    void Drain();
    // Either thread.
    bool Empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }
    // What the render thread read, so that the reads cannot be left out.
    uint64_t checksum() const { return checksum_; }

private:
    struct alignas(64) Line {
        unsigned char bytes[64];
    };
    static std::size_t LinesFor(std::size_t bytes) { return (bytes + sizeof(Line) - 1) / sizeof(Line); }
    unsigned char* Slot(uint64_t index) { return lines_[(index % kSlots) * slotLines_].bytes; }

    std::size_t cameraBytes_;
    std::size_t metadataBytes_;
    std::size_t bindingBytes_;
    // A slot: the cameras, then the metadata, then the bindings, each from a line's start.
    std::size_t metadataOffset_;
    std::size_t bindingOffset_;
    std::size_t slotLines_;
    std::unique_ptr<Line[]> lines_;

    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<uint64_t> head_{0};
    uint64_t checksum_ = 0;
};

}  // namespace bench
