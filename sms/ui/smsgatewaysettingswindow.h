#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/db/database.h"
#include "core/ui/form.h"
#include "sms/gatewaystore.h"

namespace sms {

// "SMS Gateway Setting": adds, changes and deletes the rows of SYSADM.MSGSETTING, one per gateway.
// Picking a name loads its row (or empties the boxes); leaving the list loads the row again only
// when the name differs from the one loaded, so edits typed in the boxes stay. The password box
// never shows a stored password: it stays empty with an "unchanged" hint, and Save keeps that
// password unless a new one is typed.
class SmsGatewaySettingsWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "sms::FrmSMSGatewayset";

    explicit SmsGatewaySettingsWindow(db::Database& db, QWidget* parent = nullptr);

    // Opening: the table made or brought up to its columns. Throws db::DbError.
    void prepareTable();
    static constexpr auto kOpeningStep = &SmsGatewaySettingsWindow::prepareTable;

    void loadChosenGateway();  // a name picked: its row into the boxes
    void saveGateway();        // Save
    void refreshBoxes();       // Refresh: the first name, empty boxes
    void deleteGateway();      // Delete
    // True while the password box stands for the stored password.
    bool keepsStoredPassword() const { return passwordKept_; }

    QComboBox* gatewayList = nullptr;      // Combo1 "SMS Gateway"
    QLineEdit* gsmSenderBox = nullptr;     // Text1 "SMS Sender(GSM)"
    QLineEdit* cdmaSenderBox = nullptr;    // Text5 "SMS Sender(CDMA)"
    QLineEdit* userIdBox = nullptr;        // Text2 "SMS UserId"
    QLineEdit* passwordBox = nullptr;      // Text3 "SMS Password"
    QLineEdit* addressBox = nullptr;       // Text4 "SMS IPin"
    QPushButton* saveButton = nullptr;     // Command1
    QPushButton* refreshButton = nullptr;  // Command2
    QPushButton* deleteButton = nullptr;   // Command3
    QPushButton* exitButton = nullptr;     // Command4

private:
    void showSetting(const std::optional<GatewaySetting>& setting);
    void setPasswordKept(bool kept);

    QString loadedName_;  // the name whose row the boxes show
    bool passwordKept_ = false;
};

}  // namespace sms
