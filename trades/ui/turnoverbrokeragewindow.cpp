/*
 * Collects the filters of a turnover and brokerage report and shows the result in a grid with a
 * totals line, as a report, or as a spreadsheet. The grid and the report both start from
 * request(), which turns the controls into one plain value, so the database reads work on that
 * value and not on the widgets. Show fills the two grids from the lines it read, and the
 * spreadsheet export then writes what the result grid holds without reading again. The report
 * reads the lines afresh and lays them out by the chosen report type. The date and client boxes
 * are checked as the cursor leaves them, and the lower bound of each range is copied to the upper
 * one.
 */
#include "trades/ui/turnoverbrokeragewindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/clock.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/gui/gridexport.h"
#include "core/lookups.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/lookupdialog.h"

namespace trades {

namespace {

// Shared by the opening dates, the parsing in dateOf and the report title's boxes, so text written
// in one place can be read in the other.
const QString kDateFormat = QStringLiteral("dd-MM-yyyy");

// Throws instead of returning an invalid date, so a request can't be built with a bad or empty
// date. Callers have to expect the exception.
QDate dateOf(const QLineEdit* box) {
    const QDate date = QDate::fromString(box->text(), kDateFormat);
    if (!date.isValid()) throw std::runtime_error("Invalid Date");
    return date;
}

// Both grids are built from this one layout, which keeps each total under the column it adds up.
// The captions are those of the client listing; showRows changes the first one when another mode
// is listed.
QList<ui::GridColumn> resultColumns() {
    QList<ui::GridColumn> columns;
    const QStringList headings = turnoverHeadings(TurnoverGridMode::Client);
    for (int c = 0; c < headings.size(); ++c) {
        ui::GridColumn column;
        column.caption = headings.at(c);
        // The first three columns hold text and the rest hold figures. Widths are in characters:
        // column 0 gets 12, column 1 gets 24, column 2 gets 12, and from column 3 on each gets 17.
        if (c >= 3) {
            column.showAsAmount(2);
            column.width = ui::characterWidth(17);
        } else {
            column.width = ui::characterWidth(c == 1 ? 24 : 12);
        }
        columns << column;
    }
    return columns;
}

// The cells arrive as finished text and stay strings inside the variants; no figure is converted
// back to a number here.
QList<QVariant> asValues(const QStringList& cells) {
    QList<QVariant> values;
    values.reserve(cells.size());
    for (const QString& cell : cells) values << cell;
    return values;
}

}  // namespace

// Builds the filters, the two grids and the buttons, then connects them. The branch and client
// group lists stay empty until Form_Load reads them, so building the window itself runs no query.
TurnoverBrokerageWindow::TurnoverBrokerageWindow(db::Database& db, QWidget* parent)
    : ReportWindow(db, QStringLiteral("Turnover Brokerage Report"), parent) {
    setObjectName(QStringLiteral("turnbrokco"));

    filtersPanel_ = new QWidget(this);
    auto* panel = new QVBoxLayout(filtersPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QGridLayout();
    panel->addLayout(boxes);
    // The column given is the caption's, and the field goes one to its right. Captions at 0, 2 and
    // 4 therefore put fields at 1, 3 and 5, and the group name can take column 6. With an empty
    // caption the field still goes to column + 1.
    auto place = [boxes](int row, int column, const QString& caption, QWidget* field) {
        if (!caption.isEmpty()) {
            auto* label = new QLabel(caption);
            label->setBuddy(field);
            boxes->addWidget(label, row, column);
        }
        boxes->addWidget(field, row, column + 1);
    };

    instrumentList =
        controls::fixedList(QStringLiteral("Combo2"),
                            {QStringLiteral("FUTIDX"), QStringLiteral("FUTSTK"), QStringLiteral("OPTIDX"),
                             QStringLiteral("OPTSTK"), QStringLiteral("All")});
    // The word "All" is passed on in the request like any other entry, so the reading side has to
    // know it.
    controls::choose(instrumentList, QStringLiteral("All"));
    fromDateBox = controls::textBox(QStringLiteral("Text1"), 10);
    toDateBox = controls::dateBox(QStringLiteral("Text2"), 10);
    branchList = new QComboBox();
    branchList->setObjectName(QStringLiteral("Combo1"));
    branchList->setEditable(true);
    // A code may be typed that is not in the list. NoInsert keeps Enter from adding it as an
    // entry, and request() takes the text, not the index.
    branchList->setInsertPolicy(QComboBox::NoInsert);
    subBranchBox = controls::textBox(QStringLiteral("Text8"));
    groupBox = controls::textBox(QStringLiteral("Text5"));
    groupNameBox = controls::textBox(QStringLiteral("Text6"));
    groupNameBox->setReadOnly(true);
    clientFromBox = controls::clientCodeBox(QStringLiteral("Text3"));
    clientHelpButton = controls::button(QStringLiteral("Command5"), QStringLiteral("F3"));
    clientToBox = controls::clientCodeBox(QStringLiteral("Text4"));
    userIdBox = controls::textBox(QStringLiteral("Text7"));
    clientGroupList = new QComboBox();
    clientGroupList->setObjectName(QStringLiteral("Combo3"));
    clientGroupList->setEditable(true);
    clientGroupList->setInsertPolicy(QComboBox::NoInsert);

    place(0, 0, QStringLiteral("Index"), instrumentList);
    place(0, 2, QStringLiteral("Date From"), fromDateBox);
    place(0, 4, QStringLiteral("Date To"), toDateBox);
    place(1, 0, QStringLiteral("Branch"), branchList);
    place(1, 2, QStringLiteral("Sub Branch"), subBranchBox);
    place(1, 4, QStringLiteral("Group"), groupBox);
    boxes->addWidget(groupNameBox, 1, 6);
    place(2, 0, QStringLiteral("Client "), clientFromBox);
    auto* clientTo = new QHBoxLayout();
    clientTo->addWidget(clientHelpButton);
    clientTo->addWidget(clientToBox);
    // The F3 button stands where a caption would, so the button and the upper client box together
    // span columns 2 and 3.
    boxes->addLayout(clientTo, 2, 2, 1, 2);
    place(2, 4, QStringLiteral("User ID"), userIdBox);
    place(3, 0, QStringLiteral("Client Group"), clientGroupList);

    auto* frames = new QHBoxLayout();
    panel->addLayout(frames);
    QGroupBox* basisFrame = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("TurnOver Basis"));
    auto* basis = new QVBoxLayout(basisFrame);
    premiumOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("Premium"));
    strikeOption = controls::radio(QStringLiteral("Option4"), QStringLiteral("StrikePrice"));
    strikePlusPremiumOption =
        controls::radio(QStringLiteral("Option5"), QStringLiteral("StrikePrice+Premium"));
    exchangeBasisOption = controls::radio(QStringLiteral("Option6"), QStringLiteral("Exchange Basis"), true);
    // Adding the buttons to the frame's layout makes the frame their parent, and radio buttons
    // exclude each other within one parent. That is why each set of choices has its own frame; in
    // a shared one, choosing a basis would clear the report type.
    for (QWidget* option : {premiumOption, strikeOption, strikePlusPremiumOption, exchangeBasisOption})
        basis->addWidget(option);
    frames->addWidget(basisFrame);

