/*
 * Builds the program's main window and ties its controls to the database connection, the job
 * thread and the online cycle. The constructor makes only widgets, idle timers and menus; startUp
 * then takes over the connection, prepares the data, creates the job thread and the cycle,
 * connects them and starts the timers last. Ticks and buttons go to OnlineCycle, which gets its
 * work from CycleJobs, and the signals of the cycle and of the job thread come back to the labels
 * and the status bar. "Show" queues a refresh itself, while "Save" and "Start Update" go through
 * runRead. Closing runs in the opposite direction: reader, timers, waiting jobs, running job, and
 * the connection at the end.
 */
#include "monitor/ui/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/base/outcome.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/httpgetter.h"
#include "core/jobqueue.h"
#include "core/numbers.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/controls.h"
#include "core/ui/layouts.h"
#include "core/ui/parameterwindow.h"
#include "core/ui/shortwork.h"
#include "margin/ui/margincalculatorwindow.h"
#include "monitor/mainstore.h"
#include "monitor/rates/rateimport.h"
#include "monitor/startup.h"
#include "monitor/trades/bulktradeimport.h"
#include "monitor/trades/tradeimport.h"
#include "monitor/ui/clientdetailwindow.h"
#include "monitor/ui/livegridview.h"
#include "monitor/ui/mainmenu.h"
#include "sms/gatewaystore.h"
#include "sms/tradesms.h"

using ui::ParameterWindow;

namespace monitor {

namespace {

// Set by the constructor and cleared by the destructor if it still points to that window.
// instance() returns it as it is, so it gives null before the window is made and after it is gone.
MainWindow* g_instance = nullptr;

// A box under its caption: the box's and the caption's names, the caption, a tool tip, and
// the member that keeps the caption when the window needs it later.
struct CaptionedBox {
    // A pointer to a member, not to a widget: the table rows can name a field before it holds
    // anything, and the placing functions create the box and store it through this pointer.
    QLineEdit* MainWindow::*box;
    const char* name;
    const char* labelName;
    const char* caption;
    const char* tip = nullptr;
    // Stays null for captions that need not be reached later; the label is then known only to its
    // layout and by its object name.
    QLabel* MainWindow::*label = nullptr;
};

// The boxes under their captions, one column each, in a two-row grid; returns the next column.
int placeCaptionedBoxes(MainWindow& window, QGridLayout* grid, std::initializer_list<CaptionedBox> boxes,
                        int maximumWidth) {
    // Counts the columns filled so far. The five filters of selectionBar take columns 0 to 4, so 5
    // would come back; an empty list gives 0.
    int column = 0;
    for (const CaptionedBox& b : boxes) {
        // b.box is read first and .* then applies it to the window, so this one statement creates
        // the box, stores it in the window's field and keeps a local pointer to it.
        QLineEdit* box = window.*b.box = controls::textBox(QString::fromLatin1(b.name));
        box->setMaximumWidth(maximumWidth);
        if (b.tip != nullptr) box->setToolTip(QString::fromLatin1(b.tip));
        QLabel* caption = controls::label(QString::fromLatin1(b.labelName), QString::fromLatin1(b.caption));
        if (b.label != nullptr) window.*b.label = caption;
        caption->setBuddy(box);
        grid->addWidget(caption, 0, column);
        grid->addWidget(box, 1, column);
        ++column;
    }
    return column;
}

// Figure boxes under their captions, each pair one widget of the row, in the order given.
void placeCaptionedFigures(MainWindow& window, QLayout* row, std::initializer_list<CaptionedBox> boxes,
                           int restingWidth) {
    for (const CaptionedBox& b : boxes) {
        // The local keeps the FigureBox type because setTip is called on it below; the window's
        // field sees the same box as a plain QLineEdit.
        ui::FigureBox* box = controls::figureBox(QString::fromLatin1(b.name), restingWidth);
        window.*b.box = box;
        if (b.tip != nullptr) box->setTip(QString::fromLatin1(b.tip));
        QLabel* caption = controls::label(QString::fromLatin1(b.labelName), QString::fromLatin1(b.caption));
        if (b.label != nullptr) window.*b.label = caption;
        caption->setBuddy(box);
        // Caption and box go into the row as one widget, so that a wrap onto the next line cannot
        // separate them.
        row->addWidget(ui::captioned(caption, box));
    }
}

// An import's status frame: its countdown over the state and counter, "Pause" and "Import".
QGroupBox* importFrame(QGroupBox* frame, QLabel* countdown, QLabel* state, QLineEdit* count,
                       QPushButton* pause, QPushButton* import) {
    // Constructed with the frame, the layout becomes the frame's own, and the widgets added to it
    // become the frame's children and are deleted with it. The countdown spans both columns; the
    // trade and the rate frame share this arrangement.
    auto* grid = new QGridLayout(frame);
    grid->addWidget(countdown, 0, 0, 1, 2);
    grid->addWidget(state, 1, 0);
    grid->addWidget(count, 1, 1);
    grid->addWidget(pause, 2, 0);
    grid->addWidget(import, 2, 1);
    return frame;
}

}  // namespace

// The online cycle's jobs: the trade imports (line by line and through the loader), the rate
// imports, the refresh and the trade SMS.
class MainWindow::CycleJobs final : public OnlineJobs {
public:
    // Keeps a reference to the window, which owns this object through cycleJobs_ and so outlives
    // it.
    explicit CycleJobs(MainWindow& window) : w_(window) {}

    // LineByLine goes to the window's own job; of the remaining variants, Loader takes the
    // refusing form and whatever is left takes the lenient one. A new variant would therefore
    // import leniently unless it gets its own case here.
    CycleJob tradeImport(TradeImportVariant variant) override {
        if (variant == TradeImportVariant::LineByLine) return w_.tradeImportJob();
        // The loader's import that refuses a file with a rejected line, or the one that takes
        // the good lines, with "Update Rate".
        const BulkTradeForm form =
            variant == TradeImportVariant::Loader ? BulkTradeForm::Refusing : BulkTradeForm::Lenient;
        // The check boxes are read while the job is being made, so a click made later does not
        // alter an import that is already under way. It also means that the job must be made on
        // the window's thread, since widgets may not be used from another one.
        return cyclejobs::bulkTradeImport(form,
                                          TradeImportRequest::fromSettings(w_.userIdImportCheck->isChecked()),
                                          w_.updateRateCheck->isChecked(), w_.tradeTableNamed());
    }
    CycleJob rateImport(RateImportVariant variant) override { return cyclejobs::rateImport(variant); }
    CycleJob refresh() override { return w_.refreshJob(); }
    // The first member is the work, the second what is to be shown afterwards; that one is empty,
    // as nothing on the window follows from a sent SMS here. The HTTP getter is created inside the
    // work, so it belongs to the thread that runs the work and lives for one sending only. The
    // gateway passwords are likewise fetched when the job runs, not when it is made.
    CycleJob tradeSms() override {
        return CycleJob{[](db::Database& db, core::Progress& progress) {
                            core::NetworkHttpGetter getter;
                            return sms::sendTradeSms(db, getter, progress, sms::gatewayPasswords());
                        },
                        {}};
    }

private:
    MainWindow& w_;
};

// Nothing here touches the database. Until startUp gets that far, connection_, jobThread_, cycle_
// and liveGrid_ are unset and the timers stand still, so a window whose start-up failed can be
// destroyed like any other: stopJobs finds no job thread and returns.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    g_instance = this;
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Brenit"));
    buildControls();
    buildMenu();
}

