#pragma once

#include <QDate>
#include <QString>

#include "core/db/database.h"
#include "core/db/tabledef.h"

// The day table sysadm.FOddmmyyyy: one per business date, an empty copy of sysadm.fotrnmast
// that the trade imports fill and the trade validation posts from. IMP_FLAG null marks a row not
// yet posted, 'Y' a posted one; posted rows stay, so later imports of the day recognise the
// lines they came from.
namespace daytable {

// "FO" followed by the date as ddmmyyyy: FO28072022. This is the one place where a table name
// is made from a value, and a date gives nothing but digits. Empty for an invalid date.
QString name(const QDate& businessDate);
// The name with its schema: sysadm.FO28072022.
QString qualifiedName(const QDate& businessDate);

// The table's definition: the columns of sysadm.fotrnmast (ROW_ID included, so the newest of
// several rows is the one with the highest ROW_ID).
db::TableDef definition(const QDate& businessDate);

// Creates the table when it is missing, without indexes; true when it was created.
bool createIfMissing(db::Database& db, const QDate& businessDate);
// The indexes, each when missing:
// - "<name>_idx" on (TRADENO, ORDERNO, TRADE_TIME, TRN_QTY), the key of the duplicate test;
// - "<name>_idx1" on (IMP_FLAG), the rows the validation posts;
// - "<name>_idx2" on (TRADESTATUS, TRADENO, ORDERNO, USERID), the modified trades and the trades
//   they replace, so the validation finds them without reading the whole day;
// - "<name>_idx3" on (ROW_ID), holding only the rows whose client code differs from the file's
//   (clientCodeDiffers()): the validation gives them the file's code back, and finds that there
//   are none without reading the whole day.
void createKeyIndexIfMissing(db::Database& db, const QDate& businessDate);
void createFlagIndexIfMissing(db::Database& db, const QDate& businessDate);
void createStatusIndexIfMissing(db::Database& db, const QDate& businessDate);
void createClientIndexIfMissing(db::Database& db, const QDate& businessDate);

// The condition of the rows the index "<name>_idx3" holds: CLIENTCODE not the same as
// ORGCLIENTID (NULL counting as a value). A statement that selects by exactly this text lets
// both databases read those rows through that index.
QString clientCodeDiffers(const db::Dialect& dialect);

// The commodity day table sysadm.NCDEXddmmyyyy of the NCDEX trade import: an empty copy of
// sysadm.cotrnmast (ROW_ID added, the order the rows came in), IMP_FLAG null for a row not yet
// copied into sysadm.cotrnmast. Its name is made from a date only, like the F&O table's.
QString commodityName(const QDate& businessDate);
QString commodityQualifiedName(const QDate& businessDate);
db::TableDef commodityDefinition(const QDate& businessDate);
// Creates the table when it is missing, with its indexes "<name>_idx" on (TRADENO, ORDERNO,
// TRADE_TIME, TRN_QTY) and "<name>_idx1" on (IMP_FLAG); true when it was created.
bool createCommodityIfMissing(db::Database& db, const QDate& businessDate);

}  // namespace daytable
