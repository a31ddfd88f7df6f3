#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// The MTM summary: futures closing prices of a day imported from a workbook, and each client's
// mark-to-market of the day's trades beside the client's ledger movement of the day.
namespace positions::mtm {

// The price sheet: the workbook's first sheet by name, its first row a header. A row whose
// second column, without its blanks, starts with "FUT" (in capitals) is a futures price: that
// column is the contract name (its last nine characters the expiry, DDMONYYYY), the twelfth
// column the close (0 when empty). Other rows are passed over.
//
// The sheet is read and checked whole first: a file that is missing or no .xls workbook, a name
// too short to end in an expiry, longer than the price table's or holding a control character,
// an expiry that does not read, a close that is no price as the file readers take one (from 0,
// 12 digits before the point and 4 after it) is refused with its row and column, and nothing is
// stored. Then each price is stored
// in one transaction as the day's one 'FX' price of strike 0 of that name in
// sysadm.fodailyprice, in place of the one an earlier import stored; other prices stay.
// The outcome's count is the number of prices stored; no message when all went well.
core::Outcome importPriceSheet(db::Database& db, const QDate& day, const QString& path,
                               core::Progress& progress);

struct ClientMtm {
    QString code;
    // Σ qty × close − Σ qty × trade price over the client's trades of the day, each trade at
    // its own contract's close of the day (0 without one).
    core::Decimal mtm;
    // Σ credit − debit over the client's ledger rows of the day (0 without one).
    core::Decimal balance;
};

// Every client with trades on the day, by code, the clearing member's own code (FOCMID of
// sysadm.para, when set) left out. A trade's close is the day's price row of its contract name,
// strike (NULL as 0) and option type; a future's is that of its name whatever the option type
// (the 'FX' price this window imports, else the newest). One close per trade. Throws
// db::DbError.
QList<ClientMtm> readMtmSummary(db::Database& db, const QDate& day);

// The background of a client's row, white text on it. The tests run in this order, a later
// match replacing an earlier colour: a gain or nothing RGB(0,128,128); a loss of at least 80 %
// of the balance RGB(192,64,0); a loss from 60 % to 80 % of it RGB(0,0,255); a loss of at most
// 60 % RGB(0,128,128). So a loss of exactly 80 % is blue, of exactly 60 % teal, and any loss
// against a balance of 0 or less RGB(192,64,0). Compared exactly.
QColor bandColour(const core::Decimal& mtm, const core::Decimal& balance);

inline const QColor kLargeLoss(192, 64, 0);
inline const QColor kMiddleLoss(0, 0, 255);
inline const QColor kSmallLoss(0, 128, 128);

}  // namespace positions::mtm
