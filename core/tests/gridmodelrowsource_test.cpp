#include <gtest/gtest.h>

#include <QDate>
#include <QSignalSpy>
#include <atomic>
#include <functional>
#include <memory>

#include "core/gui/gridmodel.h"

namespace {

using ui::GridCellStyle;
using ui::GridColumn;
using ui::GridKind;
using ui::GridModel;
using ui::GridRow;

GridColumn sourceColumn(GridKind kind, int decimals = -1) {
    GridColumn c;
    c.kind = kind;
    c.decimals = decimals;
    c.negativesRed = kind == GridKind::Number;
    return c;
}

// Rows kept elsewhere, counting how often a cell is asked for (also by a grid's sorting thread).
class TableSource final : public ui::GridRowSource {
public:
    explicit TableSource(QList<GridRow> rows) : rows_(std::move(rows)) {}
    int rowCount() const override { return int(rows_.size()); }
    QVariant value(int row, int column) const override {
        ++asked;
        return rows_[row].values.value(column);
    }
    GridCellStyle style(int row, int column) const override { return rows_[row].styles.value(column); }
    mutable std::atomic<int> asked = 0;

private:
    QList<GridRow> rows_;
};

const QList<GridColumn> kColumns{sourceColumn(GridKind::Text), sourceColumn(GridKind::Number, 2),
                                 sourceColumn(GridKind::Date), sourceColumn(GridKind::Integer)};

QList<GridRow> sampleRows() {
    GridCellStyle bold;
    bold.bold = true;
    GridCellStyle blue;
    blue.foreground = Qt::blue;
    return {
        {{QStringLiteral("b"), 2.5, QDate(2024, 7, 25), qlonglong(3)}, {}},
        {{QStringLiteral("A"), -1.005, QVariant(), qlonglong(1)}, {GridCellStyle(), bold, bold, bold}},
        {{QVariant(), 7.0, QDate(2024, 1, 2), QVariant()}, {}},
        {{QStringLiteral("c"), QVariant(), QDate(2023, 12, 31), qlonglong(-2)},
         {blue, GridCellStyle(), bold}},
        {{QStringLiteral("Total"), 8.495, QVariant(), qlonglong(2)}, {bold, bold, bold, bold}},
    };
}

// Everything a view, an export or a save reads of the grid.
QStringList everything(const GridModel& grid) {
    QStringList out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.columnCount(); ++c) {
            const GridCellStyle s = grid.style(r, c);
            row << grid.text(r, c) + QLatin1Char('/') + grid.value(r, c).toString() + QLatin1Char('/') +
                       QString::number(grid.value(r, c).typeId()) +
                       (s.bold ? QStringLiteral("/b") : QString()) + QLatin1Char('/') +
                       grid.foreground(r, c).name() + QLatin1Char('/') +
                       grid.data(grid.index(r, c), Qt::DisplayRole).toString();
        }
        EXPECT_EQ(grid.rowValues(r).size(), grid.columnCount());
        out << row.join(QLatin1Char('|'));
    }
    for (const ui::GridRecord& record : grid.records(1))
        out << QStringLiteral("record %1: %2%3%4")
                   .arg(record.row)
                   .arg(record.values.value(0).toString(),
                        record.edited ? QStringLiteral(" edited") : QString(),
                        record.marked ? QStringLiteral(" marked") : QString());
    return out;
}

