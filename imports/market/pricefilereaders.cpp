/*
 * Joins the file readers to the price store. Each class reads and checks its file in check(),
 * keeps the rows in rows_ and writes them in store(), so check() has to succeed first. readInto()
 * is the shared path: it opens the file, runs the reader handed to it and turns a cancelled,
 * refused or empty read into an outcome that ends the import. The MD reader swaps the day's
 * prices, the cash reader inserts its own, and the open interest reader matches its lines to the
 * day's rows, updating those found and adding the others.
 */
#include "imports/market/pricefilereaders.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "core/base/progress.h"
#include "core/dates.h"
#include "imports/market/cnreaders.h"

namespace market::closingprice {

namespace {

// The file of the request, open; a refusal when there is none.
std::optional<core::Outcome> openFile(const Request& request, QFile& file) {
    const QString& name = request.fileName;
    core::Outcome refusal;
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        refusal.addMessage(QStringLiteral("Not a Valid File Name"), QStringLiteral("Validate"),
                           msg::Icon::Warning);
        return refusal;
    }
    file.setFileName(name);
    if (!file.open(QIODevice::ReadOnly)) {
        refusal.addMessage(QStringLiteral("The file %1 cannot be opened: %2").arg(name, file.errorString()),
                           QStringLiteral("Validate"), msg::Icon::Warning);
        return refusal;
    }
    return std::nullopt;
}

// A read refused, cancelled or empty; nothing when its rows can be stored.
template <class Row>
std::optional<core::Outcome> refusalOf(const PriceFileRead<Row>& read) {
    core::Outcome refusal;
    refusal.records = 0;
    // A cancel comes back as an outcome with no message and no rows counted.
    if (read.cancelled) return refusal;
    if (!read.error.isEmpty()) {
        refusal.addMessage(read.error, QStringLiteral("Validate"), msg::Icon::Warning);
        return refusal;
    }
    if (read.empty) return cnmessage::emptyFile();
    return std::nullopt;
}

template <class Row, class Read>
std::optional<core::Outcome> readInto(const Request& request, std::vector<Row>& rows, Read read) {
    QFile file;
    if (std::optional<core::Outcome> refusal = openFile(request, file)) return refusal;
    PriceFileRead<Row> result = read(file);
    if (std::optional<core::Outcome> refusal = refusalOf(result)) return refusal;
    // Reached only when the read passed, so a refusal leaves the caller's rows as they were.
    rows = std::move(result.rows);
    return std::nullopt;
}

QString strikeKey(const core::Decimal& strike) {
    return QString::fromStdString(strike.toShortString());
}

QString futureKey(const QString& contract, const core::Decimal& strike) {
    // The separator keeps the parts apart: without it, contract AB1 with strike 5 and contract AB
    // with strike 15 would both give AB15.
    return contract + QChar(0x1F) + strikeKey(strike);
}

QString optionKey(const QString& contract, const core::Decimal& strike, const QString& type) {
    return futureKey(contract, strike) + QChar(0x1F) + type;
}

}  // namespace

bool mdImportWouldReplace(db::Database& db, const Request& request) {
    if (request.openInterest || request.deleteForTheDay || request.type != FileType::MdFo) return false;
    // A missing file answers false here, as there is nothing to import; the message for it comes
    // from check().
    if (request.fileName.isEmpty() || !QFileInfo(request.fileName).isFile()) return false;
    const QDate day = dates::fromText(request.tradeDate);
    return day.isValid() && ClosingPriceStore(db).hasPrices(day);
}

std::optional<core::Outcome> MdPriceReader::check(ReadContext& context) {
    return readInto(context.request, rows_,
                    [&](QFile& file) { return readMdFile(file, context.day, context.progress); });
}

core::Outcome MdPriceReader::store(ReadContext& context) {
    ClosingPriceStore store(context.db);
    // The delete has to come first; after the insert it would take the new rows with it.
    store.deleteDay(FileType::MdFo, context.day);
    store.insertPrices(context.day, rows_);
    context.progress.setValue(qint64(rows_.size()));
    return cnmessage::imported(qint64(rows_.size()));
}

