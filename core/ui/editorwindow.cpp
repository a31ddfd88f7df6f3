/*
 * Lets a user edit a table's rows in a grid and writes the changes back in one transaction.
 * EditorWindow ties a GridView to an EditorStore through edit(), which has to come before the
 * other calls, as they use the pointers it sets. Rows travel from the store's read into the grid,
 * come out as GridRecords with their added, edited and marked flags, and go through
 * saveGridChanges to the store again. The rows read back after a save replace the grid's contents,
 * which also brings in the keys of new rows.
 */
#include "core/ui/editorwindow.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>

#include "core/base/messagesink.h"
#include "core/db/transaction.h"
#include "core/ui/gridview.h"

namespace ui {

namespace {

// A row that saving leaves alone: added and then marked for deletion, or added and left blank.
bool noChange(const GridRecord& row) {
    return row.isAdded() && (row.marked || row.isBlank());
}

// A row checked when the user leaves it: added or edited, neither blank nor marked.
bool checkedOnLeaving(const GridRecord& row) {
    return row.row >= 0 && !row.marked && !row.isBlank() && (row.isAdded() || row.edited);
}

}  // namespace

SavedGrid saveGridChanges(db::Database& db, EditorStore& store, const QList<GridRecord>& rows,
                          const db::CellColumns& columns) {
    SavedGrid saved;
    for (const GridRecord& row : rows) {
        // Deletions and unchanged rows are passed over, since none of their cells will be written.
        // Record rows count from 0, so row 0 is reported as row 1.
        if (row.marked || noChange(row) || !(row.isAdded() || row.edited)) continue;
        if (const auto refusal = columns.check(row.values, row.row + 1)) {
            saved.outcome.addMessage(refusal->message + QStringLiteral("\nNothing has been saved."),
                                     QStringLiteral("Validate"), msg::Icon::Information);
            return saved;
        }
    }
    qint64 written = 0;
    db::Transaction transaction(db);
    // Three passes keep the order of statements independent of the order in the grid. With one
    // stored row marked, one stored row edited, one added row filled in and one added row blank,
    // written ends at 3.
    for (const GridRecord& row : rows) {
        if (row.marked && !row.isAdded()) {
            store.remove(db, row);
            ++written;
        }
    }
    for (const GridRecord& row : rows) {
        if (!row.marked && !row.isAdded() && row.edited) {
            store.update(db, row);
            ++written;
        }
    }
    for (const GridRecord& row : rows) {
        if (row.isAdded() && !noChange(row)) {
            store.insert(db, row);
            ++written;
        }
    }
    // Read before the commit, so that a failing read undoes the writes too instead of leaving them
    // stored behind an error message.
    saved.rows = store.read(db);
    transaction.commit();
    // Set even when written is 0, so a save with nothing to write still counts as done and
    // saveChanges refreshes the grid.
    saved.outcome.changed = true;
    saved.outcome.records = written;
    return saved;
}

EditorWindow::EditorWindow(db::Database& db, const QString& caption, QWidget* parent)
    : Form(db, caption, parent) {}

void EditorWindow::edit(GridView* grid, int keyColumn, EditorStore& store, db::CellColumns columns,
                        RowCheck check) {
    Q_ASSERT(grid_ == nullptr && grid != nullptr && keyColumn >= 0);
    grid_ = grid;
    // Only the address is kept: the store must stay alive for as long as the window loads or
    // saves.
    store_ = &store;
    columns_ = std::move(columns);
    check_ = std::move(check);
    grid_->grid()->setKeyColumn(keyColumn);
    // This follows the selection model the grid has now. Giving the view another model later would
    // bring a new selection model, and leaving a row would no longer be checked.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                currentRowChanged(current.row(), previous.row());
            });
}