MainWindow::~MainWindow() {
    if (g_instance == this) g_instance = nullptr;
    // The jobs must have ended before the members they use are destroyed, and the window's widgets
    // are still whole at this point. After a normal close closeConnection has already done this
    // work, and the second call only stops timers that are already stopped.
    stopJobs();
    if (connection_ && db::Database::shared() == connection_.get()) db::Database::setShared(nullptr);
}

MainWindow* MainWindow::instance() {
    return g_instance;
}

// Precondition: startUp has set the shared connection and closeConnection has not yet withdrawn
// it. Q_ASSERT checks this only in builds where assertions are on. Callers get a reference and
// must not keep it beyond the window's close.
db::Database& MainWindow::sharedConnection() {
    db::Database* shared = db::Database::shared();
    Q_ASSERT(shared != nullptr);
    return *shared;
}

// --- the panels --------------------------------------------------------------------------------

void MainWindow::buildControls() {
    // Made without a parent; setCentralWidget below hands it to the window. The call to
    // selectionBar has to come before the loop over the hidden boxes further down, because it
    // creates the two boxes which that loop uses.
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addLayout(selectionBar());

    auto* leftPanel = new QWidget;
    auto* left = new QVBoxLayout(leftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    // Field name and object name differ throughout: tradeImportFrame is "Frame1" and tradeLinesBox
    // is "Text3". Searches with findChild go by the object name, and refreshLiveMargin uses that
    // of showButton as its key in the job queue, so the strings are more than decoration.
    tradeImportFrame = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Trade Import Status"));
    tradeCountdownLabel = controls::label(QStringLiteral("Label10"), QString());
    tradeStatusLabel = controls::statusLabel(QStringLiteral("Label12"), QStringLiteral("Idle"));
    tradeLinesBox = controls::statusField(QStringLiteral("Text3"));
    pauseTradeButton = controls::button(QStringLiteral("Command2"), QStringLiteral("Pause"));
    importTradeButton = controls::button(QStringLiteral("Command5"), QStringLiteral("Import"));
    left->addWidget(importFrame(tradeImportFrame, tradeCountdownLabel, tradeStatusLabel, tradeLinesBox,
                                pauseTradeButton, importTradeButton));
    rateImportFrame =
        controls::groupBox(QStringLiteral("Frame2"), QStringLiteral("Closing Rate Import Status"));
    rateCountdownLabel = controls::label(QStringLiteral("Label13"), QString());
    rateStatusLabel = controls::statusLabel(QStringLiteral("Label11"), QStringLiteral("Idle"));
    rateLinesBox = controls::statusField(QStringLiteral("Text4"));
    pauseRateButton = controls::button(QStringLiteral("Command3"), QStringLiteral("Pause"));
    importRateButton = controls::button(QStringLiteral("Command6"), QStringLiteral("Import"));
    left->addWidget(importFrame(rateImportFrame, rateCountdownLabel, rateStatusLabel, rateLinesBox,
                                pauseRateButton, importRateButton));
    left->addLayout(refreshControls());
    left->addWidget(optionsPanel());
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addLayout(figuresRow());
    marginGrid = new ui::GridView;
    marginGrid->setObjectName(QStringLiteral("Grid1"));
    totalsGrid = new ui::GridView;
    totalsGrid->setObjectName(QStringLiteral("GridTotal"));
    // The stretch of 1 gives spare height to the margin grid; the totals grid with 0 keeps to the
    // height it needs.
    right->addWidget(marginGrid, 1);
    right->addWidget(totalsGrid, 0);
    detailHintLabel =
        controls::label(QStringLiteral("Label4"), QStringLiteral("^ Click on Row Header for Details"));
    detailHintLabel->setStyleSheet(QStringLiteral("color: darkblue;"));
    right->addWidget(detailHintLabel);
    right->addWidget(exchangeMarginPanel());

    // The grid takes whatever room is left; the left-hand column scrolls when the window is too
    // short for it, and the figures wrap onto more lines when it is too narrow for them.
    auto* body = new QHBoxLayout;
    auto* leftColumn = new ui::ScrollingColumn(leftPanel);
    leftColumn->setObjectName(QStringLiteral("leftColumn"));
    body->addWidget(leftColumn, 0);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);
    // The second and third near expiries are kept out of sight.
    for (QLineEdit* hidden : {secondExpiryBox, thirdExpiryBox}) {
        // These two boxes stand in no layout, so nothing else gives them a parent. With central as
        // parent they are deleted with the window and cannot appear as windows of their own;
        // refreshJob still writes the expiries into them.
        hidden->setParent(central);
        hidden->hide();
    }
    // The status bar is there from the start: the first message shown in it does not make the
    // window taller. Its tool tip holds the whole of the message shown, and goes with it.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        // Qt also sends this signal with an empty text when a message times out or is cleared,
        // which is how the tool tip goes without further help from the callers.
        if (message.isEmpty()) statusBar()->setToolTip(QString());
    });
    buildTimers();
    // Without a screen 1366 x 768 is assumed, from which openingSize makes 1350 x 720.
    resize(openingSize(screen() != nullptr ? screen()->availableGeometry().size() : QSize(1366, 768)));
}

void MainWindow::showStatusMessage(const QString& text, int timeout) {
    QStatusBar* bar = statusBar();
    // The message is drawn inside the bar's margins and beside its size grip; a bar not yet shown
    // has no width of its own to cut to.
    const int room = std::max(bar->contentsRect().width() - 24, 40);
    // With a contents width of 600 the text gets 576 pixels; with 50 the sum would be 26, and the
    // lower limit of 40 applies. While the bar is not visible the text goes in uncut.
    const QString shown = bar->isVisible() ? bar->fontMetrics().elidedText(text, Qt::ElideRight, room) : text;
    bar->showMessage(shown, timeout);
    // Comes after showMessage, so the handler for the change of message has already run and cannot
    // remove the new tip. A text that fits clears the tip, or the one of an earlier, longer
    // message would remain.
    bar->setToolTip(shown == text ? QString() : text);
}

