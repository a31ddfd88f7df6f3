#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/stoppablesort.h"

namespace {

// Orders as std::stable_sort does, equal keys in the order they came, over runs and the merges of
// runs; stops when asked, saying so.
TEST(StoppableStableSort, OrdersAsAStableSortAndStopsWhenAsked) {
    for (const int count : {0, 1, 4095, 4096, 4097, 9000, 50000}) {
        SCOPED_TRACE(count);
        std::vector<std::pair<int, int>> values;  // key, place it came in
        for (int i = 0; i < count; ++i) values.emplace_back((i * 7919) % 97, i);
        std::vector<std::pair<int, int>> expected = values;
        const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(expected.begin(), expected.end(), byKey);
        EXPECT_TRUE(core::stoppableStableSort(values, byKey, [] { return false; }));
        EXPECT_EQ(values, expected);
    }
    std::vector<int> many(100000);
    for (int i = 0; i < int(many.size()); ++i) many[std::size_t(i)] = (i * 31) % 1000;
    int asked = 0;
    EXPECT_FALSE(core::stoppableStableSort(many, std::less<int>(), [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
}

}  // namespace
