/*
 * Shows the MPL rows through a row source: the grid asks MplRows for a value or style when it
 * needs one, instead of holding a copy of each cell. showRows reads the list within runRead, wraps
 * it in a shared read-only MplRows and hands that to the grid. reportRead does not use those rows
 * but queries again when the report is made. The column order is shared by gridColumns, MplRows
 * and the report.
 */
#include "margin/ui/mpltrackerwindow.h"

#include <QHeaderView>
#include <QPushButton>
#include <memory>

#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "margin/reports/mpltracker.h"

namespace margin {

namespace {

// An empty text becomes an invalid QVariant, so the cell counts as having no value.
QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// The grid's cells and the MPL cell's colour read from the rows where they are, as the grid
// shows them.
class MplRows final : public ui::GridRowSource {
public:
    // Takes over the list that was read, so the rows are moved and not copied.
    explicit MplRows(QList<MplRow>&& rows) : rows_(std::move(rows)) {}

    int rowCount() const override { return int(rows_.size()); }
    // `row` must be below rowCount(), as it is not checked here; the blank rows that pad a short
    // grid have no entry in rows_. A column outside 0 to 5 gives an empty value.
    QVariant value(int row, int column) const override {
        const MplRow& r = rows_[row];
        switch (column) {
            case 0:
                return text(r.code);
            case 1:
                return text(r.symbol);
            case 2:
                return ui::figureValue(r.qty);
            case 3:
                return ui::figureValue(r.limit);
            case 4:
                return ui::figureValue(r.mpl);
            case 5:
                return ui::figureValue(r.mplLim);
            default:
                return {};
        }
    }
    ui::GridCellStyle style(int row, int column) const override {
        ui::GridCellStyle style;
        if (column != 4) return style;
        // Worked out from the row's figure at each request, so no colours are stored; an invalid
        // colour leaves the default style.
        const QColor colour = mplColour(rows_[row].mpl);
        if (colour.isValid()) {
            style.background = colour;
            style.foreground = Qt::white;  // readable on either colour
        }
        return style;
    }

private:
    // Const, so the rows cannot change while the grid reads from them.
    const QList<MplRow> rows_;
};

}  // namespace

MplTrackerWindow::MplTrackerWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("MPL Traker"), parent) {
    setObjectName(QStringLiteral("MarginTrakerFrm"));
    mplGrid = controls::gridView(QStringLiteral("Grid1"));
    // Called in the constructor, so this class's own gridColumns is used even if a derived class
    // overrides it.
    mplGrid->grid()->setColumns(gridColumns());
    mplGrid->setFitsFigures(true);
    mplGrid->horizontalHeader()->setMinimumHeight(25);
    mplGrid->setSortable(true);
    mplGrid->grid()->setRowCount(core::report::gridRowCount(0));
    addWide(mplGrid);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    viewButton = addButton(QStringLiteral("Command2"), QStringLiteral("View(F11)"));
    dosPrintButton = addButton(QStringLiteral("Command3"), QStringLiteral("Dos Print(F12)"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("Exit (Esc)"));
    dosPrintButton->setEnabled(false);
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    setEscapeButton(exitButton);
    resize(800, 500);
}

void MplTrackerWindow::showRows() {
    ui::GridModel* grid = mplGrid->grid();
    std::shared_ptr<const MplRows> rows;
    // On a failed read the pointer is reset, and the steps below then empty the grid by the same
    // path that fills it.
    if (!runRead([&](db::Database& db) {
            rows = std::make_shared<const MplRows>(readMplTracker(db));
            return core::Outcome();
        }))
        rows.reset();
    // Taken before the move below, which leaves `rows` null. For 3 records the count is 3 and the
    // grid gets 10 rows.
    const int count = rows ? rows->rowCount() : 0;
    grid->clearSort();
    grid->takeRows(std::move(rows));
    grid->setRowCount(core::report::gridRowCount(count));
    mplGrid->viewport()->update();
}

// Positions 0 to 5 must match the cases in MplRows::value and the order in which reportRead adds
// its texts; the MPL colour depends on column 4.
QList<ui::GridColumn> MplTrackerWindow::gridColumns() const {
    const auto column = [](const char* caption, bool number) {
        ui::GridColumn c;
        c.caption = QString::fromLatin1(caption);
        c.width = ui::characterWidth(number ? 12 : 15);
        if (number) c.kind = ui::GridKind::Number;
        return c;
    };
    return {column("Code", false), column("Symbol", false), column("Our Qty.", true),
            column("Limit", true), column("MPL", true),     column("MPL Limit", true)};
}

ui::ReportWindow::ReportRead MplTrackerWindow::reportRead() {
    // The title and columns are fixed when this method is called, while the rows are read when the
    // returned function runs, so they can be newer than those in the grid.
    return [title = windowTitle(), columns = gridReportColumns()](db::Database& db,
                                                                  core::report::ReportSink& report) {
        // A null figure is an empty text, not a zero.
        const auto figure = [](const core::Decimal& value) {
            return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
        };
        report.begin(title, columns);
        for (const MplRow& r : readMplTracker(db))
            report.add({r.code, r.symbol, figure(r.qty), figure(r.limit), figure(r.mpl), figure(r.mplLim)});
    };
}

}  // namespace margin
