#pragma once

#include <QTimer>

#include "core/ui/importwindow.h"
#include "core/ui/windowregistry.h"
#include "monitor/trades/onlinetradeimport.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ui {
class StatusLabel;
}  // namespace ui

namespace monitor {

// "Online Trade Import": the exchange's F&O trade file imported on a countdown (the 'TRADE' row
// of sysadm.impfiles: the file, and every how many minutes) or on Proceed, into the day table of
// the trade date, the trade table with the contra rows, and the day's prices. No menu opens it.
// The countdown stands still while an import runs or waits its turn.
class OnlineTradeImportWindow : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "monitor::TrdImpOnline";

    explicit OnlineTradeImportWindow(db::Database& db, QWidget* parent = nullptr);

    // The dates, the exchange code, the file and the countdown from the settings.
    void loadSettings();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &OnlineTradeImportWindow::loadSettings;

    // The boxes as a request.
    OnlineTradeImportRequest request() const;
    // One second of the countdown (Timer1).
    void tick();
    const ImportCountdown& countdown() const { return countdown_; }

    QLineEdit* tradeDateBox = nullptr;       // "Trade Date", dd-mm-yyyy
    QLineEdit* tradeFileBox = nullptr;       // "Trade File to Import"
    QToolButton* browseButton = nullptr;     // "Click to Browse the file"
    QLineEdit* proCodeBox = nullptr;         // "Pro Code", in capitals
    QLineEdit* exchangeCodeBox = nullptr;    // "Exchange Code"
    QGroupBox* importBasisFrame = nullptr;   // "Import Basis"
    QRadioButton* actualOption = nullptr;    // "Actual"
    QRadioButton* shortOption = nullptr;     // "Short", chosen
    QCheckBox* brokerageCheck = nullptr;     // "Calculate Brokerage"
    QLabel* importedLabel = nullptr;         // "Imported Records"
    QLabel* rejectedLabel = nullptr;         // "Rejected Records": lines already imported
    ui::StatusLabel* statusLabel = nullptr;  // "Status": the import's step
    QLabel* countdownLabel = nullptr;        // "Trade File will be imported in:"
    QPushButton* proceedButton = nullptr;    // "&Proceed"
    QPushButton* exitButton = nullptr;       // "&Exit"
    QPushButton* timerButton = nullptr;      // "&Stop Timer" / "&Start Timer"
    QPushButton* settingsButton = nullptr;   // "&Change Import Settings"
    QTimer* importTimer = nullptr;           // Timer1, one tick a second

public slots:
    void browseFile();
    void proceed();
    void switchTimer();
    void changeSettings();
    void exitWindow();

protected:
    // The import Proceed runs, on the job's connection; the window shows its report.
    virtual TradeImportResult importFile(db::Database& db, const OnlineTradeImportRequest& request,
                                         core::Progress& progress);

private:
    ImportCountdown countdown_;
    ui::WindowRegistry settingsWindows_;
};

}  // namespace monitor
