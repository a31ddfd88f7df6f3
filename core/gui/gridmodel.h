#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/decimal.h"

class QFont;

// The model behind every grid of the program (GridView shows it): columns with a caption and a
// kind, rows of typed values, per-cell colours, and sorting that moves whole rows. Rows and
// columns count from 0; there is no header row among the data rows.
//
// A cell holds a value of its column's kind or nothing (a null QVariant): Text a QString,
// Number a double, Integer a qlonglong, Date a QDate, Check a bool. Empty text is no value.
// A cell's tool tip is its whole text, so a cell too narrow for its figure still shows it.

namespace ui {

enum class GridKind { Text, Number, Integer, Date, Check };

struct GridColumn {
    QString caption{};
    GridKind kind = GridKind::Text;
    // Number: decimals shown (rounded half away from zero, as the database rounds); -1 shows
    // the value as it is, in its shortest form ("250000.5"). No digit grouping unless asked.
    int decimals = -1;
    // Number: the whole part grouped with commas in the Indian way, the last three digits, then
    // pairs ("12,34,567.89"); typed text may hold the commas.
    bool grouped = false;
    // Number whose decimals are -1: the decimals the grid shows the figure with (rounded as
    // above), while the text read back (plainText) and the files written from the grid keep it as
    // it is; -1 shows it as it is too.
    int shownDecimals = -1;
    int width = 80;       // pixels; a GridView starts with it and keeps it up to date
    bool hidden = false;  // a key column such as ROW_ID; never shown, printed or exported
    bool editable = false;
    bool sortable = true;       // a header click sorts by it (when the grid allows sorting)
    bool negativesRed = false;  // a value shown with a minus sign is drawn in red
    // Text: widened as the columns of figures are, to its widest value, in a grid that shows its
    // figures whole (GridView::setFitsFigures): identifiers such as order numbers and contract
    // names, which a cut makes unreadable.
    bool fitsValues = false;
    bool upperCase = false;     // the editor turns typed letters into capitals
    int maxLength = 0;          // longest text the editor takes; 0: no limit
    QStringList choices{};      // non-empty: the cell is edited with this drop-down list
    Qt::Alignment alignment{};  // none given: numbers right, check boxes centred, the rest left

    // Makes the column an amount column, as every grid shows money: a Number with `places`
    // decimals (two unless the window's own format says otherwise) and its digits grouped in the
    // Indian way. `places` -1 keeps each figure as it is for the text read back and the files
    // (an export that must stay exact) and shows it with two decimals, so every figure of a money
    // column is shown with as many decimals. Returns the column.
    GridColumn& showAsAmount(int places = 2) {
        kind = GridKind::Number;
        decimals = places;
        shownDecimals = places < 0 ? 2 : -1;
        grouped = true;
        return *this;
    }
    // The decimals a Number cell is shown with; -1: as it is.
    int shownPlaces() const { return decimals >= 0 ? decimals : shownDecimals; }
    // A new amount column (see showAsAmount).
    static GridColumn amount(const QString& caption, int width, int places = 2) {
        GridColumn column;
        column.caption = caption;
        column.width = width;
        return column.showAsAmount(places);
    }
    // Whether a grid that shows its figures whole widens the column to its widest cell: numbers,
    // whole numbers, dates, and texts that ask for it (fitsValues).
    bool widensToCells() const {
        return kind == GridKind::Number || kind == GridKind::Integer || kind == GridKind::Date ||
               (kind == GridKind::Text && fitsValues);
    }
};

// A cell's own look, beside its column's rules. An invalid colour is no override.
struct GridCellStyle {
    QColor foreground{};
    QColor background{};
    bool bold = false;
    bool operator==(const GridCellStyle&) const = default;
};

// An exact figure as the value of a Number cell: its nearest double, which the cell shows rounded
// to its column's decimals; NULL is an empty cell.
QVariant figureValue(const core::Decimal& value);

// One row handed over in a whole refill: its values by column (missing trailing values are
// empty) and, optionally, one style per column.
struct GridRow {
    QVariantList values{};
    QList<GridCellStyle> styles{};
};

// Rows a grid shows without holding their cells, for a large report that is only read: each cell
// is asked for when it is shown, sorted, exported or read. value() gives a value of the column's
// kind as the model would store it (Text a non-empty QString, Number a finite double, Integer a
// qlonglong, Date a valid QDate, Check a bool) or a null QVariant for an empty cell; the same
// cell gives the same value every time. A grid sorting, measuring or exporting many rows
// (GridModel::sortAside, findWidestRowsAside, GridContents) and rows made ready (prepareRows) read
// the cells on another thread, beside the window's thread, and the grid lets go of a large source
// there: a source reads only what it holds, unchanged while it lives, and holds no object tied to
// a thread.
class GridRowSource {
public:
    virtual ~GridRowSource() = default;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
    virtual GridCellStyle style(int /*row*/, int /*column*/) const { return {}; }
};

// How wide a grid draws a text, told by its characters' advances in the grid's font, plain and
// bold, taken once on the window's thread (GridView::textWidths) and then read on any thread: the
// search for a column's widest texts off the window's thread ranks texts by it. It leaves out
// what a font does between characters (kerning), a fraction of a pixel, so a search keeps a few
// of the widest and the grid lays those out exactly. Made without a font, every character is as
// wide as any other: texts rank by their length.
class TextWidths {
public:
    TextWidths() = default;
    TextWidths(const QFont& plain, const QFont& bold);

