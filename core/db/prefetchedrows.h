#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/rowreader.h"

namespace db {

// Reads the rows of a RowReader one batch ahead of the caller, on a thread of its own: while the
// caller works on one batch of rows, the database steps through the next (SQLite's statement or
// PostgreSQL's COPY stream, and the values made into what the caller asked for). For a read of
// many rows whose every row costs the caller about as much as the database: the two run side by
// side instead of one after the other.
//
// The caller names each column's kind once, and reads a column only as its kind: its text (empty
// or nothing for NULL), its text and the class of its value as stored, its exact decimal, its
// condition, its whole number. Each value is read as the RowReader's own accessor of that kind
// reads it (on SQLite by the same inline reads of the statement, without a call through the
// reader), so it is exactly what the reader gives; a decimal is taken as read and made the
// decimal when the caller reads it (on the caller's side: the thread's is the busier), throwing
// then where the reader would. A failure of the read itself
// is thrown by next() after the rows before it.
//
// The reader is used by the thread alone from the first next() until this object goes: the
// caller touches neither it nor its connection meanwhile. Going (also during an exception) stops
// the thread and waits for it; the reader can then be dropped on the caller's thread as usual.
// On a machine with a single processor the rows are read on the caller's thread, a batch at a
// time.
class PrefetchedRows {
public:
    enum class Kind : std::uint8_t { Text, TypedText, Decimal, Boolean, Integer };

    PrefetchedRows(RowReader& reader, const std::vector<Kind>& columns);
    ~PrefetchedRows();
    PrefetchedRows(const PrefetchedRows&) = delete;
    PrefetchedRows& operator=(const PrefetchedRows&) = delete;

    // The next row; false after the last.
    bool next();

    // The text, or nothing for NULL; valid until next() (Text columns).
    std::optional<std::string_view> nullableText(int column) const {
        const TextAt& at = batch_->texts[row_ * textColumns_ + slot(column)];
        if (at.size == kNull) return std::nullopt;
        return std::string_view(batch_->bytes.data() + at.offset, at.size);
    }
    // TypedText columns, besides their text: the class of the value as stored.
    StorageClass storageClass(int column) const {
        return static_cast<StorageClass>(
            batch_->integers[row_ * integerColumns_ + columns_[static_cast<std::size_t>(column)].classSlot]);
    }
    // Decimal columns.
    core::Decimal decimal(int column) const {
        const Number& number = batch_->decimals[row_ * decimalColumns_ + slot(column)];
        return reader_.decimalOf(
            number.value,
            number.value.kind == NumberAsRead::Kind::Text
                ? std::string_view(batch_->bytes.data() + number.text.offset, number.text.size)
                : std::string_view(),
            column);
    }
    // Boolean columns.
    bool boolean(int column) const { return batch_->integers[row_ * integerColumns_ + slot(column)] != 0; }
    // Integer columns.
    qint64 integer(int column) const { return batch_->integers[row_ * integerColumns_ + slot(column)]; }

private:
    static constexpr std::uint32_t kNull = ~std::uint32_t{0};
    struct TextAt {
        std::uint32_t offset = 0;
        std::uint32_t size = kNull;
    };
    struct Number {
        NumberAsRead value;
        TextAt text;  // of a text
    };
    // Each on cache lines of its own: the thread fills one while the caller reads another.
    struct alignas(64) Batch {
        std::size_t rows = 0;
        bool last = false;         // no rows follow it
        std::exception_ptr error;  // what the read threw after `rows` rows
        std::vector<char> bytes;   // the texts' bytes, `used` of them
        std::size_t used = 0;
        std::vector<TextAt> texts;
        std::vector<Number> decimals;
        std::vector<qint64> integers;
    };

    // A column as the filling side reads it: its kind and its place among its kind's values (a
    // TypedText's text among the texts, its class among the whole numbers).
    struct Column {
        Kind kind;
        std::size_t slot;
        std::size_t classSlot = 0;
    };
    std::size_t slot(int column) const { return columns_[static_cast<std::size_t>(column)].slot; }
    // Fills `batch` from the reader: up to a batch of rows, or the last ones. `columns`: the
    // filling thread's own copy, allocated by it, so that nothing it reads at every value shares
    // a cache line with what the caller writes.
    void fill(Batch& batch, const std::vector<Column>& columns);
    // One row's values into `row` of `batch`: `Sqlite` reads the statement's columns straight.
    template <bool Sqlite>
    void fillRow(Batch& batch, std::size_t row, const std::vector<Column>& columns);
    void produce();
    // The next filled batch (on a single processor, filled here).
    std::unique_ptr<Batch> take();

    RowReader& reader_;
    std::vector<Column> columns_;
    std::size_t textColumns_ = 0, decimalColumns_ = 0, integerColumns_ = 0;

    // The caller's, written at every row: on a cache line of their own, away from what the
    // thread reads at every value.
    alignas(64) std::unique_ptr<Batch> batch_;
    std::size_t row_ = 0;
    std::size_t rows_ = 0;  // in batch_
    bool started_ = false;
    bool ended_ = false;

    alignas(64) std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> filled_;
    std::vector<std::unique_ptr<Batch>> free_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace db
