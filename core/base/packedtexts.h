#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace core {

// Texts kept one after another and read back by their place: the texts of a read of many rows
// that hardly repeat (trade and order numbers, times) then cost no allocation each, and become a
// QString only when one is shown. Texts are kept as read (UTF-8; NULL as empty).
//
// The texts go in blocks of a fixed number of texts, each block one buffer of bytes and one of
// ends: a list of millions of texts grows block by block and never copies what it holds. The
// first block grows as texts come; every later one is made, once, as large as the block before
// it needed, so a read of many rows moves almost nothing. The blocks come from `Alloc`
// (core::PooledAllocator<char> for a read made and dropped again and again).
template <class Alloc = std::allocator<char>>
class BasicPackedTexts {
public:
    // 2^blockShift texts a block.
    explicit BasicPackedTexts(int blockShift = 15)
        : shift_(blockShift), mask_((std::size_t(1) << blockShift) - 1) {}

    // Adds a text at the next place (size() before the call). Throws std::length_error past
    // 4 GiB of text in one block.
    void add(std::string_view text) {
        if ((size_ & mask_) == 0) startBlock();
        Block& block = blocks_.back();
        if (block.bytes.size() + text.size() > UINT32_MAX) throw std::length_error("too much text to keep");
        block.bytes.insert(block.bytes.end(), text.begin(), text.end());
        block.ends.push_back(static_cast<std::uint32_t>(block.bytes.size()));
        ++size_;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The text at `place`, as added; valid until the next add().
    std::string_view view(std::size_t place) const {
        const Block& block = blocks_[place >> shift_];
        const std::size_t at = place & mask_;
        const std::uint32_t begin = at == 0 ? 0 : block.ends[at - 1];
        return {block.bytes.data() + begin, block.ends[at] - begin};
    }
    // The same as a QString.
    QString text(std::size_t place) const {
        const std::string_view bytes = view(place);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

private:
    struct Block {
        std::vector<char, Alloc> bytes;
        std::vector<std::uint32_t,
                    typename std::allocator_traits<Alloc>::template rebind_alloc<std::uint32_t>>
            ends;  // per text, the end of its bytes in `bytes`
    };

    void startBlock() {
        Block block;
        if (!blocks_.empty()) {
            // A full block before it: this one gets the room that one needed, and an eighth more.
            const std::size_t before = blocks_.back().bytes.size();
            block.bytes.reserve(before + before / 8);
            block.ends.reserve(mask_ + 1);
        }
        blocks_.push_back(std::move(block));
    }

    int shift_;
    std::size_t mask_;
    std::size_t size_ = 0;
    std::vector<Block> blocks_;
};

using PackedTexts = BasicPackedTexts<>;

}  // namespace core
