/*
 * Builds the window that shows, in one shared grid, either positions valued over a ladder of
 * expiry prices or the profit per scrip. Each view copies the boxes into a request, lets a job
 * query the database and prepare the rows, and hands these to the grid when the job is done. Both
 * views set the grid's columns and captions anew, and the exports write whatever the grid holds at
 * that moment. The ladder boxes are refilled from the first price and the step, and a second
 * ladder without boxes is kept beside them.
 */
#include "scenarios/ui/expirynetpositionwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "scenarios/expiryheader.h"
#include "scenarios/ladders.h"
#include "scenarios/positionsource.h"
#include "scenarios/scrippl.h"
#include "scenarios/ui/netpositionrows.h"
#include "scenarios/valuation.h"

namespace scenarios {

using core::Decimal;
using ui::GridColumn;
using ui::GridKind;

namespace {

const QString kValidate = QStringLiteral("Validate");

GridColumn column(GridKind kind, int width = 70) {
    GridColumn c;
    c.kind = kind;
    c.width = width;
    return c;
}

// An invalid date becomes an empty value, so the cell stays blank.
QVariant date(const QDate& value) {
    return value.isValid() ? QVariant(value) : QVariant();
}

// The Net Position view's columns. Column 0 stands for the grid's side column: no caption, never
// shown or exported.
QList<GridColumn> netPositionGridColumns() {
    // Because column 0 takes a place of its own, list index and report column number are the same
    // in the code below.
    QList<GridColumn> columns{column(GridKind::Text)};
    columns[0].hidden = true;
    for (int c = 1; c <= kReportColumns; ++c) {
        // Stands unless one of the two tests below changes it, so column 7 and those from 9 on are
        // numbers.
        GridKind kind = GridKind::Number;
        if (c <= 6) kind = GridKind::Text;  // group, code, name, date (its text), symbol, exch
        if (c == 8) kind = GridKind::Date;
        GridColumn made = column(kind, c == 3 ? 160 : 70);
        made.negativesRed = kind == GridKind::Number;
        made.fitsValues = kind == GridKind::Text;  // codes, names and symbols shown whole
        // The buy, sale and net values, the MTM and the values at each rate of the ladder are
        // amounts, their digits grouped and shown with two decimals; every figure keeps its own
        // decimals for the exports, which write it exactly.
        if (c == 11 || c == 14 || c == 17 || c == 23 || c >= kFirstScenarioColumn) made.showAsAmount(-1);
        columns << made;
    }
    return columns;
}

// The Scrip wise P&L view's columns; the Net Position view's beyond them wait, hidden, with their
// captions.
QList<GridColumn> scripPlGridColumns() {
    QList<GridColumn> columns{column(GridKind::Text)};
    columns[0].hidden = true;
    // Same order as the cells built in showScripPl: instrument, symbol, expiry, strike, option
    // type, P&L, net quantity. The count must equal kScripPlColumns, or the hidden columns
    // appended below would start at the wrong index.
    const GridKind kinds[] = {GridKind::Text, GridKind::Text,   GridKind::Date,  GridKind::Number,
                              GridKind::Text, GridKind::Number, GridKind::Number};
    for (GridKind kind : kinds) {
        GridColumn made = column(kind);
        made.negativesRed = kind == GridKind::Number;
        made.fitsValues = kind == GridKind::Text;
        columns << made;
    }
    columns[6].showAsAmount(-1);  // the P&L, grouped, shown with two decimals, exported as it is
    // Fills up to kReportColumns, so both views have the same number of columns.
    for (int c = kScripPlColumns + 1; c <= kReportColumns; ++c) {
        GridColumn hidden = column(GridKind::Text);
        hidden.hidden = true;
        columns << hidden;
    }
    return columns;
}

}  // namespace

// Creates the controls row by row and wires them afterwards. That order matters: the segment list
// gets its first text before the ladder boxes exist, and a handler connected by then would use
// them too early. The ladder boxes after the first stay empty until fillLadders runs.
ExpiryNetPositionWindow::ExpiryNetPositionWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Position - Multi Exchange"), parent) {
    setObjectName(QStringLiteral("Multi_netpos"));

    expiryFromBox = controls::textBox(QStringLiteral("Text27"), 10);
    expiryToBox = controls::textBox(QStringLiteral("Text28"), 10);
    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    symbolBox = controls::textBox(QStringLiteral("Text4"), 20);
    symbolSummaryCheck = controls::checkBox(QStringLiteral("Check14"), QStringLiteral("Symbol Summary"));
    addRow(QStringLiteral("ExpDate"), expiryFromBox, expiryToBox);
    addBeside(QStringLiteral("Client"), clientBox);
    addBeside(QStringLiteral("Symbol"), symbolBox);
    addBeside(QString(), symbolSummaryCheck);

