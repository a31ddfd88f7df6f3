#pragma once

#include "core/ui/importwindow.h"

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace monitor {

// "Closing Rate Import": the last traded prices of the market-rate snapshot file as the prices of
// a picked date, taking on each run only the lines logged after the last one taken for that date,
// so the same growing file can be imported again and again. The window imports when asked: its
// countdown timer exists but is never started.
class ClosingRateImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "monitor::ClosingRateImportWindow";
    // The seconds between two imports of the countdown.
    static constexpr int kCountdownStart = 20;

    explicit ClosingRateImportWindow(db::Database& db, QWidget* parent = nullptr);

    QDateEdit* priceDatePicker = nullptr;  // "Date" (DTP1), the date the prices are written for
    QLineEdit* filePathBox = nullptr;      // "File Path"
    QToolButton* browseButton = nullptr;
    QLineEdit* recordsBox = nullptr;      // "Records": the lines read by the last run
    QLabel* nextImportLabel = nullptr;    // "Next Import in"
    QLabel* countdownLabel = nullptr;     // the seconds left (Label11)
    QPushButton* importButton = nullptr;  // "Import(F9)"
    QPushButton* exitButton = nullptr;    // "Exit(Esc)"
    QAction* importAction = nullptr;      // Option > Import (F9)
    QAction* exitAction = nullptr;        // Option > Exit
    QTimer* countdownTimer = nullptr;     // Timer1: 1 s, never started

    int countdown() const { return countdown_; }

    void setStartValues();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ClosingRateImportWindow::setStartValues;

public slots:
    void browseFile();
    void importFile();
    // One second of the countdown: shown; at 0 the import runs and the countdown starts again.
    void tick();
    void exitWindow();

private:
    int countdown_ = kCountdownStart;
};

}  // namespace monitor
