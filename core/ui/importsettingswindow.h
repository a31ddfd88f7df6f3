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
class imp_sett : public Form {
    Q_OBJECT
public:
    explicit imp_sett(db::Database& db, QWidget* parent = nullptr);

    void Form_Load();
    void Combo1_Click();    // the exchange chosen: its row into the boxes
    void Command1_Click();  // Browse
    void Command4_Click();  // &Save
    void Command2_Click();  // &Exit

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;  // Exchange
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;       // File Path
    QPushButton* Command1 = nullptr;  // Browse
    QLabel* Label3 = nullptr;
    QLineEdit* Text2 = nullptr;       // Import Time
    QLabel* Label4 = nullptr;         // Minutes
    QPushButton* Command4 = nullptr;  // &Save
    QPushButton* Command2 = nullptr;  // &Exit

    static const QString kOpenTitle;   // "Open File To Import"
    static const QString kFileFilter;  // Excel files, then all files
};

// "Change Time Setting": how often the net position report shows (minutes), kept as the
// "NETPOS" row of sysadm.impfiles. Save writes it and shows NETPOS and 1 minute.
class time_sett : public Form {
    Q_OBJECT
public:
    explicit time_sett(db::Database& db, QWidget* parent = nullptr);

    void Form_Load();
    void Combo1_Change();   // the report chosen: its minutes into the box
    void Command4_Click();  // &Save
    void Command2_Click();  // &Exit

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;  // Report
    QLabel* Label3 = nullptr;
    QLineEdit* Text1 = nullptr;       // Show Time
    QLabel* Label4 = nullptr;         // Minutes
    QPushButton* Command4 = nullptr;  // &Save
    QPushButton* Command2 = nullptr;  // &Exit
};

}  // namespace ui
