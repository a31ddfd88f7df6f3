#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/base/bufferpool.h"
#include "core/base/chunkedvector.h"
#include "core/base/packedtexts.h"
#include "core/db/database.h"
#include "core/db/dberror.h"

namespace db {

// The rows of one statement that a user typed (the query builder's), read on the driver's own
// handle: there a text of two statements and a statement that would write can be told and
// refused before anything runs, and no more rows are fetched than are shown.
//
// The values are kept packed and become a QVariant only when one is asked for: a cell is four
// bytes (its kind and its value's place), a number or a day eight more, a text its bytes and four
// (core::PackedTexts); a NULL is a bit of its row's marks, each row eight bytes a 64 columns and
// four more. A result of 100,000 rows of forty columns, most of them NULL, then costs
// a few allocations and little more memory than its values, which a fresh read has to touch page
// by page.
class StatementRows {
public:
    // What a cell holds.
    enum class Kind : std::uint8_t { Null, Whole, Number, Day, Text };

    // The column names as the statement gives them (PostgreSQL's in capitals, as the desk's
    // dictionary writes its names).
    QStringList columns;
    // The statement gave more rows than the limits let through; the rest were not read.
    bool cut = false;
    // ... and it was the size limit that cut it (else the row limit).
    bool cutBySize = false;

    // The rows added whole.
    int rowCount() const { return int(firsts_.size()) - (next_ == 0 ? 0 : 1); }
    Kind kind(int row, int column) const { return kindOf(cell(row, column)); }
    // A value: qlonglong, double, QDate (a day as ISO text, with midnight or nothing after it, in
    // a column declared DATE on SQLite; a date on PostgreSQL), "1"/"0" for a PostgreSQL boolean,
    // else the text; a null QVariant for NULL.
    QVariant value(int row, int column) const;
    // A row's values by column.
    QVariantList rowValues(int row) const;

    // Whether a value of `kind` stands in the column (Kind::Null: a NULL).
    bool holds(int column, Kind kind) const {
        return !seen_.empty() && ((seen_[std::size_t(column)] >> unsigned(kind)) & 1U) != 0;
    }

    // The reader adds the cells row by row, each row's columns in order. Each throws
    // std::length_error past 2^29 values of one kind, or 4 GiB of text in a block of texts.
    void addNull() { add(Kind::Null, 0); }
    void addWhole(qlonglong v) { addEight(Kind::Whole, std::bit_cast<std::uint64_t>(qint64(v))); }
    void addNumber(double v) { addEight(Kind::Number, std::bit_cast<std::uint64_t>(v)); }
    void addDay(QDate day) { addEight(Kind::Day, std::bit_cast<std::uint64_t>(qint64(day.toJulianDay()))); }
    void addText(std::string_view utf8) {
        const std::size_t place = checked(texts_.size());
        texts_.add(utf8);
        add(Kind::Text, place);
    }

private:
    // A cell: its kind in the top three bits, below them the place of its value among the values
    // kept of that kind (a text in texts_; a whole number, a number or a day in eights_). A NULL
    // has no cell, only its bit in its row's marks.
    using Cell = std::uint32_t;
    static constexpr unsigned kPlaceBits = 29;
    static constexpr Cell kPlaceMask = (Cell(1) << kPlaceBits) - 1;
    static constexpr Cell kNullCell = 0;

