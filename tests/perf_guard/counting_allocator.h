// Counts every allocation and free made through the global operator new and delete, per
// thread. Linking counting_allocator.cpp into an executable replaces those operators for
// the whole process, the plugin's code and the libraries it loads included.
#pragma once

#include <cstdint>

namespace perf {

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

}  // namespace perf
