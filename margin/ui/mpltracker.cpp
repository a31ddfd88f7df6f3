/*
 * Fills a six-column grid with the MPL rows when Command1 is clicked. Command1_Click reads the
 * whole list, prepares the values and colours of each row in memory and hands them to the grid in
 * one call. A failure takes the same path with an empty list, after its error has been shown.
 */
#include "margin/ui/mpltracker.h"

#include <QHeaderView>
#include <QPushButton>
#include <unordered_map>

#include "core/busycursor.h"
#include "core/functions.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "margin/reports/mpltracker.h"

namespace margin {

namespace {

// The cells of the figures as texts; the few distinct quantities and limits repeat over many
// rows, so each text is made once and shared by its cells.
class Figures {
public:
    // try_emplace adds an empty entry only for a value not met before, and only then is the text
    // made: a limit of 2500 on 40 rows is converted once and found 39 times. The returned
    // reference stays valid while more values are added, since unordered_map does not move its
    // elements.
    const QVariant& operator()(const core::Decimal& value) {
        if (value.isNull()) return empty_;
        const auto [at, added] = texts_.try_emplace(value);
        if (added) at->second = QVariant(QString::fromStdString(value.toShortString()));
        return at->second;
    }

private:
    // Must agree with Same: two values that sameAs calls equal need equal hashes, or the map would
    // keep them twice.
    struct Hash {
        std::size_t operator()(const core::Decimal& d) const { return d.hash(); }
    };
    struct Same {
        bool operator()(const core::Decimal& a, const core::Decimal& b) const { return a.sameAs(b); }
    };
    std::unordered_map<core::Decimal, QVariant, Hash, Same> texts_;
    QVariant empty_;
};

}  // namespace

MarginTrakerFrm::MarginTrakerFrm(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("MPL Traker"), parent) {
    setObjectName(QStringLiteral("MarginTrakerFrm"));
    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    const auto column = [](const char* caption, bool number) {
        ui::GridColumn c;
        c.caption = QString::fromLatin1(caption);
        c.width = ui::characterWidth(number ? 12 : 15);
        if (number) c.kind = ui::GridKind::Number;
        return c;
    };
    // The order is repeated in cells.values in Command1_Click, where style 4 is the MPL column.
    Grid1->grid()->setColumns({column("Code", false), column("Symbol", false), column("Our Qty.", true),
                               column("Limit", true), column("MPL", true), column("MPL Limit", true)});
    Grid1->horizontalHeader()->setMinimumHeight(25);
    Grid1->setSortable(true);
    Grid1->grid()->setRowCount(core::report::gridRowCount(0));
    addWide(Grid1);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("View(F11)"));
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("Dos Print(F12)"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("Exit (Esc)"));
    Command3->setEnabled(false);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    setEscapeButton(Command4);
    resize(800, 500);
}

void MarginTrakerFrm::Command1_Click() {
    ui::GridModel* grid = Grid1->grid();
    QList<ui::GridRow> rows;
    try {
        // Lives inside the try block, so it is destroyed before the handler shows its error.
        const core::BusyCursor busy;
        const QList<MplRow> read = readMplTracker(database());
        rows.reserve(read.size());
        Figures figure;
        for (const MplRow& row : read) {
            ui::GridRow cells;
            cells.values = {row.code,          row.symbol,      figure(row.qty),
                            figure(row.limit), figure(row.mpl), figure(row.mplLim)};
            const QColor colour = mplColour(row.mpl);
            // Only coloured rows get a list of styles, one for each of the six columns; the others
            // carry none.
            if (colour.isValid()) {
                cells.styles = QList<ui::GridCellStyle>(6);
                cells.styles[4].background = colour;
                cells.styles[4].foreground = Qt::white;  // readable on either colour
            }
            rows << std::move(cells);
        }
    } catch (const std::exception& error) {
        // Drops the rows built before the error, so that a partial list is not shown.
        rows.clear();
        functions::ShowError(error);
    }
    grid->clearSort();
    grid->replaceRows(rows);
    // Set after the rows are in, to pad a short list: 3 records give 10 rows.
    grid->setRowCount(core::report::gridRowCount(int(rows.size())));
    Grid1->viewport()->update();
}

void MarginTrakerFrm::Command4_Click() {
    close();
}

}  // namespace margin
