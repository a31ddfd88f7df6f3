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

PrefetchedRows::PrefetchedRows(RowReader& reader, std::vector<Kind> columns)
    : reader_(reader), kinds_(std::move(columns)), slot_(kinds_.size()) {
    for (std::size_t column = 0; column < kinds_.size(); ++column) {
        switch (kinds_[column]) {
            case Kind::Text:
                slot_[column] = textColumns_++;
                break;
            case Kind::Decimal:
                slot_[column] = decimalColumns_++;
                break;
            case Kind::Boolean:
            case Kind::Integer:
                slot_[column] = integerColumns_++;
                break;
        }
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

void PrefetchedRows::fill(Batch& batch) {
    batch.rows = 0;
    batch.last = false;
    batch.error = nullptr;
    batch.bytes.clear();
    batch.texts.resize(kBatchRows * textColumns_);
    batch.decimals.resize(kBatchRows * decimalColumns_);
    batch.decimalFailed.assign(kBatchRows * decimalColumns_, 0);
    batch.failures.clear();
    batch.integers.resize(kBatchRows * integerColumns_);
    try {
        while (batch.rows < kBatchRows) {
            if (!reader_.next()) {
                batch.last = true;
                return;
            }
            const std::size_t row = batch.rows;
            for (std::size_t column = 0; column < kinds_.size(); ++column) {
                const int c = static_cast<int>(column);
                switch (kinds_[column]) {
                    case Kind::Text: {
                        TextAt& at = batch.texts[row * textColumns_ + slot_[column]];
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
                        const std::size_t at = row * decimalColumns_ + slot_[column];
                        try {
                            batch.decimals[at] = reader_.decimal(c);
                        } catch (...) {
                            batch.decimalFailed[at] = 1;
                            batch.failures.emplace_back(at, std::current_exception());
                        }
                        break;
                    }
                    case Kind::Boolean:
                        batch.integers[row * integerColumns_ + slot_[column]] = reader_.boolean(c) ? 1 : 0;
                        break;
                    case Kind::Integer:
                        batch.integers[row * integerColumns_ + slot_[column]] = reader_.integer(c);
                        break;
                }
            }
            ++batch.rows;
        }
    } catch (...) {
        batch.error = std::current_exception();
        batch.last = true;
    }
}

void PrefetchedRows::rethrowFailure(std::size_t decimal) const {
    for (const auto& [at, error] : batch_->failures)
        if (at == decimal) std::rethrow_exception(error);
    std::terminate();  // every failed value has its exception
}

void PrefetchedRows::produce() {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_) return;
            batch = std::move(free_.back());
            free_.pop_back();
        }
        fill(*batch);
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
        fill(*batch);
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
    if (batch_ && row_ + 1 < batch_->rows) {
        ++row_;
        return true;
    }
    while (!ended_) {
        if (batch_ && batch_->last) {
            ended_ = true;
            if (batch_->error) std::rethrow_exception(batch_->error);
            return false;
        }
        batch_ = take();
        row_ = 0;
        if (batch_->rows > 0) return true;
    }
    return false;
}

}  // namespace db
