#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace core {

// One hash of several parts (ids, counts, flags, other hashes such as Decimal::hash()), for the
// keys of the reads' tables. Each part is folded in by a multiplication and the whole is mixed at
// the end, so that its low bits (the bits IndexTable and std::unordered_map take) depend on every
// bit of every part; parts in another order give another hash.
template <std::integral... Parts>
constexpr std::size_t hashCombine(Parts... parts) noexcept {
    std::uint64_t h = 0;
    ((h = (h ^ static_cast<std::uint64_t>(parts)) * 0x9e3779b97f4a7c15ULL), ...);
    h ^= h >> 32;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace core
