/*
 * Saves the ban-period list in stages: choose where the symbols come from, check them, then swap
 * the table's contents in one transaction. The downloaded list and the request's cells both end in
 * one string list, so the write does not depend on the source. A refused list returns before the
 * transaction is opened, with the reason in the outcome. A separate helper nets the quantities of
 * trades already read.
 */
#include "imports/market/banlist.h"

#include <QBuffer>
#include <QFile>

#include "core/base/fieldreader.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "imports/market/banlistfile.h"

namespace market::banlist {

namespace {

const QString kValidate = QStringLiteral("Validate");
const QString kUnchanged = QStringLiteral("Nothing has been saved.");

}  // namespace

SaveResult saveBanList(db::Database& db, const SaveRequest& request) {
    SaveResult result;
    QStringList symbols;
    // Turns false only when the fetch and the reading both succeed. A DownloadError therefore
    // falls through to the cells, while a fetched list that cannot be read returns at once.
    bool fromCells = true;
    if (request.fromWeb) {
        try {
            const QString copy =
                core::download(request.downloads.banListSource, QStringLiteral("kk.csv"), request.downloads);
            QFile file(copy);
            if (!file.open(QIODevice::ReadOnly))
                throw core::DownloadError(
                    QStringLiteral("%1 cannot be read: %2").arg(copy, file.errorString()));
            QByteArray contents = file.readAll();
            // QBuffer reads the byte array in place, so `contents` must stay alive and unchanged
            // until readBanList returns.
            QBuffer buffer(&contents);
            buffer.open(QIODevice::ReadOnly);
            const BanListRead read = readBanList(buffer);
            if (!read.error.isEmpty()) {
                result.outcome.addMessage(
                    read.error + QStringLiteral("\nFile: ") + copy + QLatin1Char('\n') + kUnchanged,
                    kValidate, msg::Icon::Warning);
                return result;
            }
            symbols = read.symbols;
            // Set before the write, so the caller gets the fetched list even when the database
            // then fails.
            result.fetched = symbols;
            fromCells = false;
        } catch (const core::DownloadError&) {
            result.outcome.addMessage(QStringLiteral("Unable Read File From Web."));
        }
    }
    if (fromCells) {
        core::ProblemList problems;
        for (qsizetype row = 0; row < request.cells.size(); ++row) {
            const QString symbol = core::codeText(request.cells[row]);
            if (symbol.isEmpty()) continue;
            if (symbol.size() > kSymbolWidth) {
                // Rows count from 1 with empty cells included: after two empty cells, an overlong
                // third is "Row 3".
                problems.add(QStringLiteral("Row %1: Symbol \"%2\" is longer than %3 characters.")
                                 .arg(row + 1)
                                 .arg(core::shownField(symbol))
                                 .arg(kSymbolWidth));
                continue;
            }
            symbols << symbol;
        }
        if (!problems.isEmpty()) {
            result.outcome.addMessage(
                problems.lines().join(QLatin1Char('\n')) + QLatin1Char('\n') + kUnchanged, kValidate,
                msg::Icon::Warning);
            return result;
        }
    }
    try {
        db::Transaction tx(db);
        // An empty list is accepted too and leaves the table empty.
        BanListStore(db).replace(symbols);
        tx.commit();
    } catch (const db::DbError& e) {
        result.outcome.addMessage(e.message(), QStringLiteral("Error"), msg::Icon::Warning);
        return result;
    }
    result.outcome.changed = true;
    result.outcome.addMessage(QStringLiteral("Details Updated Successfully"), QStringLiteral("Message"),
                              msg::Icon::Information);
    return result;
}

core::Decimal netQuantity(const QList<BannedTrade>& trades) {
    core::Decimal sum(0);
    // A trade without a quantity counts as 0: 50, none and -20 give 30.
    for (const BannedTrade& trade : trades) sum += trade.qty.valueOr(core::Decimal(0));
    return sum;
}

}  // namespace market::banlist