QSize MainWindow::openingSize(const QSize& available) {
    // The window's own size: the frame around it (the title bar and the borders) takes up to this
    // much more of the screen, which the window has not got yet when it opens.
    const QSize frame(16, 48);
    // boundedTo takes the smaller value in each direction separately. On 1920 x 1080 there remain
    // 1904 x 1032, so the window opens at its full 1360 x 860; on 1366 x 768 there remain 1350 x
    // 720, and both values shrink.
    return QSize(1360, 860).boundedTo(available - frame);
}

// The selection bar: "Data Selection", the scope, the filters and "Show".
QLayout* MainWindow::selectionBar() {
    auto* bar = new QHBoxLayout;
    dataSelectionFrame = controls::groupBox(QStringLiteral("Frame3"), QStringLiteral("Data Selection"));
    clientsOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("C"));
    proOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("P"));
    allAccountsOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("All"), true);
    auto* selection = new QHBoxLayout(dataSelectionFrame);
    // Qt makes radio buttons exclude each other when they share a parent. Adding them to this
    // frame's layout gives the three the same parent and keeps them apart from the scope buttons.
    for (QRadioButton* option : {clientsOption, proOption, allAccountsOption}) selection->addWidget(option);
    bar->addWidget(dataSelectionFrame);

    // Needs a frame of its own: in one frame with the selection above, choosing "Margin Only"
    // would switch off the choice among "C", "P" and "All".
    scopeFrame = controls::groupBox(QStringLiteral("Frame4"));
    marginOnlyOption = controls::radio(QStringLiteral("Option6"), QStringLiteral("Margin Only"));
    profitLossOnlyOption = controls::radio(QStringLiteral("Option5"), QStringLiteral("P/L Only"));
    allFiguresOption = controls::radio(QStringLiteral("Option4"), QStringLiteral("All"), true);
    auto* scope = new QHBoxLayout(scopeFrame);
    for (QRadioButton* option : {marginOnlyOption, profitLossOnlyOption, allFiguresOption})
        scope->addWidget(option);
    bar->addWidget(scopeFrame);

    auto* filters = new QGridLayout;
    placeCaptionedBoxes(*this, filters,
                        {{&MainWindow::clientCodeBox, "Text2", "Label9", "Client Code"},
                         {&MainWindow::branchBox, "Text15", "Label22", "Branch"},
                         {&MainWindow::clientGroupBox, "Text17", "Label23", "Group"},
                         {&MainWindow::nearExpiryBox, "Text6", "Label17", "Near Expiry"},
                         {&MainWindow::ignoreCodeBox, "Text5", "Label16", "Ignore Code"}},
                        110);
    // Has to follow placeCaptionedBoxes, which is what fills clientCodeBox.
    controls::holdCodeInCapitals(clientCodeBox);
    // Created here but added to no layout; buildControls gives both boxes a parent and hides them.
    secondExpiryBox = controls::textBox(QStringLiteral("Text26"));
    thirdExpiryBox = controls::textBox(QStringLiteral("Text27"));
    bar->addLayout(filters);

    showButton = controls::button(QStringLiteral("Command1"), QStringLiteral("Show"));
    showButton->setMinimumHeight(40);
    bar->addWidget(showButton);
    bar->addStretch(1);
    return bar;
}

// The refresh's countdown and status, "Pause Timer", "B Start" and the SMS controls.
QLayout* MainWindow::refreshControls() {
    pauseRefreshButton = controls::button(QStringLiteral("Command4"), QStringLiteral("Pause Timer"));
    refreshCountdownLabel = controls::label(QStringLiteral("Label14"), QString());
    refreshStatusLabel = controls::statusLabel(QStringLiteral("Label15"), QStringLiteral("Refreshing...."));
    refreshStatusLabel->setStyleSheet(QStringLiteral("color: blue;"));
    startReceiverButton = controls::button(QStringLiteral("Command8"), QStringLiteral("B Start"));
    sendSmsButton = controls::button(QStringLiteral("Command7"), QStringLiteral("Send SMS"));
    // The dash stands until the cycle sends its first text for the SMS timer.
    smsCountdownLabel = controls::label(QStringLiteral("Label5"), QStringLiteral("-"));
    auto* grid = new QGridLayout;
    grid->addWidget(refreshCountdownLabel, 0, 0, 1, 2);
    grid->addWidget(refreshStatusLabel, 1, 0, 1, 2);
    grid->addWidget(pauseRefreshButton, 2, 0);
    grid->addWidget(startReceiverButton, 2, 1);
    grid->addWidget(sendSmsButton, 3, 0);
    grid->addWidget(smsCountdownLabel, 3, 1);
    return grid;
}

// The refresh's options, one check box a line.
QGroupBox* MainWindow::optionsPanel() {
    auto* panel = new QGroupBox;
    auto* checks = new QVBoxLayout(panel);
    checks->setSpacing(2);
    // Returns the new box so that it can be created, placed and stored in one statement. The order
    // of the calls is the order on the panel, and a box starts unticked unless true is passed.
    auto add = [checks](const QString& name, const QString& caption, bool checked = false) {
        QCheckBox* check = controls::checkBox(name, caption, checked);
        checks->addWidget(check);
        return check;
    };
    workingClientsOnlyCheck =
        add(QStringLiteral("Check2"), QStringLiteral("Show Working Clients only"), true);
    optionPlInSpanCheck = add(QStringLiteral("Check3"), QStringLiteral("Include Option P/L into SPAN"));
    spanOnlyForUsedCheck = add(QStringLiteral("Check5"), QStringLiteral("Consider Only Span for Used %"));
    excludeOptionOpeningCheck =
        add(QStringLiteral("Check8"), QStringLiteral("Exclude Option Opening Position"));
    // Made without add because this box shares its line with the next one; add would give it a
    // line of its own.
    tradingCodeBasisCheck = controls::checkBox(QStringLiteral("Check10"),
                                               QStringLiteral("Calc Mgn on Trading Code Basis (Show Sep.)"));
    allCodesAsProCheck = controls::checkBox(QStringLiteral("Check11"), QString());
    allCodesAsProCheck->setToolTip(QStringLiteral("Compulsory Consider all Code as PRO"));
    // Matches the unticked box beside it at the start. From then on followTradingCodeBasis decides
    // after a click on that box.
    allCodesAsProCheck->setEnabled(false);
    auto* tradingCode = new QHBoxLayout;
    tradingCode->addWidget(tradingCodeBasisCheck);
    tradingCode->addWidget(allCodesAsProCheck);
    tradingCode->addStretch(1);
    checks->addLayout(tradingCode);
    calcOptionValueCheck = add(QStringLiteral("Check4"), QStringLiteral("Calc Option Value"));
    showSavedDataCheck = add(QStringLiteral("Check6"), QStringLiteral("SHOW SAVED DATA"));
    userIdImportCheck = add(QStringLiteral("Check1"), QStringLiteral("UserID wise Import"));
    crossMarginCheck = add(QStringLiteral("Check12"), QStringLiteral("Calc Cross Margin (NSE vs FO)"));
    updateRateCheck = add(QStringLiteral("Check9"), QStringLiteral("Update Rate"));
    newCheck = add(QStringLiteral("Check7"), QStringLiteral("New"));
    // A hidden widget takes up no room in a Qt layout, so no gap shows on the panel, yet the field
    // remains usable.
    newCheck->hide();
    repairOptionRatesCheck =
        add(QStringLiteral("Check13"),
            QStringLiteral("Update Opt Rate = Strikeprice - Fut Rate Where Opt Rate = 0"), true);
    // The caption is long, and the tip takes its text from the box itself, so the two cannot drift
    // apart.
    repairOptionRatesCheck->setToolTip(repairOptionRatesCheck->text());
    saveForComparisonCheck = add(QStringLiteral("Check14"), QStringLiteral("Save for Comparison"));
    return panel;
}

