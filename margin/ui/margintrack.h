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
class Margin_Track : public ui::Form {
    Q_OBJECT
public:
    explicit Margin_Track(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;  // "Client Code"
    QLineEdit* Text2 = nullptr;  // "Date From"
    QLineEdit* Text3 = nullptr;  // "Date To"
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    ui::GridView* Grid1 = nullptr;

    // Show(F8): the logged rows into the grid (20 rows at least, one empty row after the data).
    void Command1_Click();
    // Exit(Esc).
    void Command2_Click();
};

}  // namespace margin
