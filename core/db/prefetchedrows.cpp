/*
 * Moves rows from a RowReader to its caller through a few batches that circulate between two
 * queues: free_ holds those to fill, filled_ those waiting to be read, both guarded by mutex_. The
 * first next() has take() start the thread, which loops in produce(): it takes a free batch, fills
 * it row by row without the lock and queues it. next() walks the rows of batch_ and exchanges it
 * in take() when they run out. A read error travels inside the last batch, so it reaches the
 * caller in row order.
 */
#include "core/db/prefetchedrows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/db/rowreader.h"
#include "core/db/sqlitecolumns.h"

namespace db {

namespace {

// Rows per batch, and batches at most in the caller's hands, filled and waiting, and being
// filled: enough for the two sides to rarely wait on each other, little enough to stay in the
// processor's caches.
constexpr std::size_t kBatchRows = 2048;
constexpr std::size_t kBatches = 4;

// Copies `size` bytes, reading and writing none beyond them. The texts of a row are mostly short
// (codes, names, dates): a call of the library's copy for each would cost more than the copying.
[[gnu::always_inline]] inline void copyBytes(char* to, const char* from, std::size_t size) {
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {  // two copies of eight that may overlap
        // For 11 bytes the copies cover bytes 0 to 7 and 3 to 10.
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    }
}

}  // namespace

// Texts, decimals and whole numbers are numbered separately, with Boolean and Integer sharing one
// numbering. The columns Text, Integer, TypedText give the texts slots 0 and 1, the integer slot 0
// and the TypedText's class slot 1, so a row takes two texts and two whole numbers.
PrefetchedRows::PrefetchedRows(RowReader& reader, const std::vector<Kind>& columns) : reader_(reader) {
    columns_.reserve(columns.size());
    for (const Kind kind : columns) {
        std::size_t& count = kind == Kind::Text || kind == Kind::TypedText ? textColumns_
                             : kind == Kind::Decimal                       ? decimalColumns_
                                                                           : integerColumns_;
        Column& column = columns_.emplace_back(Column{kind, count++});
        if (kind == Kind::TypedText) column.classSlot = integerColumns_++;
    }
}

PrefetchedRows::~PrefetchedRows() {
    {
        // Set under the lock, so the thread cannot check its condition, miss the change and then
        // sleep for good. A thread inside fill() finishes its batch before it sees this, and the
        // join waits that long.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

template <bool Sqlite>
void PrefetchedRows::fillRow(Batch& batch, std::size_t row, const std::vector<Column>& columns) {
    sqlite3_stmt* const stmt = reader_.stmt_;
    const auto put = [&batch](TextAt& at, const std::optional<std::string_view>& text) {
        if (!text) {
            at = TextAt{};
            return;
        }
        const std::size_t size = text->size();
        // The texts are kept as offsets into bytes, not as pointers, because this growth may move
        // the buffer in the middle of a row.
        if (batch.used + size > batch.bytes.size())
            batch.bytes.resize(std::max(batch.bytes.size() * 2, batch.used + size));
        copyBytes(batch.bytes.data() + batch.used, text->data(), size);
        at.offset = static_cast<std::uint32_t>(batch.used);
        at.size = static_cast<std::uint32_t>(size);
        batch.used += size;
    };
    // Values lie row after row: with two text columns, row 3 has its texts at 6 and 7.
    TextAt* const texts = batch.texts.data() + row * textColumns_;
    Number* const decimals = batch.decimals.data() + row * decimalColumns_;
    qint64* const integers = batch.integers.data() + row * integerColumns_;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const int c = static_cast<int>(column);
        const Column& plan = columns[column];
        switch (plan.kind) {
            case Kind::TypedText:
                // The class first: reading a number as a text makes it a text as well.
                integers[plan.classSlot] = static_cast<qint64>(Sqlite ? sqlitecolumns::storageClass(stmt, c)
                                                                      : reader_.storageClass(c));
                [[fallthrough]];
            case Kind::Text:
                put(texts[plan.slot],
                    Sqlite ? sqlitecolumns::nullableText(stmt, c) : reader_.nullableText(c));
                break;
            case Kind::Decimal: {
                Number& number = decimals[plan.slot];
                std::string_view text;
                number.value =
                    Sqlite ? sqlitecolumns::numberAsRead(stmt, c, text) : reader_.numberAsRead(c, text);
                // Other kinds leave number.text as an earlier batch set it; decimal() looks at it
                // only for a Text.
                if (number.value.kind == NumberAsRead::Kind::Text) put(number.text, text);
                break;
            }
            case Kind::Boolean:
                integers[plan.slot] =
                    (Sqlite ? sqlite3_column_int64(stmt, c) != 0 : reader_.boolean(c)) ? 1 : 0;
                break;
            case Kind::Integer:
                integers[plan.slot] = Sqlite ? sqlite3_column_int64(stmt, c) : reader_.integer(c);
                break;
        }
    }
}

void PrefetchedRows::fill(Batch& batch, const std::vector<Column>& columns) {
    batch.rows = 0;
    batch.last = false;
    batch.error = nullptr;
    batch.used = 0;
    if (batch.bytes.empty()) batch.bytes.resize(kBatchRows * 64);  // grown when a batch needs more
    batch.texts.resize(kBatchRows * textColumns_);
    batch.decimals.resize(kBatchRows * decimalColumns_);
    batch.integers.resize(kBatchRows * integerColumns_);
    const bool sqlite = reader_.stmt_ != nullptr;
    std::size_t row = 0;
    try {
        for (; row < kBatchRows; ++row) {
            if (!reader_.next()) {
                batch.last = true;
                break;
            }
            if (sqlite)
                fillRow<true>(batch, row, columns);
            else
                fillRow<false>(batch, row, columns);
        }
    } catch (...) {
        // An exception leaving the thread's function would end the program. row counts only the
        // rows completed, so the caller still gets those before the failure.
        batch.error = std::current_exception();
        batch.last = true;
    }
    batch.rows = row;
}

void PrefetchedRows::produce() {
    const std::vector<Column> plan = columns_;
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_) return;
            batch = std::move(free_.back());
            free_.pop_back();
        }
        fill(*batch, plan);
        // Read before the batch is handed over, as the caller may own it from then on.
        const bool last = batch->last;
        {
            std::lock_guard lock(mutex_);
            filled_.push_back(std::move(batch));
        }
        changed_.notify_all();
        if (last) return;
    }
}