// The figures over the grid, each under its caption ("Used-new %" and its caption are hidden
// for one client firm). Each box shows its whole figure; the row wraps when it runs out of width.
QLayout* MainWindow::figuresRow() {
    auto* row = new ui::WrappingRow(3);
    // The rows are filled by position, so the row for "Used-new %" has to pass nullptr for the tip
    // in order to reach the last member. It is the one caption here that is kept in a field.
    placeCaptionedFigures(
        *this, row,
        {{&MainWindow::totalMarginBox, "Text7", "Label18", "Total Margin"},
         {&MainWindow::usedPercentBox, "Text9", "Label20", "Used %"},
         {&MainWindow::usedNewPercentBox, "Text13", "Label19", "Used-new %", nullptr,
          &MainWindow::usedNewPercentLabel},
         {&MainWindow::usedSpanPercentBox, "Text16", "Label1", "Used SPAN%"},
         {&MainWindow::usedInitialPercentBox, "Text10", "Label6", "Used Init Mgn%"},
         {&MainWindow::exposureBodBox, "Text14", "Label21", "Expo BOD"},
         {&MainWindow::exposurePercentBox, "Text12", "Label8", "Expo%"},
         {&MainWindow::initialAndPreviousPercentBox, "Text11", "Label7", "Init+Prev Mgn%"},
         {&MainWindow::tradeCountBox, "Text8", "Label3", "No Of Trades"},
         {&MainWindow::lastTradeTimeBox, "Text1", "Label2", "Last Trade Time"},
         {&MainWindow::lastCloseTimeBox, "Text25", "Label31", "Last Close Time (BroadCast)"}},
        130);
    // The box exists only after placeCaptionedFigures has run. The other figures in this row are
    // left blank at this point.
    exposureBodBox->setText(QStringLiteral("0"));
    return row;
}

// "Exchange Margin": the deposit and what the exchange's margins use of it, with "Save". The
// boxes show their whole figures and wrap like the figures over the grid.
QGroupBox* MainWindow::exchangeMarginPanel() {
    exchangeMarginFrame = controls::groupBox(QStringLiteral("Frame5"), QStringLiteral("Exchange Margin"));
    auto* row = new ui::WrappingRow(3, exchangeMarginFrame);
    // Of these boxes depositBox is the one the user saves: startUp fills it and saveDeposit reads
    // it back.
    placeCaptionedFigures(*this, row,
                          {{&MainWindow::depositBox, "Text18", "Label24", "Deposit"},
                           {&MainWindow::usedInitialMarginBox, "Text19", "Label25", "Used Init Mgn"},
                           {&MainWindow::usedInitialOfDepositBox, "Text22", "Label28", "Used Init %",
                            "Init/(Deposit-Exp.)*100"},
                           {&MainWindow::availableDepositBox, "Text20", "Label26", "Available(Dep.-Init.)"},
                           {&MainWindow::exposureMarginBox, "Text21", "Label27", "Exp.Mgn."},
                           {&MainWindow::usedExposureOfDepositBox, "Text23", "Label29", "Used Exp. %",
                            "Exp./(Deposit-Init.)*100"},
                           {&MainWindow::mtmBox, "Text24", "Label30", "MTM"}},
                          130);
    saveDepositButton = controls::button(QStringLiteral("Command9"), QStringLiteral("Save"));
    row->addWidget(saveDepositButton);
    return exchangeMarginFrame;
}

// The online cycle's four one-second timers; they start once the start-up has succeeded.
void MainWindow::buildTimers() {
    // timers and names belong together by index, so a timer added to one needs its name at the
    // same place in the other, and the loop's limit of 4 has to grow with them. Created with this
    // as parent, the timers are deleted by the window.
    QTimer* MainWindow::*const timers[] = {&MainWindow::tradeTimer, &MainWindow::rateTimer,
                                           &MainWindow::dataTimer, &MainWindow::smsTimer};
    const char* const names[] = {"TradeTimer", "RateTimer", "DataTimer", "SMSTimer"};
    for (int i = 0; i < 4; ++i) {
        QTimer* timer = this->*timers[i] = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(names[i]));
        timer->setInterval(1000);
    }
}

// The menu bar from its rows; a command without an action stays unavailable.
void MainWindow::buildMenu() {
    for (const mainmenu::Menu& menu : mainmenu::menus()) {
        // Serves as both the parent and the container of the actions that follow: the bar itself
        // for a group without a caption, otherwise the menu just created.
        QWidget* where = menuBar();
        if (!menu.caption.isEmpty()) {
            QMenu* m = menuBar()->addMenu(menu.caption);
            m->setObjectName(menu.name);
            where = m;
        }
        for (const mainmenu::Command& command : menu.commands) {
            auto* action = new QAction(command.caption, where);
            action->setObjectName(command.name);
            where->addAction(action);
            // An empty std::function tests false, and calling one would throw, so such a command
            // gets no connection and is greyed out. The lambda keeps its own copy of the action
            // and hands it this window when the command is chosen.
            if (command.run)
                connect(action, &QAction::triggered, this, [this, run = command.run] { run(*this); });
            else
                action->setEnabled(false);
        }
    }
    // Looked up after the loop, when the menus exist. findChild returns null if no menu has the
    // name, so these strings must match the ones in mainmenu.cpp.
    masterMenu = menuBar()->findChild<QMenu*>(QStringLiteral("menuMaster"));
    importsMenu = menuBar()->findChild<QMenu*>(QStringLiteral("menuImports"));
    processMenu = menuBar()->findChild<QMenu*>(QStringLiteral("menuProcess"));
    reportsMenu = menuBar()->findChild<QMenu*>(QStringLiteral("menuReports"));
}

