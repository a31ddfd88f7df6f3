#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/db/cellcolumns.h"
#include "core/db/database.h"

// The brokerage slabs of one code, brokerage type and exchange (sysadm.COBROKSLAB): each slab a
// period with a symbol, a brokerage kind and three rates. They are read for the slab grid and
// saved from it in one transaction.
namespace trades {

// The grid's columns of a slab, as typed (dates dd-mm-yyyy, rates as decimal text).
enum SlabColumn : int {
    kSlabFrom = 1,
    kSlabTo,
    kSlabSymbol,
    kSlabBrokType,
    kSlabFixed,
    kSlabMinimum,
    kSlabExpiry,
};

struct SlabRow {
    QString rowId;  // empty: a row typed in
    QString from;
    QString to;
    QString symbol;
    QString brokType;
    QString fixed;
    QString minimum;
    QString expiry;
    bool marked = false;  // to be deleted
};

// Whose slabs: the code, the brokerage type code ("NN", "DL", "SD") and the exchange.
struct SlabOwner {
    QString code;
    QString typeCode;
    QString exchange;
};

// What a save writes besides the rows.
struct SlabSave {
    QString sideFlag;     // "S", "B" or empty
    QString instrument;   // SLB_INSTRUMENT
    bool slabId = false;  // SLABIDFLAG 'S'
};

// The type code of a choice in the brokerage type list: "Normal" "NN", "Delivery" "DL",
// "Same Day" "SD"; any other choice ("C/F") keeps the current code.
QString slabTypeCode(const QString& choice, const QString& current);

// The slabs of the owner in the order they were stored, and the side flag of the first.
struct StoredSlabs {
    QList<SlabRow> rows;
    QString firstSideFlag;
};
StoredSlabs readSlabs(db::Database& db, const SlabOwner& owner);

// The check made when a slab's from date is left: it must be later than the to date of the row
// above. The message when it is not; nothing when it is, or when either text is no date.
std::optional<QString> slabDateOrderProblem(const QString& aboveTo, const QString& from);

// The grid's cells and the columns of sysadm.COBROKSLAB they are saved into.
const db::CellColumns& slabCellColumns();

// The rows not marked for deletion must have dates as dd-mm-yyyy, cells their columns take
// (slabCellColumns(): symbol and kind no longer than their columns, no control characters), the
// rates figures as the file readers read them (the two percentages from 0 to 100, at most six
// decimals; the minimum in rupees from 0, two decimals) and a to date not before the from date:
// the message naming the first row (1-based) and column that does not, or nothing.
std::optional<QString> slabRowsProblem(const QList<SlabRow>& rows);
// The code, the instrument and the exchange a save writes into every row: the message naming
// the first its column does not take, or nothing.
std::optional<QString> slabEntryProblem(const SlabOwner& owner, const SlabSave& save);

// Saves the rows in one transaction: a marked stored row is deleted (a marked new row writes
// nothing), a new row inserted, a stored row updated (dates, side, rates, instrument, symbol,
// kind and slab-id flag; never its owner). Every value bound; rates exactly as typed. On any
// failure nothing is written and the error goes on (db::DbError); an entry or rows that do not
// pass their checks are refused first (std::invalid_argument with the message of
// slabEntryProblem or slabRowsProblem).
void saveSlabs(db::Database& db, const SlabOwner& owner, const SlabSave& save, const QList<SlabRow>& rows);

}  // namespace trades