std::unique_ptr<PrefetchedRows::Batch> PrefetchedRows::take() {
    if (!started_) {
        started_ = true;
        // hardware_concurrency() may give 0 when the count is unknown; the rows are then read on
        // the caller's thread too.
        if (std::thread::hardware_concurrency() > 1) {
            for (std::size_t i = 0; i < kBatches; ++i) free_.push_back(std::make_unique<Batch>());
            thread_ = std::thread([this] { produce(); });
        }
    }
    if (!thread_.joinable()) {
        // On the caller's thread: the batch just read is filled again.
        std::unique_ptr<Batch> batch = batch_ ? std::move(batch_) : std::make_unique<Batch>();
        fill(*batch, columns_);
        return batch;
    }
    std::unique_lock lock(mutex_);
    if (batch_) {
        free_.push_back(std::move(batch_));
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !filled_.empty(); });
    std::unique_ptr<Batch> batch = std::move(filled_.front());
    filled_.pop_front();
    return batch;
}

bool PrefetchedRows::next() {
    if (row_ + 1 < rows_) {
        ++row_;
        return true;
    }
    while (!ended_) {
        // The thread ends after a last batch, so another take() would wait for good. ended_ is set
        // before the throw, which makes every later next() return false.
        if (batch_ && batch_->last) {
            ended_ = true;
            rows_ = 0;
            if (batch_->error) std::rethrow_exception(batch_->error);
            return false;
        }
        // A batch can come back empty: 4096 rows make two full batches and a third with no rows,
        // marked last, on which the loop then ends.
        batch_ = take();
        row_ = 0;
        rows_ = batch_->rows;
        if (rows_ > 0) return true;
    }
    return false;
}

}  // namespace db
