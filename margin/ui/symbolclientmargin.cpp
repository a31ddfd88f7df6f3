/*
 * Lists margin per symbol and client in one grid and hands that grid to a spreadsheet export. The
 * constructor reads the symbol list once and wires the buttons. Show turns the three inputs into a
 * SymbolMarginFilter, gathers the matching rows and only then replaces the grid. Export works from
 * the grid and reads no margins again, so it follows the last Show and not the inputs as they
 * stand now.
 */
#include "margin/ui/symbolclientmargin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include "core/appsettings.h"
#include "core/busycursor.h"
#include "core/functions.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "margin/reports/symbolclientmargin.h"
#include "margin/ui/codesummaryexport.h"

namespace margin {

namespace {

// A null figure becomes an invalid QVariant, so its cell carries no value, while a true zero still
// gives its text.
QVariant figure(const core::Decimal& value) {
    return value.isNull() ? QVariant() : QVariant(QString::fromStdString(value.toShortString()));
}

}  // namespace

SymbolClientMargin::SymbolClientMargin(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Symbol/Clientwise Margin"), parent) {
    setObjectName(QStringLiteral("SymbolClientMargin"));
    QStringList symbols;
    // A failed read is reported and the window still opens; the list is then empty, but the box
    // takes typed text.
    try {
        symbols = symbolMarginSymbols(database());
    } catch (const std::exception& error) {
        functions::ShowError(error);
    }
    Combo1 = controls::fixedList(QStringLiteral("Combo1"), symbols);
    Combo1->setEditable(true);  // empty text: every symbol
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Combo1->setMinimumWidth(ui::characterWidth(15));
    addRow(QStringLiteral("Symbol"), Combo1);
    Combo2 = controls::fixedList(QStringLiteral("Combo2"), symbolMarginIndexes());
    controls::choose(Combo2, QStringLiteral("ALL"));
    addBeside(QStringLiteral("Index"), Combo2);
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Summarize on Symbol"));
    addBeside(QString(), Check1);
    Picture1 = controls::browseButton(QStringLiteral("Picture1"), QStringLiteral("Export to Excel"));
    Picture1->setText(QStringLiteral("XLS"));
    addBeside(QString(), Picture1);

    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    const auto column = [](const char* caption, bool number) {
        ui::GridColumn c;
        c.caption = QString::fromLatin1(caption);
        c.width = ui::characterWidth(15);
        if (number) c.kind = ui::GridKind::Number;
        return c;
    };
    Grid1->grid()->setColumns({column("Symbol", false), column("Client", false), column("Span", true),
                               column("MTM Value", true), column("Total Margin", true)});
    Grid1->horizontalHeader()->setMinimumHeight(25);
    Grid1->grid()->setRowCount(core::report::gridRowCount(0));
    addWide(Grid1);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Picture1, &QToolButton::clicked, this, [this] { Picture1_Click(); });
    // F8 presses the button instead of calling the handler, so key and mouse take the same path
    // and a disabled button ignores both.
    auto* show = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(show, &QShortcut::activated, Command1, &QPushButton::click);
    setEscapeButton(Command2);
    resize(800, 550);
}

// A folder given to setOutputFolder wins, even an empty one, because the optional is tested and
// not the text; otherwise the settings are read anew on each call.
QString SymbolClientMargin::outputFolder() const {
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

void SymbolClientMargin::Command1_Click() {
    SymbolMarginFilter filter;
    filter.symbol = Combo1->currentText().trimmed();
    filter.index = controls::chosen(Combo2);
    if (filter.index.isEmpty()) filter.index = QStringLiteral("ALL");
    filter.summarize = Check1->isChecked();
    QList<QVariantList> rows;
    try {
        const core::BusyCursor busy;
        for (const SymbolMarginRow& row : readSymbolMargin(database(), filter))
            rows << QVariantList{row.symbol, row.clientcd, figure(row.span), figure(row.mtmvalue),
                                 figure(row.totalMargin)};
    } catch (const std::exception& error) {
        // The read may fail after some rows were gathered; dropping them keeps a partial list from
        // passing for a whole one. The busy cursor went with the try block, so the message appears
        // without it.
        rows.clear();
        functions::ShowError(error);
    }
    ui::GridModel* grid = Grid1->grid();
    // The sort of an earlier header click is dropped before the new rows go in; the row count is
    // set after them because it is worked out from their number.
    grid->clearSort();
    grid->replaceRows(rows);
    grid->setRowCount(core::report::gridRowCount(int(rows.size())));
    // A header click sorts, the ascending indicator shown.
    Grid1->setSortable(true);
    Grid1->horizontalHeader()->setSortIndicatorShown(true);
    Grid1->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    Grid1->viewport()->update();
}

void SymbolClientMargin::Picture1_Click() {
    exportCodeSummary(chooseFileToSave(codeSummaryDialogTitle(), outputFolder(), codeSummaryDialogFilter()),
                      *Grid1->grid(), outputFolder());
}

void SymbolClientMargin::Command2_Click() {
    close();
}

}  // namespace margin
