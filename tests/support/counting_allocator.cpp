// Replacements of the global allocation functions that count per thread, and for every
// thread while a window is open. Aligned blocks are carved out of a larger plain one, with
// the plain block's address kept just before the aligned address, so that one free path
// serves every form and no platform's aligned allocator is needed.
#include "support/counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Trivial thread-locals: usable before any constructor runs, even inside operator new.
thread_local uint64_t allocations = 0;
thread_local uint64_t frees = 0;
// Constant-initialised, so usable as early as the thread-locals.
std::atomic<bool> windowOpen{false};
std::atomic<uint64_t> windowAllocations{0};

// Runs once for each allocation that succeeded, after malloc has returned a block, so a failed
// request changes neither count. The thread's own counter needs no synchronisation. The shared one
// is a plain sum that orders no other data, so relaxed operations are enough.
void Counted() {
    ++allocations;
    if (windowOpen.load(std::memory_order_relaxed)) windowAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which AllocateOrThrow would take for exhausted memory and turn
    // into bad_alloc. Asking for one byte gives a zero-sized request a real block.
    void* block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr) Counted();
    return block;
}

void Free(void* block) {
    if (block == nullptr) return;
    ++frees;
    std::free(block);
}

void* AllocateAligned(std::size_t size, std::size_t alignment) {
    // Below this limit malloc's own alignment suffices and nothing is stored in front of the
    // block. FreeAligned has to make the same test with the same alignment, or it would read an
    // address that was never written.
    if (alignment < alignof(std::max_align_t)) return Allocate(size);
    // Space for the block, the worst padding and the stored address. With 8-byte pointers, 100
    // bytes aligned to 64 take 172. If raw is 0x1010, first is 0x1018 and aligned is 0x1040; the
    // address goes to 0x1038, and the block ends at 0x10A4, before raw's end at 0x10BC.
    const std::size_t room = size + alignment + sizeof(void*);
    // An unsigned sum that wraps comes out smaller than size; without this test a huge request
    // would get a tiny block.
    if (room < size) return nullptr;
    void* raw = std::malloc(room);
    if (raw == nullptr) return nullptr;
    Counted();
    const auto first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    // Rounds up by clearing the low bits, which is right only for alignments that are powers of
    // two. Starting from first, not raw, leaves a pointer's width free below the result.
    const auto aligned = (first + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void FreeAligned(void* block, std::size_t alignment) {
    if (alignment < alignof(std::max_align_t)) return Free(block);
    if (block == nullptr) return;
    ++frees;
    // The slot before the block holds what malloc returned, the only address free accepts.
    std::free(static_cast<void**>(block)[-1]);
}

void* AllocateOrThrow(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}

void* AllocateAlignedOrThrow(std::size_t size, std::size_t alignment) {
    if (void* block = AllocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}

}  // namespace

namespace test_support {

// A running total: subtract two readings taken on the same thread to measure a stretch of code. A
// block freed by another thread counts among that thread's frees.
AllocationCounts ThisThreadAllocations() { return {allocations, frees}; }

AllThreadsAllocationWindow::AllThreadsAllocationWindow() {
    // Zeroed before opening, so that no allocation counted by this window is wiped by the reset.
    windowAllocations.store(0);
    windowOpen.store(true);
}
// Closes a window whose Count() was not reached, for example when a test returns early.
AllThreadsAllocationWindow::~AllThreadsAllocationWindow() { windowOpen.store(false); }
uint64_t AllThreadsAllocationWindow::Count() {
    windowOpen.store(false);
    return windowAllocations.load();
}

}  // namespace test_support

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAlignedOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAlignedOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, static_cast<std::size_t>(alignment));
}

// The unaligned forms all end in Free, and those given a size ignore it, since free needs only the
// address.
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
// The aligned forms pass the alignment on because FreeAligned chooses by it between a plain block
// and a carved one.
void operator delete(void* block, std::align_val_t alignment) noexcept {
    FreeAligned(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
    FreeAligned(block, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
    FreeAligned(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
    FreeAligned(block, static_cast<std::size_t>(alignment));
}
// The nothrow deletes are what a nothrow new expression calls when the constructor throws, so they
// must release blocks the same way.
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    FreeAligned(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    FreeAligned(block, static_cast<std::size_t>(alignment));
}
