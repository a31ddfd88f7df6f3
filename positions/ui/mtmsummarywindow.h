#pragma once

#include "core/ui/form.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace ui {
class GridView;
}  // namespace ui

namespace positions {

// "MTM Summary": the futures closes of the picked day imported from a workbook, then every
// client's mark-to-market of the day beside the ledger of the day, each row coloured by the
// size of its loss against the balance (positions/netpos/mtmsummary.h). Every 20 seconds the
// file is imported again and the list refreshed. Import(F9) and Show(F8) also from the menu;
// Esc presses Exit. Nothing in the program opens it.
class MtmSummaryWindow final : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::MTMSumm";
    static constexpr int kImportEvery = 20;  // seconds
    static constexpr int kDesignedRows = 10;

    explicit MtmSummaryWindow(db::Database& db, QWidget* parent = nullptr);

    QDateEdit* dayPicker = nullptr;  // "Date"
    QLineEdit* fileBox = nullptr;    // "File Path"
    QToolButton* browseButton = nullptr;
    QLabel* recordsLabel = nullptr;  // "Records": the prices the running import stored
    QPushButton* importButton = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* exitButton = nullptr;
    QLabel* countdownLabel = nullptr;  // beside "Next Import in"
    QLineEdit* largeLossKey = nullptr;
    QLineEdit* middleLossKey = nullptr;
    QLineEdit* smallLossKey = nullptr;
    ui::GridView* mtmGrid = nullptr;   // "Code", "MTM", "Balance"
    QTimer* countdownTimer = nullptr;  // one tick a second

    int secondsLeft() const { return secondsLeft_; }

public slots:
    void browseFile();
    // "Import File is Missing!" without a file; else the import, then the list.
    void importPrices();
    void showSummary();
    // One second of the countdown: at 0, the import and the countdown from 20 again. A box the
    // import shows stays the only one while it is open: the next imports show none meanwhile.
    void tick();

private:
    int secondsLeft_ = kImportEvery;
};

}  // namespace positions
