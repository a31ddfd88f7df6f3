/*
 * Builds and runs the SQL that puts closing prices into sysadm.fodailyprice and carries lot sizes
 * on to sysadm.FOMTMPER and sysadm.CONTRACTS. Rows arrive either as vectors sent through bulk
 * writers or from the staging table, moved inside the database by statements assembled here. The
 * helpers that assemble them append to a bind list while they write the text, so the text and its
 * list must be executed together. Near-month lot sizes are read back from the day's stored prices,
 * so the prices have to be written first.
 */
#include "imports/market/closingpricestore.h"

#include <QStringList>
#include <algorithm>

#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/bulkupdater.h"
#include "core/db/dialect.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "imports/market/otherpricefiles.h"

namespace market::closingprice {

namespace {

const QString kDay = QStringLiteral(":day");

// Prefix "pnn" and index 0 give ":pnn0". Fragments that end up in one statement need different
// prefixes, or two values would claim the same name.
QString placeholder(const QString& prefix, qsizetype index) {
    return QStringLiteral(":%1%2").arg(prefix).arg(index);
}

// The staged expiry text of `column` turned into something else by a CASE over the few
// distinct texts, each given as bound values (the statement holds placeholders only).
class ExpiryCase {
public:
    // Both arguments are kept as references, so the database and the expiry list must outlive this
    // object.
    ExpiryCase(const db::Database& db, const StagedExpiries& expiries) : db_(db), expiries_(expiries) {}

    // The contract name's expiry part, DDMONYYYY.
    QString name(const QString& column, const QString& prefix, db::Binds& binds) const {
        // With prefix "pn" the first expiry binds its staged text as :pnt0 (in build) and its name
        // part as :pnn0 (here).
        return build(column, prefix, binds, [&](qsizetype i, const QDate& day) {
            const QString value = placeholder(prefix + QStringLiteral("n"), i);
            binds.append({value, dates::expiryText(day)});
            return value;
        });
    }

    // The expiry as a date of the backend (a bare bound text would be a text on PostgreSQL).
    QString date(const QString& column, const QString& prefix, db::Binds& binds) const {
        return build(column, prefix, binds, [&](qsizetype i, const QDate& day) {
            const QString value = placeholder(prefix + QStringLiteral("d"), i);
            binds.append({value, day});
            return db_.dialect().addDays(value, QStringLiteral("0"));
        });
    }

private:
    // Calls `value` once per expiry; the callable appends its own bind and returns the SQL for the
    // THEN branch. The list must hold at least one pair, because a CASE without a WHEN is not
    // valid SQL. There is no ELSE: a staged text that is not in the list, or a NULL, yields NULL.
    template <class Value>
    QString build(const QString& column, const QString& prefix, db::Binds& binds, Value value) const {
        QString sql = QStringLiteral("CASE ") + column;
        for (qsizetype i = 0; i < expiries_.size(); ++i) {
            const QString text = placeholder(prefix + QStringLiteral("t"), i);
            binds.append({text, expiries_[i].first});
            sql += QStringLiteral(" WHEN %1 THEN %2").arg(text, value(i, expiries_[i].second));
        }
        return sql + QStringLiteral(" END");
    }