    priceDateBox = controls::textBox(QStringLiteral("Text10"), 10);
    branchBox = controls::textBox(QStringLiteral("Text5"), 15);
    groupBox = controls::textBox(QStringLiteral("Text6"), 30);
    accountGroupBox = controls::textBox(QStringLiteral("Text8"), 30);
    dateWiseCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Date Wise Brakup"));
    addRow(QStringLiteral("FO Clos Rate"), priceDateBox);
    addBeside(QStringLiteral("Branch"), branchBox);
    addBeside(QStringLiteral("Group"), groupBox);
    addBeside(QStringLiteral("AcGroup"), accountGroupBox);
    addBeside(QString(), dateWiseCheck);

    auto* views = controls::groupBox(QStringLiteral("Frame1"));
    netPositionOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Net Position"), true);
    // The doubled ampersand shows as a single one; one alone would mark a keyboard shortcut.
    scripPlOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Scrip wise P&&L"));
    auto* viewsLayout = new QHBoxLayout(views);
    viewsLayout->addWidget(netPositionOption);
    viewsLayout->addWidget(scripPlOption);
    segmentList = new QComboBox;
    segmentList->setObjectName(QStringLiteral("Combo1"));
    // Free text can be typed here, so code that reads the segment must cope with values outside
    // the list.
    segmentList->setEditable(true);
    segmentList->addItems({QStringLiteral("FO"), QStringLiteral("CUR")});
    segmentList->setCurrentText(QStringLiteral("FO"));
    openPositionCheck = controls::checkBox(QStringLiteral("Check9"), QStringLiteral("Open Position"));
    addRow(QString(), views);
    addBeside(QStringLiteral("Exch"), segmentList);
    addBeside(QString(), openPositionCheck);

    // The grid, with the first price ladder in its frame at its right.
    positionGrid = controls::gridView(QStringLiteral("Grid1"));
    positionGrid->setSortable(true);
    positionGrid->setFitsFigures(true);
    ladderFrame = controls::groupBox(QStringLiteral("Frame2"), QStringLiteral("Cash Price on Expiry"));
    // The step over the rates, the rates in two columns (down the first, then the second): the
    // window fits a screen 768 pixels high.
    auto* ladder = new QGridLayout(ladderFrame);
    ladderStepBox = controls::textBox(QStringLiteral("Text9"));
    ladderStepBox->setText(QStringLiteral("50"));
    ladder->addWidget(ladderStepBox, 0, 0);
    // Rounded up, so an odd count would put the extra box in the first column. With 18 boxes it is
    // 9, and box 10 lands at row 1 + 9 % 9 = 1 of the second column.
    const int ladderRows = (kLadderSize + 1) / 2;
    for (int k = 1; k <= kLadderSize; ++k) {
        // Numbered from 1, as the messages about a bad price name the box this way. The list
        // counts from 0, so RATE1Text is ladderBoxes[0].
        QLineEdit* box = controls::textBox(QStringLiteral("RATE%1Text").arg(k));
        box->setMaximumWidth(90);
        ladderBoxes << box;
        ladder->addWidget(box, 1 + (k - 1) % ladderRows, (k - 1) / ladderRows);
    }
    ladderBoxes.first()->setText(QStringLiteral("5200"));
    ladderStepBox->setMaximumWidth(90);
    // The empty row under the boxes takes the spare height and keeps them together at the top.
    ladder->setRowStretch(ladderRows + 1, 1);
    auto* middle = new QWidget;
    middle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);  // the height to spare
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(positionGrid, 1);
    middleLayout->addWidget(ladderFrame);
    addWide(middle);

    percentLadderCheck = controls::checkBox(QStringLiteral("Check13"), QStringLiteral("Apply"), true);
    futureExpiryBox = controls::textBox(QStringLiteral("Text14"), 10);
    percentStepBox = controls::textBox(QStringLiteral("Text15"));
    percentStepBox->setText(QStringLiteral("1.00"));
    addRow(QString(), percentLadderCheck);
    addBeside(QStringLiteral("Fix Expiry Dt for Fur Rate"), futureExpiryBox);
    addBeside(QStringLiteral("Rate Variations % (+/-)"), percentStepBox);

    viewButton = addButton(QStringLiteral("Command3"), QStringLiteral("&View"));
    xlsButton = addButton(QStringLiteral("Command2"), QStringLiteral("&XLS"));
    csvButton = addButton(QStringLiteral("Command6"), QStringLiteral("&CSV"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("&Exit"));

    upperCase({clientBox});
    enterMovesOn({clientBox});
    // Tab goes from the client to the symbol and on to the View and XLS buttons. Each call places
    // its second widget after its first, so the calls must stay in this order.
    setTabOrder(clientBox, symbolBox);
    setTabOrder(symbolBox, viewButton);
    setTabOrder(viewButton, xlsButton);

    // Just the first price; fillLadders works out the rest from it and secondStep_.
    secondLadder_ << QStringLiteral("60");
    // Leaving the first rate or the step refills the ladders; leaving the expiry-from box copies it.
    for (QLineEdit* box : {ladderStepBox, ladderBoxes.first()}) onLeave(box, [this] { fillLadders(); });
    // Runs each time the box is left, so a different end date has to be typed after the start
    // date.
    onLeave(expiryFromBox, [this] { expiryToBox->setText(expiryFromBox->text()); });

    netPositionColumns();
    positionGrid->grid()->setHeaderRowCount(kHeaderRows);
    // The side column (never shown) and the first two report columns stay in view sideways.
    positionGrid->setFrozenColumnCount(3);

    // The text signal covers typing and choosing another entry. The activated signal below also
    // fires when the current entry is chosen again, which brings the segment's default prices
    // back. Choosing another entry fires both, and the second run gives the same result.
    connect(segmentList, &QComboBox::currentTextChanged, this,
            &ExpiryNetPositionWindow::applySegmentDefaults);
    connect(segmentList, &QComboBox::activated, this, &ExpiryNetPositionWindow::applySegmentDefaults);
    connect(viewButton, &QPushButton::clicked, this, &ExpiryNetPositionWindow::showView);
    connect(xlsButton, &QPushButton::clicked, this, &ExpiryNetPositionWindow::exportXlsx);
    connect(csvButton, &QPushButton::clicked, this, &ExpiryNetPositionWindow::exportCsv);
    connect(exitButton, &QPushButton::clicked, this, &ExpiryNetPositionWindow::exitWindow);

    setWindowState(windowState() | Qt::WindowMaximized);
}

