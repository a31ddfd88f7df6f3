#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/cellcolumns.h"
#include "core/db/database.h"
#include "core/gui/gridmodel.h"
#include "core/ui/form.h"

namespace ui {

class GridView;

// The statements of an editor's table, which the window gives. Each runs on the connection
// handed to it, inside the save's transaction, with every value bound; a failure throws
// db::DbError. A row is a GridRecord: its key (the table's ROW_ID, as text) and its values by
// grid column.
class EditorStore {
public:
    virtual ~EditorStore() = default;
    // Before each read or save, on the window's thread: what the store reads by (the window's
    // filter controls) is taken here, for read(), insert(), update() and remove() run off the
    // window's thread and touch no widget.
    virtual void takeControls() {}
    // After a read or save that ran to its end, on the window's thread: what the read found
    // beside the rows is shown in the window's controls.
    virtual void showFound() {}
    // The stored rows in the order the grid shows them: values by grid column, the ROW_ID in the
    // grid's key column.
    virtual QList<QVariantList> read(db::Database& db) = 0;
    virtual void insert(db::Database& db, const GridRecord& row) = 0;
    virtual void update(db::Database& db, const GridRecord& row) = 0;
    virtual void remove(db::Database& db, const GridRecord& row) = 0;
};

// A saved grid: the outcome (changed; records: the rows inserted, updated and deleted) and the
// table's rows as now stored, read in the same transaction.
struct SavedGrid {
    core::Outcome outcome;
    QList<QVariantList> rows;
};

// Saves the grid's changes in one transaction: the stored rows marked for deletion are deleted,
// the stored rows edited are updated and the added rows are inserted (in that order, so an added
// row may take the code of a row deleted), then the rows are read back. Blank added rows and
// added rows marked for deletion are no changes. A row to be written whose cells its columns do
// not take (`columns`) refuses the save before anything is written: the outcome's message names
// the row and the column, and it is not changed. On any failure everything is rolled back and
// the exception goes on to the caller (the kit shows it as one "Error" message).
SavedGrid saveGridChanges(db::Database& db, EditorStore& store, const QList<GridRecord>& rows,
                          const db::CellColumns& columns = {});

// What is wrong with a row: the message (an information box with the title) and the column
// the cursor goes to (-1: the column it is in).
struct RowProblem {
    QString message;
    int column = -1;
    QString title = QStringLiteral("Validate");
};
// The window's check of one row; nothing when the row is fine.
using RowCheck = std::function<std::optional<RowProblem>(const GridRecord& row)>;

// The editor kind: a window over a table's rows in a grid, where the user adds rows, edits cells
// and marks rows for deletion (struck out), and Save writes it all at once.
//  - A row added or edited, not blank and not marked, is checked when the user leaves it for
//    another row: first every cell against the table column it is saved into (db::CellColumns:
//    the column's width for a text, no control characters, its precision and scale for a
//    figure), then by the window's own RowCheck. A failing row shows its message ("Row 2: NAME
//    "..." is longer than 25 characters.") and takes the cursor back to the cell. Adding a row
//    checks the current one first. Save checks every row that is not blank and not marked, and
//    stops at the first that fails, with nothing written. A window whose save is its own logic
//    checks the same columns there (columns()).
//  - Save runs saveGridChanges on the window's connection (the kit's short work). Saved, the
//    grid shows the rows as stored (the added ones with their ROW_ID), no marks. On a failure
//    the message is shown once ("Error") and the grid keeps its rows, values and marks, so the
//    user can put it right and save again.
//
// A window on it builds its controls as on any form, gives the grid (its key column a hidden
// ROW_ID), its store and its check, loads the rows and connects its buttons:
//
//     class LotSizeWindow final : public ui::EditorWindow {
//     public:
//         explicit LotSizeWindow(db::Database& db) : EditorWindow(db, QStringLiteral("Lot Sizes")) {
//             lotGrid = controls::gridView(QStringLiteral("Grid1"));
//             lotGrid->grid()->setColumns({rowIdColumn, symbolColumn, lotColumn});
//             addWide(lotGrid);
//             newRowButton = addButton(QStringLiteral("Command1"), QStringLiteral("&Add"));
//             deleteButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Delete"));
//             saveButton = addButton(QStringLiteral("Command3"), QStringLiteral("&Save"));
//             connect(newRowButton, &QPushButton::clicked, this, [this] { addGridRow(); });
//             connect(deleteButton, &QPushButton::clicked, this, [this] { toggleDeletionMark(); });
//             connect(saveButton, &QPushButton::clicked, this, [this] { saveChanges(); });
//             const db::CellColumns columns(lotSizesTable(), {{kSymbol, "Symbol", "SYMBOL"},
//                                                             {kLot, "Lot", "LOTSIZE"}});
//             edit(lotGrid, kRowId, store_, columns, [](const ui::GridRecord& row) {
//                 std::optional<ui::RowProblem> problem;
//                 if (row.values[kSymbol].isNull()) problem = ui::RowProblem{"Enter Symbol", kSymbol};
//                 return problem;
//             });
//             loadRows();
//         }
//     private:
//         LotSizeStore store_;  // an EditorStore over sysadm.lotsizes
//     };
class EditorWindow : public Form {
    Q_OBJECT
public:
    // Fills the grid with the stored rows (no marks, nothing edited). A failure shows its
    // message and leaves the grid as it was; false then.
    bool loadRows();
    // A new empty row at the end, current and opened for typing, once the current row passes its
    // check. Returns the row, or -1 when the current row kept the cursor.
    int addGridRow();
    // Marks the current row for deletion, or takes its mark off. False without a current row.
    bool toggleDeletionMark();
    // Checks the rows and saves the changes in one transaction (see above). True when saved.
    bool saveChanges();

    // Whether there is anything to save: a row added (not blank), edited or marked.
    bool hasChanges() const;
    GridView* editedGrid() const { return grid_; }

protected:
    EditorWindow(db::Database& db, const QString& caption, QWidget* parent = nullptr);

    // The grid to edit (its columns set; `keyColumn` holds the stored row's ROW_ID), the store of
    // its table, the table columns its cells are saved into and the window's own check of a row.
    // Once, in the window's constructor.
    void edit(GridView* grid, int keyColumn, EditorStore& store, db::CellColumns columns,
              RowCheck check = {});
    const db::CellColumns& columns() const { return columns_; }

private:
    // Runs the check of the row; a failing row shows its problem and gets the cursor back.
    bool rowPasses(int row);
    void currentRowChanged(int current, int previous);

    GridView* grid_ = nullptr;
    EditorStore* store_ = nullptr;
    db::CellColumns columns_;
    RowCheck check_;
    bool movingBack_ = false;
};

}  // namespace ui