    double width(QStringView text, bool bold) const;

private:
    // Advances of the characters U+0000 to U+00FF; any other character counts as the widest of
    // them.
    std::shared_ptr<const std::array<double, 2 * 256>> advances_;
    double widest_[2] = {1, 1};
};

// Where each column's widest shown text is among the rows of a source, found once where the rows
// are made (off the window's thread), so that a grid sizing its columns to their cells
// (GridView::widestCellWidth) measures a few cells instead of every one. For each column a grid
// widens to its cells (GridColumn::widensToCells), apart for plain and bold cells: where the
// column shows figures with fixed decimals, whole numbers or dates, the rows of the least and the
// greatest value (such a text grows only with the digits before the point and with the sign; a
// date's text is as wide as any other's); else the rows of the widest texts as shown, by the
// widths given, a few of them, since those widths leave out a fraction of a pixel.
class WidestRows {
public:
    WidestRows() = default;
    // Reads every cell of those columns of `rows` once, as a grid of `columns` shows it.
    WidestRows(const GridRowSource& rows, const QList<GridColumn>& columns, const TextWidths& widths = {});

    bool isEmpty() const { return byColumn_.empty(); }
    // The source rows to measure for a column, in increasing order (none for a column without a
    // shown cell); null for a column that was not searched.
    const std::vector<int>* of(int column) const;

    // Texts of each kind of cell (plain, bold) kept as the widest of a column.
    static constexpr int kWidestTexts = 8;

private:
    std::vector<std::optional<std::vector<int>>> byColumn_;
};

// Rows made ready for a grid where they were made, off the window's thread: the rows, kept where
// they are, and where each column's widest text is. GridModel::takeRows takes them in a moment
// whatever their number, and a grid that fits its columns to their cells measures only those.
struct PreparedRows {
    std::shared_ptr<const GridRowSource> rows{};
    WidestRows widest{};
};
// Makes the rows of `source` ready for a grid of `columns` that draws texts as `widths` tell
// (GridView::textWidths, taken before the rows are made).
PreparedRows prepareRows(std::shared_ptr<const GridRowSource> source, const QList<GridColumn>& columns,
                         const TextWidths& widths);
// Makes value lists (and their styles) ready for such a grid: each value converted to its
// column's kind as GridModel stores it (a value the column cannot hold is an empty cell), the rows
// then kept as a source. `rows` is left empty.
PreparedRows prepareRows(QList<GridRow>&& rows, const QList<GridColumn>& columns, const TextWidths& widths);

// A row read back for saving: its position, its key (text of the key column; empty for a row
// added by the user) and its values by column, null for empty cells; whether a cell of it was
// written since the grid was filled, and whether it is marked for deletion (the editor kind,
// core/ui/editorwindow.h, saves rows by these).
struct GridRecord {
    int row = -1;
    QString key{};
    QVariantList values{};
    bool edited = false;
    bool marked = false;

    bool isAdded() const { return key.isEmpty(); }
    bool isBlank() const {
        return std::all_of(values.begin(), values.end(), [](const QVariant& v) { return v.isNull(); });
    }
    bool operator==(const GridRecord&) const = default;
};

namespace detail {

// A row a grid keeps: cells of its own, or the marks of a row of its source.
struct KeptRow {
    QVariantList values{};          // one per column; empty for a row of the source
    QList<GridCellStyle> styles{};  // empty, or one per column
    int sourceRow = -1;             // >= 0: the cells are this row of the source
    bool edited = false;            // a cell was written since the row was filled
    bool marked = false;            // marked for deletion
};

// Where a grid's rows are: the first `sourced` rows are the source's rows 0, 1, ... in their
// order, nothing kept for them; then one slot per row, a source row (>= 0) or ~i for kept[i]. A
// sort moves four bytes a row, whatever the row holds.
struct RowStore {
    std::shared_ptr<const GridRowSource> source{};
    int sourced = 0;
    std::vector<qint32> rowSlots{};
    std::vector<KeptRow> kept{};

