/*
 * Backs a table view with typed columns whose rows come from a shared row source, from the model
 * itself, or from both. A row is found through a slot: zero and up names a source row, a negative
 * slot is the bitwise complement of an index into the kept rows, and a leading run of source rows
 * may have no slots at all. Writing to a row gives it a kept entry, while sorting moves slots and
 * leaves the values alone. Large sorts and width searches run on pool threads, and their answers
 * are taken only while the counters they started with still match.
 */
#include "core/gui/gridmodel.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "core/base/decimalvariant.h"
#include "core/base/rounding.h"
#include "core/base/stoppablesort.h"
#include "core/dates.h"
#include "core/functions.h"

namespace ui {

// A null decimal becomes a null variant rather than 0, so the cell is shown empty and sorts with
// the empty cells.
QVariant figureValue(const core::Decimal& value) {
    return value.isNull() ? QVariant() : QVariant(value.toDouble());
}

namespace {

// Room kept after a refill's rows for the few a window adds at the end (an empty row after the
// data, a totals row): adding them then moves none of a large grid's rows.
constexpr std::size_t kSpareRows = 4;

bool isFloatType(const QVariant& value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// A figure as text without a thousands separator: with the given decimals, rounded half away
// from zero on its 15-significant-digit value; with decimals < 0 in its shortest exact form.
// Never "-0".
QString formatNumber(double value, int decimals) {
    if (decimals < 0) {
        // Catches negative zero too, since -0.0 == 0 holds, so the shortest form is never "-0".
        if (value == 0) return QStringLiteral("0");
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    }
    double rounded = core::roundHalfAway(value, decimals);
    // For example, -0.004 with two decimals rounds to a zero that may carry a minus sign;
    // assigning plain 0 makes the text "0.00", which also keeps foregroundOf from drawing it red.
    if (rounded == 0) rounded = 0;  // drops the sign of a negative zero
    return QString::number(rounded, 'f', decimals);
}

// The forms are tried in a fixed order and the first valid one wins: the typed form, the file
// form, an ISO date with time, then a bare ISO date. A text that could be read in two of these
// ways gets the meaning of the earlier one. An invalid date comes back when none fits.
QDate parseDate(const QString& text) {
    const QDate typed = dates::fromText(functions::NormaliseDateText(text));
    if (typed.isValid()) return typed;
    if (const auto file = dates::parseFileDate(text)) return *file;
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    if (iso.isValid()) return iso.date();
    return QDate::fromString(text, Qt::ISODate);
}

}  // namespace

// --- rows made ready ---------------------------------------------------------------------------

namespace {

// The least and the greatest value of a column's cells of one kind (plain or bold).
template <class Value>
struct Extremes {
    // A row of -1 means that no value was added yet; the stored values mean nothing until then.
    int least = -1;
    int greatest = -1;
    Value leastValue{};
    Value greatestValue{};

    // With a fixed number of decimals the longest text belongs to one of the two ends: among -5, 3
    // and 1200, it is -5 or 1200 that needs the most room. The strict comparisons keep the first
    // row of equal values.
    void add(int row, Value value) {
        if (least < 0 || value < leastValue) {
            least = row;
            leastValue = value;
        }
        if (greatest < 0 || greatestValue < value) {
            greatest = row;
            greatestValue = value;
        }
    }
    void into(std::vector<int>& rows) const {
        if (least < 0) return;
        rows.push_back(least);
        rows.push_back(greatest);
    }
};

// The rows of the widest texts of a column's cells of one kind, the first of equal widths kept.
struct Widest {
    std::array<std::pair<double, int>, WidestRows::kWidestTexts> kept{};  // width, row
    int count = 0;

    // An insertion into a short list held widest first. Once the list is full, the last entry is
    // overwritten, and a width no greater than the last is turned away at once. With 9 and 7 kept
    // and room left, a new 9 moves the 7 down and lands behind the first 9, because only strictly
    // smaller widths are shifted.
    void add(int row, double width) {
        if (count == int(kept.size()) && width <= kept.back().first) return;
        int at = std::min(count, int(kept.size()) - 1);
        while (at > 0 && kept[std::size_t(at - 1)].first < width) {
            kept[std::size_t(at)] = kept[std::size_t(at - 1)];
            --at;
        }
        kept[std::size_t(at)] = {width, row};
        count = std::min(count + 1, int(kept.size()));
    }
    void into(std::vector<int>& rows) const {
        for (int i = 0; i < count; ++i) rows.push_back(kept[std::size_t(i)].second);
    }
};

// What is kept of one column, for plain and for bold cells. A Number cell holds the double the
// grid shows (the figure as displayed, never summed): comparing those tells which text is widest.
struct ColumnSearch {
    enum class Way { Figures, WholeNumbers, Days, Texts, Nothing };
    Way way = Way::Nothing;
    // Both arrays are indexed by boldness, 0 for plain and 1 for bold. They are searched apart
    // because a smaller bold figure can be wider than a greater plain one.
    Extremes<double> figures[2];
    Extremes<qint64> whole[2];  // whole numbers, and days by their number
    Widest texts[2];

