#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "core/globals.h"

// The small procedures every window shares: typed-date checks, existence tests, one-row
// look-ups, the sequence, the database's rounding and date parsing, and the common error box.
// The procedures that take a widget (CheckDateBox, SelectAllText, FillBranchCombo) are in
// core/ui/widgetfunctions.h. Database errors are not caught here: they reach the caller as
// db::DbError.
namespace functions {

// The rewrite of a typed date: "010122" -> "01-01-2022", "01012022" -> "01-01-2022"; a text
// whose third character is "-" and an empty text stay as they are. Six characters take the
// century "20".
QString NormaliseDateText(const QString& text);
// True for "dd-mm-yyyy" naming a real calendar day.
bool IsDateText(const QString& text);

// Normalises s in place; true when s is then empty or a date, and gCheckedDate becomes s.
bool CheckDateString(QString& s);

// "dd-mm-yyyy" as a date at midnight. Throws db::DbError for a text that is no such date.
QDateTime ToOraDate(const QString& s);

// The database's ROUND: x as 15-significant-digit decimal, half away from zero to n places.
double OraRound(double x, int n);
// The same on an exact decimal: its exact value half away from zero to n places.
core::Decimal OraRound(const core::Decimal& x, int n);

// Next value of the sequence sysadm.sysdbsequence. Throws when it no longer fits 32 bits.
qint32 NextSequence(db::Database& db);
// The next `count` values of the same sequence, in the order as many NextSequence calls would
// give them, reserved in one round trip (the rows of a whole file). Throws when a value no
// longer fits 32 bits.
std::vector<qint64> NextSequenceValues(db::Database& db, qint64 count);
// A value of the same sequence for each row that one INSERT ... SELECT writes: the expression to
// select and what it binds. `rows` is how many rows the select gives and `orderBy` the columns it
// is ordered by; the rows get their values in that order, as one NextSequence call per row would
// give them (PostgreSQL calls the sequence in the statement itself; on SQLite the counter moves
// by the whole block first). Throws when a value no longer fits 32 bits.
struct SequenceColumn {
    QString expression;
    db::Binds binds;
};
SequenceColumn NextSequenceColumn(db::Database& db, qint64 rows, const QString& orderBy);

// PAR_NAME of a client, empty when the client is absent or has no name.
QString GetPartyName(db::Database& db, const QString& code);
// True when the client exists; quotes are removed from the code first.
bool PartyExists(db::Database& db, const QString& code);
// Every branch CODE of sysadm.branchmst in order (FillBranchCombo lists them).
QStringList BranchCodes(db::Database& db);

// Expiry seconds of the exchange (from 1 Jan 1980) as the expiry text of a contract name:
// 0 and 86399 -> "01JAN1980", 86400 -> "02JAN1980", 1343485800 -> "28JUL2022".
QString SecondsToExpiry(qint32 secs);

// b when a <= b, else a (an equal pair gives b).
double MaxOf(double a, double b);

// The common error display: hourglass off, the message with the information icon and the
// title "Error".
void ShowError(const QString& message);
void ShowError(const std::exception& error);

}  // namespace functions
