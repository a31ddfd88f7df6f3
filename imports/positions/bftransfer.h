#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// Brought-forward positions (the 'BF' rows of sysadm.fotrnmast) of one date carried from another
// database into this one through a text file: one position a line, nine fields (trade date and
// expiry as dd-MON-yyyy, symbol, contract name, buy/sell indicator, quantity, price, net price,
// client code), separated by commas, Windows-1252, CRLF.
namespace positions::bf {

// The export: the date's 'BF' rows of the other database into the file (its name made by
// transfer::exportFileName), which replaces an older one only once complete. A date without
// rows gives an empty file. The outcome counts the lines and says "Position Exported
// Successfully" ("Message"). Throws on a failing query or a file that cannot be written.
core::Outcome exportPositions(db::Database& other, const QDate& day, const QString& typedFileName,
                              core::Progress& progress);

// True when this database has 'BF' rows of the date (the import asks before replacing them).
bool hasPositions(db::Database& db, const QDate& day);

// One position of a BF file as the import stores it.
struct Position {
    QString symbol;
    QDate expiry;
    QString contract;
    QString buySell;
    core::Decimal quantity;
    core::Decimal price;
    core::Decimal netPrice;
    QString client;
};

// The file's positions of `day` read and checked whole as the import reads them, every value
// against its column of sysadm.fotrnmast: the buy/sell indicator empty, '1' (bought, a quantity
// not below 0) or '2' (sold, not above 0); the quantity and prices as an opening position's
// (positions::figures), the quantity at the higher price within a position's value; the expiry
// no later than core::lastExpiry() of the day; the client code taken without the space around it,
// and not empty. Throws std::runtime_error naming the line and the field (or the file) of the
// first that does not read.
std::vector<Position> readPositions(const QString& fileName, const QDate& day);

// The import: the file read and checked whole first (a missing or unreadable file, a line of
// fewer than nine fields, a number or date that does not read, a text wider than its column,
// a buy/sell indicator or client code readPositions() does not take is refused, naming the line
// and the field, and nothing changes); then in one transaction the
// date's 'BF' rows are replaced by the file's (when `replace` is false and the date has rows,
// nothing changes and the outcome is empty; an empty file replaces them by none), and every 'BF'
// row of every date gets its client code as ORGCLIENTID. "Position File Imported Successfully" ("Message").
core::Outcome importPositions(db::Database& db, const QDate& day, const QString& fileName, bool replace,
                              core::Progress& progress);

// The date's 'BF' rows deleted: "BF Transaction Deleted".
core::Outcome deletePositions(db::Database& db, const QDate& day);

}  // namespace positions::bf
