#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "core/datarefresh.h"
#include "core/db/database.h"
#include "core/ui/form.h"

namespace ui {

// "Data Refresh": clears the working tables for a new trading day ("Refresh Complete Data",
// "Refresh Today's Trades Only") or gathers the statistics of the tables the desk reads most
// ("Data Tuning"). Start asks first, then runs the chosen mode as one job of the program (refused
// while another job runs), in one transaction; the window stays open.
class Data_Ref : public Form {
    Q_OBJECT
public:
    explicit Data_Ref(db::Database& db, QWidget* parent = nullptr);

    void Command1_Click();  // Start
    void Command2_Click();  // Exit

    // The mode the options choose.
    core::datarefresh::Mode chosenMode() const;

    QLabel* Label1 = nullptr;
    QRadioButton* Option1 = nullptr;  // Refresh Complete Data
    QRadioButton* Option2 = nullptr;  // Refresh Today's Trades Only
    QRadioButton* Option3 = nullptr;  // Data Tuning
    QPushButton* Command1 = nullptr;  // Start
    QPushButton* Command2 = nullptr;  // Exit
};

}  // namespace ui
