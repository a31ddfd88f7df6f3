/*
 * Shows option risk totals and position detail in five grids and narrows them as the user drills
 * down. Show may first rebuild the Greeks table; it then reads the figures of every client, while
 * a double-click reads those of one branch, group or client. Both go through fillTotals, which can
 * bring the detail in the same read, and then fillDetail or showDetail. Four hidden text boxes
 * carry the drill state from one action to the next. Show, the refresh and the drill-downs test
 * busy_ before opening a BusyScope, since reads run off the window's thread.
 */
#include "positions/ui/optiongreekswindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "core/backofficesource.h"
#include "core/functions.h"
#include "core/gui/gridmodel.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "positions/greeks/greeksrebuild.h"

namespace positions {

namespace {

// The timer button's caption is also its state: switchTimer compares it with kStopTimer to tell
// whether the timer runs, so both captions must come from these constants.
const QString kStopTimer = QStringLiteral("Stop Timer");
const QString kStartTimer = QStringLiteral("Start Timer");
constexpr int kDetailRows = 21;

// The other column builders start from this one, so turning sorting off here turns it off in all
// five grids.
ui::GridColumn text(const QString& caption, int width = 90) {
    ui::GridColumn c;
    c.caption = caption;
    c.width = width;
    c.sortable = false;
    return c;
}

ui::GridColumn number(const QString& caption, int decimals, int width = 95) {
    ui::GridColumn c = text(caption, width);
    c.kind = ui::GridKind::Number;
    c.decimals = decimals;
    c.negativesRed = true;
    return c;
}

// P & L, MTM and intrinsic value: amounts (two decimals, digits grouped).
ui::GridColumn amount(const QString& caption, int width = 110) {
    return number(caption, 2, width).showAsAmount();
}

ui::GridColumn date(const QString& caption) {
    ui::GridColumn c = text(caption, 85);
    c.kind = ui::GridKind::Date;
    return c;
}

// The branch, group and client grids: the key, then P & L and intrinsic value in currency and
// the four Greek values in whole units.
QList<ui::GridColumn> totalsColumns(const QString& key) {
    // The order must match the row lists that fillTotals appends, and the key must stay first
    // because keyAt reads column 0.
    return {text(key),
            amount(QStringLiteral("P & L")),
            amount(QStringLiteral("Intrisinc Value")),
            number(QStringLiteral("Delta Value"), 0),
            number(QStringLiteral("Gamma Value"), 0),
            number(QStringLiteral("Theta Value"), 0),
            number(QStringLiteral("Vega Value"), 0)};
}

QList<ui::GridColumn> symbolColumns() {
    // The symbol stands third, at index 2, where showSymbolPositions looks it up; fillTotals has a
    // separate row layout for this grid.
    return {amount(QStringLiteral("P & L")),          amount(QStringLiteral("INTRISINC VALUE")),
            text(QStringLiteral("Symbol")),           number(QStringLiteral("Delta Value"), 4),
            number(QStringLiteral("Gamma Value"), 4), number(QStringLiteral("Theta Value"), 4),
            number(QStringLiteral("Vega Value"), 4)};
}

QList<ui::GridColumn> detailColumns() {
    // DetailGridRows::value relies on these twenty positions: it picks 0 to 5 one by one and turns
    // 6 to 19 into a figure number by subtracting 5. Moving or inserting a column needs the same
    // change there and in the order of the table's figures.
    return {text(QStringLiteral("Code")),
            text(QStringLiteral("Name"), 150),
            text(QStringLiteral("Symbol")),
            date(QStringLiteral("Expiry Date")),
            number(QStringLiteral("Strike Price"), 2, 80),
            text(QStringLiteral("Option Type"), 60),
            number(QStringLiteral("Net Qty"), 0, 70),
            number(QStringLiteral("AvgRt"), 2, 80),
            number(QStringLiteral("LTP"), 2, 80),
            amount(QStringLiteral("MTM"), 100),
            amount(QStringLiteral("Intrisinc Value"), 100),
            number(QStringLiteral("Sigma"), 4, 70),
            number(QStringLiteral("Delta"), 4, 70),
            number(QStringLiteral("D. V."), 0, 70),
            number(QStringLiteral("Gamma"), 4, 70),
            number(QStringLiteral("G. V."), 0, 70),
            number(QStringLiteral("Theta"), 4, 70),
            number(QStringLiteral("T. V."), 0, 70),
            number(QStringLiteral("Vega"), 4, 70),
            number(QStringLiteral("V.V"), 0, 70)};
}

ui::GridView* grid(const QString& name, const QList<ui::GridColumn>& columns) {
    ui::GridView* view = controls::gridView(name);
    view->grid()->setColumns(columns);
    view->setFitsFigures(true);
    return view;
}

QLineEdit* hiddenBox(const QString& name) {
    QLineEdit* box = controls::textBox(name);
    // Hidden explicitly while it has no parent, so Qt keeps it hidden when the window is shown.
    box->setVisible(false);
    return box;
}

// The detail grid's rows: the positions read, each cell taken from them when the grid asks for
// it; blank rows up to 21, and one blank row after the last position.
class DetailGridRows final : public ui::GridRowSource {
public:
    explicit DetailGridRows(std::shared_ptr<const greeks::DetailTable> table) : table_(std::move(table)) {}