// Completes the ladders, for which the constructor set just the first prices and the visible step,
// and proposes today as the price date.
void ExpiryNetPositionWindow::setStartValues() {
    priceDateBox->setText(dates::toText(core::Clock::current().today()));
    fillLadders();
}

// Overwrites the boxes after the first, so prices typed into them by hand last until the first box
// or the step is left or the segment changes.
void ExpiryNetPositionWindow::fillLadders() {
    const QStringList first = fillLadder(ladderBoxes.first()->text(), ladderStepBox->text());
    // Starts at 1 to leave the first price as it was typed. The list must hold kLadderSize
    // entries, since first[k] is read without a check on its length.
    for (int k = 1; k < kLadderSize; ++k) ladderBoxes[k]->setText(first[k]);
    secondLadder_ = fillLadder(secondLadder_.value(0), secondStep_);
}

// A segment with defaults replaces the step and the first price; other text, such as a half typed
// one, keeps them. The ladders are refilled either way.
void ExpiryNetPositionWindow::applySegmentDefaults() {
    if (const std::optional<SegmentDefaults> defaults = segmentDefaults(segmentList->currentText())) {
        ladderStepBox->setText(defaults->step);
        ladderBoxes.first()->setText(defaults->first);
    }
    fillLadders();
}

void ExpiryNetPositionWindow::showView() {
    const core::BusyCursor hourglass;
    if (netPositionOption->isChecked()) {
        showNetPosition();
    } else {
        showScripPl();
    }
}

// Reads an optional date. An empty box is accepted and leaves the day invalid, which stands for no
// date. Text that is not a date shows a message, puts the focus back in the box and returns false,
// upon which the callers stop.
bool ExpiryNetPositionWindow::checkDate(QLineEdit* box, QDate* day) {
    *day = QDate();
    if (box->text().isEmpty()) return true;
    *day = dates::fromText(box->text());
    if (day->isValid()) return true;
    msg::show(QStringLiteral("Invalid Date"), kValidate, msg::Icon::Information);
    box->setFocus();
    return false;
}

// Also unpins the bottom row, since the scrip view may have left one pinned for its total.
void ExpiryNetPositionWindow::netPositionColumns() {
    positionGrid->grid()->setColumns(netPositionGridColumns());
    positionGrid->grid()->setPinnedBottomRowCount(0);
}

void ExpiryNetPositionWindow::scripPlColumns() {
    positionGrid->grid()->setColumns(scripPlGridColumns());
    positionGrid->grid()->setPinnedBottomRowCount(1);  // "Total:-" stays last when a header click sorts
}

