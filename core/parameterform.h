#pragma once

#include <QString>
#include <QStringList>

#include "core/db/database.h"

// The settings window's data: the row of sysadm.parameter as the window shows it, the checks and
// the update of Save.
namespace parameterform {

// The entries of the fixed lists.
QStringList tradeIntervals();    // 0.1, 0.2, 0.5, 1 .. 10
QStringList rateIntervals();     // 0.1, 0.2, 0.5, 1 .. 10, 1000
QStringList refreshIntervals();  // 0.1, 0.2, 0.5, 1 .. 10
QStringList yesNo();             // Y, N
QStringList figureUnits();       // A, L
QStringList optionPlBases();     // SAMEDAY, DAILYMTM
QStringList ctclIdModes();       // 1, 2, 3

// An interval list's entries with the stored interval added in its place by size when it is not
// among them, so that the list shows what the row holds ("99.9", "0.25"); the entries unchanged
// for an empty interval.
QStringList withStoredInterval(const QStringList& entries, const QString& minutes);

// Every field of the window as text; an empty text is an empty box or a list without a choice.
struct Values {
    QString tradeFile;       // Text1
    QString tradeTime;       // Combo1
    QString proCode;         // Text3
    QString rateFile;        // Text2
    QString rateTime;        // Combo2
    QString refTime;         // Combo3
    QString memberId;        // Text4
    QString userIdImp;       // Combo4
    QString pclosDate;       // Text5, dd-mm-yyyy
    QString rateLoaderImp;   // Combo5
    QString tradeLoaderImp;  // Combo7
    QString limit;           // Text6
    QString optPrem;         // Combo6
    QString figureIn;        // Combo8
    QString optPl;           // Combo9
    QString detFigureIn;     // Combo10
    QString optPlClient;     // Combo11
    QString ctclIdPara;      // Combo12
    QString brRate;          // Combo14
    QString defaultGateway;  // Combo13
    QString prefix;          // Text15
    QString suffix;          // Text16
    QString nseLink;         // Text10
};

// The first row of sysadm.parameter as the window shows it: numbers as the list entries
// ("0.5", "1"; an interval as its plain text without trailing zeros, "99.9"), the date as
// dd-mm-yyyy, "N" for an empty USERIDIMP or BR_RATE. Throws db::DbError when the table has no row.
Values load(db::Database& db);
// The stored SMS gateway names in name order (the default gateway's list); none while
// SYSADM.MSGSETTING does not exist.
QStringList gatewayNames(db::Database& db);

// What Save found wrong, if anything: the message (title "Validate") and the field to go back to.
struct Problem {
    QString message;
    QString field;  // the control's name, e.g. "Text1"
    bool isProblem() const { return !message.isEmpty(); }
};

// The checks of Save, in order: the trade path, the rate path, the PRO code (each as typed: a box
// of blanks passes); the trade, rate and refresh intervals (an empty list is missing; an
// interval that is not a number, or not above 0, would stop its countdown and is invalid); then
// a closing date that is no date.
Problem check(const Values& values);

// The intervals against their columns as this database declares them, in the order trade, rate,
// refresh: an interval larger than its NUMBER(p,s) column holds is refused here rather than by
// the database. Call check() first; throws db::DbError.
Problem checkColumns(db::Database& db, const Values& values);

// Writes the 23 columns of Save into the row (FO_DEPOSIT untouched): texts as typed (empty is
// NULL), LIMIT the number the box starts with (0 when empty), PCLOSDATE the date or NULL.
// Call check() first; throws db::DbError.
void save(db::Database& db, const Values& values);

}  // namespace parameterform
