#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace core {

// Sorts `values` stably by `less`, as std::stable_sort does, asking `stop()` after every few
// thousand elements placed: work that a newer request has made pointless (a sort of a grid's
// million rows overtaken by the next click) ends within a moment and frees what it holds. Returns
// false when stopped, `values` then in no particular order. A bottom-up merge sort: runs sorted
// alone, then merged in passes through a buffer of the same size, equal elements never passing
// one another.
template <class T, class Less, class Stop>
bool stoppableStableSort(std::vector<T>& values, Less less, Stop stop) {
    constexpr std::size_t kStep = 4096;
    const std::size_t n = values.size();
    for (std::size_t from = 0; from < n; from += kStep) {
        if (stop()) return false;
        std::stable_sort(values.begin() + std::ptrdiff_t(from),
                         values.begin() + std::ptrdiff_t(std::min(from + kStep, n)), less);
    }
    if (n <= kStep) return true;
    std::vector<T> merged(n);
    std::size_t sinceAsked = 0;
    for (std::size_t width = kStep; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            std::size_t a = low;
            std::size_t b = middle;
            std::size_t out = low;
            while (a < middle && b < high) {
                // The left run's element first where both are equal: stable.
                merged[out++] = less(values[b], values[a]) ? std::move(values[b++]) : std::move(values[a++]);
                if (++sinceAsked == kStep) {
                    sinceAsked = 0;
                    if (stop()) return false;
                }
            }
            std::move(values.begin() + std::ptrdiff_t(a), values.begin() + std::ptrdiff_t(middle),
                      merged.begin() + std::ptrdiff_t(out));
            out += middle - a;
            std::move(values.begin() + std::ptrdiff_t(b), values.begin() + std::ptrdiff_t(high),
                      merged.begin() + std::ptrdiff_t(out));
        }
        values.swap(merged);
    }
    return true;
}

}  // namespace core