    const db::Database& db_;
    const StagedExpiries& expiries_;
};

// Oracle's || passes over NULL: a missing instrument type or symbol leaves the rest of the name.
QString stagedName(const QString& alias, const QString& expiryName) {
    // `alias` is either empty or ends in its dot, as in "G.". Type FUTIDX, symbol ABC and expiry
    // 28MAR2024 give FUTIDXABC28MAR2024, the form that nearMonthLots takes apart again.
    return QStringLiteral("COALESCE(%1INSTRUMENT_TYPE, '') || COALESCE(%1SYMBOL, '') || %2")
        .arg(alias, expiryName);
}

// One row per staged contract name: its instrument type, symbol, expiry and largest lot size.
QString stagedContracts(const db::Database& db, const StagedExpiries& expiries, db::Binds& binds) {
    const ExpiryCase cases(db, expiries);
    // The prefixes "cn" and "cd" keep the two CASE expressions apart: each binds its own copy of
    // the staged texts, as :cnt0 and :cdt0.
    const QString name = stagedName(QStringLiteral("G."),
                                    cases.name(QStringLiteral("G.EXPIRYDATE"), QStringLiteral("cn"), binds));
    const QString expiry = cases.date(QStringLiteral("G.EXPIRYDATE"), QStringLiteral("cd"), binds);
    // The inner grouping folds the many strikes of a contract into one row before the CASE
    // expressions run. The outer grouping by name is still needed, because two different staged
    // texts may stand for the same day and so give the same name. MIN only picks a value for
    // columns outside the GROUP BY, while MAX at both levels keeps the largest lot size.
    return QStringLiteral(
               "SELECT C.CONTNAME, MIN(C.INSTRUMENT_TYPE) AS INSTRUMENT_TYPE, MIN(C.SYMBOL) AS SYMBOL,"
               " MIN(C.EXPIRYDATE) AS EXPIRYDATE, MAX(C.LOTSIZE) AS LOTSIZE"
               " FROM (SELECT %1 AS CONTNAME, G.INSTRUMENT_TYPE, G.SYMBOL, %2 AS EXPIRYDATE, G.LOTSIZE"
               " FROM (SELECT INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, MAX(LOTSIZE) AS LOTSIZE FROM "
               "sysadm.CN_Loader"
               " GROUP BY INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE) G) C"
               " GROUP BY C.CONTNAME")
        .arg(name, expiry);
}

// One row per underlying priced in the near month: its symbol and the lot size it takes.
QString nearMonthLots(const QDate& day, const QList<QDate>& nearMonth, db::Binds& binds) {
    // One placeholder per expiry: two expiries give "IN (:nm0, :nm1)". The list must not be empty,
    // which setNearMonthLotSizes checks before it calls.
    QStringList in;
    for (qsizetype i = 0; i < nearMonth.size(); ++i) {
        const QString name = placeholder(QStringLiteral("nm"), i);
        in << name;
        binds.append({name, nearMonth[i]});
    }
    binds.append({QStringLiteral(":lday"), day});
    // The symbol stands between the six characters of the instrument type and the nine of the
    // expiry.
    const QString symbol = QStringLiteral("substr(CONTNAME, 7, length(CONTNAME) - 15)");
    // With lot 75 on 7 March and lot 50 on 28 March, ABC gets RN 1 on the earlier expiry and so
    // takes 75. The innermost MAX settles several lot sizes on one expiry first. The length test
    // keeps the substr length at 1 or more: for the 18 characters of FUTIDXABC28MAR2024 it is 3.
    return QStringLiteral(
               "SELECT R.SYMBOL, R.LOTSIZE FROM ("
               " SELECT P.SYMBOL, P.LOTSIZE, ROW_NUMBER() OVER (PARTITION BY P.SYMBOL ORDER BY P.EXPIRYDATE) "
               "AS RN"
               " FROM (SELECT %1 AS SYMBOL, EXPIRYDATE, MAX(LOTSIZE) AS LOTSIZE FROM sysadm.fodailyprice"
               " WHERE WDATE = :lday AND EXPIRYDATE IN (%2) AND length(CONTNAME) > 15"
               " GROUP BY %1, EXPIRYDATE) P) R"
               " WHERE R.RN = 1")
        .arg(symbol, in.join(QStringLiteral(", ")));
}

}  // namespace

// Takes two passes, and `onOrAfter` limits only the first, which finds the earliest expiry. Given
// 7 March 2024, 28 March 2024, 25 April 2024 and 27 March 2025 with a limit of 10 March 2024, the
// earliest is 28 March 2024, and the result holds all three March dates, 7 March included.
QList<QDate> nearMonthExpiries(const QList<QDate>& expiries, const std::optional<QDate>& onOrAfter) {
    QDate earliest;
    for (const QDate& expiry : expiries) {
        if (!expiry.isValid() || (onOrAfter && expiry < *onOrAfter)) continue;
        if (!earliest.isValid() || expiry < earliest) earliest = expiry;
    }
    QList<QDate> near;
    // An invalid date here means that the list was empty or that no expiry passed the limit.
    if (!earliest.isValid()) return near;
    for (const QDate& expiry : expiries)
        if (expiry.isValid() && expiry.month() == earliest.month() && !near.contains(expiry)) near << expiry;
    std::sort(near.begin(), near.end());
    return near;
}

int ClosingPriceStore::deleteDay(FileType type, const QDate& day) {
    switch (type) {
        case FileType::CnFo:
        case FileType::MdFo:
            return db_.exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE WDATE = :day"),
                            {{kDay, day}});
        // Only futures give way to this file; the date's option prices stay.
        case FileType::Ps03:
            return db_.exec(
                QStringLiteral(
                    "DELETE FROM sysadm.fodailyprice WHERE WDATE = :day AND SUBSTR(CONTNAME, 1, 3) = 'FUT'"),
                {{kDay, day}});
        case FileType::CnCash:
            // The delete would fail on a database that does not have this table yet.
            // insertCashPrices makes the same call, so neither depends on the other having run.
            db::SchemaEditor(db_).createTableIfMissing(schema::fosymbolclospriceTable());
            return db_.exec(QStringLiteral("DELETE FROM sysadm.fosymbolclosprice WHERE WDATE = :day"),
                            {{kDay, day}});
    }
    // Reached only for a value outside the listed types; nothing is deleted then.
    return 0;
}