    explicit ColumnSearch(const GridColumn& column) {
        if (!column.widensToCells()) return;
        switch (column.kind) {
            case GridKind::Number:
                // With fixed decimals the ends of the range are enough. In the shortest form they
                // are not: of 0, 0.125 and 7 the widest is 0.125, which is neither end, so those
                // texts are measured one by one.
                way = column.shownPlaces() >= 0 ? Way::Figures : Way::Texts;
                break;
            case GridKind::Integer:
                way = Way::WholeNumbers;
                break;
            case GridKind::Date:
                way = Way::Days;
                break;
            case GridKind::Text:
                way = Way::Texts;
                break;
            case GridKind::Check:
                break;  // drawn as a box, never as a text
        }
    }
};

// Value lists as a row source, their values converted to their columns' kinds.
class ListRows final : public GridRowSource {
public:
    // Works on the rows it was given, replacing each cell by its converted form. A cell that can't
    // be converted becomes null, and values beyond the last column are cut off first so that
    // columns[c] stays in range.
    ListRows(QList<GridRow>&& rows, const QList<GridColumn>& columns) : rows_(std::move(rows)) {
        for (GridRow& row : rows_) {
            if (row.values.size() > columns.size()) row.values.resize(columns.size());
            for (int c = 0; c < row.values.size(); ++c) {
                QVariant& cell = row.values[c];
                bool ok = false;
                QVariant v = GridModel::convertValue(columns[c], cell, &ok);
                cell = ok ? std::move(v) : QVariant();
            }
        }
    }
    int rowCount() const override { return int(rows_.size()); }
    // A row may hold fewer values than there are columns; QList::value answers with a null variant
    // there, where operator[] would read out of range. The styles below rely on the same.
    QVariant value(int row, int column) const override { return rows_[row].values.value(column); }
    GridCellStyle style(int row, int column) const override { return rows_[row].styles.value(column); }

private:
    QList<GridRow> rows_;
};

}  // namespace

// Measures the 256 Latin-1 characters once for each font, plain in the first half of the table and
// bold in the second. The table is shared, so copies of this object, such as the one handed to a
// pool thread, cost little and need no font.
TextWidths::TextWidths(const QFont& plain, const QFont& bold) {
    auto advances = std::make_shared<std::array<double, 2 * 256>>();
    for (int b = 0; b < 2; ++b) {
        const QFontMetricsF metrics(b == 0 ? plain : bold);
        double widest = 0;
        for (int ch = 0; ch < 256; ++ch) {
            const double advance = metrics.horizontalAdvance(QChar(ch));
            (*advances)[std::size_t(b * 256 + ch)] = advance;
            widest = std::max(widest, advance);
        }
        widest_[b] = widest;
    }
    advances_ = std::move(advances);
}

double TextWidths::width(QStringView text, bool bold) const {
    // Without a table of advances, each UTF-16 unit counts as one, so that longer texts still rank
    // as wider.
    if (!advances_) return double(text.size());
    const int b = bold ? 1 : 0;
    // An estimate made by adding up single advances: kerning is not counted, and a character
    // outside Latin-1 is given the widest Latin-1 advance of the same font. It serves to choose
    // which rows to measure, not to give a final width.
    double width = 0;
    for (const QChar ch : text)
        width += ch.unicode() < 256 ? (*advances_)[std::size_t(b * 256 + ch.unicode())] : widest_[b];
    return width;
}

// Goes through the rows once and gathers candidates for each column. The numbers it stores are
// rows of the source, not positions in the grid, so the answer stays good when the grid is sorted.
WidestRows::WidestRows(const GridRowSource& rows, const QList<GridColumn>& columns,
                       const TextWidths& widths) {
    const int count = rows.rowCount();
    // Leaves byColumn_ empty, so that of() answers null for each column.
    if (count <= 0 || columns.isEmpty()) return;
    std::vector<ColumnSearch> searches;
    searches.reserve(std::size_t(columns.size()));
    for (const GridColumn& column : columns) searches.emplace_back(column);
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            ColumnSearch& search = searches[std::size_t(c)];
            // Skipped before the cell is read, as reading each value of a million rows is the
            // costly part.
            if (search.way == ColumnSearch::Way::Nothing) continue;
            const QVariant value = rows.value(r, c);
            if (value.isNull()) continue;  // shown empty
            const int bold = rows.style(r, c).bold ? 1 : 0;
            switch (search.way) {
                case ColumnSearch::Way::Figures:
                    search.figures[bold].add(r, value.toDouble());
                    break;
                case ColumnSearch::Way::WholeNumbers:
                    search.whole[bold].add(r, value.toLongLong());
                    break;
                case ColumnSearch::Way::Days:
                    search.whole[bold].add(r, value.toDate().toJulianDay());
                    break;
                case ColumnSearch::Way::Texts:
                    search.texts[bold].add(r, widths.width(columns[c].kind == GridKind::Text
                                                               ? value.toString()
                                                               : GridModel::formatValue(columns[c], value),
                                                           bold != 0));
                    break;
                case ColumnSearch::Way::Nothing:
                    break;
            }
        }
    }
    byColumn_.resize(std::size_t(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
        const ColumnSearch& search = searches[std::size_t(c)];
        if (search.way == ColumnSearch::Way::Nothing) continue;
        // The entry is created even when nothing was found in the column. That tells a searched
        // column with only empty cells (an empty list) from one that was not searched (no entry).
        std::vector<int>& found = byColumn_[std::size_t(c)].emplace();
        for (int bold = 0; bold < 2; ++bold) {
            search.figures[bold].into(found);
            search.whole[bold].into(found);
            search.texts[bold].into(found);
        }
        // One row can be found several times, for instance as both the least and the greatest of a
        // column with a single figure; sorting brings the repeats together so that unique can drop
        // them.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
}

// Null means that nothing is known of the column: it was not searched, or it is out of range. An
// empty list means that it was searched and has no cell with a text. The pointer lasts as long as
// this object is neither assigned to nor destroyed.
const std::vector<int>* WidestRows::of(int column) const {
    if (column < 0 || column >= int(byColumn_.size()) || !byColumn_[std::size_t(column)]) return nullptr;
    return &*byColumn_[std::size_t(column)];
}

PreparedRows prepareRows(std::shared_ptr<const GridRowSource> source, const QList<GridColumn>& columns,
                         const TextWidths& widths) {
    PreparedRows prepared;
    // Searched before the source is moved into the result, since the pointer is empty after that.
    if (source) prepared.widest = WidestRows(*source, columns, widths);
    prepared.rows = std::move(source);
    return prepared;
}

PreparedRows prepareRows(QList<GridRow>&& rows, const QList<GridColumn>& columns, const TextWidths& widths) {
    auto source = std::make_shared<const ListRows>(std::move(rows), columns);
    // A moved-from list is only promised to be in some valid state; clearing it gives the caller a
    // list that is surely empty.
    rows.clear();
    return prepareRows(std::move(source), columns, widths);
}

namespace {

// Rows let go of on a thread of the pool where they are many: a source of a million rows frees
// millions of cells, which would hold the window's thread for a tenth of a second.
void letGo(detail::RowStore&& rows) {
    constexpr int kFreedAtOnce = 20000;
    // A source counts only when this store is its last holder, since otherwise dropping the store
    // frees none of it. It is weighed by its own size as well, as a grid cut down to ten rows may
    // still hold a source of a million.
    const bool many = rows.count() > kFreedAtOnce ||
                      (rows.source && rows.source.use_count() == 1 && rows.source->rowCount() > kFreedAtOnce);
    // Nothing has been moved out at this point, so a small store stays with the caller and is
    // freed there in the ordinary way.
    if (!many) return;
    auto held = std::make_shared<detail::RowStore>(std::move(rows));
    QThreadPool::globalInstance()->start([held]() mutable { held.reset(); });
}

}  // namespace

// Three cases: a slot from zero up reads the source directly; a negative slot leads to a kept row,
// which either still points at a source row or has values of its own. Slot -1 is kept row 0 and
// slot -6 is kept row 5, as ~(-6) is 5. The row must be in range, which callers check with
// validCell.
QVariant detail::RowStore::value(int row, int column) const {
    const qint32 slot = slotOf(row);
    if (slot >= 0) return source->value(slot, column);
    const KeptRow& held = kept[std::size_t(~slot)];
    return held.sourceRow >= 0 ? source->value(held.sourceRow, column) : held.values[column];
}

GridCellStyle detail::RowStore::style(int row, int column) const {
    const qint32 slot = slotOf(row);
    if (slot >= 0) return source->style(slot, column);
    const KeptRow& held = kept[std::size_t(~slot)];
    if (held.sourceRow >= 0) return source->style(held.sourceRow, column);
    // An empty style list stands for default styles in the whole row; a list that is not empty has
    // one entry for each column.
    return held.styles.isEmpty() ? GridCellStyle() : held.styles[column];
}

// --- contents ------------------------------------------------------------------------------

namespace {

// The colour a cell's text is drawn in: its own, else red for a negative figure of a
// negatives-in-red column, else none (the view's default).
QColor foregroundOf(const GridColumn& column, const GridCellStyle& style, const QString& text) {
    if (style.foreground.isValid()) return style.foreground;
    // The sign is read from the text as shown, not from the value, so a figure such as -0.004 that
    // is displayed as "0.00" is not drawn red. In a text column with this setting, a text starting
    // with a minus is red too.
    if (column.negativesRed && text.startsWith(QLatin1Char('-'))) return QColor(255, 0, 0);
    return {};
}

}  // namespace

QString GridContents::headerText(int headerRow, int column) const {
    if (headerRow < 0 || headerRow >= headerRows_.size()) return {};
    return headerRows_[headerRow].value(column);
}

QVariant GridContents::value(int row, int column) const {
    return validCell(row, column) ? rows_.value(row, column) : QVariant();
}

GridCellStyle GridContents::style(int row, int column) const {
    return validCell(row, column) ? rows_.style(row, column) : GridCellStyle();
}

QString GridContents::text(int row, int column) const {
    return validCell(row, column) ? GridModel::formatValue(columns_[column], rows_.value(row, column))
                                  : QString();
}

QString GridContents::plainText(int row, int column) const {
    return validCell(row, column) ? GridModel::formatPlainValue(columns_[column], rows_.value(row, column))
                                  : QString();
}

QColor GridContents::foreground(int row, int column) const {
    if (!validCell(row, column)) return {};
    return foregroundOf(columns_[column], rows_.style(row, column), text(row, column));
}

// A snapshot that later edits of the model don't change: slots and kept rows are copied, and only
// the source is shared. As sortAside reads it on a pool thread, the source may be asked for cells
// by two threads at once, and its value() must bear that.
std::shared_ptr<const GridContents> GridModel::contents() const {
    auto contents = std::make_shared<GridContents>();
    contents->columns_ = columns_;
    contents->headerRows_ = headerRows_;
    contents->rows_ = rows_;
    return contents;
}

// --- the model -----------------------------------------------------------------------------

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent), sortAsked_(std::make_shared<std::atomic<quint64>>(0)) {}

// The counter is shared with the running sort and outlives the model, so the sort can still read
// it after this and see that it was overtaken.
GridModel::~GridModel() {
    ++*sortAsked_;  // a sort still running aside stops
    letGo(std::move(rows_));
}

// --- columns -------------------------------------------------------------------------------

void GridModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    letGo(std::exchange(rows_, {}));
    ++layout_;
    // Raising the counter both stops a sort that is reading the old rows and makes its answer be
    // refused if it was already posted.
    ++*sortAsked_;
    forgetWidest();
    rowsMoved();
    if (keyColumn_ >= columns_.size()) keyColumn_ = -1;
    sortColumn_ = askedColumn_ = -1;
    sortOrder_ = askedOrder_ = Qt::AscendingOrder;
    endResetModel();
    emit sortChanged(-1, Qt::AscendingOrder);
}