    int count() const { return sourced + int(rowSlots.size()); }
    qint32 slotOf(int row) const { return row < sourced ? row : rowSlots[std::size_t(row - sourced)]; }
    // The row kept for a row of the grid; null for a row of the source with nothing kept.
    const KeptRow* keptAt(int row) const {
        const qint32 slot = slotOf(row);
        return slot < 0 ? &kept[std::size_t(~slot)] : nullptr;
    }
    // The source row a row of the grid shows; -1 for a row of cells of the grid's own.
    int sourceRowOf(int row) const {
        const qint32 slot = slotOf(row);
        return slot >= 0 ? slot : kept[std::size_t(~slot)].sourceRow;
    }
    QVariant value(int row, int column) const;
    GridCellStyle style(int row, int column) const;
};

}  // namespace detail

// A grid's columns and rows as they stood when GridModel::contents() was called, read-only: what
// work done on another thread reads (an export, a sort) while the grid goes on changing. Taking it
// costs four bytes a row, and a copy of the rows the grid holds of its own. Reads as the model
// does (GridModel's functions of the same names).
class GridContents {
public:
    const QList<GridColumn>& columns() const { return columns_; }
    const GridColumn& column(int column) const { return columns_.at(column); }
    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return rows_.count(); }
    int headerRowCount() const { return int(headerRows_.size()); }
    QString headerText(int headerRow, int column) const;

    QVariant value(int row, int column) const;
    GridCellStyle style(int row, int column) const;
    QString text(int row, int column) const;
    QString plainText(int row, int column) const;
    QColor foreground(int row, int column) const;

private:
    friend class GridModel;
    bool validCell(int row, int column) const {
        return row >= 0 && row < rowCount() && column >= 0 && column < columns_.size();
    }

    QList<GridColumn> columns_;
    QList<QStringList> headerRows_;
    detail::RowStore rows_;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // Columns. Setting them drops every row and the sort.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    const GridColumn& column(int column) const { return columns_.at(column); }
    void setCaption(int column, const QString& caption);
    void setColumnHidden(int column, bool hidden);
    // Records a width (pixels) the view now shows; no signal.
    void setColumnWidth(int column, int width);
    // Fixed header rows (none unless a window asks for them): texts per column, row 0 on top,
    // shown one under the other in the column header instead of the caption. They are kept
    // when the columns or rows change; a text beyond the columns waits for its column.
    void setHeaderRowCount(int count);
    int headerRowCount() const { return int(headerRows_.size()); }
    void setHeaderText(int headerRow, int column, const QString& text);
    QString headerText(int headerRow, int column) const;

    // The column whose text identifies a stored row (ROW_ID); -1 when the grid has none.
    void setKeyColumn(int column) { keyColumn_ = column; }
    int keyColumn() const { return keyColumn_; }

    // Rows.
    void clear();                 // no rows; their values and styles go with them
    void setRowCount(int count);  // adds empty rows at the end or cuts rows off the end
    int appendRow();              // one empty row at the end; returns its index
    // Replaces every row in one go, without a model reset: rows present before and after are
    // updated in place and only the difference is inserted or removed at the end, so a view
    // keeps its scroll position and current cell. The new rows are put in the current sort
    // order first.
    void replaceRows(const QList<GridRow>& rows);
    void replaceRows(const QList<QVariantList>& rows);
    // The same, taking the value lists over: each is converted where it is, so a large grid is
    // filled without a second copy of its rows. `rows` is left empty.
    void takeRows(QList<QVariantList>&& rows);
    // The same with styles: a row's style list of one style per column is kept as it is (rows
    // may share one list), a shorter or longer one is cut or padded.
    void takeRows(QList<GridRow>&& rows);
    // The same with the rows of `source`, whose cells stay where they are: the model keeps the
    // source and asks it for a cell when it is needed. A cell written afterwards (setValue,
    // setStyle ...) turns its row into a row of the model's own.
    void takeRows(std::shared_ptr<const GridRowSource> source);
    // The same with rows made ready where they were made (prepareRows): a grid fitting its columns
    // to their cells measures the rows where each column's widest text is, and the model's own.
    void takeRows(PreparedRows&& rows);
    // The rows to measure for a column's widest text where the rows came ready (takeRows above): the
    // rows of its widest source cells and every filled row of the model's own (a cell written since,
    // a row added), in increasing order. None where the grid holds rows of another fill, or the
    // column was not searched, whose every row must be read.
    std::optional<QList<int>> rowsToMeasure(int column) const;
    // Where the rows came from a source without being made ready, and are many: finds where each
    // column's widest text is, by `widths`, on a thread of the pool, the source read there, and
    // emits widestRowsFound once known. Until then rowsToMeasure names the model's own rows alone.
    // False where there is nothing to find so (no source, few rows, or found already).
    bool findWidestRowsAside(const TextWidths& widths);
    static constexpr int kRowsMeasuredAtOnce = 5000;