bool ClosingPriceStore::hasPrices(const QDate& day) {
    // Only the presence of a row matters, so a constant is selected and the search may stop at the
    // first hit.
    return db_
        .scalar(QStringLiteral("SELECT 1 FROM sysadm.fodailyprice WHERE WDATE = :day LIMIT 1"), {{kDay, day}})
        .isValid();
}

void ClosingPriceStore::setPreviousClosingDate(const QDate& day) {
    // The table holds the one settings row.
    db_.exec(QStringLiteral("UPDATE sysadm.parameter SET PCLOSDATE = :day"), {{kDay, day}});
}

void ClosingPriceStore::insertPrices(const QDate& day, const std::vector<PriceRow>& rows) {
    db::BulkInserter insert(
        db_, QStringLiteral("sysadm.fodailyprice"),
        {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("STRIKEPRICE"),
         QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"), QStringLiteral("OPTIONTYPE"),
         QStringLiteral("FLAG"), QStringLiteral("LOTSIZE")});
    const QString flag = QStringLiteral("C");
    for (const PriceRow& row : rows) {
        // The values must follow the order of the column list above; a column added there needs
        // its value at the same place in this chain.
        insert.date(day)
            .text(row.contractName)
            .decimal(row.strike)
            .decimal(row.close)
            .date(row.expiry)
            .text(row.optionType)
            .text(flag)
            .decimal(row.lot)
            .endRow();
    }
    // Must come after the last endRow, also when there were no rows.
    insert.finish();
}