void GridModel::setCaption(int column, const QString& caption) {
    if (column < 0 || column >= columns_.size()) return;
    columns_[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::setColumnHidden(int column, bool hidden) {
    if (column < 0 || column >= columns_.size() || columns_[column].hidden == hidden) return;
    columns_[column].hidden = hidden;
    emit columnVisibilityChanged(column, hidden);
}

// Stores the width without a signal; a view that is already open learns nothing of it from here.
// Widths of zero or less are ignored.
void GridModel::setColumnWidth(int column, int width) {
    if (column >= 0 && column < columns_.size() && width > 0) columns_[column].width = width;
}

void GridModel::setHeaderRowCount(int count) {
    count = std::max(count, 0);
    if (count == headerRows_.size()) return;
    headerRows_.resize(count);
    if (!columns_.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
}

void GridModel::setHeaderText(int headerRow, int column, const QString& text) {
    if (headerRow < 0 || headerRow >= headerRows_.size() || column < 0) return;
    QStringList& row = headerRows_[headerRow];
    // Header rows grow only as far as they are written, so they may be shorter or longer than the
    // list of columns. A text set past the last column is kept, and shown once there is such a
    // column.
    if (row.size() <= column) row.resize(column + 1);
    if (row[column] == text) return;
    row[column] = text;
    if (column < columns_.size()) emit headerDataChanged(Qt::Horizontal, column, column);
}

QString GridModel::headerText(int headerRow, int column) const {
    if (headerRow < 0 || headerRow >= headerRows_.size()) return {};
    return headerRows_[headerRow].value(column);
}

// --- rows ----------------------------------------------------------------------------------

GridModel::Row GridModel::emptyRow() const {
    Row row;
    row.values.resize(columns_.size());
    return row;
}

// A copying conversion for rows the caller keeps. A value that can't be converted leaves its cell
// null instead of refusing the row, and missing values stay null too.
GridModel::Row GridModel::makeRow(const GridRow& source) const {
    Row row = emptyRow();
    const int n = std::min<int>(source.values.size(), columns_.size());
    for (int c = 0; c < n; ++c) {
        bool ok = false;
        const QVariant v = convertValue(columns_[c], source.values[c], &ok);
        if (ok) row.values[c] = v;
    }
    if (!source.styles.isEmpty()) {
        row.styles = source.styles.mid(0, columns_.size());
        // Brings a short style list up to one entry for each column, which RowStore::style relies
        // on when it indexes the list.
        row.styles.resize(columns_.size());
    }
    return row;
}

// Announced as a removal and not as a reset, so the columns and the sort in force stay; rows taken
// later are put in that order again.
void GridModel::clear() {
    if (rowCount() == 0) return;
    beginRemoveRows({}, 0, rowCount() - 1);
    letGo(std::exchange(rows_, {}));
    ++layout_;
    forgetWidest();
    rowsMoved();
    endRemoveRows();
}

void GridModel::setRowCount(int count) {
    count = std::max(count, 0);
    const int current = rowCount();
    if (count > current) {
        insertRows(current, count - current);
    } else if (count < current) {
        removeRows(count, current - count);
    }
}

int GridModel::appendRow() {
    const int row = rowCount();
    insertRows(row, 1);
    return row;
}

void GridModel::replaceRows(const QList<QVariantList>& rows) {
    QList<GridRow> full;
    full.reserve(rows.size());
    for (const QVariantList& values : rows) full.append(GridRow{values, {}});
    replaceRows(full);
}

void GridModel::replaceRows(const QList<GridRow>& rows) {
    std::vector<Row> fresh;
    fresh.reserve(std::size_t(rows.size()) + kSpareRows);
    for (const GridRow& row : rows) fresh.push_back(makeRow(row));
    // The rows are converted before anything in the model changes, so the old rows stand untouched
    // until installRows swaps them out.
    installRows(std::move(fresh));
}

// Makes the list exactly as long as the columns, then converts each cell where it lies. Kept rows
// are indexed by column without a further check, so each list must pass through here or through
// emptyRow.
void GridModel::convertInPlace(QVariantList& values) const {
    values.resize(columns_.size());
    for (int c = 0; c < columns_.size(); ++c) {
        QVariant& cell = values[c];
        bool ok = false;
        QVariant v = convertValue(columns_[c], cell, &ok);
        cell = ok ? std::move(v) : QVariant();
    }
}

void GridModel::takeRows(QList<QVariantList>&& rows) {
    std::vector<Row> fresh;
    fresh.reserve(std::size_t(rows.size()) + kSpareRows);
    for (QVariantList& values : rows) {
        Row row;
        row.values = std::move(values);
        convertInPlace(row.values);
        fresh.push_back(std::move(row));
    }
    rows.clear();
    installRows(std::move(fresh));
}

void GridModel::takeRows(QList<GridRow>&& rows) {
    std::vector<Row> fresh;
    fresh.reserve(std::size_t(rows.size()) + kSpareRows);
    for (GridRow& source : rows) {
        Row row;
        row.values = std::move(source.values);
        convertInPlace(row.values);
        if (!source.styles.isEmpty()) {
            row.styles = std::move(source.styles);
            if (row.styles.size() != columns_.size()) row.styles.resize(columns_.size());
        }
        fresh.push_back(std::move(row));
    }
    rows.clear();
    installRows(std::move(fresh));
}

void GridModel::takeRows(std::shared_ptr<const GridRowSource> source) {
    // The widest rows are left unknown here; findWidestRowsAside can search for them later.
    takeRows(PreparedRows{std::move(source), WidestRows()});
}

namespace {

// A sort that never stops.
constexpr auto kNeverStop = [] { return false; };

}  // namespace

void GridModel::takeRows(PreparedRows&& rows) {
    const int count = rows.rows ? std::max(rows.rows->rowCount(), 0) : 0;
    detail::RowStore fresh;
    WidestRows widest;
    if (count > 0) {
        fresh.source = std::move(rows.rows);
        widest = std::move(rows.widest);
    }
    // Lets go of the caller's hold on a source that turned out to be empty, and leaves the
    // argument empty in each case.
    rows = PreparedRows();
    if (sortColumn_ >= 0 && count > 1 && count <= kRowsSortedAtOnce) {
        // In the sort in force, each row in its place.
        const std::vector<int> order = *orderOf(
            count, columns_[sortColumn_].kind, pinnedBottom_, sortOrder_,
            [&](int r) { return fresh.source->value(r, sortColumn_); }, kNeverStop);
        fresh.rowSlots.assign(order.begin(), order.end());
    } else {
        // The source's rows in their order: nothing is kept per row until one is written, sorted
        // or has a row put before it, so that rows of any number are taken in a moment.
        fresh.sourced = count;
    }
    replaceAll(std::move(fresh), std::move(widest));
    orderTakenRows();
}

// Does nothing when another sort has been asked for but not yet applied. That one will find
// layout_ changed when its answer arrives and will order the new rows itself.
void GridModel::orderTakenRows() {
    // Many rows are put in the sort in force aside; they stand as taken until then.
    if (sortColumn_ >= 0 && rowCount() > kRowsSortedAtOnce && askedColumn_ == sortColumn_ &&
        askedOrder_ == sortOrder_)
        sortAside(sortColumn_, sortOrder_);
}

void GridModel::forgetWidest() {
    widest_ = WidestRows();
    ++widestSearch_;  // the answer of a search still running is not taken
    widestPending_ = false;
}

// Returns true while an answer is on its way, which widestRowsFound() then announces, and false
// when there is nothing to wait for: no source, rows already known, or a source small enough to be
// measured at once. Asking again while a search runs doesn't start a second one.
bool GridModel::findWidestRowsAside(const TextWidths& widths) {
    if (!rows_.source || !widest_.isEmpty() || rows_.source->rowCount() <= kRowsMeasuredAtOnce) return false;
    if (widestPending_) return true;
    widestPending_ = true;
    const quint64 search = ++widestSearch_;
    QThreadPool::globalInstance()->start(
        [self = QPointer<GridModel>(this), source = rows_.source, columns = columns_, widths, search] {
            WidestRows found(*source, columns, widths);
            QMetaObject::invokeMethod(
                qApp,
                [self, search, found = std::move(found)]() mutable {
                    // Taken while the grid still shows the rows searched.
                    if (!self || self->widestSearch_ != search) return;
                    self->widest_ = std::move(found);
                    self->widestPending_ = false;
                    emit self->widestRowsFound();
                },
                Qt::QueuedConnection);
        });
    return true;
}

// Writes out the slots that the leading source rows did without. With sourced = 3 and rowSlots
// {-1}, the result is {0, 1, 2, -1} and sourced = 0. No row changes its place, so layout_ is not
// raised and no signal is sent.
void GridModel::keepEveryRow() {
    if (rows_.sourced == 0) return;
    std::vector<qint32> all;
    all.reserve(std::size_t(rows_.count()) + kSpareRows);
    all.resize(std::size_t(rows_.sourced));
    std::iota(all.begin(), all.end(), 0);
    all.insert(all.end(), rows_.rowSlots.begin(), rows_.rowSlots.end());
    rows_.rowSlots = std::move(all);
    rows_.sourced = 0;
    rowsMoved();
}

// Gives the row an entry that can carry its own state. A new entry only points at its source row,
// so marking a row copies no values; ownRow does that when a cell is written. The reference lasts
// until the next addition to kept, which may move the whole vector.
GridModel::Row& GridModel::keptRow(int row) {
    // Has to come first: it sets sourced to 0, which the index in the next statement is reckoned
    // from.
    if (row < rows_.sourced) keepEveryRow();
    qint32& slot = rows_.rowSlots[std::size_t(row - rows_.sourced)];
    if (slot >= 0) {
        Row kept;
        kept.sourceRow = slot;
        rows_.kept.push_back(std::move(kept));
        // The new entry's index as a slot: the third kept row has index 2 and gets slot -3. The
        // complement is used rather than a minus sign so that index 0 also gives a negative
        // number.
        slot = ~qint32(rows_.kept.size() - 1);
    }
    return rows_.kept[std::size_t(~slot)];
}

// Turns the source rows that WidestRows found into positions in the grid and adds the rows the
// model owns, whose values the search never saw. No value means that the widest rows of the column
// are not known; an empty list means that no row needs measuring.
std::optional<QList<int>> GridModel::rowsToMeasure(int column) const {
    if (!rows_.source || column < 0 || column >= columns_.size()) return std::nullopt;
    // While the widest rows are sought aside, the model's own rows alone.
    static const std::vector<int> none;
    const std::vector<int>* widest = widestPending_ ? &none : widest_.of(column);
    if (widest == nullptr) return std::nullopt;
    // While the source's rows stand in their order before the model's own, each stands at its own
    // number; else where the rowSlots say.
    if (!positionsKnown_) {
        sourcePosition_.clear();
        // Built only when slots cover the whole grid. While sourced is above 0, the slots after
        // the leading run are the model's own rows alone, so a source row stands at its own number
        // or is gone, and a table the size of the source is not needed.
        if (rows_.sourced == 0) sourcePosition_.assign(std::size_t(rows_.source->rowCount()), -1);
        ownRows_.clear();
        for (int r = rows_.sourced; r < rows_.count(); ++r) {
            const int from = rows_.sourceRowOf(r);
            if (from >= 0) {
                if (from < int(sourcePosition_.size())) sourcePosition_[std::size_t(from)] = r;
            } else {
                ownRows_.push_back(r);
            }
        }
        positionsKnown_ = true;
    }
    QList<int> rows;
    // Whether a cell is null is looked up on each call and is not cached, so writing a cell of a
    // row the model already owns doesn't make the cached positions stale.
    for (const int r : ownRows_)
        if (!rows_.keptAt(r)->values[column].isNull()) rows.append(r);
    for (const int from : *widest) {
        int r = -1;
        if (from >= 0 && from < rows_.sourced) {
            r = from;
        } else if (from >= 0 && from < int(sourcePosition_.size())) {
            r = sourcePosition_[std::size_t(from)];
        }
        // A widest row that was removed, or that the model has since taken as its own, has
        // position -1 and is left out; in the latter case ownRows_ covers it.
        if (r >= 0) rows.append(r);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Here the model owns each row. The rows stay in the order they came in and only the slots are
// arranged: the order {2, 0, 1} gives the slots {-3, -1, -2}.
void GridModel::installRows(std::vector<Row>&& fresh) {
    const int count = int(fresh.size());
    detail::RowStore store;
    store.rowSlots.reserve(fresh.size() + kSpareRows);
    if (sortColumn_ >= 0 && count > 1 && count <= kRowsSortedAtOnce) {
        const std::vector<int> order = *orderOf(
            count, columns_[sortColumn_].kind, pinnedBottom_, sortOrder_,
            [&](int r) { return fresh[std::size_t(r)].values.value(sortColumn_); }, kNeverStop);
        for (const int from : order) store.rowSlots.push_back(~qint32(from));
    } else {
        for (int r = 0; r < count; ++r) store.rowSlots.push_back(~qint32(r));
    }
    store.kept = std::move(fresh);
    replaceAll(std::move(store));
    orderTakenRows();
}

// Swaps all rows without a model reset, which would make views drop their selection and current
// cell. The difference in length is announced as rows added or removed at the end, and the rows
// common to both as changed. From 10 rows to 7, rows 7 to 9 are removed and rows 0 to 6 are
// changed.
void GridModel::replaceAll(detail::RowStore&& fresh, WidestRows&& widest) {
    rowsMoved();
    ++layout_;
    forgetWidest();
    const int oldCount = rowCount();
    // Read before install() moves the new store away.
    const int count = fresh.count();
    const auto install = [&] {
        // The swap has to fall between the begin and end calls, because Qt expects rowCount() to
        // give the old number up to the first and the new number from the second on.
        letGo(std::exchange(rows_, std::move(fresh)));
        widest_ = std::move(widest);
    };
    if (count < oldCount) {
        beginRemoveRows({}, count, oldCount - 1);
        install();
        endRemoveRows();
    } else if (count > oldCount) {
        beginInsertRows({}, oldCount, count - 1);
        install();
        endInsertRows();
    } else {
        install();
    }
    rowsMoved();
    const int common = std::min(oldCount, count);
    if (common > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(common - 1, int(columns_.size()) - 1));
}

// --- cells ---------------------------------------------------------------------------------

bool GridModel::validCell(int row, int column) const {
    return row >= 0 && row < rowCount() && column >= 0 && column < columns_.size();
}

// Copies a row out of the source so that its cells can be written. The edited and marked flags are
// carried over, and the styles are stored only if some cell has one. The row is changed in place,
// but it is no longer a source row afterwards, so callers must call rowsMoved().
void GridModel::ownRow(Row& row) const {
    if (row.sourceRow < 0) return;
    Row own = emptyRow();
    own.edited = row.edited;
    own.marked = row.marked;
    for (int c = 0; c < columns_.size(); ++c) own.values[c] = rows_.source->value(row.sourceRow, c);
    for (int c = 0; c < columns_.size(); ++c) {
        const GridCellStyle style = rows_.source->style(row.sourceRow, c);
        if (style == GridCellStyle{}) continue;
        if (own.styles.isEmpty()) own.styles.resize(columns_.size());
        own.styles[c] = style;
    }
    row = std::move(own);
}

QVariant GridModel::value(int row, int column) const {
    return validCell(row, column) ? valueAt(row, column) : QVariant();
}

bool GridModel::setValue(int row, int column, const QVariant& value) {
    if (!validCell(row, column)) return false;
    bool ok = false;
    const QVariant converted = convertValue(columns_[column], value, &ok);
    if (!ok) return false;
    // Writing the value a source row already has must not cost a copy of the row, so that is
    // checked before keptRow is called.
    if (rows_.sourceRowOf(row) >= 0) {
        const QVariant current = valueAt(row, column);
        if (current == converted && current.isNull() == converted.isNull()) return true;
    }
    Row& target = keptRow(row);
    if (target.sourceRow >= 0) {
        ownRow(target);
        rowsMoved();
    }
    QVariant& cell = target.values[column];
    // Nullness is compared along with the value, so that emptying a cell can't pass for no change.
    // An unchanged value counts as success but neither sets the edited flag nor sends a signal.
    if (cell == converted && cell.isNull() == converted.isNull()) return true;
    cell = converted;
    target.edited = true;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
    return true;
}

QString GridModel::text(int row, int column) const {
    if (!validCell(row, column)) return {};
    return formatValue(columns_[column], valueAt(row, column));
}

QString GridModel::plainText(int row, int column) const {
    if (!validCell(row, column)) return {};
    return formatPlainValue(columns_[column], valueAt(row, column));
}

bool GridModel::setText(int row, int column, const QString& text) {
    return setValue(row, column, QVariant(text));
}

QVariantList GridModel::rowValues(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    // A row the model owns already has its full list; a row still in the source is put together
    // cell by cell, even if it has an entry for its mark.
    if (rows_.sourceRowOf(row) < 0) return rows_.keptAt(row)->values;
    QVariantList values(columns_.size());
    for (int c = 0; c < columns_.size(); ++c) values[c] = valueAt(row, c);
    return values;
}

QString GridModel::key(int row) const {
    return keyColumn_ >= 0 ? text(row, keyColumn_) : QString();
}

void GridModel::setStyle(int row, int column, const GridCellStyle& style) {
    if (!validCell(row, column)) return;
    // Stops before keptRow, so that setting the style a cell already has doesn't copy a source
    // row.
    if (styleAt(row, column) == style) return;
    Row& target = keptRow(row);
    if (target.sourceRow >= 0) {
        ownRow(target);
        rowsMoved();
    }
    if (target.styles.isEmpty()) {
        if (style == GridCellStyle{}) return;
        target.styles.resize(columns_.size());
    }
    if (target.styles[column] == style) return;
    target.styles[column] = style;
    const QModelIndex at = index(row, column);
    // Only the roles that depend on the style are named. A style doesn't count as an edit, so the
    // edited flag stays as it was.
    emit dataChanged(at, at, {Qt::ForegroundRole, Qt::BackgroundRole, Qt::FontRole});
}

GridCellStyle GridModel::style(int row, int column) const {
    if (!validCell(row, column)) return {};
    return styleAt(row, column);
}

void GridModel::setForeground(int row, int column, const QColor& colour) {
    // The present style is read first and written back whole, so the cell's other settings
    // survive. For a cell out of range, style() gives a default and setStyle then ignores the
    // call.
    GridCellStyle s = style(row, column);
    s.foreground = colour;
    setStyle(row, column, s);
}

void GridModel::setBackground(int row, int column, const QColor& colour) {
    GridCellStyle s = style(row, column);
    s.background = colour;
    setStyle(row, column, s);
}

void GridModel::setBold(int row, int column, bool bold) {
    GridCellStyle s = style(row, column);
    s.bold = bold;
    setStyle(row, column, s);
}

QColor GridModel::foreground(int row, int column) const {
    if (!validCell(row, column)) return {};
    return foregroundOf(columns_[column], styleAt(row, column), text(row, column));
}

// --- conversions ---------------------------------------------------------------------------

QString GridModel::formatValue(const GridColumn& column, const QVariant& value) {
    if (value.isNull()) return {};
    switch (column.kind) {
        case GridKind::Number: {
            const QString figure = formatNumber(value.toDouble(), column.shownPlaces());
            return column.grouped ? core::groupedFigure(figure) : figure;
        }
        case GridKind::Integer:
            return QString::number(value.toLongLong());
        case GridKind::Date:
            return dates::toText(value.toDate());
        case GridKind::Check:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case GridKind::Text:
            break;
    }
    return value.toString();
}

QString GridModel::formatPlainValue(const GridColumn& column, const QVariant& value) {
    if (column.kind != GridKind::Number || value.isNull()) return formatValue(column, value);
    // Takes the column's own decimals instead of the places shown, and no grouping, so the text
    // can be read back as a plain number.
    return formatNumber(value.toDouble(), column.decimals);
}

QVariant GridModel::parseText(const GridColumn& column, const QString& text, bool* ok) {
    *ok = true;
    // Spaces belong to the content of a text column, so a text of two spaces is kept there; in the
    // other kinds it is trimmed to nothing and empties the cell.
    const QString t = column.kind == GridKind::Text ? text : text.trimmed();
    // An empty text is a valid entry that gives a null value: ok stays true, and setText with an
    // empty text clears the cell.
    if (t.isEmpty()) return {};
    switch (column.kind) {
        case GridKind::Text:
            return t;
        case GridKind::Number: {
            const double v = (column.grouped ? QString(t).remove(QLatin1Char(',')) : t).toDouble(ok);
            if (*ok && std::isfinite(v)) return v;
            break;
        }
        case GridKind::Integer: {
            const qlonglong whole = t.toLongLong(ok);
            if (*ok) return whole;
            const double v = t.toDouble(ok);
            // Whole numbers in another notation are accepted: "12.0" gives 12 and "1e3" gives
            // 1000, while "12.5" is refused. The bound lies just below the limit of 64 bits (about
            // 9.22e18), beyond which the cast would be undefined.
            if (*ok && std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e18) {
                return qlonglong(v);
            }
            break;
        }
        case GridKind::Date: {
            const QDate date = parseDate(t);
            if (date.isValid()) return date;
            break;
        }
        case GridKind::Check: {
            if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                return true;
            }
            if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                return false;
            }
            break;
        }
    }
    *ok = false;
    return {};
}

// Brings any value to the type that the column's kind is stored as; the sort keys and formatValue
// build on this. Null is accepted and stays null with ok true. On failure ok is false and the
// result null, which setValue refuses and the bulk loaders store as an empty cell.
QVariant GridModel::convertValue(const GridColumn& column, const QVariant& value, bool* ok) {
    *ok = true;
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::QString) return parseText(column, value.toString(), ok);
    switch (column.kind) {
        case GridKind::Text:
            // The shortest exact form, so 0.1 becomes "0.1" without trailing digits.
            if (isFloatType(value)) return formatNumber(value.toDouble(), -1);
            if (value.typeId() == QMetaType::QDate) return dates::toText(value.toDate());
            if (value.typeId() == QMetaType::Bool)
                return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            return parseText(column, value.toString(), ok);
        case GridKind::Number:
            if (core::isNumberType(value.metaType()) && std::isfinite(value.toDouble()))
                return value.toDouble();
            break;
        case GridKind::Integer:
            if (isFloatType(value)) {
                const double v = value.toDouble();
                // A floating-point number is rounded, halves away from zero: 2.5 gives 3 and -2.5
                // gives -3. This is more lenient than parseText, which refuses the text "2.5".
                if (std::isfinite(v) && std::fabs(v) < 9.0e18) return qlonglong(std::llround(v));
            } else if (core::isNumberType(value.metaType())) {
                return value.toLongLong();
            }
            break;
        case GridKind::Date:
            if (value.typeId() == QMetaType::QDate && value.toDate().isValid()) return value.toDate();
            if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()) {
                return value.toDateTime().date();
            }
            break;
        case GridKind::Check:
            if (value.typeId() == QMetaType::Bool) return value.toBool();
            if (core::isNumberType(value.metaType())) return value.toDouble() != 0;
            break;
    }
    *ok = false;
    return {};
}

Qt::Alignment GridModel::defaultAlignment(const GridColumn& column) {
    if (column.alignment != Qt::Alignment()) return column.alignment;
    switch (column.kind) {
        case GridKind::Number:
        case GridKind::Integer:
            return Qt::AlignRight | Qt::AlignVCenter;
        case GridKind::Check:
            return Qt::AlignCenter;
        case GridKind::Text:
        case GridKind::Date:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// --- sorting -------------------------------------------------------------------------------

namespace {

// How often a sort running aside asks whether it was overtaken while it reads the cells.
constexpr int kCellsBetweenAsks = 4096;

// Positions sorted stably by their keys, empty cells last in both directions, the last `pinned`
// kept last: result[newPosition] = oldPosition; none when `stop` said so.
template <class Key, class Stop>
std::optional<std::vector<int>> orderOfKeys(const std::vector<Key>& keys, const std::vector<char>& empty,
                                            int pinned, Qt::SortOrder order, Stop stop) {
    const int count = int(keys.size());
    // The pinned rows are left out of the sort and appended afterwards. With 5 rows and 1 pinned,
    // positions 0 to 3 are sorted and 4 is added last. The clamp lets more pinned rows than there
    // are rows mean that nothing is sorted.
    const int sorted = count - std::clamp(pinned, 0, count);
    std::vector<int> positions(std::size_t(sorted), 0);
    std::iota(positions.begin(), positions.end(), 0);
    const bool ascending = order == Qt::AscendingOrder;
    const bool done = core::stoppableStableSort(
        positions,
        [&](int i, int j) {
            const bool a = empty[std::size_t(i)] != 0;
            const bool b = empty[std::size_t(j)] != 0;
            // A filled cell goes before an empty one whatever the direction, and two empty cells
            // count as equal, so they keep their order.
            if (a || b) return !a && b;
            // Descending swaps the operands instead of negating the result. Negating would call
            // equal keys "less" both ways, which breaks the ordering a sort needs and the
            // stability with it.
            return ascending ? keys[std::size_t(i)] < keys[std::size_t(j)]
                             : keys[std::size_t(j)] < keys[std::size_t(i)];
        },
        stop);
    if (!done) return std::nullopt;
    for (int r = sorted; r < count; ++r) positions.push_back(r);
    return positions;
}

}  // namespace

template <class CellOf, class Stop>
std::optional<std::vector<int>> GridModel::orderOf(int count, GridKind kind, int pinned, Qt::SortOrder order,
                                                   CellOf cellOf, Stop stop) {
    // Each cell read once into a key of its kind: numbers as numbers, dates as their day, texts
    // folded to one case (compared so, as QString::compare compares without regard to case).
    const auto ordered = [&](auto keyOf) -> std::optional<std::vector<int>> {
        using Key = decltype(keyOf(QVariant()));
        std::vector<Key> keys(std::size_t(std::max(count, 0)));
        std::vector<char> empty(std::size_t(std::max(count, 0)), 0);
        for (int r = 0; r < count; ++r) {
            // The first question comes before the first cell, so a sort that was overtaken while
            // waiting in the pool's queue reads nothing.
            if (r % kCellsBetweenAsks == 0 && stop()) return std::nullopt;
            const QVariant cell = cellOf(r);
            if (cell.isNull()) {
                // The key keeps its default value; it is never compared, because the comparison
                // looks at the empty flags first.
                empty[std::size_t(r)] = 1;
            } else {
                keys[std::size_t(r)] = keyOf(cell);
            }
        }
        return orderOfKeys(keys, empty, pinned, order, stop);
    };
    switch (kind) {
        case GridKind::Number:
            return ordered([](const QVariant& v) { return v.toDouble(); });
        case GridKind::Integer:
            return ordered([](const QVariant& v) { return v.toLongLong(); });
        case GridKind::Date:
            return ordered([](const QVariant& v) { return v.toDate().toJulianDay(); });
        case GridKind::Check:
            return ordered([](const QVariant& v) { return int(v.toBool()); });
        case GridKind::Text:
            break;
    }
    return ordered([](const QVariant& v) { return v.toString().toCaseFolded(); });
}

// Orders all rows before it returns, whatever their number; sortAside is the call that leaves
// large grids to a thread. A column out of range is ignored, so -1 doesn't clear the sort:
// clearSort does.
void GridModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columns_.size()) return;
    ++*sortAsked_;  // a sort still being ordered aside is overtaken
    // The asked column and order hold the last request, while sortColumn_ and sortOrder_ hold what
    // the rows were last put in. The two differ while a sort runs aside.
    askedColumn_ = column;
    askedOrder_ = order;
    applySort(*orderOf(
                  rowCount(), columns_[column].kind, pinnedBottom_, order,
                  [&](int r) { return valueAt(r, column); }, kNeverStop),
              column, order);
}

void GridModel::applySort(const std::vector<int>& positions, int column, Qt::SortOrder order) {
    // With fewer than two rows nothing can move, but the sort is still recorded, so that rows
    // taken later come in this order.
    if (positions.size() > 1) applyOrder(positions);
    sortColumn_ = column;
    sortOrder_ = order;
    emit sortChanged(column, order);
}

// The positions must name each row of the grid exactly once, as result[newPosition] = oldPosition.
// With {2, 0, 1}, the slots {a, b, c} become {c, a, b}.
void GridModel::applyOrder(const std::vector<int>& positions) {
    emit orderAboutToChange();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Without this, the leading source rows would have no slots to move; after it, a row's slot
    // stands at the row's own number.
    keepEveryRow();
    // Four bytes a row move, whatever the rows hold.
    std::vector<qint32> sorted;
    sorted.reserve(rows_.rowSlots.size() + kSpareRows);
    for (const int from : positions) sorted.push_back(rows_.rowSlots[std::size_t(from)]);
    rows_.rowSlots = std::move(sorted);
    rowsMoved();
    ++layout_;
    // The indexes views keep (the current cell, a few selected rows) follow their rows.
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        std::vector<int> newPosition(positions.size());
        // Turns the order round, from old position to new: {2, 0, 1} gives {1, 2, 0}, so an index
        // on old row 0 moves to row 1.
        for (std::size_t i = 0; i < positions.size(); ++i) newPosition[std::size_t(positions[i])] = int(i);
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& old : from)
            to.append(index(newPosition[std::size_t(old.row())], old.column()));
        changePersistentIndexList(from, to);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GridModel::sortAside(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columns_.size()) return;
    if (rowCount() <= kRowsSortedAtOnce) {
        sort(column, order);
        return;
    }
    askedColumn_ = column;
    askedOrder_ = order;
    const quint64 asked = ++*sortAsked_;
    // Raised when rows are added, removed, replaced or reordered, but not when a cell is written.
    // An equal number later means that the positions still fit the rows.
    const quint64 layout = layout_;
    // The thread reads the rows as they stand now, and stops as soon as a later sort is asked for.
    QThreadPool::globalInstance()->start([self = QPointer<GridModel>(this), rows = contents(),
                                          token = sortAsked_, pinned = pinnedBottom_, column, order, asked,
                                          layout]() mutable {
        // A relaxed read is enough, as it only saves work; whether the answer is taken is decided
        // by the check on the application's thread.
        const auto overtaken = [&] { return token->load(std::memory_order_relaxed) != asked; };
        std::optional<std::vector<int>> positions = orderOf(
            rows->rowCount(), rows->column(column).kind, pinned, order,
            [&](int r) { return rows->value(r, column); }, overtaken);
        // Drops the snapshot before the answer is posted, so it doesn't hold on to the rows while
        // the answer waits in the event queue.
        rows.reset();
        if (!positions) return;
        QMetaObject::invokeMethod(
            qApp,
            [self, positions = std::move(*positions), column, order, asked, layout] {
                // Taken only as the answer to the last sort asked for, on the rows it read; rows
                // changed since are ordered again.
                if (!self || *self->sortAsked_ != asked) return;
                if (self->layout_ != layout) {
                    // Starts again on a fresh snapshot and with a new request number. If the grid
                    // has shrunk enough by now, this sorts at once.
                    self->sortAside(column, order);
                    return;
                }
                self->applySort(positions, column, order);
            },
            Qt::QueuedConnection);
    });
}