// Sets the captions of the given columns alone, so the scrip view leaves those beyond its own
// untouched. A row that ends before lastColumn gives empty captions, because value returns an
// empty text past the end.
void ExpiryNetPositionWindow::writeHeader(int firstColumn, int lastColumn,
                                          const std::array<QStringList, 3>& rows) {
    ui::GridModel* grid = positionGrid->grid();
    for (int h = 0; h < kHeaderRows; ++h)
        for (int c = firstColumn; c <= lastColumn; ++c) grid->setHeaderText(h, c, rows[h].value(c));
}

// The segment, the prices and the dates are checked in turn, and the first failure ends the method
// with the grid unchanged. After the job, columns, captions and rows are replaced together, so the
// old view stays readable while the query runs.
void ExpiryNetPositionWindow::showNetPosition() {
    // Only the derivatives segments have position lines; any other text is refused before a
    // statement is built, and the grid keeps what it showed.
    if (!isNetPositionSegment(segmentList->currentText())) {
        msg::show(QStringLiteral("Net Position is available for the segments FO and CUR only"), kValidate,
                  msg::Icon::Information);
        return;
    }
    ValuationInputs inputs;
    inputs.segment = segmentList->currentText();
    inputs.percentLadder = percentLadderCheck->isChecked();
    inputs.percentStep = percentStepBox->text();
    for (QLineEdit* box : ladderBoxes) inputs.prices << box->text();
    inputs.eurPrices = secondLadder_;
    ValuationSettings settings;
    const core::Outcome read = readValuationSettings(inputs, settings);
    // Not changed means refused: the outcome then carries the message to show, and the settings
    // must not be used.
    if (!read.changed) {
        core::showMessages(read);
        return;
    }
    PositionFilter filter;
    if (!checkDate(priceDateBox, &filter.priceDate) || !checkDate(futureExpiryBox, &filter.futureExpiry) ||
        !checkDate(expiryFromBox, &filter.expiryFrom) || !checkDate(expiryToBox, &filter.expiryTo))
        return;
    filter.segment = inputs.segment;
    filter.client = clientBox->text();
    filter.symbol = symbolBox->text();
    filter.branch = branchBox->text();
    filter.group = groupBox->text();
    filter.accountGroup = accountGroupBox->text();
    filter.dateWise = dateWiseCheck->isChecked();
    filter.openOnly = openPositionCheck->isChecked();

    // Made now from the same texts as the settings, so the captions match the figures even if the
    // boxes are edited before the job ends.
    const HeaderRows header = netPositionHeader(settings.percentLadder, settings.percentStep, inputs.prices);

    struct Result {
        ui::PreparedRows rows;
        bool unreachable = false;  // the currency database could not be opened: nothing shown
    };
    // The job fills this and the finishing step moves the rows out. Shared ownership keeps it
    // alive after this method returns.
    auto result = std::make_shared<Result>();
    // The job gets copies, the grid's text widths among them, so it does not have to touch the
    // window's widgets.
    runJob(
        [filter, result, valuation = settings, file = settingsFile_, columns = netPositionGridColumns(),
         widths = positionGrid->textWidths()](db::Database& db, core::Progress&) {
            const std::unique_ptr<PositionSource> source = positionSourceFor(db, filter.segment, file);
            // No source for the segment: the rows stay empty and unreachable stays false, so the
            // finishing step shows the header rows alone.
            if (!source) return core::Outcome();
            std::optional<PositionLineTable> lines;
            const core::Outcome outcome = readPositionLines(*source, filter, lines);
            // An unset table differs from an empty one: unset keeps the old grid, while an empty
            // table still replaces it with header rows.
            if (!lines) {
                result->unreachable = true;
                return outcome;
            }
            // The rows are made on the job's side, with where each column's widest text is: the
            // window only hands them to the grid, which measures those few cells.
            result->rows = ui::prepareRows(netPositionSource(valuation, std::move(*lines), filter.dateWise),
                                           columns, widths);
            return outcome;
        },
        [this, result, header](const core::Outcome&) {
            if (result->unreachable) return;  // the grid as it was
            // A failed statement, or no lines: the header rows alone.
            netPositionColumns();
            writeHeader(1, kReportColumns, header);
            // The old sort may belong to a column of the other view, so it is cleared before the
            // new rows come in.
            positionGrid->grid()->clearSort();
            positionGrid->grid()->takeRows(std::move(result->rows));
        });
}