std::optional<core::Outcome> CashPriceReader::check(ReadContext& context) {
    return readInto(context.request, rows_,
                    [&](QFile& file) { return readCashFile(file, context.day, context.progress); });
}

core::Outcome CashPriceReader::store(ReadContext& context) {
    ClosingPriceStore(context.db).insertCashPrices(context.day, rows_);
    context.progress.setValue(qint64(rows_.size()));
    return cnmessage::imported(qint64(rows_.size()));
}

std::optional<core::Outcome> OpenInterestReader::check(ReadContext& context) {
    return readInto(context.request, rows_,
                    [&](QFile& file) { return readBhavcopy(file, context.day, context.progress); });
}

core::Outcome OpenInterestReader::store(ReadContext& context) {
    ClosingPriceStore store(context.db);
    // The date's rows are read once: a future is found by its name and strike, whatever its
    // option type; an option by its type too. A row the file adds is found by the lines after it.
    QHash<QString, QList<qsizetype>> futures;
    QHash<QString, QList<qsizetype>> options;
    std::vector<qint64> ids;
    for (const core::DayPriceRow& row : store.dayPrices(context.day)) {
        // A row without a name or a strike has no key a line could match, so it is left alone.
        if (row.contractName.isEmpty() || row.strike.isNull()) continue;
        // The row's position in ids, which is also its position in updates below. The hashes hold
        // lists of these positions because several rows can share a key.
        const qsizetype at = qsizetype(ids.size());
        ids.push_back(row.rowId);
        futures[futureKey(row.contractName, row.strike)].append(at);
        if (!row.optionType.isEmpty())
            options[optionKey(row.contractName, row.strike, row.optionType)].append(at);
    }
    // What each existing row gets (the last line matching it), and the rows to add.
    std::vector<std::optional<OpenInterestUpdate>> updates(ids.size());
    std::vector<OpenInterestRow> added;
    QHash<QString, qsizetype> addedFutures;
    QHash<QString, qsizetype> addedOptions;
    for (const OpenInterestRow& row : rows_) {
        const QString fkey = futureKey(row.contractName, row.strike);
        const QString okey = optionKey(row.contractName, row.strike, row.optionType);
        const QList<qsizetype> found = row.future ? futures.value(fkey) : options.value(okey);
        if (!found.isEmpty()) {
            // Each row found gets the figures, and a later line overwrites an earlier one: 100
            // contracts, then 250, for the same row leave a single update with 250.
            for (const qsizetype at : found)
                updates[std::size_t(at)] =
                    OpenInterestUpdate{ids[std::size_t(at)], row.contracts, row.openInterest};
            continue;
        }
        const qsizetype addedAt = row.future ? addedFutures.value(fkey, -1) : addedOptions.value(okey, -1);
        // A line that meets a row added earlier in this loop changes its two counts only; expiry,
        // close and option type stay those of the first line.
        if (addedAt >= 0) {
            added[std::size_t(addedAt)].contracts = row.contracts;
            added[std::size_t(addedAt)].openInterest = row.openInterest;
            continue;
        }
        // Both keys are noted, as for the date's own rows, so a later future finds the added row
        // whatever its option type.
        addedFutures.insert(fkey, qsizetype(added.size()));
        addedOptions.insert(okey, qsizetype(added.size()));
        added.push_back(row);
    }
    // Rows that no line matched have no update and are left out, so their stored figures stay.
    std::vector<OpenInterestUpdate> changed;
    for (const std::optional<OpenInterestUpdate>& update : updates)
        if (update) changed.push_back(*update);
    store.setOpenInterest(changed);
    store.insertOpenInterestRows(context.day, added);
    context.progress.setValue(qint64(rows_.size()));
    // Counts the file's records, not the table rows touched: two lines for one row count as 2.
    return cnmessage::imported(qint64(rows_.size()));
}

}  // namespace market::closingprice