    static std::size_t checked(std::size_t place) {
        if (place > kPlaceMask) throw std::length_error("too many values to keep");
        return place;
    }
    // The cell of a value kept at `place` (checked), or a NULL.
    void add(Kind kind, std::size_t place) {
        if (seen_.empty()) {
            seen_.assign(std::size_t(columns.size()), 0);
            words_ = (std::size_t(columns.size()) + 63) / 64;
        }
        if (next_ == 0) {
            // Cells hold places of two lists of 2^29 values at most: their count fits 32 bits.
            firsts_.push_back(std::uint32_t(cells_.size()));
            for (std::size_t w = 0; w < words_; ++w) nulls_.push_back(0);
        }
        seen_[next_] |= std::uint8_t(1U << unsigned(kind));
        if (kind == Kind::Null)
            nulls_[nulls_.size() - words_ + next_ / 64] |= std::uint64_t(1) << (next_ % 64);
        else
            cells_.push_back(Cell(unsigned(kind)) << kPlaceBits | Cell(place));
        if (++next_ == seen_.size()) next_ = 0;
    }
    void addEight(Kind kind, std::uint64_t bits) {
        const std::size_t place = checked(eights_.size());
        eights_.push_back(bits);
        add(kind, place);
    }
    Cell cell(int row, int column) const {
        // The row's cells follow one another without its NULLs: the cell of a column comes after
        // those of the columns before it that are not NULL.
        const std::size_t marks = std::size_t(row) * words_;
        const std::size_t word = std::size_t(column) / 64;
        const std::uint64_t below = (std::uint64_t(1) << (unsigned(column) % 64)) - 1;
        const std::uint64_t own = nulls_[marks + word];
        if ((own >> (unsigned(column) % 64)) & 1U) return kNullCell;
        std::size_t nullsBefore = std::size_t(std::popcount(own & below));
        for (std::size_t w = 0; w < word; ++w) nullsBefore += std::size_t(std::popcount(nulls_[marks + w]));
        return cells_[firsts_[std::size_t(row)] + std::size_t(column) - nullsBefore];
    }
    static Kind kindOf(Cell cell) { return Kind(cell >> kPlaceBits); }
    static std::size_t placeOf(Cell cell) { return cell & kPlaceMask; }

    // The large buffers come from core::bufferpool and go back to it: a query run again takes
    // the memory of the result it replaces instead of fresh pages.
    template <class T, std::size_t kChunk>
    using Chunked = core::ChunkedVector<T, kChunk, core::PooledAllocator<T>>;

    Chunked<Cell, 65536> cells_;            // the values that are not NULL, row by row
    Chunked<std::uint32_t, 16384> firsts_;  // per row, the place of its first cell
    Chunked<std::uint64_t, 16384> nulls_;   // per row, words_ words: a bit per NULL column
    Chunked<std::uint64_t, 16384> eights_;  // the bits of each whole number, number and day
    core::BasicPackedTexts<core::PooledAllocator<char>> texts_;  // the texts as read (UTF-8)
    std::vector<std::uint8_t> seen_;  // per column, a bit per kind of value added to it
    std::size_t words_ = 0;           // the words of a row's NULL marks
    std::size_t next_ = 0;            // the column of the next value added
};

// How much one read may take.
struct ReadLimits {
    static constexpr qint64 kDefaultBytes = qint64(64) * 1024 * 1024;

    int rows = 0;  // rows read at most
    // The values' bytes read at most, as the database gives them (a text's UTF-8 bytes, 8 for a
    // number): the rows up to the one that would pass it are kept. A single value longer than
    // this is refused as too large (SQLite) or read and cut off with its row (PostgreSQL).
    qint64 bytes = kDefaultBytes;
    // Asked while the statement runs; true stops it (the read throws ReadStopped).
    std::function<bool()> stopRequested;
};

// Why a read was stopped before its end: its time limit (the connection's statementTimeoutMs) or
// the caller's request. The connection reads on afterwards.
class ReadStopped : public DbError {
public:
    enum class Reason { TimeLimit, Request };
    ReadStopped(Reason reason, int timeLimitMs, const QString& statement);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Runs one statement on a read-only connection (Database opened with readOnly) and reads no more
// of its rows than `limits` let through; the statement is finished before this returns (an open read on
// SQLite would hold up other connections' commits). Refuses (DbError) a text of more than one statement, and
// on SQLite a statement that would write. `values` are bound by position (?1, ?2 on SQLite; $1, $2 on
// PostgreSQL). On PostgreSQL the statement runs in a read-only transaction that is rolled back and the
// session is reset after it (Database::resetSession), so nothing it sets or takes outlasts it: no setting, no
// advisory lock. A failing statement throws DbError with the database's text.
//
// The connection's statementTimeoutMs bounds the whole read on both backends (0: no bound):
// SQLite checks it from its progress handler, PostgreSQL cancels the statement from here besides
// its own statement_timeout. A read that runs longer, or whose caller asks it to stop, throws
// ReadStopped.
StatementRows readStatement(Database& readOnly, const QString& statement, const ReadLimits& limits,
                            const QStringList& values = {});
// The same with a row limit and the default size limit.
StatementRows readStatement(Database& readOnly, const QString& statement, int rowLimit,
                            const QStringList& values = {});

}  // namespace db
