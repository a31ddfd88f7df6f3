#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace core {

// An open-addressing table of the indices of items kept elsewhere, in the order they were added
// (a vector, fixed chunks): a read of a million rows finds each row's item by a hash and a
// comparison, without a node allocation an item. The table holds no keys: the caller says
// whether the item at an index is the one sought, and gives an item's hash when the table grows.
class IndexTable {
public:
    // The index of the item of hash `hash` for which `same(index)` holds, with false. When there
    // is none, `next` (the number of items so far: the index the caller's new item takes) is
    // recorded and returned with true. `hashOf(index)` gives the hash of an item added before.
    template <class Same, class HashOf>
    std::pair<std::uint32_t, bool> find(std::size_t hash, std::uint32_t next, Same&& same, HashOf&& hashOf) {
        if ((std::size_t(next) + 1) * 2 > slots_.size())
            rebuild(std::max<std::size_t>(slots_.size() * 2, 1024), next, hashOf);
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at] != 0) {
            const std::uint32_t index = slots_[at] - 1;
            if (same(index)) return {index, false};
            at = (at + 1) & mask;
        }
        slots_[at] = next + 1;
        return {next, true};
    }

    // The index of the item of hash `hash` for which `same(index)` holds, or -1: nothing is added.
    template <class Same>
    std::int64_t lookUp(std::size_t hash, Same&& same) const {
        if (slots_.empty()) return -1;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask)
            if (same(slots_[at] - 1)) return std::int64_t(slots_[at] - 1);
        return -1;
    }

    // Fetches the first place of hash `hash` into the cache, for a find() or lookUp() of it a
    // little later: a read of many rows asks for a row's place while it reads the next rows.
    void prefetch(std::size_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    // The item in the first place of hash `hash`, the one a find() or lookUp() compares first, or
    // -1 when that place is free: for fetching the item into the cache before the look-up.
    std::int64_t first(std::size_t hash) const {
        if (slots_.empty()) return -1;
        return std::int64_t(slots_[hash & (slots_.size() - 1)]) - 1;
    }

    // Makes room for `items` items in all, so that adding them does not grow the table again;
    // `count` and `hashOf` as in find() (the items added so far and their hashes).
    template <class HashOf>
    void reserve(std::size_t items, std::uint32_t count, HashOf&& hashOf) {
        std::size_t size = std::max<std::size_t>(slots_.size(), 1024);
        while ((items + 1) * 2 > size) size *= 2;
        if (size > slots_.size()) rebuild(size, count, hashOf);
    }

private:
    template <class HashOf>
    void rebuild(std::size_t size, std::uint32_t count, HashOf& hashOf) {
        std::vector<std::uint32_t> table(size, 0);
        const std::size_t mask = table.size() - 1;
        for (std::uint32_t index = 0; index < count; ++index) {
            std::size_t at = hashOf(index) & mask;
            while (table[at] != 0) at = (at + 1) & mask;
            table[at] = index + 1;
        }
        slots_.swap(table);
    }

    std::vector<std::uint32_t> slots_;  // 0: free, else an index + 1; a power of two of them
};

}  // namespace core