// --- menu commands -----------------------------------------------------------------------------

void MainWindow::openParameters() {
    // Choosing the command again brings the same window forward and runs this line once more.
    // Without UniqueConnection each choice would add a connection, and after three of them one
    // reload would call showSettings three times. Qt can recognise the duplicate because the slot
    // is a member function and not a lambda.
    if (ParameterWindow* window = windows_.open<ParameterWindow>(false, sharedConnection(), this))
        connect(window, &ParameterWindow::reloaded, this, &MainWindow::showSettings, Qt::UniqueConnection);
}

void MainWindow::openClientDetail(const QString& client) {
    // The factory holds client by reference, so it has to run before this method returns. The
    // final true makes the window modal.
    windows_.show(
        ui::WindowRegistry::keyOf<ClientDetailWindow>(),
        [this, &client]() -> QWidget* {
            auto* detail = new ClientDetailWindow(sharedConnection(), client, this);
            // With detail as the context object the connection ends when the detail window is
            // destroyed. The same pointer is passed on as the window over which the calculator
            // opens.
            connect(detail, &ClientDetailWindow::marginSymbolChosen, detail,
                    [this, detail](const QString& symbol, const QString& code, const QString& upto) {
                        openMarginCalculator(detail, symbol, code, upto);
                    });
            // If loading fails the factory returns null, so no half-filled detail is handed to the
            // registry for showing.
            if (!ui::WindowRegistry::runOpeningStep(detail, [detail] { detail->load(); })) return nullptr;
            return detail;
        },
        true);
}

// The calculator shows the symbol's margins modally over the detail; one opened from the menu
// already is the one used (shown modally now).
void MainWindow::openMarginCalculator(QWidget* over, const QString& symbol, const QString& client,
                                      const QString& positionUpto) {
    using margincalc::MarginCalculatorWindow;
    // The key comes from the class alone, and the menu's "Margin Calc" opens the same class, so a
    // calculator opened there is found here.
    const QString key = ui::WindowRegistry::keyOf<MarginCalculatorWindow>();
    if (auto* open = qobject_cast<MarginCalculatorWindow*>(windows_.find(key))) {
        // Qt applies a change of modality only when a window is shown again, so the calculator has
        // to be hidden before it can come back as a modal one. It gets the new symbol while it is
        // out of sight.
        open->hide();
        open->showSymbolMargin(symbol, client, positionUpto);
    }
    windows_.show(
        key,
        [&]() -> QWidget* {
            auto* calculator = new MarginCalculatorWindow(sharedConnection(), over);
            // Form_Load has to succeed before the symbol's margins are asked for; on failure null
            // goes back and the symbol is not looked up at all.
            if (!ui::WindowRegistry::runOpeningStep(calculator, [calculator] { calculator->Form_Load(); }))
                return nullptr;
            calculator->showSymbolMargin(symbol, client, positionUpto);
            return calculator;
        },
        true);
}

// Called by startUp and again whenever the parameter window reports a reload. It leaves the
// deposit box alone, so an amount typed there but not yet saved survives a reload.
void MainWindow::showSettings(const functions::SettingsRowControls& controls) {
    userIdImportCheck->setChecked(controls.userIdImport);
    calcOptionValueCheck->setChecked(controls.optionPremium);
    totalMarginBox->setText(controls.limitText);
}

void MainWindow::startUpdate() {
    runRead(QStringLiteral("Start Update"), [](db::Database& db) { return schema::StartUpdate(db); });
}

