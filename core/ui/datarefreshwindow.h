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
class DataRefreshWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::DataRefreshWindow";

    explicit DataRefreshWindow(db::Database& db, QWidget* parent = nullptr);

    void startRefresh();  // Start
    void exitWindow();    // Exit

    // The mode the options choose.
    core::datarefresh::Mode chosenMode() const;

    QLabel* titleLabel = nullptr;
    QRadioButton* completeOption = nullptr;      // Refresh Complete Data
    QRadioButton* todaysTradesOption = nullptr;  // Refresh Today's Trades Only
    QRadioButton* tuningOption = nullptr;        // Data Tuning
    QPushButton* startButton = nullptr;          // Start
    QPushButton* exitButton = nullptr;           // Exit
};

}  // namespace ui