void ClosingPriceStore::insertSettlementPrices(const QDate& day, const std::vector<PriceRow>& rows) {
    // The row's own strike, option type and lot are not read here: strike is written as 0 and the
    // other two columns are not named in the insert.
    db::BulkInserter insert(
        db_, QStringLiteral("sysadm.fodailyprice"),
        {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("STRIKEPRICE"),
         QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE")});
    for (const PriceRow& row : rows)
        insert.date(day).text(row.contractName).integer(0).decimal(row.close).date(row.expiry).endRow();
    insert.finish();
}

void ClosingPriceStore::insertCashPrices(const QDate& day, const std::vector<CashPriceRow>& rows) {
    db::SchemaEditor(db_).createTableIfMissing(schema::fosymbolclospriceTable());
    db::BulkInserter insert(db_, QStringLiteral("sysadm.fosymbolclosprice"),
                            {QStringLiteral("WDATE"), QStringLiteral("SYMBOL"), QStringLiteral("CLOSPRICE"),
                             QStringLiteral("EXCHANGE")});
    for (const CashPriceRow& row : rows)
        insert.date(day).text(row.symbol).decimal(row.close).text(row.exchange).endRow();
    insert.finish();
}

std::vector<core::DayPriceRow> ClosingPriceStore::dayPrices(const QDate& day) {
    return core::dayPriceRows(db_, day);
}

void ClosingPriceStore::setOpenInterest(const std::vector<OpenInterestUpdate>& updates) {
    // Nothing to change, so no updater is set up.
    if (updates.empty()) return;
    // ROW_ID is the key that picks the row. Each row below therefore gives its key first and then
    // the two values in the order of this column list.
    db::BulkUpdater update(db_, QStringLiteral("sysadm.fodailyprice"), QStringLiteral("ROW_ID"),
                           {QStringLiteral("CONTRACTS"), QStringLiteral("OPEN_INT")});
    for (const OpenInterestUpdate& row : updates)
        update.rows().integer(row.rowId).decimal(row.contracts).decimal(row.openInterest).endRow();
    update.finish();
}

void ClosingPriceStore::insertOpenInterestRows(const QDate& day, const std::vector<OpenInterestRow>& rows) {
    // Unlike insertPrices this names no LOTSIZE column, as it writes contracts and open interest
    // instead.
    db::BulkInserter insert(
        db_, QStringLiteral("sysadm.fodailyprice"),
        {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("STRIKEPRICE"),
         QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"), QStringLiteral("OPTIONTYPE"),
         QStringLiteral("FLAG"), QStringLiteral("CONTRACTS"), QStringLiteral("OPEN_INT")});
    const QString flag = QStringLiteral("C");
    for (const OpenInterestRow& row : rows) {
        insert.date(day)
            .text(row.contractName)
            .decimal(row.strike)
            .decimal(row.close)
            .date(row.expiry)
            .text(row.optionType)
            .text(flag)
            .decimal(row.contracts)
            .decimal(row.openInterest)
            .endRow();
    }
    insert.finish();
}

QList<QDate> ClosingPriceStore::expiries(const QDate& day) {
    db::Query q(db_,
                QStringLiteral("SELECT DISTINCT EXPIRYDATE FROM sysadm.fodailyprice WHERE WDATE = :day"));
    q.bind(kDay, day).exec();
    QList<QDate> result;
    // Price rows without an expiry are left out, so callers get real dates only.
    while (q.next())
        if (!q.isNull(0)) result << q.date(0);
    return result;
}

int ClosingPriceStore::setNearMonthLotSizes(const QDate& day, const QList<QDate>& nearMonth, bool addNew) {
    // An empty list would produce "IN ()", so this return has to stay ahead of the SQL.
    if (nearMonth.isEmpty()) return 0;
    db::Binds binds;
    const QString lots = nearMonthLots(day, nearMonth, binds);
    // The same lot query and binds serve both statements. Updating first touches only underlyings
    // already listed; those inserted afterwards bring their lot size with them.
    db_.exec(QStringLiteral("UPDATE sysadm.FOMTMPER AS M SET LOTSIZE = L.LOTSIZE FROM (%1) AS L"
                            " WHERE M.INSTRUMENT = L.SYMBOL")
                 .arg(lots),
             binds);
    if (!addNew) return 0;
    // The IS NOT NULL filter matters: a single NULL in the list would keep NOT IN from ever being
    // true, and no underlying would be added. The result counts inserted rows only, not updated
    // ones.
    return db_.exec(
        QStringLiteral(
            "INSERT INTO sysadm.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER)"
            " SELECT L.SYMBOL, L.LOTSIZE, %2 FROM (%1) L"
            " WHERE L.SYMBOL NOT IN (SELECT INSTRUMENT FROM sysadm.FOMTMPER WHERE INSTRUMENT IS NOT NULL)")
            .arg(lots, QString::number(kNewUnderlyingPercent)),
        binds);
}

QStringList ClosingPriceStore::stagedTexts(const QString& column) {
    // A column name cannot be a bound value and goes into the statement as text, so it is checked
    // before it is used.
    db::requireSafeIdentifier(column);
    db::Query q(db_, QStringLiteral("SELECT DISTINCT %1 FROM sysadm.CN_Loader").arg(column));
    q.exec();
    QStringList texts;
    while (q.next()) texts << q.text(0);
    return texts;
}

// `expiries` must cover each staged text, or a line would be stored with a NULL expiry.
// CnLoaderReader::check builds the list from stagedTexts and refuses the file when a text is no
// date.
void ClosingPriceStore::movePrices(const QDate& day, const StagedExpiries& expiries) {
    // The list starts with the day, and the two CASE builders append to it; the prefixes "pn" and
    // "pd" keep their names apart.
    db::Binds binds{{kDay, day}};
    const ExpiryCase cases(db_, expiries);
    const QString name =
        stagedName(QString(), cases.name(QStringLiteral("EXPIRYDATE"), QStringLiteral("pn"), binds));
    const QString expiry = cases.date(QStringLiteral("EXPIRYDATE"), QStringLiteral("pd"), binds);
    db_.exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice"
                       " (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE, OPTIONTYPE, FLAG, LOTSIZE)"
                       " SELECT :day, %1, STRIKEPRICE, CLOSPRICE, %2,"
                       " CASE OPTIONTYPE WHEN 'FF' THEN 'FX' ELSE OPTIONTYPE END, 'C', LOTSIZE"
                       " FROM sysadm.CN_Loader")
            .arg(name, expiry),
        binds);
}

qint64 ClosingPriceStore::storeContracts(const StagedExpiries& expiries) {
    db::Binds binds;
    const QString contracts = stagedContracts(db_, expiries, binds);
    // Existing contracts are updated before missing ones are inserted, so new rows are not written
    // twice.
    db_.exec(QStringLiteral("UPDATE sysadm.CONTRACTS AS K SET LOTSIZE = N.LOTSIZE FROM (%1) AS N"
                            " WHERE K.CONTNAME = N.CONTNAME")
                 .arg(contracts),
             binds);
    db_.exec(
        QStringLiteral(
            "INSERT INTO sysadm.CONTRACTS (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, CONTNAME, LOTSIZE)"
            " SELECT N.INSTRUMENT_TYPE, N.SYMBOL, N.EXPIRYDATE, N.CONTNAME, N.LOTSIZE FROM (%1) N"
            " WHERE N.CONTNAME NOT IN (SELECT CONTNAME FROM sysadm.CONTRACTS WHERE CONTNAME IS NOT NULL)")
            .arg(contracts),
        binds);
    // Counts the staged names, not the rows changed: with three names staged and two already
    // known, two are updated, one is inserted and 3 is returned.
    return db_.scalar(QStringLiteral("SELECT COUNT(*) FROM (%1) N").arg(contracts), binds).toLongLong();
}

}  // namespace market::closingprice