bool MainWindow::runRead(const QString& name, const std::function<core::Outcome(db::Database& db)>& work) {
    // Created on first use, so closeEvent has to allow for a null reader_. It is given the
    // connection's settings and not the connection itself.
    if (!reader_) {
        reader_ = std::make_unique<ui::WindowReader>(*this, connection_->settings());
        reader_->setWaitTold([this](const QString& running) {
            // Both branches below rely on this text. Its part before the percent sign, "Waits for
            // ", serves to recognise the message: when the waiting is over the bar is cleared only
            // if it still shows that text, and a message that has replaced it stays.
            const QString waits = QStringLiteral("Waits for %1 to end.");
            if (!running.isEmpty())
                showStatusMessage(waits.arg(running));
            else if (statusBar()->currentMessage().startsWith(waits.section(QLatin1Char('%'), 0, 0)))
                statusBar()->clearMessage();
        });
    }
    const bool ranToEnd = reader_->run(name, work);
    // closeEvent sets closeAfterRead_ when the user closes the window during a read. Once no read
    // is left the close is asked for again, but queued: closing destroys reader_, and the callers
    // of runRead should have returned by then. The flag is cleared first so that one wish to close
    // leads to one close.
    if (closeAfterRead_ && !reader_->isReading()) {
        closeAfterRead_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return ranToEnd;
}

// --- start-up ----------------------------------------------------------------------------------

bool MainWindow::startUp(const db::ConnectionSettings& settings) {
    // Set before the connection is opened; the other overload fills these two only if they are
    // still empty, so the values given here win.
    serviceAlias = settings.serviceAlias;
    databaseUser = settings.user;
    std::unique_ptr<db::Database> connection;
    // The work fills connection by reference and so must have ended when runShortWork returns. If
    // opening fails the && below stops there, and the second overload is not entered without a
    // connection.
    const bool opened = ui::runShortWork([&settings, &connection] {
        connection = db::Database::open(settings, QStringLiteral("Con3"));
        return core::Outcome();
    });
    return opened && startUp(std::move(connection));
}

bool MainWindow::startUp(std::unique_ptr<db::Database> connection) {
    // The window owns the connection from here on; the shared pointer set below only borrows it.
    // The argument must not be null, as its settings are read straight away.
    connection_ = std::move(connection);
    if (serviceAlias.isEmpty()) serviceAlias = connection_->settings().serviceAlias;
    if (databaseUser.isEmpty()) databaseUser = connection_->settings().user;
    db::Database::setShared(connection_.get());
    db::Database& db = *connection_;

    startup::Result start;
    {
        core::BusyCursor busy;
        // The inner block ends the hourglass before any message appears, so a box that waits for
        // the user is not shown under a busy cursor.
        start = startup::prepare(db);
    }
    // Stands before the check for failure, so a caption that was found is shown even when a later
    // step of the preparation failed.
    if (start.caption) setWindowTitle(*start.caption);
    if (!start.ok()) {
        core::showMessages(start.outcome);
        // Withdrawn before the connection is destroyed, or the shared pointer would point to an
        // object that no longer exists. The job thread and the cycle have not been made yet, so
        // there is nothing else to undo.
        db::Database::setShared(nullptr);
        connection_.reset();
        return false;
    }
    LiveGridView::layoutGrids(*marginGrid, *totalsGrid);
    showSettings(start.controls);
    // Set here and not in showSettings, which also runs on later reloads.
    depositBox->setText(start.controls.depositText);

    // Has to exist before the cycle starts, because refreshJob asks it for the data holder of a
    // new refresh.
    liveGrid_ = new LiveGridView(*this, this);
    // A click in the live grid's first column opens that client's detail, modally and afresh.
    liveGrid_->setClientDetailOpener([this](const QString& client) { openClientDetail(client); });
    // The long jobs run on their own thread and connection, one at a time.
    jobThread_ = std::make_unique<core::JobThread>(db.settings());
    core::JobRunner::setShared(jobThread_.get());
    showJobs();
    cycleJobs_ = std::make_unique<CycleJobs>(*this);
    // The order matters from here to the end: the cycle needs the connection, the job maker and
    // the job thread, so it is made after them. showCycle and connectCycle come before start(), so
    // that what the cycle reports while starting reaches the labels and the check boxes' states
    // are already known to it.
    cycle_ = new OnlineCycle(db, *cycleJobs_, *jobThread_, this);
    showCycle();
    connectCycle();
    cycle_->start();
    // A new desk's imports wait for their files: said once, where the desk sets them.
    if (const QString note = OnlineCycle::unsetFilesNote(); !note.isEmpty()) showStatusMessage(note);
    functions::gSmsCountdown = 300;
    // Last of all, so that the first tick finds the cycle started, the signals connected and the
    // SMS countdown set.
    for (QTimer* timer : {tradeTimer, rateTimer, dataTimer, smsTimer}) timer->start();
    return true;
}

// --- the online cycle --------------------------------------------------------------------------

// The cycle's state on the controls: each timer's countdown label, its QTimer and its pause
// button, and the SMS controls.
void MainWindow::showCycle() {
    using Timer = OnlineCycle::Timer;
    connect(cycle_, &OnlineCycle::labelChanged, this, [this](Timer timer, const QString& text) {
        QLabel* label = timer == Timer::Trade  ? tradeCountdownLabel
                        : timer == Timer::Rate ? rateCountdownLabel
                        : timer == Timer::Data ? refreshCountdownLabel
                                               : smsCountdownLabel;
        // setText alone would paint at the next turn of the event loop; repaint() draws the label
        // at once, even if the code that sent the signal goes on working.
        label->setText(text);
        label->repaint();
    });
    connect(cycle_, &OnlineCycle::enabledChanged, this, [this](Timer timer, bool enabled) {
        QTimer* t = timer == Timer::Trade  ? tradeTimer
                    : timer == Timer::Rate ? rateTimer
                    : timer == Timer::Data ? dataTimer
                                           : smsTimer;
        if (enabled)
            t->start();
        else
            t->stop();
    });
    // Whatever is neither Trade nor Rate ends at the refresh button. connectCycle offers a pause
    // for the trade, rate and data timers only; the SMS timer has no such button.
    connect(cycle_, &OnlineCycle::pauseCaptionChanged, this, [this](Timer timer, const QString& caption) {
        QPushButton* b = timer == Timer::Trade  ? pauseTradeButton
                         : timer == Timer::Rate ? pauseRateButton
                                                : pauseRefreshButton;
        b->setText(caption);
    });
    connect(cycle_, &OnlineCycle::smsControlsVisibleChanged, this, [this](bool visible) {
        smsCountdownLabel->setVisible(visible);
        sendSmsButton->setVisible(visible);
    });
    connect(cycle_, &OnlineCycle::jobWaiting, this,
            [this](Timer timer, const QString& job, const QString& running) {
                const QString text =
                    job + QStringLiteral(" waits for ") + running + QStringLiteral(" to end.");
                // The SMS timer has no status label, so its waiting shows only on the status bar,
                // for 5000 milliseconds.
                if (ui::StatusLabel* label = statusLabel(timer)) label->setText(text);
                showStatusMessage(text, 5000);
            });
    connect(cycle_, &OnlineCycle::jobReported, this,
            [this](Timer timer, bool fromButton, const core::Outcome& outcome) {
                // The user who pressed a button gets the messages directly; what a timer started
                // is reported quietly through reportTimerJob.
                if (fromButton)
                    core::showMessages(outcome);
                else
                    reportTimerJob(timer, outcome);
            });
}

// What the job thread reports: the trade frame's state and counter, the refresh's label; the
// SMS timer rests while a refresh runs.
void MainWindow::showJobs() {
    // With this as the context object, Qt delivers the signals of showJobs on the window's thread
    // even when they are sent from the job thread, which is why the lambdas may touch widgets.
    connect(jobThread_.get(), &core::JobRunner::jobStarted, this, [this](const QString& job) {
        if (ui::StatusLabel* label = statusLabel(job)) label->setText(idleStatus(job));
        if (job == kDataRefreshJob) smsTimer->stop();
    });
    connect(jobThread_.get(), &core::JobRunner::statusChanged, this,
            [this](const QString& job, const QString& text) {
                if (ui::StatusLabel* label = statusLabel(job)) label->setText(text);
            });
    connect(jobThread_.get(), &core::JobRunner::valueChanged, this,
            [this](const QString& job, qint64 done, qint64) {
                // A negative count empties the box: 1250 shows "1250" and -1 shows nothing. A job
                // other than the two imports leaves both boxes as they are.
                if (job == kTradeImportJob)
                    tradeLinesBox->setText(done < 0 ? QString() : QString::number(done));
                if (job == kRateImportJob)
                    rateLinesBox->setText(done < 0 ? QString() : QString::number(done));
            });
    connect(jobThread_.get(), &core::JobRunner::jobEnded, this, [this](const QString& job) {
        if (job == kDataRefreshJob) smsTimer->start();
    });
}

// Returns null for a job without a label, such as the trade SMS, so callers have to test the
// result.
ui::StatusLabel* MainWindow::statusLabel(const QString& job) const {
    if (job == kTradeImportJob) return tradeStatusLabel;
    if (job == kRateImportJob) return rateStatusLabel;
    if (job == kDataRefreshJob) return refreshStatusLabel;
    return nullptr;
}

ui::StatusLabel* MainWindow::statusLabel(OnlineCycle::Timer timer) const {
    using Timer = OnlineCycle::Timer;
    return timer == Timer::Trade  ? tradeStatusLabel
           : timer == Timer::Rate ? rateStatusLabel
           : timer == Timer::Data ? refreshStatusLabel
                                  : nullptr;
}

QString MainWindow::idleStatus(const QString& job) {
    // The refresh's label is blank when it has nothing to say, while the import labels read
    // "Idle". showJobs also sets this text when a job starts, which removes what the previous run
    // left there.
    return job == kDataRefreshJob ? QString() : QStringLiteral("Idle");
}

// A timer job's messages go to its status label and, once per distinct text, to the status bar:
// a failing import (a missing trade file) never opens a box on every tick.
void MainWindow::reportTimerJob(OnlineCycle::Timer timer, const core::Outcome& outcome) {
    // The timer's value is the index into the array, so each timer remembers its own last text,
    // and the failure of one import does not silence the other's.
    QString& last = lastTimerReport_[static_cast<int>(timer)];
    if (outcome.messages.isEmpty()) {
        // Forgetting the text after a run without messages means that the same failure is
        // announced again if it returns later.
        last.clear();
        return;
    }
    QStringList texts;
    // simplified() turns line breaks and runs of spaces into single spaces, as label and bar have
    // one line. Two messages "No file" and "Try later" become "No file | Try later".
    for (const msg::Message& message : outcome.messages) texts << message.text.simplified();
    const QString text = texts.join(QStringLiteral(" | "));
    // The label is written on every report, because the start of the job reset it; the status bar
    // is left alone while the text stays the same.
    if (ui::StatusLabel* label = statusLabel(timer)) label->setText(text);
    if (text != last) showStatusMessage(text);
    last = text;
}

// The timers, buttons and check boxes that drive the cycle.
void MainWindow::connectCycle() {
    using Timer = OnlineCycle::Timer;
    // The ticks go straight to the cycle, which decides when a job is due; the window itself
    // counts nothing.
    connect(tradeTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickTrade);
    connect(rateTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickRate);
    connect(dataTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickData);
    connect(smsTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickSms);
    connect(pauseTradeButton, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Trade); });
    connect(pauseRateButton, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Rate); });
    connect(pauseRefreshButton, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Data); });
    connect(importTradeButton, &QPushButton::clicked, cycle_, &OnlineCycle::importTradeNow);
    connect(importRateButton, &QPushButton::clicked, cycle_, &OnlineCycle::importRateNow);
    connect(sendSmsButton, &QPushButton::clicked, cycle_, &OnlineCycle::sendSmsNow);
    connect(showButton, &QPushButton::clicked, this, [this] { refreshLiveMargin(); });
    connect(startReceiverButton, &QPushButton::clicked, this, [this] { startBroadcastReceiver(); });
    connect(saveDepositButton, &QPushButton::clicked, this, [this] { saveDeposit(); });
    connect(tradingCodeBasisCheck, &QCheckBox::clicked, this, [this] { followTradingCodeBasis(); });
    // toggled also reports a change made by code, whereas clicked above answers only to the user.
    connect(showSavedDataCheck, &QCheckBox::toggled, cycle_, &OnlineCycle::setShowSavedData);
    connect(updateRateCheck, &QCheckBox::toggled, cycle_, &OnlineCycle::setUpdateRate);
    connect(repairOptionRatesCheck, &QCheckBox::toggled, cycle_, &OnlineCycle::setRepairOptions);
    // toggled fires on changes only, so the cycle would not learn the states the boxes begin with.
    // repairOptionRatesCheck, for one, starts ticked.
    cycle_->setShowSavedData(showSavedDataCheck->isChecked());
    cycle_->setUpdateRate(updateRateCheck->isChecked());
    cycle_->setRepairOptions(repairOptionRatesCheck->isChecked());
}

