#pragma once

#include "core/ui/reportwindow.h"

namespace ui {
class StatusLabel;
}

namespace trades {

// "Modified Trades List": the rows of every modified trade (trades/modifiedtrades.h) in a grid of
// 18 empty rows as designed; Show(F8), also F8 from any control, and Exit(Esc). When no trade has
// been modified, the line under the grid says so.
class ModifiedTradesWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "trades::Modified_Trades";
    static constexpr int kDesignedRows = 18;

    explicit ModifiedTradesWindow(db::Database& db, QWidget* parent = nullptr);

    ui::StatusLabel* emptyResultLine = nullptr;  // why the list is empty; hidden otherwise

protected:
    void rowsShown(int records) override;
    QList<ui::GridColumn> gridColumns() const override;
    ReportRead reportRead() override;
};

}  // namespace trades