    // With 5 positions this is max(21, 6) = 21 rows; with 21 positions it is 22.
    int rowCount() const override { return std::max(kDetailRows, table_->size() + 1); }

    QVariant value(int row, int column) const override {
        // These are the blank rows that rowCount adds; the table has no data for them and must not
        // be asked.
        if (row >= table_->size()) return {};
        switch (column) {
            case 0:
                return textValue(table_->code(row));
            case 1:
                return textValue(table_->name(row));
            case 2:
                return textValue(table_->symbol(row));
            case 3: {
                const QDate expiry = table_->expiry(row);
                return expiry.isValid() ? QVariant(expiry) : QVariant();
            }
            case 4:
                return ui::figureValue(table_->figure(row, greeks::DetailTable::Strike));
            case 5:
                return textValue(table_->optionType(row));
            // The figure number is the column less 5: column 6 (Net Qty) asks for figure 1, column
            // 9 (MTM) for figure 4 and column 19 (V.V) for figure 14. A column outside the range
            // gets an empty value.
            default:
                // Net quantity to vega value.
                if (column > 5 && column < 5 + greeks::DetailTable::FigureCount)
                    return ui::figureValue(
                        table_->figure(row, static_cast<greeks::DetailTable::Figure>(column - 5)));
                return {};
        }
    }

private:
    static QVariant textValue(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

    // Shares ownership with the window's shownDetail_, so the table lives as long as the grid
    // holds these rows. fillDetail counts owners to tell whether an old table is still in use.
    const std::shared_ptr<const greeks::DetailTable> table_;
};

}  // namespace

// Holds the busy guard for one action.
class OptionGreeksWindow::BusyScope {
public:
    // The destructor sets the flag to false whatever it was before, so scopes must not be nested:
    // the inner one would end the guard of the outer one early.
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

OptionGreeksWindow::OptionGreeksWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Option Greeks."), parent) {
    setObjectName(QStringLiteral("FONETPOS1"));
    combinedCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Combined"), false);
    calculateCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Calculate"), true);
    showButton = controls::button(QStringLiteral("Command6"), QStringLiteral("Show (F8)"));
    timerButton = controls::button(QStringLiteral("Command5"), kStartTimer);
    viewButton = controls::button(QStringLiteral("Command1"), QStringLiteral("View(F11)"));
    dosPrintButton = controls::button(QStringLiteral("Command2"), QStringLiteral("Dos Print(F12)"));
    exportButton = controls::button(QStringLiteral("Command3"), QStringLiteral("Export(F7)"));
    exitButton = controls::button(QStringLiteral("Command4"), QStringLiteral("Exit(Esc)"));
    // With auto-default off, Qt does not pick one of these as the button that Enter presses in a
    // dialog.
    for (QPushButton* b : {showButton, timerButton, viewButton, dosPrintButton, exportButton, exitButton})
        b->setAutoDefault(false);
    for (QPushButton* b : {viewButton, dosPrintButton, exportButton, exitButton}) b->setVisible(false);
    drillLevelBox = hiddenBox(QStringLiteral("Text1"));
    drillCodeBox = hiddenBox(QStringLiteral("Text2"));
    symbolDrillCodeBox = hiddenBox(QStringLiteral("Text3"));
    symbolDrillLevelBox = hiddenBox(QStringLiteral("Text4"));

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("buttonRow"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{
             combinedCheck, calculateCheck, showButton, timerButton, viewButton, dosPrintButton, exportButton,
             exitButton, drillLevelBox, drillCodeBox, symbolDrillCodeBox, symbolDrillLevelBox})
        topRow->addWidget(w);
    topRow->addStretch();
    addWide(top);
    emptySourceLabel = controls::label(QStringLiteral("emptySource"), QString());
    emptySourceLabel->setVisible(false);
    addWide(emptySourceLabel);

