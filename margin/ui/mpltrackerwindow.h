#pragma once

#include "core/ui/form.h"

class QPushButton;

namespace ui {
class GridView;
}

namespace margin {

// "MPL Traker": each client's open quantity per symbol against 5 % of the symbol's market-wide
// position limit, the MPL cell blue from 40 to 60 per cent and red above. "View(F11)" has no
// action and "Dos Print(F12)" is disabled; Esc presses "Exit (Esc)".
class MplTrackerWindow : public ui::Form {
    Q_OBJECT
public:
    explicit MplTrackerWindow(db::Database& db, QWidget* parent = nullptr);

    ui::GridView* mplGrid = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* viewButton = nullptr;
    QPushButton* dosPrintButton = nullptr;
    QPushButton* exitButton = nullptr;

    // Show(F8): fills the grid (ten rows, and one empty row after the data from ten records on);
    // a failing query is one "Error" message and an empty grid.
    void showRows();
    // Exit (Esc).
    void exitWindow();
};

}  // namespace margin
