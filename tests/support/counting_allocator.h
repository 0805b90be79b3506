// Counts the allocations and frees made through the global operator new and delete.
// Linking the counting_allocator object library into an executable replaces those
// operators for the whole process, the plugin's code and the shared libraries it loads
// included (where they share the executable's C++ runtime). An executable can hold only
// one replacement, so every counting test and benchmark links this one.
#pragma once

#include <cstdint>

namespace test_support {

struct AllocationCounts {
    uint64_t allocations = 0;
    uint64_t frees = 0;

    AllocationCounts operator-(const AllocationCounts& earlier) const {
        return {allocations - earlier.allocations, frees - earlier.frees};
    }
};

// What the calling thread has allocated and freed since it started. Freeing a null
// pointer is not counted: it frees nothing.
AllocationCounts ThisThreadAllocations();

// Counts the allocations of every thread in the process from its construction until
// Count(). One window at a time; while none is open, counting costs a relaxed load.
class AllThreadsAllocationWindow {
public:
    AllThreadsAllocationWindow();
    ~AllThreadsAllocationWindow();
    AllThreadsAllocationWindow(const AllThreadsAllocationWindow&) = delete;
    AllThreadsAllocationWindow& operator=(const AllThreadsAllocationWindow&) = delete;

    // Closes the window and says how many allocations it saw.
    uint64_t Count();
};

}  // namespace test_support
