/*
 * Imports futures settlement prices from a position file in two steps that share rows_. check()
 * reads the whole file and gathers the prices without touching the database, and store() then
 * swaps them in for the day's old ones. store() therefore has to follow a check() that returned no
 * outcome, on the same reader.
 */
#include "imports/market/ps03pricereader.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/base/progress.h"
#include "imports/positions/ps03file.h"

namespace market::closingprice {

namespace ps03 = positions::ps03;

std::optional<core::Outcome> Ps03PriceReader::check(ReadContext& context) {
    const QString& name = context.request.fileName;
    QFile file(name);
    if (name.isEmpty() || !QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly)) {
        // Set on this path alone, so refusedFileName() stays false when the content is refused or
        // the user cancels.
        refusedFileName_ = true;
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("Missing or Invalid File Name!"), QStringLiteral("Validate"),
                           msg::Icon::Information);
        return outcome;
    }
    // The file is of the import's date or of one of the days before it.
    ps03::FileRead read = ps03::readFile(file, context.day, context.progress);
    core::Outcome refusal;
    refusal.records = 0;
    // A cancel returns no message, just a count of 0. It is tested before the empty case so that
    // an interrupted read is not reported as a file without positions.
    if (read.cancelled) return refusal;
    if (!read.error.isEmpty()) {
        refusal.addMessage(read.error, QStringLiteral("Validate"), msg::Icon::Warning);
        return refusal;
    }
    if (read.lines.empty()) {
        refusal.addMessage(QStringLiteral("The file holds no position line."), QStringLiteral("Validate"),
                           msg::Icon::Warning);
        return refusal;
    }
    QSet<QString> priced;
    for (const ps03::PositionLine& line : read.lines) {
        // The untrimmed instrument type decides; a contract keeps the price of its first line.
        if (!line.instrumentType().startsWith(QLatin1String("FUT"))) continue;
        if (priced.contains(line.contractName)) continue;
        priced.insert(line.contractName);
        PriceRow row;
        row.contractName = line.contractName;
        row.expiry = line.expiry;
        row.close = line.fileSettlement;
        rows_.push_back(row);
    }
    return std::nullopt;
}

core::Outcome Ps03PriceReader::store(ReadContext& context) {
    ClosingPriceStore store(context.db);
    // Deleting must come first, or it would take the new rows too.
    store.deleteDay(FileType::Ps03, context.day);
    store.insertSettlementPrices(context.day, rows_);
    core::Outcome outcome;
    outcome.changed = true;
    // Contracts, not file lines: three futures lines naming two contracts give 2.
    outcome.records = qint64(rows_.size());
    context.progress.setValue(*outcome.records);
    outcome.addMessage(QStringLiteral("File Imported Successfully!"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace market::closingprice
