#pragma once

#include <QDate>
#include <QString>

#include "core/base/outcome.h"
#include "core/base/progress.h"
#include "core/db/database.h"

// The trade export file: the trades of one trade date of sysadm.fotrnmast, one TradeExportLine
// a line, in Windows-1252 with CR LF ends and no header.
namespace trades {

struct TradeExportRequest {
    QDate tradeDate{};
    // Exact filters; an empty text filters nothing.
    QString clientCode{};  // CLIENTCODE
    QString orgCode{};     // ORGCLIENTID
    QString userId{};      // USERID
    // Only the trades keyed in by hand (trade and order number 0, status '11'), field 11 "11111".
    bool manualOnly = false;
    QString path{};  // the file to write, as typed
};

// The trades exported: of the trade date, any status but 'BF', 'CF' and 'CL', of a client other
// than the firm's own clearing-member code (sysadm.para's FOCMID; a NULL client never), in the
// order the database gives them; with every value bound.
struct TradeExportQuery {
    QString sql;
    db::Binds binds;
};
TradeExportQuery tradeExportQuery(const TradeExportRequest& request);

// "Trade_ddmmyyyy.txt" in `folder`.
QString tradeExportFileName(const QString& folder, const QDate& tradeDate);

// Writes the file. The lines go to a temporary file beside the target, which replaces the target
// only once the last line is written: a failure leaves an earlier file whole. No trade: no file
// is made or changed. Progress counts the lines; the outcome's records are the lines written
// (none when there was no trade) and its message "Trade File Exported Successfully" ("Message").
// Throws (db::DbError, std::runtime_error naming the path) on a failure.
core::Outcome exportTradeFile(db::Database& db, const TradeExportRequest& request,
                              core::Progress& progress = core::Progress::none());

}  // namespace trades
