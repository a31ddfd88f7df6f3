/*
 * Lists the modified trades in a grid, with a line under it that is shown when the list comes out
 * empty. The constructor builds the controls and ties the button and F8 to the base class's
 * showRows. The three overrides give the base class what differs for this report: the columns, the
 * function that streams the trades into the sink, and what to do with the record count.
 */
#include "trades/ui/modifiedtradeswindow.h"

#include <QPushButton>
#include <QShortcut>

#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "trades/modifiedtrades.h"

namespace trades {

ModifiedTradesWindow::ModifiedTradesWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Modified Trades List"), parent) {
    setObjectName(QStringLiteral("Modified_Trades"));
    setDesignedRows(kDesignedRows);
    reportGrid = controls::gridView(QStringLiteral("Grid1"));
    // A virtual call inside a constructor runs this class's own gridColumns, not that of a class
    // derived from it.
    reportGrid->grid()->setColumns(gridColumns());
    reportGrid->grid()->setRowCount(kDesignedRows);
    addWide(reportGrid);
    emptyResultLine = controls::statusLabel(QStringLiteral("emptyResult"));
    emptyResultLine->setVisible(false);
    addWide(emptyResultLine);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    setEscapeButton(exitButton);
    // F8 builds the list wherever the focus is in the window, whatever the shift state.
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_F8), QKeyCombination(Qt::SHIFT, Qt::Key_F8),
          QKeyCombination(Qt::CTRL, Qt::Key_F8), QKeyCombination(Qt::ALT, Qt::Key_F8)}) {
        // A key sequence matches its modifiers exactly, so each of the four combinations needs a
        // shortcut of its own.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { showRows(); });
    }
    resize(1000, 560);
}

QList<ui::GridColumn> ModifiedTradesWindow::gridColumns() const {
    // One width, in characters, for each column of modifiedTradesColumns in the same order; a
    // column added there needs a width here, as the loop reads both by one index.
    const int widths[] = {10, 18, 12, 10, 12, 12, 12, 11, 9, 11, 8, 16};
    QList<ui::GridColumn> columns;
    const QList<core::report::Column> fields = modifiedTradesColumns();
    for (int c = 0; c < fields.size(); ++c) {
        ui::GridColumn column;
        column.caption = fields[c].caption;
        column.width = ui::characterWidth(widths[c]);
        if (fields[c].number) column.kind = ui::GridKind::Number;
        columns << column;
    }
    // Set by position, so the index must follow when the column order changes.
    columns[9].decimals = 2;  // Trade Price
    return columns;
}

void ModifiedTradesWindow::rowsShown(int records) {
    // A failed read says why in its own message.
    emptyResultLine->setText(records == 0 ? noModifiedTradesText() : QString());
    emptyResultLine->setVisible(records == 0);
}

// The lambda captures nothing, so the read depends on no control or member of the window.
ui::ReportWindow::ReportRead ModifiedTradesWindow::reportRead() {
    return [](db::Database& db, core::report::ReportSink& report) { streamModifiedTrades(db, report); };
}

}  // namespace trades
