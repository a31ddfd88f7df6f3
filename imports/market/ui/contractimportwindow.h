#pragma once

#include "core/ui/importwindow.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Contract File Import": the exchange's F&O contract file into the token list SYSADM.FO_TOKENS
// (then the traded contracts' missing price rows), or, with "NEW" ticked, into the security
// master SYSADM.SECUFNO. "NEW" is ticked on opening for the firms whose company name matches
// "TIBORNE*". F9 (the Options menu's Proceed) proceeds; Esc presses Exit.
class ContractImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::ContractImportWindow";

    explicit ContractImportWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* fileNameBox = nullptr;          // "File Name"
    QToolButton* browseButton = nullptr;       // browse
    QCheckBox* securityMasterCheck = nullptr;  // "NEW": the security master
    QLabel* recordsLabel = nullptr;            // beside "Records": the lines read
    QLabel* statusLabel = nullptr;             // beside "Status": emptied by Proceed
    QPushButton* proceedButton = nullptr;      // "Proceed(F9)"
    QPushButton* exitButton = nullptr;         // "Exit(Esc)"
    QAction* proceedEntry = nullptr;           // Options > Proceed (F9)
    QAction* exitEntry = nullptr;              // Options > Exit

    // Makes the tables the import writes when the database lacks them.
    void ensureTables();
    static constexpr auto kOpeningStep = &ContractImportWindow::ensureTables;

public slots:
    void browseFile();
    void importFile();
    void exitWindow();
};

}  // namespace market
