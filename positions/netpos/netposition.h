#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/report/report.h"

// The net position of the business day per client and contract: brought-forward, bought and
// sold quantities and values with brokerage, the net position, its average rate, the closing
// rate, the mark-to-market and the day's settlement obligation; and the firm-wide futures and
// options obligation built on the same figures.
namespace positions {

// What the client-wise net position is narrowed by. Every text is compared exactly; an empty
// text adds no condition.
struct NetPositionFilter {
    QString client;             // trade client code
    QString branch;             // client master branch
    QString group;              // client master group
    QString ctclShort;          // the CTCL ids mapped to this user id in sysadm.fobranchfile
    QString ctclFull;           // the first 12 characters of the trade's CTCL id
    QString neatId;             // the trade's exchange terminal user id
    bool todayOnly = false;     // leave out opening positions (status '13')
    bool groupSummary = false;  // one row per contract and mobile number
    bool optionMtm = false;     // value options at the previous close
    QDate curDate;              // the business date
    QDate pClosDate;            // the previous closing date (invalid: none)

    // The program's business date and previous closing date.
    static NetPositionFilter fromGlobals();
};

struct NetPositionRow {
    QString code;  // empty in the group summary
    QString name;  // empty for clients missing from the client master and in the summary
    QString instrumentType;
    QString symbol;
    QDate expiry;
    QString optionType;  // as stored
    core::Decimal strike;
    core::Decimal bfQty;
    core::Decimal purQty;
    core::Decimal purValue;  // bought quantity x price, brokerage added
    core::Decimal saleQty;
    core::Decimal saleValue;  // sold quantity x price, brokerage added, positive
    core::Decimal netQty;
    core::Decimal netValue;   // minus the sum of quantity x price + brokerage
    core::Decimal avgRate;    // |net value| / |net quantity| to 2 places; 0 when flat and in the summary
    core::Decimal closeRate;  // the business date's close unless missing or 0, else the previous, else 0
    core::Decimal mtm;
    QString mobile;
    core::Decimal obligation;
};

// The client-wise net position of the business date; ordered by client, contract and mobile
// number. Throws db::DbError when the query fails.
QList<NetPositionRow> readNetPosition(db::Database& db, const NetPositionFilter& filter);

// The report of the net position: the rows grouped per client (per mobile number in the group
// summary) with totals of values, MTM and obligation per group and for the whole report.
core::report::Report netPositionReport(const QList<NetPositionRow>& rows, const NetPositionFilter& filter);
QString netPositionViewerCaption();

// The same report handed over a row at a time, made from the read as it goes: the client-wise
// rows are never held as report texts. Throws db::DbError when the query fails.
void streamNetPosition(db::Database& db, const NetPositionFilter& filter, core::report::ReportSink& report);

// Builds the report and writes it as report.txt pages of 60 lines to `path`, straight from the
// read. Changed when written; else not changed, with one "Error" message giving the reason
// (the query's or the file's).
core::Outcome exportNetPosition(db::Database& db, const NetPositionFilter& filter, const QString& path);

// The firm's futures obligation: the sum of the MTM of every futures row of the trade table
// (any date or status), per client and contract at the closing rate, options unvalued. Null
// when there is no futures row. Throws db::DbError.
core::Decimal futuresObligation(db::Database& db, const QDate& curDate, const QDate& pClosDate);
// The net premium of every option trade of status '11': minus the sum of quantity x price.
// Null when there is none. Throws db::DbError.
core::Decimal optionsObligation(db::Database& db);
// An obligation as the window shows it: two decimals, the whole part grouped in the Indian way
// ("-7,15,51,801.50"), "0.00" for null.
QString obligationText(const core::Decimal& value);

}  // namespace positions
