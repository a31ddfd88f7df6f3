#pragma once

#include <QPointer>
#include <QTableView>

#include <optional>
#include <utility>

#include "core/gui/gridmodel.h"

namespace ui {

class GridDelegate;

// The grid every window shows: a table over its own GridModel, with the model's column
// widths (widened where a caption needs more), hidden columns and colours; a header click sorts (when sorting
// is allowed) and a second click on the same header turns the order round; cell clicks, double-clicks and the
// cell under the pointer are reported by row and column. A totals grid under a main grid
// follows the main grid's column widths and horizontal scrolling (followColumnsOf).
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    GridModel* grid() const { return model_; }
    GridDelegate* gridDelegate() const { return delegate_; }

    // The grid-wide sort setting: off until a window allows it; a column whose `sortable` is
    // false never sorts.
    void setSortable(bool on);
    bool isSortable() const { return sortable_; }

    // Enter moves to the next cell, as Tab does, also from an open editor (of the grid's own
    // delegate, or of the GridDelegate the window has set in its place before).
    void setEnterMovesToNextCell(bool on);

    // Hides or shows a column through the model, so that the exports and a totals grid
    // follow (QTableView's own setColumnHidden would bypass them).
    void setColumnHidden(int column, bool hide);

    // Report grids show every figure and date whole: while this is on, each shown column of
    // numbers or dates, and of texts that ask for it (GridColumn::fitsValues), is widened (never
    // narrowed) to its widest cell, a totals row and the cells of a totals grid that follows this
    // grid included. It is done once the rows have changed and the events of the change have run,
    // so a grid filled cell by cell is measured once. Off unless a window asks for it.
    void setFitsFigures(bool on);
    bool fitsFigures() const { return fitsFigures_; }
    // Widens those columns now (see setFitsFigures).
    void fitFigureColumns();
    // The width in pixels a column needs to show its widest cell whole, drawn as this grid draws
    // it (font, bold cells, margins, grid line); 0 for a column without a filled cell. Rows that
    // came ready (GridModel::takeRows of PreparedRows) are measured where their widest texts are,
    // a few cells whatever their number; rows of another fill are read, every one.
    int widestCellWidth(int column) const;

    // How wide this grid draws texts, plain and bold, for a search of the widest texts of many rows
    // made off the window's thread (ui::prepareRows); taken here, on the window's thread.
    TextWidths textWidths() const;

    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

    // The cell at a point of the viewport (its row() and column()); an invalid index, row and
    // column -1, when there is none.
    QModelIndex cellAt(const QPoint& viewportPoint) const { return indexAt(viewportPoint); }
    // The pointer shown over the cells.
    void setPointer(Qt::CursorShape shape);

    // Grid editors: a new empty row at the end, made current (first editable column) and
    // opened for typing; returns its index.
    int addRow();
    // Removes the current row; *removedKey gets its key (empty for a row added by the user).
    // False when there is no current row.
    bool removeCurrentRow(QString* removedKey = nullptr);
    // Writes what is typed in the cell editor that has the focus into the model and closes the
    // editor (before a save, which may be started by a key while the editor is open).
    void commitEdit();

    // Makes this grid the totals grid of `main`, placed under it at the same width: no header,
    // no focus, the column widths, hidden columns and horizontal scroll position of `main`
    // kept in step. While `main` shows a vertical scroll bar this grid shows an empty one, so
    // that both have the same room for their columns. Its own columns are set by the window.
    void followColumnsOf(GridView* main);

    // Frozen columns (none unless a window asks for them): the first `count` columns of the
    // model stay at the left while the other columns scroll sideways under them. They are shown
    // by a second table over the same model, laid over the left of this grid, with the same
    // header, widths, row heights, selection and vertical scroll position; a click on them works
    // as on the grid (sorting, cell clicks). Hidden columns among them stay hidden. 0 removes it.
    void setFrozenColumnCount(int count);
    int frozenColumnCount() const { return frozenCount_; }
    // The table showing the frozen columns; null without frozen columns.
    QTableView* frozenView() const { return frozen_; }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);
    // The pointer moved onto another cell (-1, -1: onto no cell).
    void cellHovered(int row, int column);
    // A column's width changed, by the user or by the program.
    void columnWidthChanged(int column, int width);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void applyColumns();
    void headerClicked(int section);
    // A selection of many rows is taken aside while the rows are put in a new order, and given
    // back after: whole columns as whole columns, other selections of many rows dropped. Qt would
    // keep an index for every selected row and move each with its row, for seconds on a large grid.
    void takeSelectionAside();
    void giveSelectionBack();
    void showSort(int column, Qt::SortOrder order);
    void hover(int row, int column);
    void syncWithMain();
    void syncFrozenColumns();
    void placeFrozen();
    int frozenWidth() const;
    // Fits the columns once the events of the change have run: rows `first` to `last` written or
    // added (-1: every row; kFollowersOnly: the cells of the totals grids that follow this one).
    void scheduleFit(int first = -1, int last = -1);
    // Widens the columns to rows `first` to `last` (-1: every row) and, with `followers`, to the
    // cells of the totals grids that follow this one.
    void fitColumns(int first, int last, bool followers);
    // The width a cell needs, laid out as the grid's delegate lays it out, with the grid line; 0 for
    // an empty cell.
    int cellWidth(int row, int column) const;

    GridModel* model_;
    GridDelegate* delegate_;
    bool sortable_ = false;
    bool enterMoves_ = false;
    int hoverRow_ = -1;
    int hoverColumn_ = -1;
    QPointer<GridView> main_;
    QList<QMetaObject::Connection> mainLinks_;
    int frozenCount_ = 0;
    QTableView* frozen_ = nullptr;
    bool fitsFigures_ = false;
    bool fitPending_ = false;
    // What the pending fit measures: rows fitFirst_ to fitLast_ (fitFirst_ -1: every row;
    // kNoRows: none), and the followers' cells.
    static constexpr int kNoRows = -2;
    static constexpr int kFollowersOnly = -3;
    // More rows changed at once than this are measured as a fill.
    static constexpr int kRowsMeasuredAlone = 64;
    int fitFirst_ = kNoRows;
    int fitLast_ = kNoRows;
    bool fitFollowers_ = false;
    QList<QPointer<GridView>> followers_;  // totals grids following this grid's columns
    // Selected rows above which a selection is taken aside while the rows are reordered.
    static constexpr qsizetype kSelectedRowsMoved = 1000;
    // The whole columns selected when the selection was taken aside (first and last column).
    std::optional<QList<std::pair<int, int>>> selectionAside_;
};

}  // namespace ui
