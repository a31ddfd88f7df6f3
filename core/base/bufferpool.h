#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace core {

// Large buffers kept once freed, for the next read of many rows to take instead of fresh memory:
// memory the system maps anew costs a page fault on the first touch of each page, which made up
// about a fifth of a typed query of 100,000 trades read again and again. Only buffers of 64 KiB
// or more are kept, in sizes rounded up to 64 KiB, at most 64 MiB of them in all (the rest is
// freed); smaller ones go to the ordinary allocator. Safe from any thread.
namespace bufferpool {

constexpr std::size_t kSmallest = std::size_t(64) * 1024;
constexpr std::size_t kKeptAtMost = std::size_t(64) * 1024 * 1024;

// A buffer of at least `bytes` bytes (kSmallest or more), a kept one of the same rounded size if
// there is one.
void* take(std::size_t bytes);
// Hands back a buffer take() gave for `bytes`: kept while the pool holds less than kKeptAtMost.
void give(void* buffer, std::size_t bytes) noexcept;
// The bytes kept now.
std::size_t keptBytes();

}  // namespace bufferpool

// An allocator whose large buffers come from and go back to the pool (above); small ones are
// ordinary. For the containers of a read that is made and dropped again and again.
template <class T>
class PooledAllocator {
public:
    using value_type = T;

    PooledAllocator() = default;
    template <class U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < bufferpool::kSmallest) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(bufferpool::take(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < bufferpool::kSmallest)
            ::operator delete(p);
        else
            bufferpool::give(p, bytes);
    }

    friend bool operator==(const PooledAllocator&, const PooledAllocator&) { return true; }
};

}  // namespace core
