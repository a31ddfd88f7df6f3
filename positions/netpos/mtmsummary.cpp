/*
 * Imports a day's futures closes from an Excel sheet into the price table, and values a day's
 * trades at the stored closes to give each client a profit or loss beside the balance of its
 * ledger entries, with a colour for how much of that balance a loss takes. The import checks the
 * whole sheet before it writes, so a refused file leaves the table as it was. It stores its rows
 * with option type FX and strike 0, the very rows the summary prefers when it prices a future. The
 * summary reads each table once in one transaction and joins them in memory through interned ids.
 */
#include "positions/netpos/mtmsummary.h"

#include <QHash>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/fieldreader.h"
#include "core/base/hash.h"
#include "core/base/progress.h"
#include "core/base/textpool.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/sheetreader.h"

namespace positions::mtm {

namespace {

using core::Decimal;

// Columns as SheetReader::cell numbers them. The width limits the contract name after its blanks
// are taken out.
constexpr int kNameColumn = 1;
constexpr int kCloseColumn = 11;
constexpr int kContractNameWidth = 50;

struct SheetPrice {
    QString name;
    QDate expiry;
    Decimal close;
};

QString rowProblem(int row, int column, const QString& what) {
    return core::sheetPlace(row, column) + QStringLiteral(": ") + what;
}

// The close of a row: a price as the file readers take one, 0 when the cell is empty.
std::optional<QString> readClose(const core::SheetCell& cell, int row, Decimal* close) {
    // A copy of the shared bound, so that letting an empty cell through as 0 stays local to this
    // column.
    core::NumberBound bound = core::kPriceBound;
    bound.emptyIsZero = true;
    if (const auto error = core::readSheetFigure(cell, QStringLiteral("close"), bound, close))
        return rowProblem(row, kCloseColumn, error->message());
    return std::nullopt;
}

}  // namespace

core::Outcome importPriceSheet(db::Database& db, const QDate& day, const QString& path,
                               core::Progress& progress) {
    core::Outcome outcome;
    // For use only before the first write, since its message promises that nothing was imported.
    // It returns the outcome with the warning added, so each failed check can leave in one
    // statement.
    const auto refuse = [&outcome](const QString& why) {
        outcome.addMessage(why + QStringLiteral("\nNo price has been imported."), QStringLiteral("Validate"),
                           msg::Icon::Warning);
        return outcome;
    };
    if (!path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return refuse(QStringLiteral("The file %1 is not an Excel workbook (.xls).").arg(path));
    core::SheetReader sheet(path);
    if (!sheet.open()) return refuse(sheet.errorString());
    const QString first = sheet.firstSheetByName();
    if (first.isEmpty()) return refuse(QStringLiteral("The workbook %1 has no sheet.").arg(path));
    if (!sheet.selectSheet(first)) return refuse(sheet.errorString());

    std::vector<SheetPrice> prices;
    sheet.nextRow();  // the header
    while (sheet.nextRow()) {
        const int row = sheet.rowNumber();
        QString name = sheet.cell(kNameColumn).text;
        // The blanks go before the tests below and the name is stored without them: "FUT ABC 27
        // MAR 2025" becomes "FUTABC27MAR2025", whose last nine characters are the expiry.
        name.remove(QLatin1Char(' '));
        // Other rows are passed over before any check, so an option or a blank line in the sheet
        // cannot refuse the file.
        if (!name.startsWith(QLatin1String("FUT"))) continue;
        if (const auto error = core::checkText(name, QStringLiteral("the contract name"), kContractNameWidth))
            return refuse(rowProblem(row, kNameColumn, error->message()));
        // DDMONYYYY takes nine characters. A shorter name must stop here, as right(9) would hand
        // back the whole of it.
        if (name.size() < 9)
            return refuse(rowProblem(
                row, kNameColumn,
                QStringLiteral("the contract name %1 does not end in an expiry (DDMONYYYY)").arg(name)));
        const std::optional<QDate> expiry = dates::parseFileDate(name.right(9));
        if (!expiry)
            return refuse(rowProblem(
                row, kNameColumn,
                QStringLiteral("the contract name %1 does not end in an expiry (DDMONYYYY)").arg(name)));
        SheetPrice price{name, *expiry, Decimal(0)};
        // One unreadable close refuses the whole file, not just its row.
        if (const auto problem = readClose(sheet.cell(kCloseColumn), row, &price.close))
            return refuse(*problem);
        prices.push_back(std::move(price));
    }

    qint64 stored = 0;
    try {
        db::Transaction tx(db);
        // Delete and insert together replace a contract's close, so importing a sheet again leaves
        // no second row. When a sheet names a contract twice, the later row removes the earlier
        // one and wins. The type and strike conditions keep the day's option prices out of the
        // delete.
        db::Query remove(
            db, QStringLiteral("delete from sysadm.fodailyprice where WDATE = :day and CONTNAME = :name "
                               "and OPTIONTYPE = 'FX' and STRIKEPRICE = 0"));
        db::Query insert(
            db, QStringLiteral("insert into sysadm.fodailyprice (WDATE, CONTNAME, CLOSPRICE, EXPIRYDATE, "
                               "OPTIONTYPE, STRIKEPRICE) values (:day, :name, :close, :expiry, 'FX', 0)"));
        for (const SheetPrice& price : prices) {
            if (progress.isCancelled()) return {};  // rolled back
            remove.bind(QStringLiteral(":day"), day).bind(QStringLiteral(":name"), price.name).exec();
            // The close is bound as its decimal text, so it does not pass through binary floating
            // point.
            insert.bind(QStringLiteral(":day"), day)
                .bind(QStringLiteral(":name"), price.name)
                .bind(QStringLiteral(":close"), QString::fromStdString(price.close.toString()))
                .bind(QStringLiteral(":expiry"), price.expiry)
                .exec();
            progress.setValue(++stored);
        }
        tx.commit();
    } catch (const db::DbError& e) {
        // The transaction has already gone out of scope uncommitted here, a failed commit
        // included. A fresh outcome is returned, so the rows counted so far are not reported.
        core::Outcome failed;
        failed.addMessage(e.message() + QStringLiteral("\nNo price has been imported."),
                          QStringLiteral("Error"), msg::Icon::Critical);
        return failed;
    }
    // Set only after the commit, so a change is not reported for rows that could still be rolled
    // back.
    outcome.changed = true;
    outcome.records = stored;
    return outcome;
}

namespace {

// A contract of the price table: its name's id, strike and option type's id.
struct ContractKey {
    // The name and the option type are ids from two separate pools. Keys compare properly only
    // when both were built from the same pools.
    int name = 0;
    Decimal strike;
    int optionType = 0;
    bool operator==(const ContractKey& o) const {
        return name == o.name && optionType == o.optionType && strike.sameAs(o.strike);
    }
};
struct ContractKeyHash {
    // Built from the same fields operator== compares, because the map needs equal keys to hash
    // alike. A field added here must be added there too.
    std::size_t operator()(const ContractKey& k) const {
        return core::hashCombine(k.name, k.strike.hash(), k.optionType);
    }
};

}  // namespace

QList<ClientMtm> readMtmSummary(db::Database& db, const QDate& day) {
    const Decimal zero(0);
    const db::Binds binds{{QStringLiteral(":day"), day}};
    // The price and trade reads share names and optionTypes, so equal texts get equal ids and the
    // maps can be searched by number. Client ids are dense from 0 and serve as indexes into mtm
    // and balance.
    core::TextPool names, optionTypes, clients;
    db::Transaction tx(db);  // the bound day of a read on PostgreSQL lives in the transaction

    // The day's closes: per contract, and per name for a future.
    std::unordered_map<ContractKey, Decimal, ContractKeyHash> closes;
    std::unordered_map<int, Decimal> futureCloses;
    std::unordered_map<int, bool> futureHasFx;
    const int fx = optionTypes.intern(std::string_view("FX"));
    {
        // The order matters: later rows overwrite earlier ones below, and without it the database
        // would decide which of two closes counts.
        db::RowReader rows(
            db,
            QStringLiteral("select CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE from sysadm.fodailyprice "
                           "where WDATE = :day order by ROW_ID"),
            binds);
        core::RepeatedText lastName;
        while (rows.next()) {
            if (rows.isNull(0)) continue;
            const ContractKey key{lastName.intern(names, rows.text(0)), rows.decimal(1).valueOr(zero),
                                  optionTypes.intern(rows.text(2))};
            const Decimal close = rows.decimal(3).valueOr(zero);
            closes[key] = close;  // the newest row of a contract wins
            // Only rows at strike 0, a NULL strike included, can price a future. An FX row beats
            // one of another type wherever it comes: closes of 90 (other), 100 (FX), 95 (other)
            // and 105 (FX) leave 90, 100, 100 and then 105.
            if (key.strike.isZero()) {
                bool& hasFx = futureHasFx[key.name];
                if (key.optionType == fx || !hasFx) futureCloses[key.name] = close;
                hasFx = hasFx || key.optionType == fx;
            }
        }
    }

    // The firm's own clearing code (FOCMID of sysadm.para) is left out; a trade without a client
    // code is kept. Told here rather than by the statement: the codes are few and each trade's
    // code is read anyway, while the database would look every trade up in the list again.
    std::vector<std::string> ownCodes;
    {
        // The codes are copied into strings because they are needed after this reader is gone.
        db::RowReader rows(db, QStringLiteral("select FOCMID from sysadm.para where FOCMID is not null"));
        while (rows.next()) ownCodes.emplace_back(rows.text(0));
    }
    const auto ownCode = [&ownCodes](std::string_view code) {
        return std::find(ownCodes.begin(), ownCodes.end(), code) != ownCodes.end();
    };

    // Each trade valued at its own contract's close: qty x (close - trade price) to its client.
    // The closes are few (one per contract of the day); the trades are many and each is read once.
    std::vector<Decimal> mtm;
    {
        db::RowReader rows(db,
                           QStringLiteral("select CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, STRIKEPRICE, "
                                          "OPTIONTYPE, TRN_QTY, TRADEPRICE from sysadm.fotrnmast where "
                                          "TRADE_DATE = :day"),
                           binds);
        core::RepeatedText lastClient, lastName, lastType;
        while (rows.next()) {
            const std::string_view code = rows.text(0);
            // Tested before the code is interned, so the firm's own code gets no id and no row in
            // the result.
            if (!ownCodes.empty() && !rows.isNull(0) && ownCode(code)) continue;
            // From here the client has a row in the result, even if its trades add nothing, as
            // with a NULL quantity.
            const auto client = std::size_t(lastClient.intern(clients, code));
            if (client >= mtm.size()) mtm.resize(client + 1, zero);
            // Stays 0 when the trade has no name or no price row matches, so a quantity of 50 at
            // 120 then counts 50 x (0 - 120) = -6000.
            Decimal close = zero;
            if (!rows.isNull(1)) {
                const int name = lastName.intern(names, rows.text(1));
                // A future (instrument type FUT...) takes its name's close whatever its strike.
                if (rows.text(2).substr(0, 3) == std::string_view("FUT")) {
                    const auto found = futureCloses.find(name);
                    if (found != futureCloses.end()) close = found->second;
                } else {
                    // Anything but a future needs the exact strike and option type. A NULL strike
                    // is taken as 0, as it was when the closes were stored.
                    const auto found = closes.find(ContractKey{name, rows.decimal(3).valueOr(zero),
                                                               lastType.intern(optionTypes, rows.text(4))});
                    if (found != closes.end()) close = found->second;
                }
            }
            // A NULL quantity or price adds nothing to its sum, as SUM passes over NULL.
            const Decimal qty = rows.decimal(5);
            if (qty.isNull()) continue;
            const Decimal price = rows.decimal(6);
            Decimal& m = mtm[client];
            // With a NULL price only the price part drops out, as if quantity x close and quantity
            // x price were summed apart: 10 at a close of 105 adds 1050.
            m = price.isNull() ? m + qty * close : m + qty * (close - price);
        }
    }
    mtm.resize(std::size_t(clients.size()), zero);

    // The ledger of the day, summed per client first.
    std::vector<Decimal> balance(std::size_t(clients.size()), zero);
    {
        db::RowReader rows(
            db, QStringLiteral("select PARTY_CD, CREDIT, DEBIT from sysadm.partytrn where WDATE = :day"),
            binds);
        // Ledger codes are looked up here rather than interned: a new code would enlarge the pool
        // past the end of balance. Parties without a counted trade are therefore skipped.
        QHash<QString, int> known;
        for (int id = 0; id < clients.size(); ++id) known.insert(clients.text(id), id);
        while (rows.next()) {
            const auto found =
                known.constFind(QString::fromUtf8(rows.text(0).data(), qsizetype(rows.text(0).size())));
            if (found == known.constEnd()) continue;
            // Credit less debit, a NULL side counting as 0: a credit of 500 and a debit of 200
            // leave 300.
            Decimal& b = balance[std::size_t(*found)];
            b = b + rows.decimal(1).valueOr(zero) - rows.decimal(2).valueOr(zero);
        }
    }
    tx.commit();

    QList<ClientMtm> result;
    result.reserve(clients.size());
    for (int id = 0; id < clients.size(); ++id)
        result.append({clients.text(id), mtm[std::size_t(id)], balance[std::size_t(id)]});
    // Ids follow the order in which clients were first met, and the trades are read in no set
    // order, so the rows are sorted by code.
    std::sort(result.begin(), result.end(),
              [](const ClientMtm& a, const ClientMtm& b) { return a.code < b.code; });
    return result;
}

// Picks a colour by the share of the balance a loss takes; a zero or positive result has the
// small-loss colour. With a balance of 1000, a loss of 900 is large, 700 middle and 500 small.
// With a zero or negative balance, every loss is large.
QColor bandColour(const Decimal& mtm, const Decimal& balance) {
    QColor colour;
    if (mtm >= Decimal(0)) colour = kSmallLoss;
    if (mtm.sign() < 0) {
        const Decimal loss = Decimal(0) - mtm;
        const Decimal eighty = balance * Decimal::fromParts(8, 1);
        const Decimal sixty = balance * Decimal::fromParts(6, 1);
        // The tests overlap at their limits and the last that holds wins, so their order decides
        // the edges: with a balance of 1000, a loss of exactly 800 ends as middle and one of
        // exactly 600 as small.
        if (loss >= eighty) colour = kLargeLoss;
        if (sixty <= loss && loss <= eighty) colour = kMiddleLoss;
        if (loss <= sixty) colour = kSmallLoss;
    }
    return colour;
}

}  // namespace positions::mtm