    // The columns and rows as they stand, for work done on another thread (see GridContents).
    std::shared_ptr<const GridContents> contents() const;

    // Cells.
    QVariant value(int row, int column) const;  // null when empty
    bool isEmpty(int row, int column) const { return value(row, column).isNull(); }
    // Stores a value converted to the column's kind (a number, a date, a text ...). A null
    // value or empty text empties the cell. False, and the cell unchanged, when the value
    // cannot be read as the column's kind.
    bool setValue(int row, int column, const QVariant& value);
    // The cell's text as the grid shows it: numbers with the column's decimals, dates as
    // dd-MM-yyyy, check boxes "1" or "0", empty cells "".
    QString text(int row, int column) const;
    // The same text with no digit grouping ("1234567.89" where the grid shows "12,34,567.89"), and
    // the figure as it is where the column shows it rounded (shownDecimals): the figure as a file
    // written from the grid holds it.
    QString plainText(int row, int column) const;
    // Reads typed or written text as the column's kind (see setValue).
    bool setText(int row, int column, const QString& text);
    QVariantList rowValues(int row) const;
    QString key(int row) const;  // text of the key column; empty without one

    void setStyle(int row, int column, const GridCellStyle& style);
    GridCellStyle style(int row, int column) const;
    void setForeground(int row, int column, const QColor& colour);  // invalid: no override
    void setBackground(int row, int column, const QColor& colour);
    void setBold(int row, int column, bool bold);
    // The text colour the cell is drawn in: its own colour, else red for a negative figure of
    // a negatives-in-red column, else an invalid colour (the view's default).
    QColor foreground(int row, int column) const;

    // Sorting: stable; numbers as numbers, dates as dates, texts without regard to case;
    // empty cells last in both directions. Rows keep their styles. The sort stays in force
    // for replaceRows until cleared or the columns change; single cell writes do not re-sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The same for a grid of up to kRowsSortedAtOnce rows; a larger grid reads and orders the
    // column's cells on a thread of the pool, the window's thread going on meanwhile, and takes the
    // order once it is ready (sortChanged then). A later sort, clearSort or new columns overtake
    // it: it stops within a moment and lets go of what it read. Rows replaced, added or removed
    // meanwhile are ordered again. A refill of more rows than that, with a sort in force, is
    // ordered so too.
    void sortAside(int column, Qt::SortOrder order);
    static constexpr int kRowsSortedAtOnce = 20000;
    void clearSort();
    // The sort last asked for: the one in force, or one still being ordered aside (column -1: none).
    int askedSortColumn() const { return askedColumn_; }
    Qt::SortOrder askedSortOrder() const { return askedOrder_; }
    // Rows kept at the end, such as a totals row (none unless a window asks for them): the last
    // `count` rows stay last, in their order, when the rows are sorted, also when a refill is put
    // in the sort order in force. The fixed header rows never move either.
    void setPinnedBottomRowCount(int count) { pinnedBottom_ = std::max(count, 0); }
    int pinnedBottomRowCount() const { return pinnedBottom_; }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // The rows to save, in grid order. With requiredColumn given, rows whose cell there is
    // empty are left out; without it, rows whose every cell is empty are left out.
    QList<GridRecord> records(int requiredColumn = -1) const;
    // One row as a record (an empty record for no such row).
    GridRecord record(int row) const;
    // Editing: a row is edited once one of its cells is written with a different value (typed,
    // setValue, setText); a refill (replaceRows, takeRows) starts every row unedited and unmarked.
    bool isEdited(int row) const;
    // Marks a row for deletion or takes the mark off; a marked row is drawn struck out.
    void setMarked(int row, bool marked);
    bool isMarked(int row) const;