// The rows stay where they stand; only the promise to keep later rows in order is dropped. A sort
// running aside is called off even when none is in force, but the signal is sent only if one was.
void GridModel::clearSort() {
    ++*sortAsked_;  // nor is a sort still being ordered aside taken
    askedColumn_ = -1;
    askedOrder_ = Qt::AscendingOrder;
    if (sortColumn_ < 0) return;
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    emit sortChanged(-1, Qt::AscendingOrder);
}

// --- saving --------------------------------------------------------------------------------

QList<GridRecord> GridModel::records(int requiredColumn) const {
    QList<GridRecord> result;
    for (int r = 0; r < rowCount(); ++r) {
        const QVariantList values = rowValues(r);
        if (requiredColumn >= 0) {
            if (requiredColumn >= values.size() || values[requiredColumn].isNull()) continue;
        } else if (std::all_of(values.begin(), values.end(), [](const QVariant& v) { return v.isNull(); })) {
            continue;
        }
        result.append(GridRecord{r, key(r), values, isEdited(r), isMarked(r)});
    }
    return result;
}

GridRecord GridModel::record(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return GridRecord{row, key(row), rowValues(row), isEdited(row), isMarked(row)};
}

bool GridModel::isEdited(int row) const {
    // A row without a kept entry was never written or marked, so no entry means false.
    const Row* kept = row >= 0 && row < rowCount() ? rows_.keptAt(row) : nullptr;
    return kept != nullptr && kept->edited;
}

