#include "monitor/trades/tradevalidation.h"

#include <QStringList>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/daytable.h"

namespace monitor {

TradeValidationError::TradeValidationError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

namespace {

const QString kTrades = QStringLiteral("sysadm.fotrnmast");

// One mapping statement: trades of the day table whose CLIENTCODE is still empty take the
// client of the one mapping row (RECORDTYPE null) that matches them.
struct Mapping {
    const char* name;
    const char* value;        // the mapping row's column given to the trade
    const char* mappingRows;  // which mapping rows take part
    const char* match;        // mapping row M against trade C
    const char* tradeRows;    // which trades take part (besides: not posted, no client code yet)
};

constexpr const char* kClientTrade = "C.ORGCLIENTID <> C.TMID";
constexpr const char* kClientCtclTrade = "C.ORGCLIENTID <> C.TMID AND C.TRN_CTCLID IS NOT NULL";
constexpr const char* kProTrade = "C.ORGCLIENTID = C.TMID";
constexpr const char* kProCtclTrade = "C.ORGCLIENTID = C.TMID AND C.TRN_CTCLID IS NOT NULL";

constexpr const char* kPrefixRows = "CTCLID IS NULL AND PREFIX IS NOT NULL";
constexpr const char* kCtclRows = "CTCLID IS NOT NULL AND PREFIX IS NULL";
constexpr const char* kUserRows = "CTCLID IS NULL AND PREFIX IS NULL";

// Leading zeros of BRANCHCODE do not count (M.BR); a CTCL id matches whole or by its first 12
// characters (M.CT12).
constexpr const char* kByUser = "M.BR = C.USERID";
constexpr const char* kByUserAndPrefix = "M.BR = C.USERID AND M.PREFIX = C.ORGCLIENTID";
constexpr const char* kByCtcl = "M.BR = C.USERID AND M.CTCLID = C.TRN_CTCLID";
constexpr const char* kByCtcl12 = "M.CT12 = substr(C.TRN_CTCLID, 1, 12)";
constexpr const char* kByCtcl12AndUser = "M.CT12 = substr(C.TRN_CTCLID, 1, 12) AND M.BR = C.USERID";

const Mapping kP{"P", "CLIENTID", kPrefixRows, kByUserAndPrefix, kClientTrade};
const Mapping kClientCtcl[] = {{"C1", "CLIENTID", kCtclRows, kByCtcl, kClientCtclTrade},
                               {"C2", "CLIENTID", kCtclRows, kByCtcl12, kClientCtclTrade},
                               {"C3", "CLIENTID", kCtclRows, kByCtcl12AndUser, kClientCtclTrade}};
const Mapping kC4{"C4", "CLIENTID", kUserRows, kByUser, kClientTrade};
const Mapping kProCtcl[] = {{"R1", "PROCLIENT", kCtclRows, kByCtcl, kProCtclTrade},
                            {"R2", "PROCLIENT", kCtclRows, kByCtcl12, kProCtclTrade},
                            {"R3", "PROCLIENT", kCtclRows, kByCtcl12AndUser, kProCtclTrade}};
const Mapping kR4{"R4", "PROCLIENT", kUserRows, kByUser, kProTrade};

// The mapping rows that take part in a statement, with what its match compares of them.
QString mappingRows(const Mapping& m) {
    return QStringLiteral(
               "SELECT ROW_ID, BRANCHCODE, CTCLID, PREFIX, ltrim(BRANCHCODE, '0') AS BR,"
               " substr(CTCLID, 1, 12) AS CT12, %1 AS VAL FROM sysadm.FOBRANCHFILE"
               " WHERE RECORDTYPE IS NULL AND %1 IS NOT NULL AND %2")
        .arg(QLatin1String(m.value), QLatin1String(m.mappingRows));
}

// A posting of at least this many rows changes the trade table enough for PostgreSQL's
// planner to need its statistics anew (see run()).
constexpr qint64 kLargePosting = 100000;

class Validation {
public:
    // newTableRows: see TradeValidator::DoValidateNewTable.
    Validation(db::Database& db, const TradeValidationRequest& request, std::optional<qint64> newTableRows)
        : db_(db),
          request_(request),
          day_(daytable::qualifiedName(request.businessDate)),
          newTableRows_(newTableRows) {}