    QGroupBox* optionsFrame = controls::groupBox(QStringLiteral("Frame2"), QStringLiteral("Report Options"));
    auto* options = new QGridLayout(optionsFrame);
    closingCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Include CL Transactions"));
    exchangeCodeCheck = controls::checkBox(QStringLiteral("Check4"), QStringLiteral("Include Exch. Code"));
    withoutBrokerageCheck =
        controls::checkBox(QStringLiteral("Check5"), QStringLiteral("Without Brokerage Only"));
    dateWiseCheck = controls::checkBox(QStringLiteral("Check7"), QStringLiteral("Date Wise Report"));
    // A frame of its own inside the options, so that this pair forms a separate exclusive set.
    QGroupBox* rateFrame = controls::groupBox(QStringLiteral("Frame3"), QStringLiteral("Rate"));
    auto* rate = new QHBoxLayout(rateFrame);
    marketRateOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Mkt Rate"), true);
    netRateOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Net Rate"));
    rate->addWidget(marketRateOption);
    rate->addWidget(netRateOption);
    exerciseAssignmentCheck =
        controls::checkBox(QStringLiteral("Check8"), QStringLiteral("Include EX/AS Trades"));
    originalCodeCheck =
        controls::checkBox(QStringLiteral("Check9"), QStringLiteral("Original Client Code Basis"));
    custodianCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Custodian Trades"));
    tradeTypeCheck = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Trade Type BreakUp"));
    consolidatedCheck = controls::checkBox(QStringLiteral("Check6"), QStringLiteral("Consolidated"));
    options->addWidget(closingCheck, 0, 0);
    options->addWidget(exchangeCodeCheck, 1, 0);
    options->addWidget(withoutBrokerageCheck, 2, 0);
    options->addWidget(dateWiseCheck, 3, 0);
    options->addWidget(rateFrame, 4, 0);
    options->addWidget(exerciseAssignmentCheck, 0, 1);
    options->addWidget(originalCodeCheck, 1, 1);
    options->addWidget(custodianCheck, 2, 1);
    options->addWidget(tradeTypeCheck, 3, 1);
    options->addWidget(consolidatedCheck, 4, 1);
    frames->addWidget(optionsFrame);

