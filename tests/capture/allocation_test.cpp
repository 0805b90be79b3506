// Where the pipeline must not allocate: a steady stream of frames of one shape, and
// DestroyCapture, which cannot report a failed allocation.
//
// This executable replaces the global operator new to count calls made inside a window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "capture_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* Allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}

// Allocations made between construction and Count().
class AllocationWindow {
public:
    AllocationWindow() {
        allocations.store(0);
        counting.store(true);
    }
    ~AllocationWindow() { counting.store(false); }
    int Count() {
        counting.store(false);
        return allocations.load();
    }
};
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace test_support {
namespace {

using AllocationTest = CaptureFixture;

TEST_F(AllocationTest, SteadyStreamOfFramesAllocatesNothing) {
    ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolMock), Ok);
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    vun::plom::ResourceContext* context = GetResourceContext(capture);
    FrameData frame = MakeFrame(1, 3);
    frame.metadata = std::string(64, 'm');
    frame.context = context;
    frame.bindings = {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}};
    const RenderFrame view = frame.View();

    // The first frames make the copies and the context entries that later ones reuse;
    // however many frames the queue keeps storage for, these have filled each of them.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(SubmitRenderFrame(capture, &view), Ok);
        RenderEvent(capture);
    }
    AllocationWindow window;
    for (int i = 0; i < 1000; ++i) {
        SubmitRenderFrame(capture, &view);
        RenderEvent(capture);
    }
    EXPECT_EQ(window.Count(), 0);
}

TEST_F(AllocationTest, DestroyingEveryCaptureAllocatesNothing) {
    ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolMock), Ok);
    std::vector<Capture*> captures;
    for (int i = 0; i < 8; ++i) captures.push_back(NewCapture());
    DestroyCaptureProtocol();  // nothing to wait for

    AllocationWindow window;
    for (Capture* capture : captures) DestroyCapture(capture);
    EXPECT_EQ(window.Count(), 0);
}

}  // namespace
}  // namespace test_support
