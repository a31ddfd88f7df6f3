#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/cellcolumns.h"
#include "core/db/database.h"

// The exposure-margin percentages kept by hand ("Exposure Margin Percentage  Entry/Edit"): per
// instrument of SYSADM.FOMTMPER its lot size, exposure-margin percentage and out-of-the-money
// percentage. The live refresh counts an instrument's exposure once per row, so the table never
// gets two rows for one instrument from here.
namespace market::percentages {

// The grid's columns; the ROW_ID column is hidden.
enum Column { Instrument = 0, LotSize = 1, Exposure = 2, RowId = 3, OutOfTheMoney = 4, ColumnCount = 5 };

// The widest instrument SYSADM.FOMTMPER holds.
constexpr int kInstrumentWidth = 20;

// One grid row as typed: the cells' texts, and the stored row's ROW_ID (empty for a row added).
struct PercentageRow {
    int gridRow = -1;  // from 0, for messages
    QString instrument;
    QString lotSize;
    QString exposure;
    QString outOfTheMoney;
    QString rowId;
};

// What is wrong with a row: the message and the grid column it names.
struct RowProblem {
    QString message;
    int column = Instrument;
};

// The grid's cells and the columns of SYSADM.FOMTMPER they are saved into.
const db::CellColumns& cellColumns();

// The check of one row: its cells against their columns (cellColumns()), the instrument as it is
// saved (core::codeText: in capitals, without the blanks around it), then a whole lot size and
// percentages from 0 to 100 (an empty number cell counts as 0). Nothing for a row without an
// instrument, which Save passes over.
std::optional<RowProblem> rowProblem(const PercentageRow& row);

// The stored rows whose instrument begins with `prefix` (every row for an empty one), in the
// order they were added, as grid rows by Column (figures as their shortest decimal text).
QList<QVariantList> listPercentages(db::Database& db, const QString& prefix);

// Save: each instrument is taken as a code (core::codeText), however it reached the grid, so one
// typed in lower case or with blanks is the instrument stored in capitals. The rows with an
// instrument are checked, then in one transaction the added rows are inserted, each listed row
// updates the stored row it shows, by its ROW_ID (a changed instrument renames that row), and the
// rows whose ROW_IDs are queued are deleted (a listed row still queued is only deleted). Refused,
// with nothing written: a row that fails its check, two rows of one instrument, an added or
// renamed row for an instrument the table keeps in another row not queued for deletion nor
// renamed (filtered out of the grid or not; both rows are named), a listed row whose stored row
// has gone, and a save that would write nothing.
// Success: "Exposure Margin % Successfully Saved"; records: the rows written.
core::Outcome savePercentages(db::Database& db, const QList<PercentageRow>& typed,
                              const QStringList& queuedDeletes);

}  // namespace market::percentages
