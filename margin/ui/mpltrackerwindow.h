#pragma once

#include "core/ui/reportwindow.h"

namespace ui {
class GridView;
}

namespace margin {

// "MPL Traker": each client's open quantity per symbol against 5 % of the symbol's market-wide
// position limit, the MPL cell blue from 40 to 60 per cent and red above. "View(F11)" has no
// action and "Dos Print(F12)" is disabled; Esc presses "Exit (Esc)".
class MplTrackerWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    explicit MplTrackerWindow(db::Database& db, QWidget* parent = nullptr);

    ui::GridView* mplGrid = nullptr;

    // Show(F8): fills the grid (ten rows, and one empty row after the data from ten records on);
    // a failing query is one "Error" message and an empty grid.
    void showRows() override;

protected:
    QList<ui::GridColumn> gridColumns() const override;
    // The rows of the grid, as texts.
    ReportRead reportRead() override;
};

}  // namespace margin