    branchGrid = grid(QStringLiteral("Grid2"), totalsColumns(QStringLiteral("Branch Code")));
    groupGrid = grid(QStringLiteral("Grid3"), totalsColumns(QStringLiteral("Group Code")));
    clientGrid = grid(QStringLiteral("Grid4"), totalsColumns(QStringLiteral("Client Code")));
    auto* upper = new QWidget(this);
    upper->setObjectName(QStringLiteral("upperGrids"));
    auto* upperLayout = new QGridLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(branchGrid, 0, 0);
    upperLayout->addWidget(groupGrid, 1, 0);
    upperLayout->addWidget(clientGrid, 0, 1, 2, 1);
    upper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWide(upper);

    detailGrid = grid(QStringLiteral("Grid1"), detailColumns());
    symbolGrid = grid(QStringLiteral("Grid5"), symbolColumns());
    detailTabs = new QTabWidget(this);
    detailTabs->setObjectName(QStringLiteral("SSTab1"));
    detailTabs->addTab(detailGrid, QStringLiteral("Detail"));
    detailTabs->addTab(symbolGrid, QStringLiteral("Symbol Wise Summary"));
    detailTabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWide(detailTabs);

    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName(QStringLiteral("Timer1"));
    refreshTimer->setInterval(10000);

