#pragma once

#include "core/ui/importwindow.h"
#include "core/ui/statuslabel.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace market {

// "Financial Balance Opening File Import": each client's opening ledger balance into
// sysadm.partytrn, from a Talwen or Norvath balance export or, with "BackOffice Link", from the
// back office's ledger over the back-office link profile (at the business date; the date box
// and file name play no part then). The menu entry Proceed carries F9; Esc presses Exit.
class BalanceImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::finImp";

    explicit BalanceImportWindow(db::Database& db, QWidget* parent = nullptr);

    // The settings file whose link profiles the link run opens (the program's own by default).
    void setSettingsFile(const QString& path) { settingsFile_ = path; }

    QLineEdit* dateBox = nullptr;              // Text1, "Date"
    QLineEdit* fileNameBox = nullptr;          // Text2
    QToolButton* browseButton = nullptr;       // Command3
    QGroupBox* exportedFileFrame = nullptr;    // Frame1
    QRadioButton* talwenOption = nullptr;      // Option2
    QRadioButton* norvathOption = nullptr;     // Option1
    QGroupBox* backOfficeFrame = nullptr;      // Frame2
    QCheckBox* backOfficeLinkCheck = nullptr;  // Check1
    QCheckBox* includeMarginCheck = nullptr;   // Check2
    QLineEdit* ignoreClientsBox = nullptr;     // Text4
    QCheckBox* appendOnlyCheck = nullptr;      // Check3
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
