#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "core/db/database.h"
#include "core/jobrunner.h"
#include "core/programsettings.h"
#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "core/ui/windowreader.h"
#include "core/ui/windowregistry.h"
#include "monitor/cyclejobs.h"
#include "monitor/onlinecycle.h"
#include "monitor/refresh/refresh.h"

class QLayout;

namespace monitor {

class LiveGridView;

// The main window: opens the shared connection, shows the start-up's business date, caption and
// settings, runs the online cycle on its four timers and shows the live margin grid. It is the
// first window and lives as long as the program; there is exactly one. The work is done by the
// logic it calls (startup, OnlineCycle, TradeImporter, LiveMarginRefresh); the window shows
// their results and messages.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: the connection from the settings (or the one handed in), then startup::prepare
    // (business date, database upkeep, company caption, settings), the grid layout and the
    // countdown labels. A failure is reported once and false comes back; the window must then
    // not be shown.
    bool startUp(const db::ConnectionSettings& settings);
    bool startUp(std::unique_ptr<db::Database> connection);

    // The single instance and its connection, for every other window.
    static MainWindow* instance();
    static db::Database& sharedConnection();
    // The size the window opens at on a screen with this much room: inside it with its title bar
    // and borders, never larger than the desk's usual 1360 x 860.
    static QSize openingSize(const QSize& available);

    // "&Exit": closes the connection and ends the program without asking.
    void exitProgram();

    // Shows a message in the status bar (for `timeout` ms; 0: until the next), cut to the bar's
    // width with the whole text in the bar's tool tip.
    void showStatusMessage(const QString& text, int timeout = 0);

    OnlineCycle* cycle() const { return cycle_; }
    LiveGridView* liveGrid() const { return liveGrid_; }

    // Public values of the connection: the service alias and the user.
    QString serviceAlias;
    QString databaseUser;
    // The day table of the trade import (FOddmmyyyy), once an import has named it.
    QString tradeDayTable;

    // The job thread that runs the imports and the refresh.
    core::JobRunner& jobRunner() { return *jobThread_; }

    // --- controls; each keeps the desk's name as its object name (Text2, Command1, ...), by which
    // the tests, the live grid view and the lookups find it.
    // The selection bar.
    QGroupBox* dataSelectionFrame = nullptr;  // "Data Selection"
    QRadioButton* clientsOption = nullptr;    // "C": every account but the member's own
    QRadioButton* proOption = nullptr;        // "P": the member's own account only
    QRadioButton* allAccountsOption = nullptr;
    QGroupBox* scopeFrame = nullptr;  // what the refresh computes
    QRadioButton* marginOnlyOption = nullptr;
    QRadioButton* profitLossOnlyOption = nullptr;
    QRadioButton* allFiguresOption = nullptr;
    QLineEdit* clientCodeBox = nullptr;
    QLineEdit* branchBox = nullptr;
    QLineEdit* clientGroupBox = nullptr;  // "Group"
    QLineEdit* nearExpiryBox = nullptr;
    QLineEdit* secondExpiryBox = nullptr;  // hidden, as the third
    QLineEdit* thirdExpiryBox = nullptr;
    QLineEdit* ignoreCodeBox = nullptr;
    QPushButton* showButton = nullptr;  // runs the live margin refresh
    // "Trade Import Status" and "Closing Rate Import Status": countdown, state, lines counted,
    // "Pause" and "Import".
    QGroupBox* tradeImportFrame = nullptr;
    QLabel* tradeCountdownLabel = nullptr;
    ui::StatusLabel* tradeStatusLabel = nullptr;
    QLineEdit* tradeLinesBox = nullptr;
    QPushButton* pauseTradeButton = nullptr;
    QPushButton* importTradeButton = nullptr;
    QGroupBox* rateImportFrame = nullptr;
    QLabel* rateCountdownLabel = nullptr;
    ui::StatusLabel* rateStatusLabel = nullptr;
    QLineEdit* rateLinesBox = nullptr;
    QPushButton* pauseRateButton = nullptr;
    QPushButton* importRateButton = nullptr;
    // The refresh's countdown and state, "Pause Timer", "B Start", "Send SMS" and its countdown.
    QLabel* refreshCountdownLabel = nullptr;
    ui::StatusLabel* refreshStatusLabel = nullptr;
    QPushButton* pauseRefreshButton = nullptr;
    QPushButton* startReceiverButton = nullptr;  // starts the broadcast receiver
    QPushButton* sendSmsButton = nullptr;
    QLabel* smsCountdownLabel = nullptr;
    // The refresh's options.
    QCheckBox* workingClientsOnlyCheck = nullptr;    // "Show Working Clients only"
    QCheckBox* optionPlInSpanCheck = nullptr;        // "Include Option P/L into SPAN"
    QCheckBox* spanOnlyForUsedCheck = nullptr;       // "Consider Only Span for Used %"
    QCheckBox* excludeOptionOpeningCheck = nullptr;  // "Exclude Option Opening Position"
    QCheckBox* tradingCodeBasisCheck = nullptr;      // "Calc Mgn on Trading Code Basis (Show Sep.)"
    QCheckBox* allCodesAsProCheck = nullptr;         // "Compulsory Consider all Code as PRO"
    QCheckBox* calcOptionValueCheck = nullptr;
    QCheckBox* showSavedDataCheck = nullptr;
    QCheckBox* userIdImportCheck = nullptr;  // "UserID wise Import"
    QCheckBox* crossMarginCheck = nullptr;   // "Calc Cross Margin (NSE vs FO)"
    QCheckBox* updateRateCheck = nullptr;
    QCheckBox* newCheck = nullptr;                // "New", hidden
    QCheckBox* repairOptionRatesCheck = nullptr;  // "Update Opt Rate = Strikeprice - Fut Rate ..."
    QCheckBox* saveForComparisonCheck = nullptr;
    // The figures over the grid.
    QLineEdit* totalMarginBox = nullptr;
    QLineEdit* usedPercentBox = nullptr;
    QLineEdit* usedNewPercentBox = nullptr;  // "Used-new %", hidden for one client firm
    QLabel* usedNewPercentLabel = nullptr;   // with its caption
    QLineEdit* usedSpanPercentBox = nullptr;
    QLineEdit* usedInitialPercentBox = nullptr;         // "Used Init Mgn%"
    QLineEdit* exposureBodBox = nullptr;                // "Expo BOD"
    QLineEdit* exposurePercentBox = nullptr;            // "Expo%"
    QLineEdit* initialAndPreviousPercentBox = nullptr;  // "Init+Prev Mgn%"
    QLineEdit* tradeCountBox = nullptr;                 // "No Of Trades"
    QLineEdit* lastTradeTimeBox = nullptr;
    QLineEdit* lastCloseTimeBox = nullptr;  // "Last Close Time (BroadCast)"
    // The live margin grid, its totals row and the hint under them.
    ui::GridView* marginGrid = nullptr;
    ui::GridView* totalsGrid = nullptr;
    QLabel* detailHintLabel = nullptr;  // "^ Click on Row Header for Details"
    // "Exchange Margin": the deposit, what the exchange's margins use of it, and "Save".
    QGroupBox* exchangeMarginFrame = nullptr;
    QLineEdit* depositBox = nullptr;
    QLineEdit* usedInitialMarginBox = nullptr;      // "Used Init Mgn"
    QLineEdit* usedInitialOfDepositBox = nullptr;   // "Used Init %": Init/(Deposit-Exp.)*100
    QLineEdit* availableDepositBox = nullptr;       // "Available(Dep.-Init.)"
    QLineEdit* exposureMarginBox = nullptr;         // "Exp.Mgn."
    QLineEdit* usedExposureOfDepositBox = nullptr;  // "Used Exp. %": Exp./(Deposit-Init.)*100
    QLineEdit* mtmBox = nullptr;
    QPushButton* saveDepositButton = nullptr;
    // The online cycle's one-second timers.
    QTimer* tradeTimer = nullptr;
    QTimer* rateTimer = nullptr;
    QTimer* dataTimer = nullptr;
    QTimer* smsTimer = nullptr;