    // Conversions of one column's values, shared with the exports and the editors.
    static QString formatValue(const GridColumn& column, const QVariant& value);
    // formatValue without digit grouping, a figure as it is where the column shows it rounded.
    static QString formatPlainValue(const GridColumn& column, const QVariant& value);
    // The value a text stands for in the column; *ok false when it stands for none.
    static QVariant parseText(const GridColumn& column, const QString& text, bool* ok);
    static QVariant convertValue(const GridColumn& column, const QVariant& value, bool* ok);
    static Qt::Alignment defaultAlignment(const GridColumn& column);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

signals:
    // The sort in force changed: a column and order, or column -1 for none.
    void sortChanged(int column, Qt::SortOrder order);
    // The rows are about to be put in a new order (a sort), before layoutAboutToBeChanged: a view
    // takes a selection of many rows aside here, before its selection model keeps an index for
    // every selected row to move with it.
    void orderAboutToChange();
    // A column was hidden or shown.
    void columnVisibilityChanged(int column, bool hidden);
    // Where the widest texts of the source's rows are is known (findWidestRowsAside).
    void widestRowsFound();

private:
    using Row = detail::KeptRow;

    bool validCell(int row, int column) const;
    QVariant valueAt(int row, int column) const { return rows_.value(row, column); }
    GridCellStyle styleAt(int row, int column) const { return rows_.style(row, column); }
    // Gives every row of the grid a slot of its own (the source's rows at the top have none).
    void keepEveryRow();
    // The kept row of a row of the grid, made first where the row has none.
    Row& keptRow(int row);
    // Copies a source row's cells into the row, which from then on is the model's own.
    void ownRow(Row& row) const;
    Row emptyRow() const;
    Row makeRow(const GridRow& source) const;
    // Converts `values` in place to the columns' kinds, one per column.
    void convertInPlace(QVariantList& values) const;
    // Puts `fresh` in place of the rows (see replaceRows).
    void installRows(std::vector<Row>&& fresh);
    // Replaces every row by `fresh`, whose widest texts are `widest`: the rows present before and
    // after are reported changed, the difference inserted or removed at the end. The rows replaced
    // are let go of on a thread of the pool where they are many.
    void replaceAll(detail::RowStore&& fresh, WidestRows&& widest = {});
    // Forgets where the source's widest texts are, and a search of them still running.
    void forgetWidest();
    // Forgets where the source's rows stand (rows moved, added, removed or made the model's own).
    void rowsMoved() { positionsKnown_ = false; }
    // The sorted order of `count` rows of a column of `kind` whose row i holds cellOf(i), the last
    // `pinned` kept last (see sort): result[newPosition] = oldPosition. Each cell is asked for once;
    // `stop` is asked now and then, and none is returned once it says so.
    template <class CellOf, class Stop>
    static std::optional<std::vector<int>> orderOf(int count, GridKind kind, int pinned, Qt::SortOrder order,
                                                   CellOf cellOf, Stop stop);
    // Puts the rows in the order given (result of orderOf), as a sort does.
    void applyOrder(const std::vector<int>& positions);
    // The same, then the sort in force is `column` and `order` (sortChanged).
    void applySort(const std::vector<int>& positions, int column, Qt::SortOrder order);
    // Puts rows just taken in the sort in force: at once where they are few, else aside.
    void orderTakenRows();
    // Drops the kept rows no slot names any more, once they are many (rows removed).
    void dropUnnamedKeptRows();

    QList<GridColumn> columns_;
    detail::RowStore rows_;
    int keyColumn_ = -1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int askedColumn_ = -1;
    Qt::SortOrder askedOrder_ = Qt::AscendingOrder;
    QList<QStringList> headerRows_;
    int pinnedBottom_ = 0;
    quint64 layout_ = 0;  // counts the changes of which rows stand where
    // Counts the sorts asked for, so that a later one overtakes: read by the sorts running aside,
    // which stop once it has moved on.
    std::shared_ptr<std::atomic<quint64>> sortAsked_;
    WidestRows widest_;           // of the source, when its rows came ready or were searched
    quint64 widestSearch_ = 0;    // counts the searches of widest texts asked for
    bool widestPending_ = false;  // a search of the source's widest texts runs aside
    // Learnt when first asked after the rows changed: the row showing each source row, and the
    // rows of the model's own.
    mutable bool positionsKnown_ = false;
    mutable std::vector<int> sourcePosition_;
    mutable std::vector<int> ownRows_;
};

}  // namespace ui