    TradeValidationResult run() {
        TradeValidationResult result;
        // 1. Without the user-id mapping every trade keeps the client code of the file (rows
        //    that already have it are left as they are). Those rows are the ones the day
        //    table's partial index holds, so finding that there are none reads no trade.
        if (!request_.userIdWise) {
            const QString differs = daytable::clientCodeDiffers(db_.dialect());
            if (db_.scalar(QStringLiteral("SELECT ROW_ID FROM %1 WHERE %2 ORDER BY ROW_ID LIMIT 1")
                               .arg(day_, differs))
                    .isValid())
                exec(QStringLiteral("UPDATE %1 SET CLIENTCODE = ORGCLIENTID WHERE %2").arg(day_, differs));
        }
        // 2. Futures carry the option type 'FX', whatever the file gave.
        exec(QStringLiteral("UPDATE %1 SET OPTIONTYPE = 'FX' WHERE substr(INSTRUMENT_TYPE, 1, 3) = 'FUT'"
                            " AND IMP_FLAG IS NULL AND (OPTIONTYPE <> 'FX' OR OPTIONTYPE IS NULL)")
                 .arg(day_));
        // 3. A modified trade ('12') replaces the trades ('11') of the same trade number, order
        //    number and user id, posted or not.
        removeFromDay(
            QStringLiteral("DELETE FROM %1 WHERE ").arg(day_) + replacedTradesCondition(day_) + kRemovedRow,
            {}, &result);
        // 6. Of several modifications of one trade only the newest stays.
        removeFromDay(QStringLiteral("DELETE FROM %1 WHERE TRADE_DATE = :d AND TRADESTATUS = '12'"
                                     " AND TRADENO IS NOT NULL AND ORDERNO IS NOT NULL AND USERID IS NOT NULL"
                                     " AND ROW_ID NOT IN (SELECT MAX(ROW_ID) FROM %1 WHERE TRADESTATUS = '12'"
                                     " GROUP BY TRADENO, ORDERNO, USERID)")
                              .arg(day_) +
                          kRemovedRow,
                      {{QStringLiteral(":d"), request_.businessDate}}, &result);
        // 7, 8. Client codes through the user-id mapping; they only fill empty client codes, so
        //    nothing is to be done when every trade to post has one.
        if (db_.scalar(
                   QStringLiteral("SELECT 1 FROM %1 WHERE IMP_FLAG IS NULL AND CLIENTCODE IS NULL LIMIT 1")
                       .arg(day_))
                .isValid())
            mapClientCodes();
        // 9. Posting; 10. marking, in the same transaction, so no row is ever posted twice. A
        //    new table's rows were written marked: all of them are to be posted (with IMP_FLAG
        //    null, as an unmarked row would be), and they are all the rows the marking counts.
        const bool newTable = newTableRows_.has_value();
        result.posted =
            exec(QStringLiteral(
                     "INSERT INTO %1 (TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                     " OPTIONTYPE, TRADEPRICE, TRADE_TIME, TRN_QTY, BRANCHID, USERID, ORDERNO, ORGCLIENTID,"
                     " CLIENTCODE, SECURITYNAME, BOOKTYPE, BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, NETPRICE,"
                     " TRN_SLNO, IMP_FLAG, TRADESTATUS, TRN_BROK, BROKROUND, TRN_CTCLID, CPCODE)"
                     " SELECT TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                     " OPTIONTYPE, TRADEPRICE, TRADE_TIME, TRN_QTY, BRANCHID, USERID, ORDERNO, ORGCLIENTID,"
                     " CLIENTCODE, SECURITYNAME, BOOKTYPE, BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, NETPRICE,"
                     " 999, %3, TRADESTATUS, TRN_BROK, BROKROUND, TRN_CTCLID, TMID"
                     " FROM %2 WHERE %4TRADESTATUS <> '17' ORDER BY ROW_ID")
                     .arg(kTrades, day_, newTable ? QStringLiteral("NULL") : QStringLiteral("IMP_FLAG"),
                          newTable ? QString() : QStringLiteral("IMP_FLAG IS NULL AND ")));
        if (newTable)
            result.marked = *newTableRows_ - result.removed.size();
        else
            result.marked =
                exec(QStringLiteral("UPDATE %1 SET IMP_FLAG = 'Y' WHERE IMP_FLAG IS NULL").arg(day_));
        // After a posting of a new day's bulk, PostgreSQL has no idea yet that '11' rows are
        // nearly all of the trade table and '12' rows a handful; without it the clean-ups below
        // (and at every later import, until the server's own analysis comes round) would read
        // every trade instead of looking the modifications up. SQLite plans them by the
        // indexes alone.
        if (result.posted >= kLargePosting && db_.backend() == db::Backend::Postgres)
            exec(QStringLiteral("ANALYZE %1").arg(kTrades));
        // 4, 5. The same clean-ups in the trade table, over every date, after the posting: a
        //    modification posted now never stands beside the trade it replaces or beside an
        //    earlier copy of itself (the file brings every '12' line again at every import).
        deleteAnyTrades(replacedTradesCondition(kTrades));
        deleteAnyTrades(
            QStringLiteral("TRADESTATUS = '12'"
                           " AND TRADE_DATE IS NOT NULL AND TRADENO IS NOT NULL AND ORDERNO IS NOT NULL"
                           " AND USERID IS NOT NULL"
                           " AND ROW_ID NOT IN (SELECT MAX(ROW_ID) FROM %1 WHERE TRADESTATUS = '12'"
                           " GROUP BY TRADE_DATE, TRADENO, ORDERNO, USERID)")
                .arg(kTrades));
        // 11. Client codes of the trade table that the client master lacks.
        result.clientsAdded = addMissingClients();
        return result;
    }

private:
    // What a delete from the day table gives back of each row it removes.
    static inline const QString kRemovedRow =
        QStringLiteral(" RETURNING ROW_ID, TRADENO, ORDERNO, TRN_QTY, TRADE_TIME");

