#pragma once

#include "core/ui/importwindow.h"
#include "core/ui/statuslabel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Stock File Import": each client's holding value into sysadm.holding, from a holding file or,
// with "BackOffice Link", valued in the back office's demat ledger at the date's settlement
// rates over the back-office link profile ("BO Darv" chooses that ledger's layout). No key is
// bound to Proceed; Esc presses Exit.
class HoldingImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::HoldValImp";

    explicit HoldingImportWindow(db::Database& db, QWidget* parent = nullptr);

    // The settings file whose link profiles the link run opens (the program's own by default).
    void setSettingsFile(const QString& path) { settingsFile_ = path; }

    QLineEdit* dateBox = nullptr;              // Text1, "Date"
    QLineEdit* fileNameBox = nullptr;          // Text2
    QToolButton* browseButton = nullptr;       // Command3
    QCheckBox* backOfficeLinkCheck = nullptr;  // Check1
    QCheckBox* darvLedgerCheck = nullptr;      // Check2, "BO Darv"
    ui::StatusLabel* statusLabel = nullptr;    // status
    QLabel* recordsLabel = nullptr;            // impno
    QPushButton* proceedButton = nullptr;      // Command1
    QPushButton* exitButton = nullptr;         // Command2

public slots:
    void browseFile();
    void proceed();
    void exitWindow();

private:
    void runWithStatus(Job job);

    QString settingsFile_;
};

}  // namespace market