    QGroupBox* typeFrame = controls::groupBox(QStringLiteral("Frame4"), QStringLiteral("Report Type"));
    auto* types = new QVBoxLayout(typeFrame);
    clientwiseOption = controls::radio(QStringLiteral("Option10"), QStringLiteral("Clientwise"), true);
    branchwiseDetailOption = controls::radio(QStringLiteral("Option9"), QStringLiteral("Branchwise Detail"));
    branchwiseSummaryOption =
        controls::radio(QStringLiteral("Option8"), QStringLiteral("Branchwise Summary"));
    groupwiseDetailOption = controls::radio(QStringLiteral("Option7"), QStringLiteral("Groupwise Detail"));
    groupwiseSummaryOption = controls::radio(QStringLiteral("Option11"), QStringLiteral("Groupwise Summary"));
    for (QWidget* option : {clientwiseOption, branchwiseDetailOption, branchwiseSummaryOption,
                            groupwiseDetailOption, groupwiseSummaryOption})
        types->addWidget(option);
    frames->addWidget(typeFrame);
    frames->addStretch();
    addWide(filtersPanel_);

    // Above the grid: the expiry grouping on the left, the grid's own export on the right.
    auto* gridBar = new QWidget(this);
    auto* bar = new QHBoxLayout(gridBar);
    bar->setContentsMargins(0, 0, 0, 0);
    expiryWiseCheck = controls::checkBox(QStringLiteral("Check10"), QStringLiteral("Expiry date Wise"));
    excelExportButton = controls::button(QStringLiteral("Command8"), QStringLiteral("E&xport "));
    bar->addWidget(expiryWiseCheck);
    bar->addStretch();
    bar->addWidget(excelExportButton);
    addWide(gridBar);

    resultGrid = controls::gridView(QStringLiteral("fp"));
    resultGrid->grid()->setColumns(resultColumns());
    // Every figure shown whole: a column widens to its widest figure, the total under it included.
    resultGrid->setFitsFigures(true);
    addWide(resultGrid);
    totalsGrid = controls::gridView(QStringLiteral("Grid2"));
    totalsGrid->grid()->setColumns(resultColumns());
    // A single line that exists from the start; showRows replaces it with the new totals.
    totalsGrid->grid()->setRowCount(1);
    // The totals stay under the columns they add up, scrolled with them; the totals grid keeps
    // its own header.
    totalsGrid->followColumnsOf(resultGrid);
    totalsGrid->horizontalHeader()->show();
    // Just high enough for the header, one row and the frame's border above and below. With a
    // header of 25, a row of 24 and a border of 1 that gives 25 + 24 + 2 = 51 pixels.
    totalsGrid->setFixedHeight(totalsGrid->horizontalHeader()->sizeHint().height() +
                               totalsGrid->verticalHeader()->defaultSectionSize() +
                               2 * totalsGrid->frameWidth());
    addWide(totalsGrid);

