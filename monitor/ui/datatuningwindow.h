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
class DataTuningWindow final : public ui::Form {
    Q_OBJECT
public:
    explicit DataTuningWindow(db::Database& db, QWidget* parent = nullptr);

    QGroupBox* liveRateFrame = nullptr;
    QPushButton* createObjectsButton = nullptr;   // "Proceed": the live-rate tables, package and index
    QRadioButton* oldProceduresOption = nullptr;  // "Old Procudure Rate" (nine-argument rate procedures)
    QRadioButton* newProceduresOption = nullptr;  // "New Procudure Rate" (eleven)
    QCheckBox* clearLogsCheck = nullptr;          // "For Inserted Value Large Error": empty the log tables
    QLabel* statusLabel = nullptr;                // "Status"
    QLineEdit* statusBox = nullptr;               // the table being analysed
    QPushButton* proceedButton = nullptr;         // "Proceed(F9)"
    QPushButton* exitButton = nullptr;            // "Exit(Esc)"

public slots:
    void analyze();
    void closeWindow();
    void createLiveRateObjects();
};

}  // namespace monitor