// Unlike the Net Position view, this one passes on any segment text and switches columns and
// captions before the job starts. The date is checked ahead of that, so a bad one leaves the grid
// as it is.
void ExpiryNetPositionWindow::showScripPl() {
    ScripPlRequest request;
    QDate priceDate;
    if (!checkDate(priceDateBox, &priceDate)) return;
    request.priceDate = priceDate;
    request.client = clientBox->text();
    request.branch = branchBox->text();
    request.group = groupBox->text();
    request.symbol = symbolBox->text();
    request.segment = segmentList->currentText();
    request.summary = symbolSummaryCheck->isChecked();

    scripPlColumns();
    writeHeader(1, kScripPlColumns, scripPlHeader());

    // The rows are made on the job's side, with where each column's widest text is.
    auto prepared = std::make_shared<ui::PreparedRows>();
    runJob(
        [request, prepared, columns = scripPlGridColumns(), widths = positionGrid->textWidths()](
            db::Database& db, core::Progress&) {
            const ScripPlReport report = scenarios::scripPl(db, request);
            // Nothing is prepared for an empty report, so no lone total row appears; the finishing
            // step knows this by prepared->rows being unset.
            if (report.rows.empty()) return core::Outcome{};
            QList<ui::GridRow> rows;
            rows.reserve(qsizetype(report.rows.size()) + 1);
            // The leading empty value fills side column 0, and the other seven follow the kinds in
            // scripPlGridColumns.
            for (const ScripPlRow& r : report.rows)
                rows.append(ui::GridRow{
                    {QVariant(), r.instrument, r.symbol, date(r.expiry), ui::figureValue(r.strike),
                     r.optionType, ui::figureValue(r.pl), ui::figureValue(r.netQty)},
                    {}});
            // The caption goes into column 2, under the symbol, and the sum into column 6, under
            // the P&L. The net quantity gets no total.
            ui::GridRow total{{QVariant(), QVariant(), QStringLiteral("Total:-"), QVariant(), QVariant(),
                               QVariant(), ui::figureValue(report.total)},
                              {}};
            // Runs from 0 through kReportColumns, which gives one style for each grid column,
            // hidden ones included.
            for (int c = 0; c <= kReportColumns; ++c) {
                ui::GridCellStyle style;
                style.bold = true;
                total.styles << style;
            }
            // Has to be the last row, as scripPlColumns pins one row at the bottom.
            rows.append(total);
            *prepared = ui::prepareRows(std::move(rows), columns, widths);
            return core::Outcome{};
        },
        [this, prepared](const core::Outcome&) {
            if (!prepared->rows) return;
            positionGrid->grid()->clearSort();
            positionGrid->grid()->takeRows(std::move(*prepared));
        });
}

// A folder set on this window wins; otherwise the application's settings are read anew at each
// export.
QString ExpiryNetPositionWindow::exportFolder() const {
    return outputFolder_.isEmpty() ? core::AppSettings().outputFolder() : outputFolder_;
}

// Common part of both exports. The write argument is a plain function pointer, so a lambda passed
// here must capture nothing; what it needs comes in as arguments.
void ExpiryNetPositionWindow::exportTo(const QString& fileName,
                                       void (*write)(const ui::GridContents& rows, const QString& path,
                                                     core::Progress& progress)) {
    const QString path = QDir(exportFolder()).filePath(fileName);
    // Written aside from the rows as they stand, the desk going on. This window's export failure is
    // a critical error box.
    runLocalAside(
        [&, rows = positionGrid->grid()->contents()](core::Progress& progress) {
            // Comes before the message is made, so if writing throws, no text about an exported
            // file appears.
            write(*rows, path, progress);
            core::Outcome written;
            written.changed = true;
            written.addMessage(QStringLiteral("File Exported in ") + QDir::toNativeSeparators(path));
            return written;
        },
        {.icon = msg::Icon::Critical});
}

// The lambda fits the exporter to the signature exportTo expects and leaves its third argument
// empty.
void ExpiryNetPositionWindow::exportXlsx() {
    exportTo(QStringLiteral("REPORT.xlsx"),
             [](const ui::GridContents& rows, const QString& path, core::Progress& progress) {
                 gridexport::exportXlsx(rows, path, {}, progress);
             });
}

// The file name is fixed, so a later export into the same folder goes to the same path.
void ExpiryNetPositionWindow::exportCsv() {
    exportTo(QStringLiteral("REPORT.CSV"),
             [](const ui::GridContents& rows, const QString& path, core::Progress& progress) {
                 gridexport::exportCsv(rows, path, progress);
             });
}

// Goes through Qt's close event, so a handler of that event can still refuse.
void ExpiryNetPositionWindow::exitWindow() {
    close();
}

}  // namespace scenarios
