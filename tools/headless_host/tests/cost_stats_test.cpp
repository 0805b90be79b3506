/*
 * Checks ComputePercentiles against sample sets small or regular enough to work out by hand,
 * including an empty one, which gives zeros. The nearest rank is p percent of the count, rounded
 * up: for 3, 1, 2 the median is sorted sample 2 and p90 is sample 3.
 */
#include "cost_stats.h"

#include <gtest/gtest.h>

#include <numeric>

namespace host {
namespace {

struct Case {
    std::vector<uint64_t> samples;
    Percentiles expected;
};

TEST(CostStats, NearestRankPercentiles) {
    // Holds 1 to 100, so percentile p is p itself; the reversed copy shows that input order does
    // not matter.
    std::vector<uint64_t> hundred(100);
    std::iota(hundred.begin(), hundred.end(), 1);
    std::vector<uint64_t> hundredReversed(hundred.rbegin(), hundred.rend());
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0}},
        {{7}, {1, 7, 7, 7, 7}},
        {{3, 1, 2}, {3, 2, 3, 3, 3}},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {10, 50, 90, 100, 100}},
        {hundred, {100, 50, 90, 99, 100}},
        {hundredReversed, {100, 50, 90, 99, 100}},
        // One slow call in a thousand shows at the maximum only.
        {[] {
             std::vector<uint64_t> v(1000, 5);
             v[500] = 9000;
             return v;
         }(),
         {1000, 5, 5, 5, 9000}},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> samples = c.samples;
        const Percentiles p = ComputePercentiles(samples);
        EXPECT_EQ(p.count, c.expected.count);
        EXPECT_EQ(p.p50, c.expected.p50) << "samples " << c.samples.size();
        EXPECT_EQ(p.p90, c.expected.p90) << "samples " << c.samples.size();
        EXPECT_EQ(p.p99, c.expected.p99) << "samples " << c.samples.size();
        EXPECT_EQ(p.max, c.expected.max) << "samples " << c.samples.size();
    }
}

}  // namespace
}  // namespace host
