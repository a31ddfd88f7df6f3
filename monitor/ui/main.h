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
#include <memory>

#include "core/db/database.h"
#include "core/jobrunner.h"
#include "core/programsettings.h"
#include "core/ui/gridview.h"
#include "core/ui/windowregistry.h"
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
class Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // Start-up: the connection from the settings (or the one handed in), then startup::prepare
    // (business date, database upkeep, company caption, settings), the grid layout and the
    // countdown labels. A failure is reported once and false comes back; the window must then
    // not be shown.
    bool Form_Load(const db::ConnectionSettings& settings);
    bool Form_Load(std::unique_ptr<db::Database> connection);

    // The single instance and its connection, for every other window.
    static Main* instance();
    static db::Database& Con3();

    // "&Exit": closes the connection and ends the program without asking.
    void m_exit_Click();

    OnlineCycle* cycle() const { return cycle_; }
    LiveGridView* liveGrid() const { return liveGrid_; }

    // Public values of the connection: the service alias and the user.
    QString fodb;
    QString dbuser;
    // The day table of the trade import (FOddmmyyyy), once an import has named it.
    QString fotable;

    // Starts the line-by-line trade import of the trade file, with its validation, on the job
    // thread; its messages are shown when it has ended.
    void FOimport();
    // The job thread that runs the imports and the refresh.
    core::JobRunner& jobRunner() { return *jobThread_; }

    // --- controls (names as the desk's manuals know them)
    QLineEdit* Text2 = nullptr;   // "Client Code"
    QLineEdit* Text5 = nullptr;   // "Ignore Code"
    QLineEdit* Text6 = nullptr;   // "Near Expiry"
    QLineEdit* Text26 = nullptr;  // second nearest expiry (hidden)
    QLineEdit* Text27 = nullptr;  // third nearest expiry (hidden)
    QGroupBox* Frame3 = nullptr;  // "Data Selection"
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QRadioButton* Option6 = nullptr;
    QRadioButton* Option5 = nullptr;
    QRadioButton* Option4 = nullptr;
    QGroupBox* Frame1 = nullptr;  // "Trade Import Status"
    QLabel* Label10 = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command5 = nullptr;
    QGroupBox* Frame2 = nullptr;  // "Closing Rate Import Status"
    QLabel* Label13 = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* Text4 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command6 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check5 = nullptr;
    QCheckBox* Check8 = nullptr;
    QCheckBox* Check10 = nullptr;
    QCheckBox* Check11 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check6 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check12 = nullptr;
    QCheckBox* Check9 = nullptr;
    QCheckBox* Check7 = nullptr;
    QCheckBox* Check13 = nullptr;
    QCheckBox* Check14 = nullptr;
    QLineEdit* Text15 = nullptr;      // "Branch"
    QLineEdit* Text17 = nullptr;      // "Group"
    QPushButton* Command1 = nullptr;  // "Show"
    QPushButton* Command4 = nullptr;  // "Pause Timer"
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QPushButton* Command8 = nullptr;  // "B Start"
    QPushButton* Command7 = nullptr;  // "Send SMS"
    QLabel* Label5 = nullptr;
    QLineEdit* Text7 = nullptr;   // "Total Margin"
    QLineEdit* Text9 = nullptr;   // "Used %"
    QLineEdit* Text13 = nullptr;  // "Used-new %"
    QLabel* Label19 = nullptr;
    QLineEdit* Text16 = nullptr;        // "Used SPAN%"
    QLineEdit* Text10 = nullptr;        // "Used Init Mgn%"
    QLineEdit* Text14 = nullptr;        // "Expo BOD"
    QLineEdit* Text8 = nullptr;         // "No Of Trades"
    QLineEdit* Text1 = nullptr;         // "Last Trade Time"
    QLineEdit* Text12 = nullptr;        // "Expo%"
    QLineEdit* Text11 = nullptr;        // "Init+Prev Mgn%"
    ui::GridView* Grid1 = nullptr;      // the live margin grid
    ui::GridView* GridTotal = nullptr;  // its totals row
    QLabel* Label4 = nullptr;
    QLineEdit* Text25 = nullptr;      // "Last Close Time (BroadCast)"
    QGroupBox* Frame5 = nullptr;      // "Exchange Margin"
    QLineEdit* Text18 = nullptr;      // "Deposit"
    QPushButton* Command9 = nullptr;  // "Save"
    QLineEdit* Text19 = nullptr;
    QLineEdit* Text22 = nullptr;
    QLineEdit* Text20 = nullptr;
    QLineEdit* Text21 = nullptr;
    QLineEdit* Text23 = nullptr;
    QLineEdit* Text24 = nullptr;
    QTimer* TradeTimer = nullptr;
    QTimer* RateTimer = nullptr;
    QTimer* DataTimer = nullptr;
    QTimer* SMSTimer = nullptr;

    // --- menu commands (the rows are in monitor/ui/mainmenu.h)
    void m_parameters_Click();  // Master > Parameters
    void m_update_Click();      // Process > Start Update
    QMenu* menuMaster = nullptr;
    QMenu* menuImports = nullptr;
    QMenu* menuProcess = nullptr;
    QMenu* menuReports = nullptr;
    ui::WindowRegistry& windows() { return windows_; }

    // --- handlers
    void Command1_Click();  // the live margin refresh
    void Command9_Click();  // saves the deposit
    void Command8_Click();  // starts the broadcast receiver
    void Check10_Click();   // "Compulsory Consider all Code as PRO" only with trading-code margins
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
    QLabel* statusLabel(const QString& job) const;
    QLabel* statusLabel(OnlineCycle::Timer timer) const;
    static QString idleStatus(const QString& job);
    void reportTimerJob(OnlineCycle::Timer timer, const core::Outcome& outcome);
    CycleJob tradeImportJob();
    CycleJob refreshJob();
    void stopJobs();
    void showSettings(const functions::SettingsRowControls& controls);
    void closeConnection();
    RefreshRequest refreshRequest() const;

    std::unique_ptr<db::Database> connection_;
    ui::WindowRegistry windows_;
    std::unique_ptr<core::JobThread> jobThread_;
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