CycleJob MainWindow::tradeImportJob() {
    return cyclejobs::tradeImport(TradeImportRequest::fromSettings(userIdImportCheck->isChecked()),
                                  tradeTableNamed());
}

cyclejobs::TableNamed MainWindow::tradeTableNamed() {
    // The import calls this with the name of its day table. The lambda holds this, so it must not
    // be called after the window is gone; stopJobs waits for a running job for that reason too.
    return [this](const QString& table) { tradeDayTable = table; };
}

// --- the live margin refresh -------------------------------------------------------------------

RefreshRequest MainWindow::refreshRequest() const {
    // Copies the controls' values into a plain object, so that the work on the job thread needs no
    // widget. It must itself be called on the window's thread.
    RefreshRequest request;
    request.showSavedData = showSavedDataCheck->isChecked();
    request.scope = profitLossOnlyOption->isChecked() ? RefreshScope::ProfitLossOnly
                    : marginOnlyOption->isChecked()   ? RefreshScope::MarginOnly
                                                      : RefreshScope::All;
    request.clientCode = clientCodeBox->text();
    // With neither "C" nor "P" chosen the request covers all accounts, which is also the choice
    // the window opens with.
    request.selection = clientsOption->isChecked() ? ClientSelection::Clients
                        : proOption->isChecked()   ? ClientSelection::Pro
                                                   : ClientSelection::All;
    request.tradingCodeBasis = tradingCodeBasisCheck->isChecked();
    request.allCodesAsPro = allCodesAsProCheck->isChecked();
    request.saveForComparison = saveForComparisonCheck->isChecked();
    request.calcOptionValue = calcOptionValueCheck->isChecked();
    // The refresh keeps what it read for the next run unless the settings file turns it off.
    request.incremental = core::AppSettings().value(QStringLiteral("refresh/incremental"), true).toBool();
    return request;
}

CycleJob MainWindow::refreshJob() {
    // The site's client codes: those that get the cross-margin benefit, and the one that besides
    // the member id keeps no peak margin (both empty unless the settings file names them).
    const core::AppSettings site;
    const QStringList benefitClients =
        site.value(QStringLiteral("refresh/crossMarginClients")).toStringList();
    const QString peakExcluded = site.value(QStringLiteral("refresh/peakExcludedClient")).toString();

    const RefreshRequest request = refreshRequest();
    // Work and display share this holder: the stages fill it on the job thread, and shown reads it
    // afterwards. The shared pointer keeps it alive until the last of the lambdas that hold it is
    // gone.
    std::shared_ptr<LiveGridView::RefreshData> grid = liveGrid_->startRefresh();
    // The optional inside stays empty unless the work supplies the expiries; the three boxes then
    // keep their former texts.
    auto nearExpiries = std::make_shared<std::optional<NearExpiryTexts>>();
    RefreshStages stages = computingStages(benefitClients, peakExcluded);
    // Adds the grid's part to the stages, so it has to come before refreshWork is given them.
    LiveGridView::plugInto(stages, grid);
    // The summary's "Validate" messages come back in the refresh's outcome.
    auto work =
        cyclejobs::refreshWork(&refresh_, request, stages, nearExpiries, [grid](core::Outcome& outcome) {
            if (grid->summaryResult)
                for (const QString& text : grid->summaryResult->invalidBoxes)
                    outcome.addMessage(text, QStringLiteral("Validate"), msg::Icon::Information);
        });
    // Runs after the work and ignores the outcome it is handed; the messages in it are left to
    // whoever started the job.
    auto shown = [this, grid, nearExpiries](const core::Outcome&) {
        liveGrid_->showRefresh(*grid);
        if (const std::optional<NearExpiryTexts>& near = *nearExpiries) {
            nearExpiryBox->setText(near->text6);
            secondExpiryBox->setText(near->text26);
            thirdExpiryBox->setText(near->text27);
        }
    };
    return CycleJob{work, shown};
}

