#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace core {

// Texts kept one after another in one buffer and read back by their place: the texts of a read
// of many rows that hardly repeat (trade and order numbers, times) then cost no allocation each,
// and become a QString only when one is shown. Texts are kept as read (UTF-8; NULL as empty).
class PackedTexts {
public:
    // Room for `texts` texts of `bytes` bytes in all, so that adding them moves nothing.
    void reserve(std::size_t texts, std::size_t bytes) {
        ends_.reserve(texts);
        bytes_.reserve(bytes);
    }

    // Adds a text at the next place (size() before the call). Throws std::length_error past
    // 4 GiB of text.
    void add(std::string_view text) {
        if (bytes_.size() + text.size() > UINT32_MAX) throw std::length_error("too much text to keep");
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    // The text at `place`, as added; valid until the next add().
    std::string_view view(std::size_t place) const {
        const std::uint32_t begin = place == 0 ? 0 : ends_[place - 1];
        return {bytes_.data() + begin, ends_[place] - begin};
    }
    // The same as a QString.
    QString text(std::size_t place) const {
        const std::string_view bytes = view(place);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

private:
    std::vector<char> bytes_;
    std::vector<std::uint32_t> ends_;  // per text, the end of its bytes
};

}  // namespace core
