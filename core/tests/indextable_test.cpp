#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/base/hash.h"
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
    // Looked up without adding: each item found, a missing one of a shared hash not, and nothing
    // is recorded for it.
    const auto lookUp = [&](const std::string& item) {
        return table.lookUp(hashOf(item), [&](std::uint32_t i) { return items[i] == item; });
    };
    for (int n = 0; n < 5000; n += 41) EXPECT_EQ(lookUp("item" + std::to_string(n)), n);
    EXPECT_EQ(lookUp("item5000"), -1);
    EXPECT_EQ(core::IndexTable().lookUp(0, [](std::uint32_t) { return true; }), -1);

    const auto [index, added] = find("new");
    EXPECT_TRUE(added);
    EXPECT_EQ(index, 5000u);
}

// The item in a hash's first place is the one a look-up of that hash compares first, whatever its
// own hash: an item whose place is taken goes to the next free one. A free place has none, nor
// has an empty table.
TEST(IndexTable, FirstIsTheItemAHashComparesFirst) {
    core::IndexTable table;
    EXPECT_EQ(table.first(3), -1);
    const std::size_t hashes[] = {3, 3, 1027, 5};  // 1027 shares 3's place in 1,024 slots
    for (std::uint32_t n = 0; n < std::size(hashes); ++n)
        table.find(
            hashes[n], n, [](std::uint32_t) { return false; }, [&](std::uint32_t i) { return hashes[i]; });
    struct Case {
        std::size_t hash;
        std::int64_t first;
    };
    for (const Case& c : {Case{3, 0}, Case{1027, 0}, Case{4, 1}, Case{5, 2}, Case{6, 3}, Case{7, -1}}) {
        EXPECT_EQ(table.first(c.hash), c.first) << c.hash;
        table.prefetch(c.hash);
    }
}

// Room made for more items keeps every item found, on an empty table or a filled one, and sizes
// the table at once: hashes 3 and 1027, which share a place in the first 1,024 slots, each take
// their own place in a table made for 3,000 items.
TEST(IndexTable, ReserveKeepsItemsAndSizesTheTableAtOnce) {
    for (const std::uint32_t before : {0u, 10u, 700u}) {
        core::IndexTable table;
        std::vector<std::size_t> hashes;
        const auto add = [&](std::size_t hash) {
            const auto [index, added] = table.find(
                hash, std::uint32_t(hashes.size()), [&](std::uint32_t i) { return hashes[i] == hash; },
                [&](std::uint32_t i) { return hashes[i]; });
            if (added) hashes.push_back(hash);
            return std::pair{index, added};
        };
        for (std::uint32_t n = 0; n < before; ++n) add(5000 + n);
        table.reserve(3000, std::uint32_t(hashes.size()), [&](std::uint32_t i) { return hashes[i]; });
        for (std::uint32_t n = 0; n < before; ++n) {
            const auto [index, added] = add(5000 + n);
            EXPECT_FALSE(added);
            EXPECT_EQ(index, n);
        }
        const auto [three, threeAdded] = add(3);
        const auto [other, otherAdded] = add(1027);
        EXPECT_TRUE(threeAdded && otherAdded);
        EXPECT_EQ(table.first(3), std::int64_t(three)) << before;
        EXPECT_EQ(table.first(1027), std::int64_t(other)) << before;
    }
}

// The keys of the reads are small ids that differ in one part at a time: their combined hashes
// spread over the low bits the table takes (as many slots used as a fair hash fills), and the
// parts' order counts.
TEST(HashCombine, SpreadsSmallIdsOverTheLowBits) {
    constexpr std::size_t kSlots = 1 << 14;
    std::set<std::size_t> used;
    for (int a = 0; a < 100; ++a)
        for (int b = -1; b < 99; ++b) used.insert(core::hashCombine(a, b, 0, true) & (kSlots - 1));
    // 10,000 keys thrown at random into 16,384 slots fill about 7,500 of them.
    EXPECT_GT(used.size(), 7000u);
    EXPECT_NE(core::hashCombine(1, 2), core::hashCombine(2, 1));
    EXPECT_NE(core::hashCombine(0, 1), core::hashCombine(1, 0));
}

}  // namespace