bool GridModel::isMarked(int row) const {
    const Row* kept = row >= 0 && row < rowCount() ? rows_.keptAt(row) : nullptr;
    return kept != nullptr && kept->marked;
}

void GridModel::setMarked(int row, bool marked) {
    if (row < 0 || row >= rowCount() || isMarked(row) == marked) return;
    // No values are copied for this: the entry of a source row goes on pointing at the source and
    // only holds the flag.
    keptRow(row).marked = marked;
    if (!columns_.isEmpty()) emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::FontRole});
}

// --- QAbstractItemModel --------------------------------------------------------------------

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.count();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !validCell(index.row(), index.column())) return {};
    const int row = index.row();
    const int column = index.column();
    const GridColumn& def = columns_[column];
    switch (role) {
        case Qt::DisplayRole:
            // A check cell gives no text, so that the view draws only its box; the state is given
            // under CheckStateRole.
            if (def.kind == GridKind::Check) return {};
            return text(row, column);
        case Qt::EditRole:
            if (def.kind == GridKind::Check) return value(row, column).toBool();
            return text(row, column);
        case Qt::ToolTipRole: {
            // The whole text, for a cell too narrow to show it (the view elides it).
            if (def.kind == GridKind::Check) return {};
            const QString shown = text(row, column);
            return shown.isEmpty() ? QVariant() : QVariant(shown);
        }
        case Qt::CheckStateRole:
            if (def.kind != GridKind::Check) return {};
            return value(row, column).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return int(defaultAlignment(def));
        case Qt::ForegroundRole: {
            const QColor colour = foreground(row, column);
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        case Qt::BackgroundRole: {
            const QColor colour = style(row, column).background;
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        case Qt::FontRole: {
            const bool bold = style(row, column).bold;
            const bool struckOut = isMarked(row);
            // Without a font of its own the cell is drawn in the view's font, so one is made only
            // for bold or marked rows.
            if (!bold && !struckOut) return {};
            QFont font;
            font.setBold(bold);
            font.setStrikeOut(struckOut);
            return font;
        }
        default:
            return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    if (role == Qt::CheckStateRole) {
        if (columns_.value(index.column()).kind != GridKind::Check) return false;
        // Accepts both a check state and a bool. Any number other than zero counts as checked, and
        // so does the partly checked state.
        return setValue(index.row(), index.column(), value.toInt() == int(Qt::Checked) || value.toBool());
    }
    if (role != Qt::EditRole && role != Qt::DisplayRole) return false;
    return setValue(index.row(), index.column(), value);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    if (section < 0 || section >= columns_.size()) return {};
    if (role == Qt::DisplayRole) {
        // The caption is shown only while there are no header rows. Otherwise each header row
        // gives one line, empty where it has no text for the column, so that the lines stay level
        // across the columns.
        if (headerRows_.isEmpty()) return columns_[section].caption;
        QStringList lines;
        for (const QStringList& row : headerRows_) lines << row.value(section);
        return lines.join(QLatin1Char('\n'));
    }
    if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= columns_.size()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& def = columns_[index.column()];
    if (def.editable) {
        // A check column is switched by its box and never opens an editor, so it gets the one flag
        // instead of the other.
        result |= def.kind == GridKind::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    }
    return result;
}

bool GridModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || row > rowCount() || count <= 0) return false;
    // Adding at or after the end of the leading source rows leaves them in their order, so
    // appending to a large source needs no slot for each of its rows. A row put among them ends
    // that.
    if (row < rows_.sourced) keepEveryRow();
    beginInsertRows(parent, row, row + count - 1);
    std::vector<qint32> added;
    added.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        rows_.kept.push_back(emptyRow());
        // With 5 kept rows, two new ones get the indexes 5 and 6 and the slots -6 and -7.
        added.push_back(~qint32(rows_.kept.size() - 1));
    }
    rows_.rowSlots.insert(rows_.rowSlots.begin() + (row - rows_.sourced), added.begin(), added.end());
    ++layout_;
    rowsMoved();
    endInsertRows();
    return true;
}

