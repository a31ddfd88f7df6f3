#pragma once

#include "core/ui/form.h"

class QLineEdit;
class QPushButton;

namespace ui {
class GridView;
}

namespace margin {

// "Margin Tracker": each client's SPAN and exposure margin as the live margin refreshes logged
// them, over a range of dates.
class MarginTrackerWindow : public ui::Form {
    Q_OBJECT
public:
    explicit MarginTrackerWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* clientBox = nullptr;
    QLineEdit* fromDateBox = nullptr;
    QLineEdit* toDateBox = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* exitButton = nullptr;
    ui::GridView* trackGrid = nullptr;

    // Show(F8): the logged rows into the grid (20 rows at least, one empty row after the data).
    void showRows();
    // Exit(Esc).
    void exitWindow();
};

}  // namespace margin