    // --- menu commands (the rows are in monitor/ui/mainmenu.h)
    void openParameters();  // Master > Parameters
    void startUpdate();     // Process > Start Update
    QMenu* masterMenu = nullptr;
    QMenu* importsMenu = nullptr;
    QMenu* processMenu = nullptr;
    QMenu* reportsMenu = nullptr;
    ui::WindowRegistry& windows() { return windows_; }

    // --- handlers
    void refreshLiveMargin();
    void saveDeposit();
    void startBroadcastReceiver();
    // "Compulsory Consider all Code as PRO" is offered only with trading-code margins.
    void followTradingCodeBasis();
    // A click in the live grid's first column: that client's position and margin detail,
    // modally and afresh; a margin row of a symbol there opens the margin calculator over it.
    void openClientDetail(const QString& client);
    void openMarginCalculator(QWidget* over, const QString& symbol, const QString& client,
                              const QString& positionUpto);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class CycleJobs;  // the online cycle's jobs, made by this window

    // --- the panels, top to bottom and left to right
    void buildControls();
    QLayout* selectionBar();
    QLayout* refreshControls();
    QGroupBox* optionsPanel();
    QLayout* figuresRow();
    QGroupBox* exchangeMarginPanel();
    void buildTimers();
    void buildMenu();

    void showCycle();
    void showJobs();
    void connectCycle();
    ui::StatusLabel* statusLabel(const QString& job) const;
    ui::StatusLabel* statusLabel(OnlineCycle::Timer timer) const;
    static QString idleStatus(const QString& job);
    void reportTimerJob(OnlineCycle::Timer timer, const core::Outcome& outcome);
    CycleJob tradeImportJob();
    // Keeps the day table a trade import named.
    cyclejobs::TableNamed tradeTableNamed();
    CycleJob refreshJob();
    void stopJobs();
    void showSettings(const functions::SettingsRowControls& controls);
    void closeConnection();
    RefreshRequest refreshRequest() const;
    // Runs the window's own read or small save off its thread (ui::WindowReader); a close asked
    // for meanwhile comes once it has ended.
    bool runRead(const QString& name, const std::function<core::Outcome(db::Database& db)>& work);

    std::unique_ptr<db::Database> connection_;
    ui::WindowRegistry windows_;
    std::unique_ptr<core::JobThread> jobThread_;
    std::unique_ptr<ui::WindowReader> reader_;
    bool closeAfterRead_ = false;
    std::unique_ptr<CycleJobs> cycleJobs_;
    OnlineCycle* cycle_ = nullptr;
    LiveGridView* liveGrid_ = nullptr;
    // Made and used on the job thread by the refresh jobs, one at a time.
    std::unique_ptr<LiveMarginRefresh> refresh_;
    // The last messages of each timer's job shown on the status bar.
    std::array<QString, 4> lastTimerReport_;
    bool exiting_ = false;
};

}  // namespace monitor
