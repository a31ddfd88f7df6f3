/*
 * Runs one closing-price request from the window. The request is mapped to a reader kind, a
 * factory makes a fresh reader, and that reader checks the file and then stores it inside a single
 * transaction. Between the two steps the day's old rows are deleted where the import, not the
 * reader, is in charge of that. Leaving before the commit, by refusal, cancel or exception, undoes
 * whatever was written, the staging table included.
 */
#include "imports/market/closingprice.h"

#include <exception>

#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "imports/market/closingpricestore.h"
#include "imports/market/cnreaders.h"
#include "imports/market/pricefilereaders.h"
#include "imports/market/ps03pricereader.h"

namespace market::closingprice {

// The list is built on the first call and lives as long as the program, so the returned reference
// stays valid. fileTypeOf searches this list, so a new type must be added here to be found by its
// caption.
const QList<FileType>& fileTypes() {
    static const QList<FileType> types{FileType::CnFo, FileType::CnCash, FileType::Ps03, FileType::MdFo};
    return types;
}

QString caption(FileType type) {
    switch (type) {
        case FileType::CnFo:
            return QStringLiteral("CN File(F&O Mkt)");
        case FileType::CnCash:
            return QStringLiteral("CN File(Cash Mkt)");
        case FileType::Ps03:
            return QStringLiteral("PS03 File");
        case FileType::MdFo:
            return QStringLiteral("MD File(F&O Mkt)");
    }
    // Reached only by a value outside the enumeration, as each file type returns its own caption.
    return {};
}

std::optional<FileType> fileTypeOf(const QString& text) {
    // The text must equal the caption exactly, case and spaces included.
    for (const FileType type : fileTypes())
        if (caption(type) == text) return type;
    return std::nullopt;
}

ReaderKind readerKind(const Request& request) {
    // Tested first, so open interest wins over the file type. The request still carries that type,
    // which is why importFile has to look at the kind as well: with CnFo and open interest both
    // set, the type alone would delete the day's prices.
    if (request.openInterest) return ReaderKind::OpenInterest;
    switch (request.type) {
        case FileType::CnFo:
            return request.usingLoader ? ReaderKind::CnFoLoader : ReaderKind::CnFoLines;
        case FileType::CnCash:
            return ReaderKind::CnCash;
        case FileType::Ps03:
            return ReaderKind::Ps03;
        case FileType::MdFo:
            return ReaderKind::MdFo;
    }
    return ReaderKind::CnFoLines;
}

Readers Readers::standard() {
    Readers readers;
    readers.add(ReaderKind::CnFoLines, [] { return std::make_unique<CnLineReader>(); });
    readers.add(ReaderKind::CnFoLoader, [] { return std::make_unique<CnLoaderReader>(); });
    readers.add(ReaderKind::Ps03, [] { return std::make_unique<Ps03PriceReader>(); });
    readers.add(ReaderKind::MdFo, [] { return std::make_unique<MdPriceReader>(); });
    readers.add(ReaderKind::CnCash, [] { return std::make_unique<CashPriceReader>(); });
    readers.add(ReaderKind::OpenInterest, [] { return std::make_unique<OpenInterestReader>(); });
    return readers;
}

void Readers::add(ReaderKind kind, Factory factory) {
    // Adding a kind a second time replaces its earlier factory.
    factories_[kind] = std::move(factory);
}

bool Readers::has(ReaderKind kind) const {
    return factories_.contains(kind);
}

bool Readers::offers(FileType type) const {
    // Both ways of reading are tried because the kind for CnFo depends on usingLoader: with only
    // the loader registered, the first test fails and the second succeeds. For the other types
    // both tests ask for the same kind.
    Request request;
    request.type = type;
    request.usingLoader = false;
    if (has(readerKind(request))) return true;
    request.usingLoader = true;
    return has(readerKind(request));
}

std::unique_ptr<PriceFileReader> Readers::make(ReaderKind kind) const {
    const auto found = factories_.find(kind);
    // A kind without a factory gives a null pointer, which importFile tests before it opens a
    // transaction.
    return found == factories_.end() ? nullptr : found->second();
}

Result ClosingPriceImport::run(const Request& request, core::Progress& progress) {
    Result result;
    // The date is parsed before the database is touched; the deletes and the closing date below
    // use this parsed day.
    const QDate day = dates::fromText(request.tradeDate);
    if (!day.isValid()) {
        result.outcome.addMessage(QStringLiteral("Invalid Date"));
        return result;
    }
    try {
        // With open interest asked for, the delete flag is passed over and the import runs.
        if (request.deleteForTheDay && !request.openInterest) {
            // Only the date's rows of the file type go; the closing date stays.
            db::Transaction tx(db_);
            ClosingPriceStore(db_).deleteDay(request.type, day);
            tx.commit();
            result.outcome.changed = true;
            result.outcome.addMessage(QStringLiteral("Closing Price Successfully Deleted"),
                                      QStringLiteral("Message"), msg::Icon::Information);
            return result;
        }
        return importFile(request, day, progress);
    } catch (const std::exception& e) {
        // Rolled back by now. A load the user cancelled (the window is closing) needs no box.
        result = Result();
        result.outcome.records = 0;
        if (!progress.isCancelled()) {
            // A database error supplies its own message; the text of any other exception is read
            // as UTF-8.
            const auto* dbError = dynamic_cast<const db::DbError*>(&e);
            result.error = dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what());
        }
    }
    return result;
}

Result ClosingPriceImport::importFile(const Request& request, const QDate& day, core::Progress& progress) {
    Result result;
    const ReaderKind kind = readerKind(request);
    // One reader serves the whole run, so what check() keeps in it is still there for store().
    std::unique_ptr<PriceFileReader> reader = readers_.make(kind);
    if (!reader) {
        result.outcome.addMessage(QStringLiteral("The import of this file is not available yet."),
                                  QStringLiteral("Validate"), msg::Icon::Information);
        return result;
    }
    ReadContext context{db_, request, day, progress};
    // Opened before check(), since a reader may already fill its staging table there.
    db::Transaction tx(db_);
    if (std::optional<core::Outcome> refusal = reader->check(context)) {
        result.outcome = std::move(*refusal);
        result.focusFileName = reader->refusedFileName();
        return result;  // rolled back: the staging table too
    }
    // Catches a cancel during check() that came back without a refusal, before any price is
    // deleted.
    if (progress.isCancelled()) {
        result.outcome.records = 0;
        return result;
    }
    ClosingPriceStore store(db_);
    // Asked only after check(), so a bad MD file is refused even when the date already has prices.
    if (kind == ReaderKind::MdFo && !request.reimport && store.hasPrices(day)) {
        // The date is priced and the user did not agree to replace its prices: nothing changes,
        // and the program's closing date moves to the date all the same.
        result.outcome.records = 0;
        result.closingDateMoved = true;
        return result;
    }
    // The open-interest import adds to the date's prices; the CN files replace them. The PS03
    // and MD readers replace what they replace themselves.
    if (kind != ReaderKind::OpenInterest &&
        (request.type == FileType::CnFo || request.type == FileType::CnCash))
        store.deleteDay(request.type, day);
    // Must follow the delete above, which would otherwise remove the rows just stored.
    result.outcome = reader->store(context);
    // Written before the commit, so the new prices and the closing date take effect together or
    // not at all.
    if (kind != ReaderKind::OpenInterest && request.type == FileType::CnFo) store.setPreviousClosingDate(day);
    tx.commit();
    result.closingDateMoved = kind != ReaderKind::OpenInterest;
    return result;
}

}  // namespace market::closingprice