    int exec(const QString& statement, const db::Binds& binds = {}) { return db_.exec(statement, binds); }

    // Whether `select` (a SELECT) finds a row.
    bool any(const QString& select) { return db_.scalar(select + QStringLiteral(" LIMIT 1")).isValid(); }

    // Deletes the trades `condition` selects, when it selects any: nearly every import finds the
    // trade table clean, the look-up costs what the DELETE's own would, and a DELETE of nothing
    // would still take the table's write lock and run its statement triggers.
    void deleteAnyTrades(const QString& condition) {
        const QString rows = QStringLiteral(" FROM %1 WHERE %2").arg(kTrades, condition);
        if (any(QStringLiteral("SELECT 1") + rows)) exec(QStringLiteral("DELETE") + rows);
    }

    void removeFromDay(const QString& statement, const db::Binds& binds, TradeValidationResult* result) {
        db::Query q(db_, statement);
        q.bind(binds).exec();
        while (q.next())
            result->removed.append({q.integer(0), q.text(1), q.text(2),
                                    q.isNull(3) ? std::nullopt : std::optional<double>(q.number(3)),
                                    q.text(4)});
    }

    // The distinct client codes of the trade table are a few hundred among a million trades or
    // more. Where the trade table has its client-code index, they are read by stepping from one
    // code to the next through it (one index look-up each) instead of reading the whole index;
    // without it, as one pass over the table.
    //
    // Nearly every import finds every code in the client master (a table every refresh reads):
    // a missing code is looked for first, stopping at the first found, and the INSERT runs only
    // when there is one.
    int addMissingClients() {
        const QString missing = QStringLiteral(
            " F.CLIENTCODE, F.CLIENTCODE, 'Sundry Debtors/Creditors', 'Sundry Debtors/Creditors', 'HO'"
            " FROM %1 F WHERE F.CLIENTCODE IS NOT NULL"
            " AND NOT EXISTS (SELECT 1 FROM sysadm.PARTYMST P WHERE P.PAR_CODE = F.CLIENTCODE)");
        QString codes, from;
        if (db::Catalogue(db_).indexExists(QStringLiteral("sysadm"),
                                           QStringLiteral("FOTRNMAST_IDX_CLIENT"))) {
            codes = QStringLiteral(
                        "WITH RECURSIVE CODES (CLIENTCODE) AS (SELECT MIN(CLIENTCODE) FROM %1 UNION ALL"
                        " SELECT (SELECT MIN(T.CLIENTCODE) FROM %1 T WHERE T.CLIENTCODE > C.CLIENTCODE)"
                        " FROM CODES C WHERE C.CLIENTCODE IS NOT NULL) ")
                        .arg(kTrades);
            from = QStringLiteral("CODES");
        } else {
            from = QStringLiteral("(SELECT DISTINCT CLIENTCODE FROM %1 WHERE CLIENTCODE IS NOT NULL)")
                       .arg(kTrades);
        }
        const QString rows = QStringLiteral("SELECT") + missing.arg(from);
        if (!any(codes + rows)) return 0;
        return exec(codes +
                    QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, PAR_NAME, GROUPCODE, GROUPLEVEL1,"
                                   " BRANCHIND) ") +
                    rows);
    }

