#pragma once

#include "core/ui/importwindow.h"
#include "imports/positions/positionfileimport.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace positions {

// "Position File Import": the exchange's end-of-day position file into sysadm.position, and every
// opening position of the system rebuilt from it. Esc is not bound.
class PS03Imp final : public ui::ImportWindow {
    Q_OBJECT
public:
    explicit PS03Imp(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text3 = nullptr;       // "Date", dd-mm-yyyy, checked on leaving
    QLineEdit* Text1 = nullptr;       // "File"
    QToolButton* Command1 = nullptr;  // browse, "File To Import"
    QLineEdit* Text4 = nullptr;       // "PRO Code"
    QToolButton* Command4 = nullptr;  // the client lookup
    QLabel* Text2 = nullptr;          // "Records"
    QCheckBox* Check1 = nullptr;      // "Delete Only"
    QCheckBox* Check2 = nullptr;      // "Exclude PRO"
    QPushButton* Command2 = nullptr;  // "Import(F9)"
    QPushButton* Command3 = nullptr;  // "Exit(Esc)"
    QAction* m_import = nullptr;      // Options > Import (F9)
    QAction* m_exit = nullptr;        // Options > Exit

    // The request the boxes and the program-wide settings make.
    ps03::Request request() const;

public slots:
    void Form_Load();
    void Command1_Click();
    void Command4_Click();
    void Command2_Click();
    void m_import_Click();
    void Command3_Click();
    void m_exit_Click();
};

}  // namespace positions
