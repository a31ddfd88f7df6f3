#pragma once

#include "core/ui/importwindow.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Risk Parameter File Import": loads one day's SPAN risk-parameter file into
// system.repcat$_param_file, replacing what the table held.
class FrmRiskParamFile final : public ui::ImportWindow {
    Q_OBJECT
public:
    explicit FrmRiskParamFile(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* TxtDate = nullptr;      // "File Date", masked dd-mm-yyyy
    QLineEdit* TxtFileName = nullptr;  // "File Name"
    QToolButton* Command1 = nullptr;   // browse
    QLabel* Label4 = nullptr;          // the "Records" counter
    QPushButton* CmdImport = nullptr;  // "Import(F9)"
    QPushButton* Command2 = nullptr;   // "Exit(Esc)"
    QAction* m_import = nullptr;       // Options > Import (F9)
    QAction* m_exit = nullptr;         // Options > Exit

public slots:
    void Form_Load();
    void TxtDate_Change();
    void Command1_Click();
    void CmdImport_Click();
    void m_import_Click();
    void m_exit_Click();
    void Command2_Click();
};

}  // namespace market