bool EditorWindow::loadRows() {
    QList<QVariantList> stored;
    // Has to come before runRead, because the read itself may not touch the window's controls. The
    // rows go into a local list first, and the grid is replaced only after the read succeeds.
    store_->takeControls();
    if (!runRead([&](db::Database& db) {
            stored = store_->read(db);
            return core::Outcome();
        }))
        return false;
    store_->showFound();
    grid_->grid()->replaceRows(stored);
    return true;
}

int EditorWindow::addGridRow() {
    // Writes the open cell editor into its row first, so the check below sees what the user has
    // just typed.
    grid_->commitEdit();
    const QModelIndex current = grid_->currentIndex();
    if (current.isValid() && checkedOnLeaving(grid_->grid()->record(current.row())) &&
        !rowPasses(current.row()))
        return -1;
    return grid_->addRow();
}

bool EditorWindow::toggleDeletionMark() {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid()) return false;
    GridModel& model = *grid_->grid();
    model.setMarked(current.row(), !model.isMarked(current.row()));
    return true;
}

bool EditorWindow::saveChanges() {
    grid_->commitEdit();
    const GridModel& model = *grid_->grid();
    // Stored rows the user never edited are checked here as well, so an old row that fails the
    // check blocks the save until it is corrected or marked.
    for (int row = 0; row < model.rowCount(); ++row) {
        const GridRecord record = model.record(row);
        if (record.marked || record.isBlank()) continue;
        if (!rowPasses(row)) return false;
    }
    const QList<GridRecord> rows = model.records();
    SavedGrid saved;
    store_->takeControls();
    // The grid is written only once the save has been committed; a failure leaves it as it is.
    if (!runRead([&](db::Database& db) {
            saved = saveGridChanges(db, *store_, rows, columns_);
            return saved.outcome;
        }))
        return false;
    // A refusal by the column check ends without an exception, so runRead alone does not tell
    // whether anything was saved.
    if (!saved.outcome.changed) return false;
    store_->showFound();
    grid_->grid()->replaceRows(saved.rows);
    return true;
}

bool EditorWindow::hasChanges() const {
    const QList<GridRecord> rows = grid_->grid()->records();
    return std::any_of(rows.begin(), rows.end(), [](const GridRecord& row) {
        return !noChange(row) && (row.isAdded() || row.edited || row.marked);
    });
}

bool EditorWindow::rowPasses(int row) {
    const GridRecord record = grid_->grid()->record(row);
    std::optional<RowProblem> problem;
    // The window's own check runs only when every cell fits its column, so it can rely on that,
    // and one problem is shown at a time.
    if (const auto refusal = columns_.check(record.values, row + 1))
        problem = RowProblem{refusal->message, refusal->cell};
    else if (check_)
        problem = check_(record);
    if (!problem) return true;
    msg::show(problem->message, problem->title, msg::Icon::Information);
    // Without a current cell the view's column is -1, which std::max raises to 0, so the cursor
    // goes to the first column.
    const int column = problem->column >= 0 ? problem->column : std::max(grid_->currentIndex().column(), 0);
    // setCurrentIndex signals the row change before it returns. The flag makes currentRowChanged
    // ignore that move; otherwise the row being left would be queued for a check of its own and
    // could pull the cursor away again.
    movingBack_ = true;
    grid_->setCurrentIndex(grid_->grid()->index(row, column));
    movingBack_ = false;
    grid_->setFocus(Qt::OtherFocusReason);
    return false;
}

void EditorWindow::currentRowChanged(int current, int previous) {
    // previous is -1 when no row was current before, which leaves nothing to check.
    if (movingBack_ || previous < 0 || previous == current) return;
    // Checked once the move has ended (the open cell editor written into the row by then), so
    // that neither the message box nor the move back comes in the middle of the view's own
    // handling of the key or click.
    const QPointer<EditorWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, previous] {
            if (self && checkedOnLeaving(self->grid_->grid()->record(previous))) self->rowPasses(previous);
        },
        Qt::QueuedConnection);
}

}  // namespace ui
