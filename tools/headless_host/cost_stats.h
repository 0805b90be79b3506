// Percentiles of measured costs, by the nearest-rank rule: the p-th percentile is the
// smallest sample that at least p percent of the samples do not exceed.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct Percentiles {
    uint64_t count = 0;
    uint64_t p50 = 0;
    uint64_t p90 = 0;
    uint64_t p99 = 0;
    uint64_t max = 0;
};

// Sorts `samples` in place. All zero for no samples.
Percentiles ComputePercentiles(std::vector<uint64_t>& samples);

}  // namespace host