bool GridModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    // Rows taken off the end of the source's rows leave the others in their order.
    if (row < rows_.sourced && row + count < rows_.sourced) keepEveryRow();
    beginRemoveRows(parent, row, row + count - 1);
    ++layout_;
    // The range can begin in the leading source rows, which have no slots. With sourced = 10 and
    // two rows after them, removing 3 rows from row 8 erases one slot, and sourced drops to 8,
    // which takes away the other two.
    const auto first = rows_.rowSlots.begin() + std::max(row - rows_.sourced, 0);
    const auto last = rows_.rowSlots.begin() + (row + count - rows_.sourced);
    bool keptGone = false;
    for (auto slot = first; slot != last; ++slot) keptGone = keptGone || *slot < 0;
    rows_.rowSlots.erase(first, last);
    rows_.sourced = std::min(rows_.sourced, row);
    // Kept rows no slot names any more are dropped once they are half of them.
    if (keptGone) dropUnnamedKeptRows();
    rowsMoved();
    endRemoveRows();
    return true;
}

void GridModel::dropUnnamedKeptRows() {
    std::size_t named = 0;
    for (const qint32 slot : rows_.rowSlots) named += slot < 0 ? 1 : 0;
    // The margin of 64 spares small grids this work, and the factor of two spreads its cost over
    // many removals: with 100 rows still named, nothing is done until kept has 264 entries.
    if (rows_.kept.size() < 2 * named + 64) return;
    std::vector<Row> kept;
    kept.reserve(named);
    for (qint32& slot : rows_.rowSlots) {
        if (slot >= 0) continue;
        // Each entry is moved out once, which holds because no two slots name the same kept row.
        // The entries are renumbered in grid order, so references got from keptRow are no longer
        // valid after this.
        kept.push_back(std::move(rows_.kept[std::size_t(~slot)]));
        slot = ~qint32(kept.size() - 1);
    }
    rows_.kept = std::move(kept);
}

}  // namespace ui