    // The three key columns compared one by one (joined as text, "1" + "23" would equal
    // "12" + "3").
    static QString replacedTradesCondition(const QString& table) {
        return QStringLiteral(
                   "TRADESTATUS = '11' AND (TRADENO, ORDERNO, USERID) IN"
                   " (SELECT TRADENO, ORDERNO, USERID FROM %1 WHERE TRADESTATUS = '12')")
            .arg(table);
    }

    void mapClientCodes() {
        map(kP);
        if (request_.userIdWise) {
            const int mode = TradeValidator::ctclMode(request_.ctclIdPara);
            if (mode > 0) map(kClientCtcl[mode - 1]);
            map(kC4);
            if (mode > 0) map(kProCtcl[mode - 1]);
            map(kR4);
            // R5: trades on the member's own account that no row maps.
            exec(QStringLiteral("UPDATE %1 SET CLIENTCODE = :pro"
                                " WHERE IMP_FLAG IS NULL AND ORGCLIENTID = TMID AND CLIENTCODE IS NULL")
                     .arg(day_),
                 {{QStringLiteral(":pro"), request_.proCode}});
            // C5: client trades that no row maps keep the client code of the file.
            exec(QStringLiteral("UPDATE %1 SET CLIENTCODE = ORGCLIENTID"
                                " WHERE IMP_FLAG IS NULL AND CLIENTCODE IS NULL AND ORGCLIENTID <> TMID")
                     .arg(day_));
        }
    }

    QString tradeRows(const Mapping& m) const {
        return QStringLiteral("C.IMP_FLAG IS NULL AND C.CLIENTCODE IS NULL AND ") +
               QLatin1String(m.tradeRows);
    }

    void map(const Mapping& m) {
        // A trade that more than one mapping row matches cannot be given a client: the
        // validation stops, naming the trade's user id and the rows.
        const QVariant ambiguous =
            db_.scalar(QStringLiteral("SELECT C.ROW_ID FROM %1 C JOIN (%2) M ON %3 WHERE %4"
                                      " GROUP BY C.ROW_ID HAVING COUNT(*) > 1"
                                      " ORDER BY C.ROW_ID LIMIT 1")
                           .arg(day_, mappingRows(m), QLatin1String(m.match), tradeRows(m)));
        if (ambiguous.isValid()) throw TradeValidationError(ambiguityMessage(m, ambiguous));
        exec(QStringLiteral("UPDATE %1 AS C SET CLIENTCODE = M.VAL FROM (%2) AS M WHERE %3 AND %4")
                 .arg(day_, mappingRows(m), QLatin1String(m.match), tradeRows(m)));
    }

