#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/db/database.h"
#include "core/ui/form.h"

namespace ui {

// "Change Time Setting": how often the net position report shows (minutes), kept as the
// "NETPOS" row of sysadm.impfiles. Save writes it and shows NETPOS and 1 minute.
class ShowTimeSettingsWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::time_sett";

    explicit ShowTimeSettingsWindow(db::Database& db, QWidget* parent = nullptr);

    void chooseNetPosition();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ShowTimeSettingsWindow::chooseNetPosition;
    void showChosenMinutes();  // the report chosen: its minutes into the box
    void saveMinutes();        // &Save
    void exitWindow();         // &Exit

    QLabel* reportLabel = nullptr;
    QComboBox* reportList = nullptr;  // Report
    QLabel* showTimeLabel = nullptr;
    QLineEdit* minutesBox = nullptr;    // Show Time
    QLabel* minutesLabel = nullptr;     // Minutes
    QPushButton* saveButton = nullptr;  // &Save
    QPushButton* exitButton = nullptr;  // &Exit
};

}  // namespace ui