    connect(showButton, &QPushButton::clicked, this, [this] { showGreeks(); });
    connect(timerButton, &QPushButton::clicked, this, [this] { switchTimer(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(refreshTimer, &QTimer::timeout, this, [this] { runTimerTick([this] { refreshTotals(); }); });
    // Turns Qt's cell, counted from 0, into the handlers' column and row, counted from 1 and with
    // the column first: cell (0, 0) calls handler(1, 1). A row header gives column 0, which keyAt
    // and showSymbolPositions turn away.
    const auto onDoubleClick = [this](ui::GridView* view, void (OptionGreeksWindow::*handler)(int, int)) {
        connect(view, &ui::GridView::cellDoubleClicked, this,
                [this, handler](int row, int column) { (this->*handler)(column + 1, row + 1); });
        connect(view->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
                [this, handler](int row) { (this->*handler)(0, row + 1); });
    };
    onDoubleClick(branchGrid, &OptionGreeksWindow::drillIntoBranch);
    onDoubleClick(groupGrid, &OptionGreeksWindow::drillIntoGroup);
    onDoubleClick(clientGrid, &OptionGreeksWindow::drillIntoClient);
    onDoubleClick(symbolGrid, &OptionGreeksWindow::showSymbolPositions);
    // Exit is hidden from the button row but still serves as the button for Esc.
    setEscapeButton(exitButton);
}

OptionGreeksWindow::~OptionGreeksWindow() = default;

void OptionGreeksWindow::prepareGrids() {
    detailGrid->grid()->setRowCount(kDetailRows);
    // The maximised flag is added to the present state, so other state flags are kept.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// The callback returns nothing, so a default Outcome is given back once it has run to its end.
// Results come out through variables it captured by reference, and the callers use them only when
// this returns true.
bool OptionGreeksWindow::readFigures(const std::function<void(db::Database& db)>& read) {
    // The window's error box gives the driver's reason without the statement.
    return runRead(
        [&read](db::Database& db) {
            read(db);
            return core::Outcome();
        },
        {.withStatement = false});
}

bool OptionGreeksWindow::fillUpperGrids(greeks::DetailTable* detail) {
    // The emptiness test goes along as fillTotals' extra step, in the same read as the totals.
    // After a failure the function returns before it touches the line under the buttons, which
    // then keeps its earlier text.
    bool sourceEmpty = false;
    if (!fillTotals({}, {branchGrid, groupGrid, clientGrid}, detail, [&sourceEmpty](db::Database& db) {
            sourceEmpty = core::backOfficeTableIsEmpty(db, core::BackOfficeTable::NetPositions);
        }))
        return false;
    emptySourceLabel->setText(sourceEmpty ? core::emptySourceText(core::BackOfficeTable::NetPositions)
                                          : QString());
    emptySourceLabel->setVisible(sourceEmpty);
    return true;
}

void OptionGreeksWindow::showGreeks() {
    if (busy_) return;
    BusyScope busy(busy_);
    // The rebuild shows its own failure; the grids are then filled from the table as it was.
    if (calculateCheck->isChecked()) {
        // Copied here because the rebuild runs off the window's thread, where the global could
        // change meanwhile.
        const QString businessDay = functions::gCurDate;
        runRead([&](db::Database& db) { return GreeksRebuild(db).rebuild(businessDay); });
    }
    // A filled drill state makes the detail narrower than the totals: after a drill into branch X,
    // the totals are read for every client and the detail for X alone, in two reads. A ticked
    // Combined also takes this path.
    if (!sharesRead({}, detailFilter({}, {}, {}, {}))) {
        if (!fillUpperGrids()) return;
        showDetail({}, {}, {}, {});
        return;
    }
    // The detail is of every client, as the upper grids: one read gives both.
    greeks::DetailTable detail;
    if (!fillUpperGrids(&detail)) return;
    fillDetail(std::move(detail));
}

void OptionGreeksWindow::switchTimer() {
    if (timerButton->text() == kStopTimer) {
        refreshTimer->stop();
        timerButton->setText(kStartTimer);
    } else {
        refreshTimer->start();
        timerButton->setText(kStopTimer);
    }
}

void OptionGreeksWindow::exitWindow() {
    close();
}

void OptionGreeksWindow::refreshTotals() {
    if (busy_ || isReading()) return;  // Show, a drill-down or a read is under way: this tick is passed over
    BusyScope busy(busy_);
    // Stopped during the read, so the next ten seconds count from its end and not from its start.
    // The timer is started again after a failed read too.
    refreshTimer->stop();
    fillUpperGrids();
    refreshTimer->start();
}

QString OptionGreeksWindow::keyAt(ui::GridView* view, int column, int row) {
    // Row 1 reads model row 0. A blank row gives an empty text, which the drill-downs take as
    // nothing to do, just like a header or a row out of range.
    if (column < 1 || row < 1 || row > view->grid()->rowCount()) return {};
    return view->grid()->text(row - 1, 0);
}

void OptionGreeksWindow::drillIntoBranch(int column, int row) {
    const QString c = keyAt(branchGrid, column, row);
    if (c.isEmpty() || busy_) return;
    BusyScope busy(busy_);
    // showSymbolPositions takes its level and code from these two boxes, so a later click in the
    // symbol grid stays within this branch.
    symbolDrillCodeBox->setText(c);
    symbolDrillLevelBox->setText(QStringLiteral("B"));
    greeks::TotalsFilter filter;
    filter.branch = c;
    // The detail then shown is of the same clients: unless combined, it comes from the same read.
    greeks::DetailFilter drilled;
    drilled.branch = c;
    // Both filters name the same branch and no symbol, so this comes down to whether Combined is
    // unticked.
    const bool oneRead = sharesRead(filter, drilled);
    greeks::DetailTable detail;
    if (!fillTotals(filter, {groupGrid, clientGrid, symbolGrid}, oneRead ? &detail : nullptr)) return;
    // Set only after the read succeeded, so a failure leaves the detail's former drill state; and
    // set before showDetail, whose detailFilter reads these boxes.
    drillLevelBox->setText(QStringLiteral("B"));
    drillCodeBox->setText(c);
    if (oneRead)
        fillDetail(std::move(detail));
    else
        showDetail({}, {}, c, {});
}

// The filter names the group alone: a branch picked earlier is not combined with it, as the new
// level replaces the old one in both pairs of boxes. The branch and group grids are left as they
// are.
void OptionGreeksWindow::drillIntoGroup(int column, int row) {
    const QString c = keyAt(groupGrid, column, row);
    if (c.isEmpty() || busy_) return;
    BusyScope busy(busy_);
    symbolDrillCodeBox->setText(c);
    symbolDrillLevelBox->setText(QStringLiteral("G"));
    greeks::TotalsFilter filter;
    filter.group = c;
    // The detail then shown is of the same clients: unless combined, it comes from the same read.
    greeks::DetailFilter drilled;
    drilled.group = c;
    const bool oneRead = sharesRead(filter, drilled);
    greeks::DetailTable detail;
    if (!fillTotals(filter, {clientGrid, symbolGrid}, oneRead ? &detail : nullptr)) return;
    drillLevelBox->setText(QStringLiteral("G"));
    drillCodeBox->setText(c);
    if (oneRead)
        fillDetail(std::move(detail));
    else
        showDetail({}, c, {}, {});
}

// The lowest level: the three upper grids stay, and just the symbol grid and the detail are filled
// again.
void OptionGreeksWindow::drillIntoClient(int column, int row) {
    const QString c = keyAt(clientGrid, column, row);
    if (c.isEmpty() || busy_) return;
    BusyScope busy(busy_);
    symbolDrillCodeBox->setText(c);
    symbolDrillLevelBox->setText(QStringLiteral("C"));
    greeks::TotalsFilter filter;
    filter.clientCode = c;
    // The detail then shown is of the same clients: unless combined, it comes from the same read.
    greeks::DetailFilter drilled;
    drilled.clientCode = c;
    const bool oneRead = sharesRead(filter, drilled);
    greeks::DetailTable detail;
    if (!fillTotals(filter, {symbolGrid}, oneRead ? &detail : nullptr)) return;
    drillLevelBox->setText(QStringLiteral("C"));
    drillCodeBox->setText(c);
    if (oneRead)
        fillDetail(std::move(detail));
    else
        showDetail(c, {}, {}, {});
}

void OptionGreeksWindow::showSymbolPositions(int column, int row) {
    // Only the intrinsic value column opens the symbol's positions.
    if (column != 2 || row < 1 || row > symbolGrid->grid()->rowCount() || busy_) return;
    // The clicked column 2 counts from 1, while text counts from 0: index 2 is the Symbol column,
    // to the right of the clicked one at index 1.
    const QString symbol = symbolGrid->grid()->text(row - 1, 2);
    const QString level = symbolDrillLevelBox->text().toUpper();
    const QString code = symbolDrillCodeBox->text();
    // The boxes are empty until a first drill-down, and the symbol is empty on a blank row;
    // nothing is read in either case.
    if (symbol.isEmpty() || level.isEmpty() || code.isEmpty()) return;
    if (level != QLatin1String("C") && level != QLatin1String("G") && level != QLatin1String("B")) return;
    BusyScope busy(busy_);
    // Only the key of the level is passed: level G with code X gives group X and an empty client
    // and branch. When the drill boxes are filled, detailFilter puts their key in its place and
    // keeps the symbol.
    showDetail(level == QLatin1String("C") ? code : QString(), level == QLatin1String("G") ? code : QString(),
               level == QLatin1String("B") ? code : QString(), symbol);
}

// This and the next three methods fill one grid without taking the busy guard or changing the
// drill boxes.
void OptionGreeksWindow::showBranchTotals() {
    fillTotals({}, {branchGrid});
}

void OptionGreeksWindow::showGroupTotals(const QString& clientcode, const QString& group,
                                         const QString& branch) {
    // The braces fill the filter by position. All three values are strings, so a swapped pair
    // would still compile and narrow by the wrong field.
    fillTotals({clientcode, group, branch}, {groupGrid});
}

void OptionGreeksWindow::showClientTotals(const QString& clientcode, const QString& group,
                                          const QString& branch) {
    fillTotals({clientcode, group, branch}, {clientGrid});
}

void OptionGreeksWindow::showSymbolTotals(const QString& clientcode, const QString& group,
                                          const QString& branch) {
    fillTotals({clientcode, group, branch}, {symbolGrid});
}

greeks::DetailFilter OptionGreeksWindow::detailFilter(QString clientcode, QString group, QString branch,
                                                      const QString& symbol) const {
    const QString level = drillLevelBox->text();
    const QString code = drillCodeBox->text();
    // Both boxes must be filled to count, and then a single key remains: with level B and code X,
    // a call for client Y gives branch X and an empty client and group. The symbol is kept as
    // given.
    if (!level.isEmpty() && !code.isEmpty()) {
        if (level == QLatin1String("B")) {
            branch = code;
            clientcode.clear();
            group.clear();
        } else if (level == QLatin1String("G")) {
            group = code;
            clientcode.clear();
            branch.clear();
        } else if (level == QLatin1String("C")) {
            clientcode = code;
            group.clear();
            branch.clear();
        }
    }
    return {clientcode, group, branch, symbol};
}

bool OptionGreeksWindow::sharesRead(const greeks::TotalsFilter& totals,
                                    const greeks::DetailFilter& detail) const {
    // The shared read gives uncombined detail of every symbol, so a ticked Combined or a given
    // symbol needs a read of its own. The three keys must be equal too, or the detail would cover
    // other clients than the totals.
    return !combinedCheck->isChecked() && detail.symbol.isEmpty() && detail.clientCode == totals.clientCode &&
           detail.group == totals.group && detail.branch == totals.branch;
}

void OptionGreeksWindow::showDetail(QString clientcode, QString group, QString branch,
                                    const QString& symbol) {
    const greeks::DetailFilter filter =
        detailFilter(std::move(clientcode), std::move(group), std::move(branch), symbol);
    // Taken before the read starts, because the lambda runs off the window's thread and Qt widgets
    // may be used only on the main one.
    const bool combined = combinedCheck->isChecked();
    greeks::DetailTable table;
    if (readFigures([&](db::Database& db) {
            table = greeks::readDetailTable(db, filter, combined, std::move(spareDetail_));
        }))
        fillDetail(std::move(table));
}

bool OptionGreeksWindow::fillTotals(const greeks::TotalsFilter& filter, const QList<ui::GridView*>& grids,
                                    greeks::DetailTable* detail,
                                    const std::function<void(db::Database&)>& also) {
    // keys[i] belongs to grids[i], and the totals are matched to both by the same index below. A
    // grid that is none of the upper three counts as the symbol grid.
    std::vector<greeks::TotalsKey> keys;
    for (ui::GridView* view : grids) {
        if (view == branchGrid)
            keys.push_back(greeks::TotalsKey::Branch);
        else if (view == groupGrid)
            keys.push_back(greeks::TotalsKey::Group);
        else if (view == clientGrid)
            keys.push_back(greeks::TotalsKey::Client);
        else
            keys.push_back(greeks::TotalsKey::Symbol);
    }
    // The read runs off the window's thread; the workspace and the spare detail are the window's
    // alone meanwhile (its reads run one at a time).
    std::vector<std::vector<greeks::GreeksTotal>> totals;
    if (!readFigures([&](db::Database& db) {
            if (detail != nullptr) {
                greeks::TotalsAndDetail read =
                    greeks::readTotalsAndDetail(db, filter, keys, &totalsWorkspace_, std::move(spareDetail_));
                totals = std::move(read.totals);
                *detail = std::move(read.detail);
            } else {
                totals = greeks::readTotals(db, filter, keys, &totalsWorkspace_);
            }
            if (also) also(db);
        }))
        return false;
    // Reached only after a successful read, so a failure leaves the grids with their former rows.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QList<QVariantList> rows;
        rows.reserve(static_cast<qsizetype>(totals[i].size()));
        for (const greeks::GreeksTotal& t : totals[i]) {
            // The two layouts must follow symbolColumns and totalsColumns, which put the key third
            // and first.
            if (keys[i] == greeks::TotalsKey::Symbol) {
                rows.append({ui::figureValue(t.pnl), ui::figureValue(t.intrinsic), t.key,
                             ui::figureValue(t.delta), ui::figureValue(t.gamma), ui::figureValue(t.theta),
                             ui::figureValue(t.vega)});
            } else {
                rows.append({t.key, ui::figureValue(t.pnl), ui::figureValue(t.intrinsic),
                             ui::figureValue(t.delta), ui::figureValue(t.gamma), ui::figureValue(t.theta),
                             ui::figureValue(t.vega)});
            }
        }
        grids[static_cast<qsizetype>(i)]->grid()->takeRows(std::move(rows));
    }
    return true;
}

void OptionGreeksWindow::fillDetail(greeks::DetailTable&& table) {
    // The table goes into shared ownership: the row source made below gets a copy of the pointer,
    // and shownDetail_ takes over this one.
    std::shared_ptr<greeks::DetailTable> shown = std::make_shared<greeks::DetailTable>(std::move(table));
    ui::GridModel* model = detailGrid->grid();
    model->clear();  // refilled from the top
    model->takeRows(std::shared_ptr<const ui::GridRowSource>(std::make_shared<const DetailGridRows>(shown)));
    // The grid now holds the new rows only: the old ones' memory is kept for the next read.
    const std::shared_ptr<greeks::DetailTable> old = std::exchange(shownDetail_, std::move(shown));
    // A count of 1 means that the grid's former rows are gone and nobody else uses the old table,
    // so its memory can be moved out. On the first fill old is null; with another owner left, the
    // spare stays as it is.
    if (old != nullptr && old.use_count() == 1) spareDetail_ = std::move(*old);
}

}  // namespace positions