    QString ambiguityMessage(const Mapping& m, const QVariant& rowId) {
        db::Query q(db_, QStringLiteral(
                             "SELECT C.USERID, C.TRN_CTCLID, C.ORGCLIENTID, M.BRANCHCODE, M.VAL, M.CTCLID,"
                             " M.PREFIX FROM %1 C JOIN (%2) M ON %3 WHERE C.ROW_ID = :row ORDER BY M.ROW_ID")
                             .arg(day_, mappingRows(m), QLatin1String(m.match)));
        q.bind(QStringLiteral(":row"), rowId).exec();
        QString trade;
        QStringList rows;
        while (q.next()) {
            if (trade.isEmpty()) {
                trade = QStringLiteral("user id %1").arg(q.text(0));
                if (!q.text(1).isEmpty()) trade += QStringLiteral(", CTCL id %1").arg(q.text(1));
                trade += QStringLiteral(", client code %1").arg(q.text(2));
            }
            QString row =
                QStringLiteral("BRANCHCODE %1, %2 %3").arg(q.text(3), QLatin1String(m.value), q.text(4));
            if (!q.text(5).isEmpty()) row += QStringLiteral(", CTCLID %1").arg(q.text(5));
            if (!q.text(6).isEmpty()) row += QStringLiteral(", PREFIX %1").arg(q.text(6));
            rows << row;
        }
        return QStringLiteral(
                   "The trade of %1 matches %2 rows of the user-id mapping (SYSADM.FOBRANCHFILE):\n%3\n"
                   "Keep only one of them and import again. Nothing of this import has been saved.")
            .arg(trade)
            .arg(rows.size())
            .arg(rows.join(QLatin1Char('\n')));
    }

    db::Database& db_;
    const TradeValidationRequest& request_;
    const QString day_;
    const std::optional<qint64> newTableRows_;
};

}  // namespace

int TradeValidator::ctclMode(const QString& ctclIdPara) {
    if (ctclIdPara.isEmpty() || ctclIdPara == QLatin1String("1")) return 1;
    if (ctclIdPara == QLatin1String("2")) return 2;
    if (ctclIdPara == QLatin1String("3")) return 3;
    return 0;
}

std::optional<MappingClash> TradeValidator::firstMappingClash(db::Database& db, const QString& ctclIdPara,
                                                              const QString& rows, const db::Binds& binds) {
    // Each row stands for the trades it maps: their user id is its BRANCHCODE without leading
    // zeros, their CTCL id its CTCLID and their client code in the file its PREFIX. Another row
    // that matches such a trade in the same statement shares trades with it.
    QList<const Mapping*> statements{&kP, &kC4, &kR4};
    if (const int mode = ctclMode(ctclIdPara); mode > 0)
        statements << &kClientCtcl[mode - 1] << &kProCtcl[mode - 1];
    std::optional<MappingClash> first;
    for (const Mapping* m : statements) {
        // Both sides are materialised, so that SQLite joins them through an index of its own
        // instead of comparing every pair of rows.
        db::Query q(db,
                    QStringLiteral("WITH M AS MATERIALIZED (%1),"
                                   " C AS MATERIALIZED (SELECT ROW_ID, BR AS USERID, CTCLID AS TRN_CTCLID,"
                                   " PREFIX AS ORGCLIENTID FROM M WHERE %2)"
                                   " SELECT C.ROW_ID, M.ROW_ID FROM C JOIN M ON %3 AND M.ROW_ID <> C.ROW_ID"
                                   " ORDER BY C.ROW_ID, M.ROW_ID LIMIT 1")
                        .arg(mappingRows(*m), rows, QLatin1String(m->match)));
        q.bind(binds).exec();
        if (q.next() && (!first || q.integer(0) < first->row))
            first = MappingClash{q.integer(0), q.integer(1)};
    }
    return first;
}

TradeValidationResult TradeValidator::DoValidate(const TradeValidationRequest& request) {
    db::Transaction tx(db_);
    const TradeValidationResult result = Validation(db_, request, std::nullopt).run();
    tx.commit();
    return result;
}

TradeValidationResult TradeValidator::DoValidateNewTable(const TradeValidationRequest& request, qint64 rows) {
    db::Transaction tx(db_);
    const TradeValidationResult result = Validation(db_, request, rows).run();
    tx.commit();
    return result;
}

}  // namespace monitor
