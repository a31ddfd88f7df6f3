#include "core/db/prefetchedrows.h"

#include <utility>

#include "core/db/rowreader.h"

namespace db {

namespace {

// Rows per batch, and batches at most in the caller's hands, filled and waiting, and being
// filled: enough for the two sides to rarely wait on each other, little enough to stay in the
// processor's caches.
constexpr std::size_t kBatchRows = 2048;
constexpr std::size_t kBatches = 4;

}  // namespace

PrefetchedRows::PrefetchedRows(RowReader& reader, const std::vector<Kind>& columns) : reader_(reader) {
    columns_.reserve(columns.size());
    for (const Kind kind : columns) {
        std::size_t& count = kind == Kind::Text      ? textColumns_
                             : kind == Kind::Decimal ? decimalColumns_
                                                     : integerColumns_;
        columns_.push_back({kind, count++});
    }
}

PrefetchedRows::~PrefetchedRows() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PrefetchedRows::fill(Batch& batch, const std::vector<Column>& columns) {
    batch.rows = 0;
    batch.last = false;
    batch.error = nullptr;
    batch.bytes.clear();
    batch.texts.resize(kBatchRows * textColumns_);
    batch.decimals.resize(kBatchRows * decimalColumns_);
    batch.integers.resize(kBatchRows * integerColumns_);
    const std::size_t texts = textColumns_, decimals = decimalColumns_, integers = integerColumns_;
    std::size_t row = 0;
    try {
        for (; row < kBatchRows; ++row) {
            if (!reader_.next()) {
                batch.last = true;
                break;
            }
            for (std::size_t column = 0; column < columns.size(); ++column) {
                const int c = static_cast<int>(column);
                const std::size_t slot = columns[column].slot;
                switch (columns[column].kind) {
                    case Kind::Text: {
                        TextAt& at = batch.texts[row * texts + slot];
                        const std::optional<std::string_view> text = reader_.nullableText(c);
                        if (text) {
                            at.offset = static_cast<std::uint32_t>(batch.bytes.size());
                            at.size = static_cast<std::uint32_t>(text->size());
                            batch.bytes.append(*text);
                        } else {
                            at = TextAt{};
                        }
                        break;
                    }
                    case Kind::Decimal: {
                        Number& number = batch.decimals[row * decimals + slot];
                        std::string_view text;
                        number.value = reader_.numberAsRead(c, text);
                        if (number.value.kind == NumberAsRead::Kind::Text) {
                            number.text.offset = static_cast<std::uint32_t>(batch.bytes.size());
                            number.text.size = static_cast<std::uint32_t>(text.size());
                            batch.bytes.append(text);
                        }
                        break;
                    }
                    case Kind::Boolean:
                        batch.integers[row * integers + slot] = reader_.boolean(c) ? 1 : 0;
                        break;
                    case Kind::Integer:
                        batch.integers[row * integers + slot] = reader_.integer(c);
                        break;
                }
            }
        }
    } catch (...) {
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
        if (batch_ && batch_->last) {
            ended_ = true;
            rows_ = 0;
            if (batch_->error) std::rethrow_exception(batch_->error);
            return false;
        }
        batch_ = take();
        row_ = 0;
        rows_ = batch_->rows;
        if (rows_ > 0) return true;
    }
    return false;
}

}  // namespace db
