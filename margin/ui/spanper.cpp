/*
 * Lists per-lot margins for a chosen expiry in a grid, which can then be printed or exported. The
 * constructor builds the widgets and then calls Form_Load, which fills the expiry list and sets
 * the columns. Show is the step that reads margin rows; Print and Export work on whatever the grid
 * holds at that moment. Buttons and menu entries lead to the same handlers. The printer choice is
 * shared by all windows of this class, while the output folder belongs to one window.
 */
#include "margin/ui/spanper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/gui/gridexport.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "margin/reports/spanper.h"

namespace margin {

namespace {

// A function-local static is built on first use, so a chooser can be set before any window exists.
// It starts empty, which Command3_Click takes as the cue for the print dialog.
SPAN_PER::PrinterChooser& printerChooser() {
    static SPAN_PER::PrinterChooser chooser;
    return chooser;
}

// A figure as the grid holds it: its decimal text, or nothing for NULL.
QString figure(const core::Decimal& value) {
    // NULL becomes an empty cell rather than a zero, so a missing figure stays distinguishable
    // from a real 0.
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

}  // namespace

void SPAN_PER::setPrinterChooser(PrinterChooser chooser) {
    printerChooser() = std::move(chooser);
}

SPAN_PER::SPAN_PER(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Symbol Wise Margin (Per Lot)"), parent) {
    setObjectName(QStringLiteral("SPAN_PER"));
    Combo1 = controls::fixedList(QStringLiteral("Combo1"), {});
    addRow(QStringLiteral("Near Month Expiry"), Combo1);
    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    addWide(Grid1);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("Print(F12)"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("Export to Excel"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    mnuOptions = addMenu(QStringLiteral("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    connect(addMenuEntry(mnuOptions, QStringLiteral("Show"), QStringLiteral("m_show"), Qt::Key_F8),
            &QAction::triggered, this, [this] { Command1_Click(); });
    connect(addMenuEntry(mnuOptions, QStringLiteral("Print"), QStringLiteral("m_print"), Qt::Key_F12),
            &QAction::triggered, this, [this] { Command3_Click(); });
    connect(addMenuEntry(mnuOptions, QStringLiteral("Exit"), QStringLiteral("m_exit")), &QAction::triggered,
            this, [this] { Command2_Click(); });
    // This must follow the creation of Combo1 and Grid1, which it fills and configures through
    // their pointers.
    Form_Load();
    resize(1000, 600);
}

void SPAN_PER::Form_Load() {
    // A failed read is reported here and does not leave the constructor: the window still opens,
    // with an empty list and a grid that has its columns.
    try {
        for (const QDate& expiry : perLotExpiries(database())) Combo1->addItem(perLotExpiryText(expiry));
    } catch (const std::exception& error) {
        functions::ShowError(error);
    }
    // Qt selects the first item added to an empty combo box. Resetting to -1 leaves the choice to
    // the user, and Show finds no rows until one is made.
    Combo1->setCurrentIndex(-1);

    const auto column = [](const char* caption, int characters, bool number) {
        ui::GridColumn c;
        c.caption = QString::fromLatin1(caption);
        // The width is the larger of the wanted characters and the caption plus two. "Span per
        // Share" has 14 characters, so it gets 16 instead of 12, while "Symbol" keeps its 15.
        c.width = ui::characterWidth(std::max(characters, int(c.caption.size()) + 2));
        if (number) c.kind = ui::GridKind::Number;
        return c;
    };
    // These ten columns stand in the order in which Command1_Click lists a row's values; a change
    // to one needs the same change in the other.
    Grid1->grid()->setColumns({column("Symbol", 15, false), column("LotSize", 7, false),
                               column("Price", 10, true), column("Span", 10, true), column("Span %", 7, true),
                               column("Expo. Margin", 10, true), column("Expo. Mgn %", 7, true),
                               column("Total %", 7, true), column("Total Margin", 12, true),
                               column("Span per Share", 12, true)});
    Grid1->horizontalHeader()->setMinimumHeight(20);
    Grid1->setSortable(true);
    Grid1->grid()->setRowCount(core::report::gridRowCount(0));
}

QString SPAN_PER::outputFolder() const {
    // The test is whether a folder was set, not whether it has text, so even an empty string set
    // by setOutputFolder takes precedence over the settings.
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

QString SPAN_PER::exportPath() const {
    return QDir(outputFolder()).filePath(QStringLiteral("SymbolMargin.xlsx"));
}

// The grid is reset before anything is read, so a missing lot size or a failed read leaves it
// blank instead of showing rows of an earlier expiry.
void SPAN_PER::Command1_Click() {
    ui::GridModel* grid = Grid1->grid();
    grid->clearSort();
    grid->clear();
    grid->setRowCount(core::report::gridRowCount(0));
    try {
        // busy lives inside the try block, so on an exception it is destroyed before the handler
        // runs ShowError.
        const core::BusyCursor busy;
        // This check comes before the rows are read: one missing lot size stops the whole listing.
        if (perLotLotSizeMissing(database())) {
            msg::show(QStringLiteral("Lotsize is Missing for some Symbol"), QStringLiteral("Validate"),
                      msg::Icon::Information);
            return;
        }
        // The list's text, read back as a day; nothing chosen finds no rows.
        const std::optional<QDate> expiry = dates::parseFileDate(Combo1->currentText());
        const QList<PerLotRow> rows = expiry ? readPerLot(database(), *expiry) : QList<PerLotRow>{};
        QList<QVariantList> values;
        for (const PerLotRow& row : rows)
            values << QVariantList{row.symbol,
                                   figure(row.lotSize),
                                   figure(row.price),
                                   figure(row.span),
                                   figure(row.spanPercent),
                                   figure(row.exposure),
                                   figure(row.exposurePercent),
                                   figure(row.totalPercent),
                                   figure(row.totalMargin),
                                   figure(row.spanPerShare)};
        grid->replaceRows(values);
        grid->setRowCount(core::report::gridRowCount(int(values.size())));
    } catch (const std::exception& error) {
        functions::ShowError(error);
        return;
    }
    // Reached after any completed read, even one without rows. The early returns above leave the
    // focus where it was.
    Command3->setFocus();
}

void SPAN_PER::Command3_Click() {
    QPrinter printer(QPrinter::HighResolution);
    // A chooser that has been set replaces the dialog; otherwise the lambda is called on the spot
    // and shows it. Both work on the same printer object, so the settings made there apply to the
    // printing below.
    const bool chosen = printerChooser() ? printerChooser()(printer, this) : [&] {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen) return;
    gridexport::printGrid(*Grid1->grid(), &printer, windowTitle());
}

void SPAN_PER::Command4_Click() {
    const QString path = exportPath();
    // mkpath creates missing parent folders as well and succeeds if the folder already exists.
    QDir().mkpath(outputFolder());
    QString error;
    if (!gridexport::exportXlsx(*Grid1->grid(), path, QStringLiteral("Margin"), &error)) {
        functions::ShowError(error);
        return;
    }
    // Qt paths use forward slashes; the conversion affects only the message, where Windows users
    // see backslashes.
    msg::show(QStringLiteral("File Successfully Exported : ") + QDir::toNativeSeparators(path),
              QStringLiteral("Message"), msg::Icon::Information);
}

void SPAN_PER::Command2_Click() {
    close();
}

}  // namespace margin
