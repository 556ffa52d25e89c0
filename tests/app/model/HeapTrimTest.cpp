/*
 * Checks HeapTrim, which is given a count at each sample through observe and returns true whenever
 * it trims, running the callback it was built with each time. The cases show that only large
 * counts trim: a wave up to 900 never does, nor does a count that stays steady at 3,000.
 */
#include "app/model/sampling/HeapTrim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(HeapTrim, TrimsWhenALargeCountHasFallenByHalfAndOnceItSettles) {
    struct Case {
        const char* name;
        std::vector<std::size_t> counts;
        // The samples after which it trims, by index.
        std::vector<std::size_t> trims;
    };
    // Falling to exactly half is enough, as {2000, 1000} trimming at index 1 shows.
    const Case cases[] = {
        {"steady", {300, 310, 290, 300}, {}},
        {"steady at a large count", {3000, 3000, 2990, 3010, 3000, 3000}, {}},
        {"a small wave never trims", {300, 900, 400, 300}, {}},
        {"halves while the count falls, then settles",
         {300, 3000, 2000, 1500, 1000, 300, 300, 300, 300},
         {3, 5, 7}},
        {"settles after it has fallen below the least peak",
         {3000, 1500, 750, 300, 300, 300, 300},
         {1, 2, 5}},
        {"settles once, however the count wanders after", {3000, 1200, 1200, 1250, 1100, 1300, 1300}, {1, 3}},
        {"exactly half", {2000, 1000}, {1}},
        {"until the count is below the least peak", {3000, 1400, 1000, 600, 300}, {1, 3}},
        {"the next wave trims again", {300, 3000, 300, 3000, 1000, 300}, {2, 4, 5}},
        {"measured from the last trim", {3000, 1500, 2500, 1300}, {1}},
        {"a slow rise and fall", {1000, 2000, 3000, 2000, 1500, 1000}, {4}},
    };
    for (const auto& c : cases) {
        int trimmed = 0;
        HeapTrim trim([&] { ++trimmed; });
        std::vector<std::size_t> trims;
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            if (trim.observe(c.counts[i]))
                trims.push_back(i);
        EXPECT_EQ(trims, c.trims) << c.name;
        // The callback must run once for every sample that observe reports as a trim, and at no
        // other time.
        EXPECT_EQ(trimmed, static_cast<int>(c.trims.size())) << c.name;
    }
}

} // namespace
} // namespace pelmora
