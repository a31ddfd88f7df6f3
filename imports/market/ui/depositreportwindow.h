#pragma once

#include "core/ui/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class GridView;
}  // namespace ui

namespace market {

// "Deposit Report": each client's ledger balance (imports/market/depositreport.h), for every
// client or the typed code, "As On " today. Show(F8) also from the menu, Esc presses Exit.
// Nothing in the program opens it.
class DepositReportWindow final : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::DepositRep";

    explicit DepositReportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* codeBox = nullptr;  // "Code"
    QPushButton* showButton = nullptr;
    QPushButton* exitButton = nullptr;
    ui::GridView* balanceGrid = nullptr;  // "Code", "Bal"
    QLabel* dateLabel = nullptr;          // "As On " and the day of the clock

public slots:
    void showBalances();
};

}  // namespace market
