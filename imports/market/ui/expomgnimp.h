#pragma once

#include "core/ui/importwindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Exposure Margin % Import": the exchange's exposure-margin percentages into SYSADM.FOMTMPER,
// or its far out-of-the-money option series into SYSADM.OTM_POSITION; the two boxes choose the
// file's layout. Esc presses Exit; F9 stands in the caption only.
class ExpoMgnImp final : public ui::ImportWindow {
    Q_OBJECT
public:
    explicit ExpoMgnImp(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text2 = nullptr;       // "File Name"
    QToolButton* Command3 = nullptr;  // browse
    QCheckBox* Check1 = nullptr;      // "New Format", ticked
    QCheckBox* Check2 = nullptr;      // "Option " (the series file)
    QLabel* impno = nullptr;          // beside "Records": the records stored
    QLabel* status = nullptr;         // beside "Status"
    QPushButton* Command1 = nullptr;  // "Proceed(F9)"
    QPushButton* Command2 = nullptr;  // "Exit(Esc)"

public slots:
    // Adds what the import writes to when the database lacks it.
    void Form_Load();
    void Command3_Click();
    void Command1_Click();
    void Command2_Click();
};

}  // namespace market
