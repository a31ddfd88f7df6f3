#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/base/chunkedvector.h"

namespace {

// Items keep their place while the vector grows over many chunks; a copy holds its own items and
// grows as the vector it was copied from does; a move takes them over.
TEST(ChunkedVector, ItemsStayInPlaceAcrossChunksAndCopiesAreTheirOwn) {
    core::ChunkedVector<int, 4> items;
    EXPECT_EQ(items.size(), 0u);
    EXPECT_TRUE(items.empty());
    for (int i = 0; i < 11; ++i) items.push_back(i * i);
    const int* third = &items[2];
    const int* eleventh = &items[10];
    for (int i = 11; i < 30; ++i) items.push_back(i * i);
    EXPECT_EQ(&items[2], third);  // growing moved nothing
    EXPECT_EQ(&items[10], eleventh);
    ASSERT_EQ(items.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(items[std::size_t(i)], i * i) << i;
    EXPECT_EQ(items.back(), 29 * 29);

    core::ChunkedVector<int, 4> copy = items;
    copy[5] = -1;
    const int* copied = &copy[29];
    copy.push_back(7);
    copy.push_back(8);
    copy.push_back(9);
    EXPECT_EQ(&copy[29], copied);  // a copy's last chunk has room too
    EXPECT_EQ(items[5], 25);
    EXPECT_EQ(items.size(), 30u);
    ASSERT_EQ(copy.size(), 33u);
    EXPECT_EQ(copy[5], -1);
    EXPECT_EQ(copy[29], 29 * 29);
    EXPECT_EQ(copy[32], 9);

    core::ChunkedVector<int, 4> assigned;
    assigned.push_back(1);
    assigned = copy;
    EXPECT_EQ(assigned.size(), 33u);
    EXPECT_EQ(assigned[30], 7);
    const int* kept = &assigned[4];
    const core::ChunkedVector<int, 4> moved = std::move(assigned);
    EXPECT_EQ(moved.size(), 33u);
    EXPECT_EQ(&moved[4], kept);  // a move takes the chunks as they are
    EXPECT_EQ(moved[4], 16);
}

// Items without a default value are made in place.
TEST(ChunkedVector, MakesItemsInPlace) {
    struct Named {
        Named(std::string n, int v) : name(std::move(n)), value(v) {}
        std::string name;
        int value;
    };
    core::ChunkedVector<Named, 2> items;
    Named& first = items.emplace_back("one", 1);
    for (int i = 2; i <= 9; ++i) items.emplace_back("n" + std::to_string(i), i);
    EXPECT_EQ(&items[0], &first);
    EXPECT_EQ(first.name, "one");
    EXPECT_EQ(items[8].name, "n9");
    EXPECT_EQ(items.back().value, 9);
}

}  // namespace
