#pragma once

#include <QList>
#include <QString>

#include "core/db/database.h"
#include "core/report/report.h"

// The modified trades list: every row of sysadm.fotrnmast whose trade number also has a row of
// status '12' (a modified trade), of any date, client or status, by trade number and, within
// one trade number, in the order the rows were stored (ROW_ID).
namespace trades {

QString modifiedTradesQuery();
// "Modified Trades List" and the twelve columns: "Trade No", "Order No", "Trade Status", "Code",
// "Symbol", "Expiry Date", "Strike Price", "Option Type", "Qty", "Trade Price", "Userid",
// "CTCL ID".
QString modifiedTradesTitle();
QList<core::report::Column> modifiedTradesColumns();
// Why the list is empty: no trade has a row of status '12'.
QString noModifiedTradesText();

// The rows handed over one at a time: the expiry as dd-MM-yyyy, numbers as stored (in their
// shortest form). Throws db::DbError.
void streamModifiedTrades(db::Database& db, core::report::ReportSink& report);

}  // namespace trades
