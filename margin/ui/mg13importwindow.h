#pragma once

#include "core/ui/importwindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace margin {

// "Margin File Import": the exchange's daily margin file (MG13) into SYSADM.FOMARGIN for the
// trade date, or only the delete of that date's rows. F9 (menu Options, Proceed) runs the import,
// Esc presses Exit.
class frmmargin final : public ui::ImportWindow {
    Q_OBJECT
public:
    explicit frmmargin(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;       // "Trade Date"
    QLineEdit* Text3 = nullptr;       // "File Path"
    QToolButton* Command1 = nullptr;  // "Open File to Import"
    QComboBox* Combo2 = nullptr;      // "Import Basis": ACTUAL, SHORT
    QCheckBox* Check1 = nullptr;      // "Delete Previous import only"
    QCheckBox* Check2 = nullptr;      // "Trade Import Basis": never shown, stays clear
    QLineEdit* Text2 = nullptr;       // "PRO Code"
    QLabel* Text4 = nullptr;          // "Imported Records"
    QLabel* Label8 = nullptr;         // the stage, beside "Status"
    QPushButton* Command2 = nullptr;  // "Proceed(F9)"
    QPushButton* Command3 = nullptr;  // "Exit(Esc)"
    QAction* mnuProceed = nullptr;
    QAction* mnuExit = nullptr;

public slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    // Leaving "PRO Code": a typed code must be a client code.
    void Text2_LostFocus();

private:
    bool proCodeIsValid();
};

}  // namespace margin
