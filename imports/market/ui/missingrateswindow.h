#pragma once

#include "core/ui/form.h"

class QPushButton;
class QRadioButton;

namespace ui {
class GridView;
}  // namespace ui

namespace market {

// "Missing Rates": the contracts traded on the business date without a usable closing price
// (or, as "Double Rate", the price rows of contracts priced twice), their rates typed in the grid
// and saved for that date; a click on a contract name offers to delete that price.
class MissingRatesWindow final : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::MissingRatesWindow";

    explicit MissingRatesWindow(db::Database& db, QWidget* parent = nullptr);

    QRadioButton* missingOption = nullptr;  // "Missing Rate" (Option1)
    QRadioButton* doubleOption = nullptr;   // "Double Rate" (Option2)
    ui::GridView* ratesGrid = nullptr;      // Grid1: Security Name, Option Type, Strikeprice, Rate
    QPushButton* showButton = nullptr;      // "Show"
    QPushButton* saveButton = nullptr;      // "Save", only for missing rates
    QPushButton* exitButton = nullptr;      // "Exit(Esc)"

public slots:
    void showRates();
    void saveRates();
    // A click in the contract-name column: the row's price deleted once confirmed.
    void deleteRate(int row, int column);
    void exitWindow();
};

}  // namespace market
