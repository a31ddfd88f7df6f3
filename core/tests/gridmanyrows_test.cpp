#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "core/gui/gridexport.h"
#include "core/ui/gridview.h"

// What a user does to a grid of many rows, whose sorting, measuring and exporting run off the
// window's thread: the window's thread goes on, and what lands there is right.

using ui::GridColumn;
using ui::GridKind;
using ui::GridModel;
using ui::GridView;

namespace {
namespace manyrows {

// A gate a thread of the pool waits at until the window's thread opens it.
class Gate {
public:
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // False when it was not opened within the time.
    bool pass(std::chrono::milliseconds within = std::chrono::milliseconds(10000)) {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, within, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Rows of a code, a figure and a whole number, counting the cells asked for by column; the first
// cell asked for may wait at a gate.
class ManyRows final : public ui::GridRowSource {
public:
    explicit ManyRows(int count, Gate* gate = nullptr) : count_(count), gate_(gate) {}
    int rowCount() const override { return count_; }
    QVariant value(int row, int column) const override {
        if (gate_ != nullptr && !waited_.exchange(true)) gateOpened = gate_->pass();
        ++asked[column];
        switch (column) {
            case 0:
                return QStringLiteral("C%1").arg(row % 997, 3, 10, QLatin1Char('0'));
            case 1:
                return double((row * 7919) % 10007) / 4;
            default:
                return qlonglong((row * 31) % 1009);
        }
    }
    mutable std::atomic<int> asked[3] = {0, 0, 0};
    mutable std::atomic<bool> gateOpened = false;

private:
    int count_;
    Gate* gate_;
    mutable std::atomic<bool> waited_ = false;
};

QList<GridColumn> manyRowColumns() {
    return {GridColumn{.caption = QStringLiteral("Code")},
            GridColumn{.caption = QStringLiteral("Amount"), .kind = GridKind::Number, .decimals = 2},
            GridColumn{.caption = QStringLiteral("Qty"), .kind = GridKind::Integer}};
}

QStringList columnTexts(const GridModel& grid, int column) {
    QStringList texts;
    for (int r = 0; r < grid.rowCount(); ++r) texts << grid.text(r, column);
    return texts;
}

void showAndWait(QWidget& widget) {
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// A press and release on a column's header, as a user clicks it.
void clickHeader(GridView& view, int column) {
    QHeaderView* header = view.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

constexpr int kManyRows = GridModel::kRowsSortedAtOnce + 4000;

// A header click on a grid of many rows selects the column, as Qt does on a press, and sorts
// aside. The selection is taken aside before the selection model sees the rows move (which would
// keep an index for every selected row and move each, seconds on a grid of a million rows) and
// given back as the whole column; the current cell follows its row. A second click before the
// order has come turns it round.
TEST(GridManyRows, AHeaderClickSortsWithTheColumnSelectedAndASecondClickTurnsTheOrderRound) {
    GridView view;
    view.grid()->setColumns(manyRowColumns());
    view.grid()->takeRows(std::make_shared<ManyRows>(kManyRows));
    view.setSortable(true);
    view.resize(600, 400);
    showAndWait(view);

    // What the selection model holds as the rows are about to move.
    qsizetype selectedAsRowsMove = -1;
    QObject::connect(view.grid(), &QAbstractItemModel::layoutAboutToBeChanged, &view, [&] {
        selectedAsRowsMove = 0;
        for (const QItemSelectionRange& range : view.selectionModel()->selection())
            selectedAsRowsMove += range.height();
    });
    QSignalSpy sorted(view.grid(), &GridModel::sortChanged);
    clickHeader(view, 1);
    ASSERT_TRUE(view.selectionModel()->isColumnSelected(1, {})) << "a click selects the column";
    const QString currentCode = view.grid()->text(view.currentIndex().row(), 0);
    EXPECT_EQ(view.grid()->sortColumn(), -1) << "ordered on the window's thread";
    ASSERT_TRUE(sorted.wait(20000));
    EXPECT_EQ(selectedAsRowsMove, 0);
    EXPECT_TRUE(view.selectionModel()->isColumnSelected(1, {})) << "the column is selected again";
    EXPECT_EQ(view.grid()->text(view.currentIndex().row(), 0), currentCode)
        << "the current cell kept its row";

    GridModel direct;
    direct.setColumns(manyRowColumns());
    direct.takeRows(std::make_shared<ManyRows>(kManyRows));
    direct.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(columnTexts(*view.grid(), 0), columnTexts(direct, 0));

    // Two clicks on another column before its order comes: descending, as once the order is in.
    sorted.clear();
    clickHeader(view, 2);
    clickHeader(view, 2);
    // The first click's order may have come before the second click.
    while (view.grid()->sortColumn() != 2 || view.grid()->sortOrder() != Qt::DescendingOrder)
        ASSERT_TRUE(sorted.wait(20000));
    EXPECT_EQ(view.grid()->sortColumn(), 2);
    EXPECT_EQ(view.grid()->sortOrder(), Qt::DescendingOrder);
    direct.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(columnTexts(*view.grid(), 2), columnTexts(direct, 2));
}

// A sort overtaken by a later one stops within a few thousand cells of being overtaken and lets go
// of what it read; the later one is taken.
TEST(GridManyRows, AnOvertakenSortStopsEarly) {
    Gate gate;
    auto rows = std::make_shared<ManyRows>(kManyRows * 4, &gate);
    GridModel grid;
    grid.setColumns(manyRowColumns());
    grid.takeRows(rows);
    QSignalSpy sorted(&grid, &GridModel::sortChanged);
    grid.sortAside(1, Qt::AscendingOrder);  // waits at its first cell
    grid.sortAside(2, Qt::AscendingOrder);
    gate.open();
    ASSERT_TRUE(sorted.wait(20000));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(rows->gateOpened);
    EXPECT_EQ(grid.sortColumn(), 2);
    EXPECT_LT(rows->asked[1].load(), 2 * 4096 + 1) << "the overtaken sort read on";
    EXPECT_EQ(rows->asked[2].load(), kManyRows * 4);
    EXPECT_EQ(rows.use_count(), 2) << "a sort still holds the rows";
}

// Texts ranked by the width they are drawn at, not by their length: nine capitals are found among
// many texts of ten narrow letters, where the rows are made ready and where they are searched
// aside, and the column shows them whole.
TEST(GridManyRows, TheWidestTextIsFoundByItsWidthNotItsLength) {
    const QString widest = QStringLiteral("MMMMMMMMM");
    QList<ui::GridRow> rows;
    for (int r = 0; r < GridModel::kRowsMeasuredAtOnce + 100; ++r)
        rows.append(ui::GridRow{{QStringLiteral("iiiiiiiiii"), double(r)}, {}});
    rows[GridModel::kRowsMeasuredAtOnce + 50].values[0] = widest;
    QList<GridColumn> columns{
        GridColumn{.caption = QStringLiteral("C"), .width = 20, .fitsValues = true},
        GridColumn{.caption = QStringLiteral("N"), .kind = GridKind::Number, .decimals = 2}};
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "made ready" : "searched aside");
        GridView view;
        view.grid()->setColumns(columns);
        view.setFitsFigures(true);
        view.resize(600, 300);
        showAndWait(view);
        ASSERT_GT(view.fontMetrics().horizontalAdvance(widest),
                  view.fontMetrics().horizontalAdvance(QStringLiteral("iiiiiiiiii")));
        QList<ui::GridRow> copy = rows;
        ui::PreparedRows prepared = ui::prepareRows(std::move(copy), columns, view.textWidths());
        QSignalSpy found(view.grid(), &GridModel::widestRowsFound);
        if (ready) {
            view.grid()->takeRows(std::move(prepared));
        } else {
            view.grid()->takeRows(prepared.rows);
            ASSERT_TRUE(found.wait(10000));
        }
        QTest::qWait(50);  // the fit
        EXPECT_GE(view.columnWidth(0), view.fontMetrics().horizontalAdvance(widest));
    }
}

// Rows of one column made where another's were, after a search of the other's widest texts was
// left behind: the new ones are searched too, and measured.
struct PlacedRows final : ui::GridRowSource {
    PlacedRows(QString text, int count) : text_(std::move(text)), count_(count) {}
    ~PlacedRows() override { gone = true; }
    int rowCount() const override { return count_; }
    QVariant value(int row, int) const override { return row == count_ - 1 ? text_ : QStringLiteral("x"); }
    static inline bool gone = false;

private:
    QString text_;
    int count_;
};

TEST(GridManyRows, RowsMadeWhereOthersWereAreSearchedForTheirWidestTexts) {
    alignas(PlacedRows) static std::byte place[sizeof(PlacedRows)];
    const auto made = [](const QString& text) {
        PlacedRows::gone = false;
        return std::shared_ptr<const ui::GridRowSource>(
            new (place) PlacedRows(text, GridModel::kRowsMeasuredAtOnce + 1),
            [](const ui::GridRowSource* rows) { rows->~GridRowSource(); });
    };
    GridModel grid;
    grid.setColumns({GridColumn{.caption = QStringLiteral("C"), .fitsValues = true}});
    grid.takeRows(made(QStringLiteral("first")));
    QSignalSpy found(&grid, &GridModel::widestRowsFound);
    ASSERT_TRUE(grid.findWidestRowsAside(ui::TextWidths()));
    QThreadPool::globalInstance()->waitForDone();  // its answer waits for the window's thread
    grid.takeRows(std::make_shared<PlacedRows>(QStringLiteral("between"), 2));
    QCoreApplication::processEvents();  // the answer comes for rows no longer shown
    ASSERT_TRUE(PlacedRows::gone);
    const std::shared_ptr<const ui::GridRowSource> second = made(QStringLiteral("second, the longest"));
    grid.takeRows(second);
    found.clear();
    ASSERT_TRUE(grid.findWidestRowsAside(ui::TextWidths()));
    ASSERT_TRUE(found.wait(10000));
    const std::optional<QList<int>> measured = grid.rowsToMeasure(0);
    ASSERT_TRUE(measured.has_value());
    EXPECT_TRUE(measured->contains(GridModel::kRowsMeasuredAtOnce));
    grid.clear();
}

// The contents a grid hands to an export are the rows as they stood: the grid sorted, written and
// cleared meanwhile changes nothing written.
TEST(GridManyRows, AnExportWritesTheRowsAsTheyStoodWhenItWasAskedFor) {
    GridModel grid;
    grid.setColumns(manyRowColumns());
    grid.takeRows(std::make_shared<ManyRows>(300));
    grid.sort(1, Qt::DescendingOrder);
    grid.setValue(0, 0, QStringLiteral("WRITTEN"));
    const QString expected = gridexport::csvText(grid);
    const std::shared_ptr<const ui::GridContents> contents = grid.contents();
    grid.setValue(1, 0, QStringLiteral("LATER"));
    grid.sort(2, Qt::AscendingOrder);
    grid.clear();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("REPORT.CSV"));
    struct Counted : core::Progress {
        void setValue(qint64 done, qint64 total) override {
            last = done;
            of = total;
        }
        qint64 last = -1;
        qint64 of = -1;
    } progress;
    gridexport::exportCsv(*contents, path, progress);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("WRITTEN")));
    EXPECT_EQ(progress.last, 300);
    EXPECT_EQ(progress.of, 300);
}

}  // namespace manyrows
}  // namespace
