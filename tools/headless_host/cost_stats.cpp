#include "cost_stats.h"

#include <algorithm>

namespace host {

Percentiles ComputePercentiles(std::vector<uint64_t>& samples) {
    Percentiles result;
    result.count = samples.size();
    if (samples.empty()) return result;
    std::sort(samples.begin(), samples.end());
    const uint64_t n = samples.size();
    // Rank ceil(p * n / 100), counted from 1, in integers so that no rounding moves it.
    auto at = [&](uint64_t percent) { return samples[(percent * n + 99) / 100 - 1]; };
    result.p50 = at(50);
    result.p90 = at(90);
    result.p99 = at(99);
    result.max = samples.back();
    return result;
}

}  // namespace host
