#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/indextable.h"

namespace core {

// Per text, its place among them in QString order; equal texts take the same place. Rows keyed
// by ids of texts are then ordered as by their texts with integer comparisons.
inline std::vector<int> textRanks(const std::vector<QString>& texts) {
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return texts[static_cast<std::size_t>(a)] < texts[static_cast<std::size_t>(b)];
    });
    std::vector<int> rank(texts.size());
    int place = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 &&
            texts[static_cast<std::size_t>(order[i - 1])] != texts[static_cast<std::size_t>(order[i])])
            ++place;
        rank[static_cast<std::size_t>(order[i])] = place;
    }
    return rank;
}

// The texts of one read, each kept once under a small integer id: columns of few distinct values
// (branches, groups, clients, symbols, types) then cost one lookup a row, and grouping or
// ordering works on the ids. A read of a million rows looks a text up a million times: the bytes
// of all texts lie one after the other in one buffer, found through a table of ids that compares
// a stored hash before any bytes, so a lookup reads two or three places and allocates nothing.
class TextPool {
public:
    // The id of `text` (as read; NULL reads as empty), adding it when new.
    int intern(std::string_view text) {
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(text));
        const auto [id, added] = table_.find(
            hash, static_cast<std::uint32_t>(texts_.size()),
            [&](std::uint32_t at) { return hashes_[at] == hash && bytesOf(at) == text; },
            [&](std::uint32_t at) { return hashes_[at]; });
        if (added) {
            bytes_.append(text);
            ends_.push_back(bytes_.size());
            hashes_.push_back(hash);
            texts_.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        return static_cast<int>(id);
    }

    // The id of a text already converted, adding it when new.
    int intern(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        return intern(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }

    const QString& text(int id) const { return texts_[static_cast<std::size_t>(id)]; }
    // The bytes of an id's text, as interned.
    std::string_view bytes(int id) const { return bytesOf(static_cast<std::uint32_t>(id)); }
    int size() const { return static_cast<int>(texts_.size()); }

    // Per id, its place among all the texts in text order (QString order, the empty text first).
    std::vector<int> ranks() const;

private:
    std::string_view bytesOf(std::uint32_t id) const {
        const std::size_t from = id == 0 ? 0 : ends_[id - 1];
        return std::string_view(bytes_).substr(from, ends_[id] - from);
    }

    IndexTable table_;
    std::vector<std::uint32_t> hashes_;  // each text's hash
    std::string bytes_;                  // the texts' UTF-8 bytes one after the other
    std::vector<std::size_t> ends_;      // where each text ends in bytes_
    std::vector<QString> texts_;
};

inline std::vector<int> TextPool::ranks() const {
    return textRanks(texts_);
}

// The ids of a text column that keeps NULL apart from every text, the empty one too (as GROUP BY
// does): 0 for NULL, else the text's id in a pool plus 1.
class NullableTextPool {
public:
    int intern(std::optional<std::string_view> text) { return text ? pool_.intern(*text) + 1 : 0; }
    // Whether `id` is the id of `text`.
    bool holds(int id, std::optional<std::string_view> text) const {
        return text ? id > 0 && pool_.bytes(id - 1) == *text : id == 0;
    }
    // The text of an id as a row shows it: empty for NULL.
    QString text(int id) const { return id == 0 ? QString() : pool_.text(id - 1); }
    // Per id, its place in the order of the texts as rows show them (NULL as the empty text,
    // which shares its place).
    std::vector<int> ranks() const;

private:
    TextPool pool_;
};

inline std::vector<int> NullableTextPool::ranks() const {
    std::vector<QString> texts(static_cast<std::size_t>(pool_.size()) + 1);
    for (int id = 0; id < pool_.size(); ++id) texts[static_cast<std::size_t>(id) + 1] = pool_.text(id);
    return textRanks(texts);
}

// The last text of one column and its id in a pool: a column read in runs of one value (the
// client, its name, branch and group over a client's positions) then skips the pool's lookup
// while the value repeats. The last text is compared where the pool keeps it, so a value that
// changes every row costs no copy. One pool for each RepeatedText.
class RepeatedText {
public:
    int intern(TextPool& pool, std::string_view text) {
        if (id_ < 0 || text != pool.bytes(id_)) id_ = pool.intern(text);
        return id_;
    }
    // The same for a pool that keeps NULL apart: NULL and the empty text are two texts.
    int intern(NullableTextPool& pool, std::optional<std::string_view> text) {
        if (id_ < 0 || !pool.holds(id_, text)) id_ = pool.intern(text);
        return id_;
    }

private:
    int id_ = -1;
};

}  // namespace core