// A grid filled from a row source reads, sorts, edits and saves as a grid holding the same rows:
// a header click sorts by the source's cells (empty last, pinned rows kept last), a sort in force
// orders the rows as they are taken, and a written cell or style changes its row only.
TEST(GridModelRowSource, BehavesAsTheSameRowsHeldByTheGrid) {
    struct Case {
        const char* name;
        std::function<void(GridModel&)> before;  // on the grid before the rows come
        std::function<void(GridModel&)> after;   // on the filled grid
    };
    const Case cases[] = {
        {"as taken", [](GridModel&) {}, [](GridModel&) {}},
        {"sorted by a number", [](GridModel&) {}, [](GridModel& g) { g.sort(1, Qt::AscendingOrder); }},
        {"sorted by text, descending", [](GridModel&) {},
         [](GridModel& g) { g.sort(0, Qt::DescendingOrder); }},
        {"sorted by date, total pinned", [](GridModel& g) { g.setPinnedBottomRowCount(1); },
         [](GridModel& g) { g.sort(2, Qt::AscendingOrder); }},
        {"sort in force", [](GridModel& g) { g.sort(3, Qt::DescendingOrder); }, [](GridModel&) {}},
        {"a cell written, then sorted", [](GridModel&) {},
         [](GridModel& g) {
             EXPECT_TRUE(g.setValue(1, 1, QStringLiteral("0.5")));
             EXPECT_FALSE(g.setValue(0, 2, QStringLiteral("no date")));
             g.setText(3, 0, QString());
             g.sort(1, Qt::AscendingOrder);
         }},
        {"marked, then a cell written", [](GridModel&) {},
         [](GridModel& g) {
             g.setMarked(1, true);
             g.setMarked(2, true);
             EXPECT_TRUE(g.setValue(1, 3, qlonglong(9)));
         }},
        {"styles written", [](GridModel&) {},
         [](GridModel& g) {
             g.setBold(0, 0, true);
             g.setBackground(1, 1, Qt::yellow);
             g.setForeground(2, 3, Qt::green);
         }},
        {"empty rows added after the rows, on a cleared grid", [](GridModel& g) { g.clear(); },
         [](GridModel& g) {
             g.setRowCount(g.rowCount() + 1);
             g.setText(g.rowCount() - 1, 0, QStringLiteral("after"));
             g.setRowCount(g.rowCount() + 9);
         }},
        {"a row inserted and one removed", [](GridModel&) {},
         [](GridModel& g) {
             g.insertRows(1, 1);
             g.setText(1, 0, QStringLiteral("new"));
             g.removeRows(3, 1);
         }},
        {"a row put first", [](GridModel&) {}, [](GridModel& g) { g.insertRows(0, 1); }},
        {"rows taken out of the middle", [](GridModel&) {}, [](GridModel& g) { g.removeRows(1, 2); }},
        {"rows cut off the end, then added again", [](GridModel&) {},
         [](GridModel& g) {
             g.setRowCount(3);
             g.setRowCount(6);
             g.setText(5, 0, QStringLiteral("after"));
         }},
        {"the last rows taken out with one added after them", [](GridModel&) {},
         [](GridModel& g) {
             g.appendRow();
             g.setText(5, 0, QStringLiteral("after"));
             g.removeRows(3, 2);
             g.setMarked(3, true);
         }},
        {"a cell written with what it holds, a style set as it is", [](GridModel&) {},
         [](GridModel& g) {
             EXPECT_TRUE(g.setValue(0, 1, 2.5));
             g.setBold(1, 1, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridModel held;
        GridModel sourced;
        for (GridModel* grid : {&held, &sourced}) {
            grid->setColumns(kColumns);
            grid->replaceRows(QList<QVariantList>{{QStringLiteral("old")}});
            c.before(*grid);
        }
        held.replaceRows(sampleRows());
        auto source = std::make_shared<TableSource>(sampleRows());
        sourced.takeRows(std::shared_ptr<const ui::GridRowSource>(source));
        c.after(held);
        c.after(sourced);
        EXPECT_EQ(everything(sourced), everything(held));
    }
}

// Taking a source asks for no cell until one is read, and fills without a model reset; rows
// held before and after are updated in place. Taking no source, or a refill, empties or replaces
// the source's rows.
TEST(GridModelRowSource, CellsAreAskedForWhenRead) {
    GridModel grid;
    grid.setColumns(kColumns);
    grid.replaceRows(QList<QVariantList>{{QStringLiteral("old")}, {QStringLiteral("old")}});
    auto source = std::make_shared<TableSource>(sampleRows());
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    grid.takeRows(std::shared_ptr<const ui::GridRowSource>(source));

    EXPECT_EQ(source->asked.load(), 0);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.text(1, 1), QStringLiteral("-1.01")) << "half away from zero";
    EXPECT_EQ(grid.foreground(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(source->asked.load(), 2);

    grid.takeRows(std::shared_ptr<const ui::GridRowSource>());
    EXPECT_EQ(grid.rowCount(), 0);

    grid.takeRows(std::shared_ptr<const ui::GridRowSource>(source));
    grid.replaceRows(QList<QVariantList>{{QStringLiteral("x"), 1.0}});
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("x"));
    EXPECT_FALSE(grid.style(0, 1).bold);
}

// A grid of more rows than it sorts at once orders them on another thread: the window's thread
// goes on with the rows as they stood, and the order taken once ready is the one sort() gives. A
// refill meanwhile is ordered again; a sort cleared meanwhile is never taken.
TEST(GridModelRowSource, ManyRowsAreSortedAsideInTheOrderASortGives) {
    const int count = GridModel::kRowsSortedAtOnce + 500;
    const auto rowsOf = [](int n, int shift) {
        QList<GridRow> rows;
        for (int r = 0; r < n; ++r) {
            const int v = (r * 7919 + shift) % 1009;
            rows.append({{QStringLiteral("R%1").arg(r), v % 3 ? QVariant(double(v) / 4) : QVariant(),
                          QDate(2024, 7, 1).addDays(v % 30), qlonglong(v)},
                         {}});
        }
        return rows;
    };
    const auto codes = [](const GridModel& grid) {
        QStringList out;
        for (int r = 0; r < grid.rowCount(); ++r) out << grid.text(r, 0);
        return out;
    };
    GridModel aside;
    GridModel direct;
    for (GridModel* grid : {&aside, &direct}) {
        grid->setColumns(kColumns);
        grid->setPinnedBottomRowCount(1);
    }
    aside.takeRows(std::make_shared<TableSource>(rowsOf(count, 0)));
    direct.takeRows(std::make_shared<TableSource>(rowsOf(count, 0)));
    const QStringList before = codes(aside);
    QSignalSpy sorted(&aside, &GridModel::sortChanged);
    aside.sortAside(1, Qt::DescendingOrder);
    EXPECT_EQ(aside.sortColumn(), -1);
    EXPECT_EQ(codes(aside), before) << "ordered on the window's thread";
    ASSERT_TRUE(sorted.wait(10000));
    direct.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(aside.sortColumn(), 1);
    EXPECT_EQ(aside.sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(codes(aside), codes(direct));

    // Rows replaced while they are ordered: the new rows are ordered.
    sorted.clear();
    aside.clearSort();
    direct.clearSort();
    aside.sortAside(3, Qt::AscendingOrder);
    aside.takeRows(std::make_shared<TableSource>(rowsOf(count, 17)));
    direct.takeRows(std::make_shared<TableSource>(rowsOf(count, 17)));
    ASSERT_TRUE(sorted.wait(10000));
    direct.sort(3, Qt::AscendingOrder);
    EXPECT_EQ(codes(aside), codes(direct));

    // A sort cleared before its order came: the rows stay as they are.
    aside.clearSort();
    const QStringList cleared = codes(aside);
    sorted.clear();
    aside.sortAside(2, Qt::AscendingOrder);
    aside.clearSort();
    EXPECT_FALSE(sorted.wait(1000));
    EXPECT_EQ(codes(aside), cleared);
    EXPECT_EQ(aside.sortColumn(), -1);
}

// Rows made ready name, for each column a grid widens to its cells, the rows of the least and
// greatest figure or day and of the longest texts, plain and bold apart; a text column that does
// not widen is not searched. The grid maps them to where the rows stand after a sort, with every
// filled row of its own beside them, and names none for rows of another fill.
TEST(GridModelRowSource, PreparedRowsNameTheRowsWhereTheWidestTextsAre) {
    GridCellStyle bold;
    bold.bold = true;
    QList<GridColumn> columns = kColumns;
    columns << sourceColumn(GridKind::Number) << sourceColumn(GridKind::Text);
    columns[0].fitsValues = true;  // column 5 stays a plain text column
    QList<GridRow> rows;
    for (int r = 0; r < 40; ++r) {
        rows.append({{QStringLiteral("C%1").arg(r), 10.0 + r, QDate(2024, 7, 1).addDays(r % 9), qlonglong(r),
                      1.0 + r * 0.5, QStringLiteral("t")},
                     {}});
    }
    rows[17].values[0] = QStringLiteral("LONGEST CODE");
    rows[23].values[1] = -12345.0;  // the least figure
    rows[31].values[1] = 99999.0;   // the greatest
    rows[5].values[1] = 1.0e9;      // the greatest of the bold cells
    rows[5].styles = {GridCellStyle(), bold, GridCellStyle()};
    rows[11].values[2] = QDate(2030, 1, 1);  // the latest day
    rows[29].values[4] = 0.123456789;        // the longest figure as it is
    const auto source = std::make_shared<TableSource>(rows);
    ui::PreparedRows ready = ui::prepareRows(source, columns, ui::TextWidths());
    const int asked = source->asked;
    EXPECT_EQ(asked, 40 * 5) << "each cell of the searched columns read once";

    ASSERT_NE(ready.widest.of(1), nullptr);
    EXPECT_EQ(*ready.widest.of(1), (std::vector<int>{5, 23, 31}));
    EXPECT_EQ(*ready.widest.of(2), (std::vector<int>{0, 11}));  // the first least day, the latest
    EXPECT_EQ(*ready.widest.of(3), (std::vector<int>{0, 39}));
    const std::vector<int>& texts = *ready.widest.of(0);
    EXPECT_EQ(texts.size(), std::size_t(ui::WidestRows::kWidestTexts));
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), 17) != texts.end());
    const std::vector<int>& shortest = *ready.widest.of(4);
    EXPECT_TRUE(std::find(shortest.begin(), shortest.end(), 29) != shortest.end());
    EXPECT_EQ(ready.widest.of(5), nullptr);

    GridModel grid;
    grid.setColumns(columns);
    grid.takeRows(std::move(ready));
    EXPECT_EQ(source->asked.load(), asked) << "taking the rows reads no cell";
    EXPECT_EQ(grid.rowsToMeasure(1), (QList<int>{5, 23, 31}));
    EXPECT_EQ(grid.rowsToMeasure(5), std::nullopt);
    grid.sort(1, Qt::AscendingOrder);  // row 23 first, 5 last
    grid.appendRow();
    grid.setValue(40, 1, 7.0);
    EXPECT_EQ(grid.rowsToMeasure(1), (QList<int>{0, 38, 39, 40}));
    EXPECT_TRUE(grid.setValue(0, 1, 1.5));  // a row written is the grid's own, measured as such
    EXPECT_EQ(grid.rowsToMeasure(1), (QList<int>{0, 38, 39, 40}));

    grid.replaceRows(QList<QVariantList>{{QStringLiteral("x"), 1.0}});
    EXPECT_EQ(grid.rowsToMeasure(1), std::nullopt);
}

}  // namespace