// "Show": the refresh at once, or when its turn comes (the status bar says what it waits for);
// the refresh reads the selection as it stands when it starts.
void MainWindow::refreshLiveMargin() {
    core::JobQueue::Waiting waiting;
    waiting.owner = this;
    waiting.key = showButton->objectName();
    waiting.job = kDataRefreshJob.toString();
    waiting.runner = jobThread_.get();
    // refreshJob is called inside this lambda and not before it. If the job has to wait, a client
    // code changed in the meantime still counts.
    waiting.start = [this] {
        CycleJob job = refreshJob();
        // The grid is filled before the messages appear, so the user sees the new figures behind a
        // box that has to be answered.
        jobThread_->start(kDataRefreshJob.toString(), std::move(job.work),
                          [shown = job.shown](const core::Outcome& outcome) {
                              shown(outcome);
                              core::showMessages(outcome);
                          });
    };
    waiting.told = [this](const QString& running) {
        // "Show waits for ", the part before the percent sign, identifies this message. When the
        // waiting ends the bar is cleared only if it still shows that text.
        const QString waits = QStringLiteral("Show waits for %1 to end.");
        if (!running.isEmpty())
            showStatusMessage(waits.arg(running));
        else if (statusBar()->currentMessage().startsWith(waits.section(QLatin1Char('%'), 0, 0)))
            statusBar()->clearMessage();
    };
    core::JobQueue::instance().run(std::move(waiting));
}

void MainWindow::followTradingCodeBasis() {
    // Changes only whether the box can be clicked; its tick stays as it was.
    allCodesAsProCheck->setEnabled(LiveMarginRefresh::check11Enabled(tradingCodeBasisCheck->isChecked()));
}

// --- the deposit, the receiver and the close ---------------------------------------------------

void MainWindow::saveDeposit() {
    const std::optional<core::Decimal> deposit = mainstore::parseDeposit(depositBox->text());
    // No value came back, so nothing is written; the cursor returns to the box with the user's
    // text still in it.
    if (!deposit) {
        msg::show(QStringLiteral("Enter the deposit as a number."), QStringLiteral("Validate"),
                  msg::Icon::Information);
        depositBox->setFocus();
        return;
    }
    // The work borrows deposit by reference, so it has to be over before this method returns. The
    // message is added after saveDeposit, so it does not appear if saving throws.
    runRead(QStringLiteral("Deposit Update"), [&deposit](db::Database& db) {
        mainstore::saveDeposit(db, *deposit);
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("Deposit Update"), QStringLiteral("Alert"), msg::Icon::Information);
        return outcome;
    });
}

void MainWindow::startBroadcastReceiver() {
    // The settings are read at each press, so a changed receiver program is picked up without a
    // restart.
    core::AppSettings settings;
    startReceiver(receiverProgramPath(settings.receiverProgram(), QCoreApplication::applicationDirPath()),
                  serviceAlias);
}

// Ends the job thread: a running job is asked to cancel and let end (never cut off inside its
// transaction); the window waits for it under the hourglass.
void MainWindow::stopJobs() {
    // The timers go first, so that no tick can ask for a new job while the running one is being
    // ended.
    for (QTimer* timer : {tradeTimer, rateTimer, dataTimer, smsTimer})
        if (timer != nullptr) timer->stop();
    // Covers both a start-up that never made the thread and a second call, as when the destructor
    // follows closeConnection.
    if (!jobThread_) return;
    // What waits for a job starts no more.
    core::JobQueue::instance().cancelOn(*jobThread_);
    // The waiting jobs have been dropped by now; otherwise the end of the running job could let
    // the next one start while the window waits.
    if (jobThread_->isRunning()) {
        showStatusMessage(jobThread_->currentJob() + QStringLiteral(" is ending..."));
        core::BusyCursor busy;
        jobThread_->cancel();
        // cancel() only asks. The wait makes sure that the job no longer uses the thread's
        // connection or refresh_ when they are destroyed below.
        jobThread_->waitForIdle();
    }
    if (core::JobRunner::shared() == jobThread_.get()) core::JobRunner::setShared(nullptr);
    // The thread goes before refresh_, because the refresh jobs work on that object through a
    // pointer to this member.
    jobThread_.reset();
    refresh_.reset();
}

void MainWindow::closeConnection() {
    // The reader and the jobs end before the connection does. A second call does no harm: the
    // pointers are null by then and there is nothing left to end.
    reader_.reset();
    stopJobs();
    if (db::Database::shared() == connection_.get()) db::Database::setShared(nullptr);
    connection_.reset();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // exitProgram has already closed the connection, so the close it causes is accepted without a
    // question.
    if (exiting_) {
        event->accept();
        return;
    }
    if (reader_) {
        // A read of the window that waits its turn never starts; one that runs ends first.
        reader_->dropWaiting();
        if (reader_->isReading()) {
            // The window stays open for now; runRead sees the flag when the read has ended and
            // asks for the close again, which then comes to the question below.
            closeAfterRead_ = true;
            event->ignore();
            return;
        }
    }
    // Any answer other than Yes keeps the window open with its connection and jobs untouched.
    if (msg::show(QStringLiteral("LOGOUT"), QStringLiteral("Confirm"), msg::Icon::Question,
                  msg::Buttons::YesNo) != msg::Answer::Yes) {
        event->ignore();
        return;
    }
    // Runs before the event is accepted, so a running job has ended while the window can still
    // show that it is waiting.
    closeConnection();
    event->accept();
}

void MainWindow::exitProgram() {
    // Set first, because closeAllWindows sends a close event to this window too, and closeEvent
    // would otherwise ask for confirmation.
    exiting_ = true;
    closeConnection();
    QApplication::closeAllWindows();
    QApplication::quit();
}

}  // namespace monitor
