/*
 * Shows margin per symbol and client through the machinery of ui::ReportWindow. The constructor
 * builds the inputs and fills in the inherited grid and buttons, whose Show and Exit go to
 * inherited methods. This class supplies the layout with gridColumns() and the data with
 * reportRead(), which freezes the inputs into a function that reads the rows and feeds them to a
 * report sink. Export takes the grid's contents instead of reading the margins again.
 */
#include "margin/ui/symbolclientmarginwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "margin/reports/symbolclientmargin.h"
#include "margin/ui/codesummaryexport.h"

namespace margin {

namespace {

// Report rows are built from text here, so a null figure becomes an empty string and stays
// distinct from a zero.
QString figure(const core::Decimal& value) {
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

}  // namespace

SymbolClientMarginWindow::SymbolClientMarginWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Symbol/Clientwise Margin"), parent) {
    setObjectName(QStringLiteral("SymbolClientMargin"));
    QStringList symbols;
    // The lambda fills a local by reference and the list below uses it at once, so this relies on
    // runRead being done with the lambda when it returns.
    runRead([&](db::Database& connection) {
        symbols = symbolMarginSymbols(connection);
        return core::Outcome();
    });
    symbolBox = controls::fixedList(QStringLiteral("Combo1"), symbols);
    symbolBox->setEditable(true);  // empty text: every symbol
    symbolBox->setCurrentIndex(-1);
    symbolBox->setEditText(QString());
    symbolBox->setMinimumWidth(ui::characterWidth(15));
    addRow(QStringLiteral("Symbol"), symbolBox);
    indexList = controls::fixedList(QStringLiteral("Combo2"), symbolMarginIndexes());
    controls::choose(indexList, QStringLiteral("ALL"));
    addBeside(QStringLiteral("Index"), indexList);
    summarizeCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Summarize on Symbol"));
    addBeside(QString(), summarizeCheck);
    exportButton = controls::browseButton(QStringLiteral("Picture1"), QStringLiteral("Export to Excel"));
    exportButton->setText(QStringLiteral("XLS"));
    addBeside(QString(), exportButton);

    reportGrid = controls::gridView(QStringLiteral("Grid1"));
    // Called from the constructor, the virtual resolves to this class's own version; a subclass
    // override would not be used here.
    reportGrid->grid()->setColumns(gridColumns());
    reportGrid->horizontalHeader()->setMinimumHeight(25);
    reportGrid->grid()->setRowCount(core::report::gridRowCount(0));
    reportGrid->setFitsFigures(true);
    addWide(reportGrid);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(exportButton, &QToolButton::clicked, this, [this] { exportGrid(); });
    auto* show = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(show, &QShortcut::activated, showButton, &QPushButton::click);
    setEscapeButton(exitButton);
    resize(800, 550);
}

QList<ui::GridColumn> SymbolClientMarginWindow::gridColumns() const {
    const auto column = [](const char* caption, bool number) {
        ui::GridColumn c;
        c.caption = QString::fromLatin1(caption);
        c.width = ui::characterWidth(15);
        if (number) c.showAsAmount(-1);  // amounts grouped, two decimals; exported as stored
        return c;
    };
    return {column("Symbol", false), column("Client", false), column("Span", true), column("MTM Value", true),
            column("Total Margin", true)};
}

// The inputs are read here, and the returned function holds copies of filter, title and columns.
// It touches no widget, so a later change in the window does not alter a report already asked for.
ui::ReportWindow::ReportRead SymbolClientMarginWindow::reportRead() {
    SymbolMarginFilter filter;
    filter.symbol = symbolBox->currentText().trimmed();
    filter.index = controls::chosen(indexList);
    if (filter.index.isEmpty()) filter.index = QStringLiteral("ALL");
    filter.summarize = summarizeCheck->isChecked();
    return [filter, title = windowTitle(), columns = gridReportColumns()](db::Database& db,
                                                                          core::report::ReportSink& report) {
        // The sink gets title and columns before the first row; the five values of a row follow
        // the order of gridColumns().
        report.begin(title, columns);
        for (const SymbolMarginRow& row : readSymbolMargin(db, filter))
            report.add(
                {row.symbol, row.clientcd, figure(row.span), figure(row.mtmvalue), figure(row.totalMargin)});
    };
}

void SymbolClientMarginWindow::exportGrid() {
    const QString chosen =
        chooseFileToSave(codeSummaryDialogTitle(), outputFolder(), codeSummaryDialogFilter());
    // File name, contents and folder are captured before the task starts, so the task itself needs
    // no widget.
    runLocalAside(
        [chosen, rows = reportGrid->grid()->contents(), folder = outputFolder()](core::Progress& progress) {
            return exportCodeSummary(chosen, *rows, folder, progress);
        });
}

}  // namespace margin
