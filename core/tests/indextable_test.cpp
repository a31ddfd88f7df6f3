#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/indextable.h"

namespace {

// Items added in order get their numbers; an item asked for again is found, also when many share
// one hash and after the table has grown past its first size several times.
TEST(IndexTable, FindsEachItemAcrossCollisionsAndGrowth) {
    core::IndexTable table;
    std::vector<std::string> items;
    const auto hashOf = [](const std::string& item) { return item.size() % 7; };  // many collisions
    const auto find = [&](const std::string& item) {
        return table.find(
            hashOf(item), std::uint32_t(items.size()), [&](std::uint32_t i) { return items[i] == item; },
            [&](std::uint32_t i) { return hashOf(items[i]); });
    };
    for (int n = 0; n < 5000; ++n) {
        const std::string item = "item" + std::to_string(n);
        const auto [index, added] = find(item);
        ASSERT_TRUE(added) << item;
        ASSERT_EQ(index, std::uint32_t(n));
        items.push_back(item);
    }
    for (int n = 0; n < 5000; n += 37) {
        const auto [index, added] = find("item" + std::to_string(n));
        EXPECT_FALSE(added);
        EXPECT_EQ(index, std::uint32_t(n));
    }
    const auto [index, added] = find("new");
    EXPECT_TRUE(added);
    EXPECT_EQ(index, 5000u);
}

}  // namespace
