#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace core {

// Items in chunks of a fixed size: it grows without moving (or copying) what it holds, so an
// item's address stays good while more are added, and a large one takes no more room than its
// items and one chunk (a vector that doubles copies every item it holds and may keep twice the
// room). The reads of a million rows keep their rows, holdings and lines in one. The chunks come
// from `Alloc` (core::PooledAllocator for a read made and dropped again and again).
template <class T, std::size_t kChunk = 4096, class Alloc = std::allocator<T>>
class ChunkedVector {
    static_assert(kChunk > 0 && (kChunk & (kChunk - 1)) == 0, "a chunk holds a power of two of items");

public:
    ChunkedVector() = default;
    ChunkedVector(ChunkedVector&&) noexcept = default;
    ChunkedVector& operator=(ChunkedVector&&) noexcept = default;
    // A copy holds its own items, in chunks of its own (each with room for a whole chunk, so that
    // the copy too grows without moving them).
    ChunkedVector(const ChunkedVector& other) : size_(other.size_) {
        chunks_.reserve(other.chunks_.size());
        for (const Chunk& chunk : other.chunks_) {
            chunks_.emplace_back().reserve(kChunk);
            chunks_.back().insert(chunks_.back().end(), chunk.begin(), chunk.end());
        }
    }
    ChunkedVector& operator=(const ChunkedVector& other) {
        if (this != &other) *this = ChunkedVector(other);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    const T& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    T& back() { return chunks_.back().back(); }
    const T& back() const { return chunks_.back().back(); }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ % kChunk == 0) chunks_.emplace_back().reserve(kChunk);
        T& item = chunks_.back().emplace_back(std::forward<Args>(args)...);
        ++size_;
        return item;
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }

private:
    using Chunk = std::vector<T, Alloc>;

    std::vector<Chunk> chunks_;  // each with room for kChunk items: filled, never grown
    std::size_t size_ = 0;
};

}  // namespace core
