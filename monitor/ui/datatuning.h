#pragma once

#include "core/ui/form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace monitor {

// "Data Analyze": the optimiser statistics of the large tables or the clean-up of the day's log
// tables (Proceed(F9)), and the database side of the live-rate feed (Proceed in the frame).
class DataTuning final : public ui::Form {
    Q_OBJECT
public:
    explicit DataTuning(db::Database& db, QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr;
    QPushButton* Command3 = nullptr;  // "Proceed": the live-rate tables, package and index
    QRadioButton* OLD = nullptr;      // "Old Procudure Rate" (nine-argument rate procedures)
    QRadioButton* NNEW = nullptr;     // "New Procudure Rate" (eleven)
    QCheckBox* Check1 = nullptr;      // "For Inserted Value Large Error": empty the log tables
    QLabel* Label1 = nullptr;         // "Status"
    QLineEdit* Text1 = nullptr;       // the table being analysed
    QPushButton* Command1 = nullptr;  // "Proceed(F9)"
    QPushButton* Command2 = nullptr;  // "Exit(Esc)"

public slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
};

}  // namespace monitor