    showButton = addButton(QStringLiteral("Command7"), QStringLiteral("Show(F8)"));
    viewButton = addButton(QStringLiteral("Command1"), QStringLiteral("&View (F11)"));
    dosPrintButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Dos Print (F12)"));
    exportButton = addButton(QStringLiteral("Command3"), QStringLiteral("E&xport (F7)"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("&Exit (Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(viewButton, &QPushButton::clicked, this, [this] { viewReport(); });
    connect(dosPrintButton, &QPushButton::clicked, this, [this] { dosPrint(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportReport(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(excelExportButton, &QPushButton::clicked, this, [this] { exportGrid(); });
    connect(clientHelpButton, &QPushButton::clicked, this, [this] { clientHelp(); });
    setEscapeButton(exitButton);

    // The function keys reach the window through the menu's shortcuts.
    optionsMenu = addMenu(QStringLiteral("&Options"));
    optionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    fullScreenAction = addMenuEntry(optionsMenu, QStringLiteral("Full Screen"), QStringLiteral("m_full"),
                                    QKeySequence(Qt::CTRL | Qt::Key_F));
    // Qt flips the tick before it emits triggered, so toggleFullScreen can read the new state from
    // the action.
    fullScreenAction->setCheckable(true);
    connect(fullScreenAction, &QAction::triggered, this, [this] { toggleFullScreen(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Show"), QStringLiteral("sh"), Qt::Key_F8),
            &QAction::triggered, this, [this] { showRows(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Client Help"), QStringLiteral("m_chelp"), Qt::Key_F3),
            &QAction::triggered, this, [this] { clientHelp(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("View"), QStringLiteral("m_view"), Qt::Key_F11),
            &QAction::triggered, this, [this] { viewReport(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Dos Print"), QStringLiteral("m_print"), Qt::Key_F12),
            &QAction::triggered, this, [this] { dosPrint(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Export"), QStringLiteral("m_export"), Qt::Key_F7),
            &QAction::triggered, this, [this] { exportReport(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Exit"), QStringLiteral("m_exit")), &QAction::triggered,
            this, [this] { exitWindow(); });

    // "Exchange Basis" takes the closing and exercise rows out of the turnover again.
    connect(exchangeBasisOption, &QRadioButton::clicked, this, [this] {
        // Tied to the click, not to the state, so this runs when the user picks the option and not
        // when code sets it. The two boxes are cleared but not locked, and the user may tick them
        // again afterwards; request() then passes them on along with the exchange basis.
        closingCheck->setChecked(false);
        exerciseAssignmentCheck->setChecked(false);
    });

    // Taken from the clock once, so that both ends of the range start on the same day even around
    // midnight.
    const QString today = core::Clock::current().today().toString(kDateFormat);
    fromDateBox->setText(today);
    toDateBox->setText(today);

    upperCase({fromDateBox, toDateBox, clientFromBox, clientToBox, groupBox, branchList->lineEdit()});
    enterMovesOn({branchList, fromDateBox, toDateBox, clientFromBox, clientToBox, groupBox});
    selectAllOnFocus({fromDateBox, toDateBox, clientFromBox, clientToBox});
    onLeave(fromDateBox, [this] { checkFromDate(); });
    // Only the lower box passes true: its code is copied to the upper one, while the upper box is
    // just checked and leaves the lower alone.
    onLeave(clientFromBox, [this] { checkClient(clientFromBox, true); });
    onLeave(clientToBox, [this] { checkClient(clientToBox, false); });

    // The desk's tab order: the dates, branch, group, the client range, then the buttons; the
    // other controls follow.
    const QList<QWidget*> order = {fromDateBox,   toDateBox,       branchList,     groupBox,
                                   clientFromBox, clientToBox,     viewButton,     dosPrintButton,
                                   exportButton,  exitButton,      instrumentList, subBranchBox,
                                   userIdBox,     clientGroupList, showButton};
    // setTabOrder links two neighbours at a time, so the loop starts at 1 and joins each control
    // to the one before it. To move a control in the order, change its place in the list.
    for (int i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));
    resize(1280, 720);
}

// Fills the branch and client group lists. The read collects into local lists and the boxes are
// filled only after it, which keeps widgets out of the database step.
void TurnoverBrokerageWindow::Form_Load() {
    QStringList branches;
    QStringList groups;
    runOpeningRead([&](db::Database& db) {
        branches = functions::BranchCodes(db);
        // Empty group ids that are null in the table are left out, and a group that appears in
        // several rows is listed once. No order is asked for, so the list comes as the database
        // returns it.
        db::Query query(
            db, QStringLiteral("select distinct GROUPID from sysadm.ACGROUP where GROUPID is not null"));
        query.exec();
        while (query.next()) groups << query.text(0);
        return core::Outcome();
    });
    branchList->addItems(branches);
    // A combo box that gets its first entries selects the first of them. Without this reset the
    // window would open with the first branch as a filter nobody chose; the client group below is
    // reset for the same reason.
    branchList->setCurrentIndex(-1);
    branchList->setEditText(QString());
    clientGroupList->addItems(groups);
    clientGroupList->setCurrentIndex(-1);
    clientGroupList->setEditText(QString());
}

// Takes all filters at one moment into a value that no longer depends on the window. It throws
// when either date is not valid, so it has to be called where that is caught, as runReadOf does
// for showRows. Codes and names are passed as they stand in the boxes, empty ones included.
TurnoverRequest TurnoverBrokerageWindow::request() const {
    TurnoverRequest r;
    r.from = dateOf(fromDateBox);
    r.to = dateOf(toDateBox);
    // The four options exclude each other, so the order of the tests does not matter. Premium is
    // not tested and is what remains when the other three are off.
    r.basis = exchangeBasisOption->isChecked()       ? TurnoverBasis::Exchange
              : strikePlusPremiumOption->isChecked() ? TurnoverBasis::StrikePlusPremium
              : strikeOption->isChecked()            ? TurnoverBasis::StrikePrice
                                                     : TurnoverBasis::Premium;
    r.table = custodianCheck->isChecked() ? TradeTable::Custodian : TradeTable::Trades;
    r.originalClientCode = originalCodeCheck->isChecked();
    r.dateWise = dateWiseCheck->isChecked();
    r.tradeTypeBreakup = tradeTypeCheck->isChecked();
    r.withoutBrokerageOnly = withoutBrokerageCheck->isChecked();
    r.consolidated = consolidatedCheck->isChecked();
    r.includeExchangeCode = exchangeCodeCheck->isChecked();
    r.includeExerciseAssignment = exerciseAssignmentCheck->isChecked();
    r.includeClosing = closingCheck->isChecked();
    r.instrumentType = instrumentList->currentText();
    r.branch = branchList->currentText();
    r.subBranch = subBranchBox->text();
    r.group = groupBox->text();
    r.clientFrom = clientFromBox->text();
    r.clientTo = clientToBox->text();
    r.clientGroup = clientGroupList->currentText();
    r.userId = userIdBox->text();
    return r;
}

// Clientwise has no test of its own: it is the answer when none of the other four is chosen.
TurnoverReportType TurnoverBrokerageWindow::reportType() const {
    if (branchwiseDetailOption->isChecked()) return TurnoverReportType::BranchwiseDetail;
    if (groupwiseDetailOption->isChecked()) return TurnoverReportType::GroupwiseDetail;
    if (branchwiseSummaryOption->isChecked()) return TurnoverReportType::BranchwiseSummary;
    if (groupwiseSummaryOption->isChecked()) return TurnoverReportType::GroupwiseSummary;
    return TurnoverReportType::Clientwise;
}

// Reads the lines for the current filters and puts them in the result grid, with their totals
// below. The mode is fixed before the read and used for the reading, the cells and the heading
// alike, so these can't disagree.
void TurnoverBrokerageWindow::showRows() {
    QList<TurnoverLine> lines;
    // The expiry tick wins when both it and the date tick are set; the listing is then by expiry.
    const TurnoverGridMode mode = expiryWiseCheck->isChecked() ? TurnoverGridMode::Expiry
                                  : dateWiseCheck->isChecked() ? TurnoverGridMode::Date
                                                               : TurnoverGridMode::Client;
    // A date that is none fails the read as one "Error".
    const bool read = runReadOf([this] { return request(); },
                                [&](db::Database& db, const TurnoverRequest& r) {
                                    // The date listing needs no reader of its own, since
                                    // r.dateWise already tells readTurnover about it. Only the
                                    // expiry listing goes to a different one.
                                    lines = mode == TurnoverGridMode::Expiry ? readTurnoverByExpiry(db, r)
                                                                             : readTurnover(db, r);
                                    return core::Outcome();
                                });
    // After a failed read the grids keep the earlier listing and its totals, which still belong
    // together.
    if (!read) return;
    QList<QVariantList> rows;
    rows.reserve(lines.size());
    for (const TurnoverLine& line : lines) rows << asValues(turnoverCells(line, mode));
    ui::GridModel& grid = *resultGrid->grid();
    // A sort chosen for the earlier listing is dropped before the new rows come in.
    grid.clearSort();
    grid.takeRows(std::move(rows));
    // Only the first heading is replaced; the other columns keep the captions they got when the
    // window was built. It is set on every listing, so going back from expiry or date to client
    // restores it.
    grid.setCaption(0, turnoverHeadings(mode).first());
    // The totals are worked out from the same lines as the rows, not from the grid's text, so they
    // don't depend on how the cells are written.
    totalsGrid->grid()->replaceRows(QList<QVariantList>{asValues(turnoverTotals(lines))});
}

// The request, title and report type are captured when this is called, so an invalid date throws
// here and not inside the returned function. That function holds no pointer to the window, and
// later edits to the filters do not reach it. The title is the two boxes joined, for example
// "01-04-2024 To 30-04-2024". The expiry tick has no part in the report, which is read with
// readTurnover in each case.
ui::ReportWindow::ReportRead TurnoverBrokerageWindow::reportRead() {
    return [r = request(), title = fromDateBox->text() + QStringLiteral(" To ") + toDateBox->text(),
            type = reportType()](db::Database& db, core::report::ReportSink& report) {
        core::report::handOver(turnoverReport(title, type, r.dateWise, readTurnover(db, r)), report);
    };
}

// Exports the report as text; the spreadsheet of the grid is the separate button above the grid,
// served by exportGrid.
bool TurnoverBrokerageWindow::exportReport() {
    return writeReportText();
}

// Writes the rows now in the result grid, so filters changed since the last Show have no effect on
// the file. The totals line sits in the other grid and is not among these rows. The file name is
// fixed, so each export into the same folder goes to the same path.
bool TurnoverBrokerageWindow::exportGrid() {
    const QString path = QDir(outputFolder()).filePath(QStringLiteral("TurnOverReport.xlsx"));
    // The folder and the rows are taken before the work begins, but path is held by reference. The
    // work must therefore be over when runLocalAside returns.
    return runLocalAside([&, folder = outputFolder(),
                          rows = resultGrid->grid()->contents()](core::Progress& progress) {
        // Makes the folder with any missing parents first, because the file can't be created in a
        // folder that isn't there. An existing folder is fine.
        QDir().mkpath(folder);
        gridexport::exportXlsx(*rows, path, QStringLiteral("TurnOver"), progress);
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("File Successfully Exported : ") + QDir::toNativeSeparators(path),
                           QStringLiteral("Message"), msg::Icon::Information);
        return outcome;
    });
}

// A picked client goes into both boxes, which narrows the range to that one code. Closing the
// lookup without a pick empties the lower box and leaves the upper one as it was.
void TurnoverBrokerageWindow::clientHelp() {
    const std::optional<core::PickedRow> client = ui::showLookup(database(), core::clientLookup(), this);
    if (!client) {
        clientFromBox->clear();
        return;
    }
    const QString code = client->text(core::ClientLookupColumn::Code);
    clientFromBox->setText(code);
    clientToBox->setText(code);
}

// Copies a valid start date to the end date, so the range becomes a single day until a later end
// is entered. Going through the start box again copies it again: with 01-04-2024 to 30-04-2024
// set, leaving the start box makes the end 01-04-2024. An invalid date leaves the end as it is.
void TurnoverBrokerageWindow::checkFromDate() {
    if (fromDateBox->text().isEmpty()) return;
    if (ui::checkDate(fromDateBox)) toDateBox->setText(fromDateBox->text());
}

// Looks the code up in the database and sends the cursor back to the box when it is unknown. An
// empty box is accepted without a lookup. With copyToUpperBound the upper box is overwritten even
// if it already held another code, but only once the code is known to exist.
void TurnoverBrokerageWindow::checkClient(QLineEdit* box, bool copyToUpperBound) {
    const QString code = box->text();
    if (code.isEmpty()) return;
    bool exists = false;
    // A failed read says nothing about the code, so the method stops here; going on with exists
    // still false would report a valid code as invalid.
    if (!runRead([&](db::Database& db) {
            exists = functions::PartyExists(db, code);
            return core::Outcome();
        }))
        return;
    if (exists) {
        if (copyToUpperBound) clientToBox->setText(code);
        return;
    }
    msg::show(QStringLiteral("Invalid Client Code!"), QStringLiteral("Validate"), msg::Icon::Information);
    box->setFocus();
}

// Hiding the filters does not change them: request() goes on reading their values, and Show works
// as before from the button or F8.
void TurnoverBrokerageWindow::toggleFullScreen() {
    // Checked: the grids take the room of the filters.
    filtersPanel_->setVisible(!fullScreenAction->isChecked());
}

}  // namespace trades
