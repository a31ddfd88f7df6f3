#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/db/database.h"
#include "core/ui/form.h"

namespace ui {

// "Import Settings": the trade file the online trade import reads and how often (minutes), kept
// as the "TRADE" row of sysadm.impfiles. Choosing the exchange shows its row; Save writes the row
// and makes the form ready for the next entry (TRADE, no path, 5 minutes).
class ImportSettingsWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::imp_sett";

    explicit ImportSettingsWindow(db::Database& db, QWidget* parent = nullptr);

    void chooseTrade();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &ImportSettingsWindow::chooseTrade;
    void showChosenRow();  // the exchange chosen: its row into the boxes
    void browseFile();     // Browse
    void saveSetting();    // &Save
    void exitWindow();     // &Exit

    QLabel* exchangeLabel = nullptr;
    QComboBox* exchangeList = nullptr;  // Exchange
    QLabel* pathLabel = nullptr;
    QLineEdit* pathBox = nullptr;         // File Path
    QPushButton* browseButton = nullptr;  // Browse
    QLabel* minutesCaptionLabel = nullptr;
    QLineEdit* minutesBox = nullptr;    // Import Time
    QLabel* minutesLabel = nullptr;     // Minutes
    QPushButton* saveButton = nullptr;  // &Save
    QPushButton* exitButton = nullptr;  // &Exit

    static const QString kOpenTitle;   // "Open File To Import"
    static const QString kFileFilter;  // Excel files, then all files
};

}  // namespace ui
