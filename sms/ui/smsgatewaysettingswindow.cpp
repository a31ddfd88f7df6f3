/*
 * Edits gateway settings through a GatewayStore made afresh for each call. Two members tie the
 * handlers together: loadedName_ tells the leave handler whether the boxes already belong to the
 * chosen name, and passwordKept_ tells saveGateway what an empty password box means. A successful
 * load sets both along with the boxes, and refreshBoxes resets them after a save or a delete.
 */
#include "sms/ui/smsgatewaysettingswindow.h"

#include <QSignalBlocker>

#include "core/base/messagesink.h"
#include "core/ui/controls.h"

namespace sms {

SmsGatewaySettingsWindow::SmsGatewaySettingsWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("SMS Gateway Setting"), parent) {
    setObjectName(QStringLiteral("FrmSMSGatewayset"));
    gatewayList = controls::fixedList(QStringLiteral("Combo1"), offeredGatewayNames());
    addRow(QStringLiteral("SMS Gateway"), gatewayList);
    gsmSenderBox = controls::textBox(QStringLiteral("Text1"), 30);
    addRow(QStringLiteral("SMS Sender(GSM)"), gsmSenderBox);
    cdmaSenderBox = controls::textBox(QStringLiteral("Text5"), 30);
    addRow(QStringLiteral("SMS Sender(CDMA)"), cdmaSenderBox);
    userIdBox = controls::textBox(QStringLiteral("Text2"), 30);
    addRow(QStringLiteral("SMS UserId"), userIdBox);
    passwordBox = controls::textBox(QStringLiteral("Text3"), 30);
    passwordBox->setEchoMode(QLineEdit::Password);
    addRow(QStringLiteral("SMS Password"), passwordBox);
    addressBox = controls::textBox(QStringLiteral("Text4"), 100);
    addressBox->setMinimumWidth(360);
    addRow(QStringLiteral("SMS IPin"), addressBox);
    saveButton = addButton(QStringLiteral("Command1"), QStringLiteral("Save"));
    refreshButton = addButton(QStringLiteral("Command2"), QStringLiteral("Refresh"));
    deleteButton = addButton(QStringLiteral("Command3"), QStringLiteral("Delete"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("Exit"));
    setEscapeButton(exitButton);

    // activated comes from the user's choice only, also when the same name is picked again; that
    // reads the row anew and replaces edits in the boxes.
    connect(gatewayList, &QComboBox::activated, this, [this] { loadChosenGateway(); });
    onLeave(gatewayList, [this] {
        // loadedName_ changes only after a successful read, so leaving the list also tries a
        // failed load again.
        if (controls::chosen(gatewayList) != loadedName_) loadChosenGateway();
    });
    // textEdited is not sent for clear() or setText(), so showSetting can empty the box without
    // ending the kept state. Once a character is typed the state is over, and erasing it does not
    // bring it back.
    connect(passwordBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty()) setPasswordKept(false);
    });
    connect(saveButton, &QPushButton::clicked, this, &SmsGatewaySettingsWindow::saveGateway);
    connect(refreshButton, &QPushButton::clicked, this, &SmsGatewaySettingsWindow::refreshBoxes);
    connect(deleteButton, &QPushButton::clicked, this, &SmsGatewaySettingsWindow::deleteGateway);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
}

void SmsGatewaySettingsWindow::prepareTable() {
    runOpeningRead([this](db::Database& db) {
        GatewayStore(db, gatewayPasswords()).prepareTable();
        return core::Outcome();
    });
}

void SmsGatewaySettingsWindow::loadChosenGateway() {
    const QString name = controls::chosen(gatewayList);
    std::optional<GatewaySetting> setting;
    if (!runRead([&](db::Database& db) {
            setting = GatewayStore(db, gatewayPasswords()).load(name);
            return core::Outcome();
        }))
        return;
    // Set only now, so that after a failed read the name still matches what the boxes show.
    loadedName_ = name;
    showSetting(setting);
}

void SmsGatewaySettingsWindow::showSetting(const std::optional<GatewaySetting>& setting) {
    gsmSenderBox->setText(setting ? setting->sender : QString());
    cdmaSenderBox->setText(setting ? setting->senderCdma : QString());
    userIdBox->setText(setting ? setting->userId : QString());
    addressBox->setText(setting ? setting->address : QString());
    passwordBox->clear();
    // A row stored with an empty password has nothing to keep and counts as not kept, the same as
    // no row.
    setPasswordKept(setting && !setting->password.isEmpty());
}

// The flag and the hint change together here; setting passwordKept_ directly would leave the hint
// telling something else.
void SmsGatewaySettingsWindow::setPasswordKept(bool kept) {
    passwordKept_ = kept;
    passwordBox->setPlaceholderText(kept ? QStringLiteral("unchanged") : QString());
}

void SmsGatewaySettingsWindow::saveGateway() {
    // Matched by position, and the address comes before the password, the reverse of their order
    // on the form. All six are texts, so a swap would compile.
    GatewaySetting setting{controls::chosen(gatewayList),
                           gsmSenderBox->text(),
                           cdmaSenderBox->text(),
                           userIdBox->text(),
                           addressBox->text(),
                           passwordBox->text()};
    // With the flag set, an empty box gives true and a typed abc gives false, so a new password
    // replaces the stored one.
    const bool keep = passwordKept_ && setting.password.isEmpty();
    if (const std::optional<SaveProblem> problem = checkSetting(setting, passwordKept_)) {
        msg::show(problem->text, problem->title,
                  problem->exclamation ? msg::Icon::Warning : msg::Icon::Information);
        return;
    }
    if (!runRead([&](db::Database& db) {
            GatewayStore(db, gatewayPasswords()).save(setting, keep);
            return core::Outcome();
        }))
        return;
    refreshBoxes();
    msg::show(QStringLiteral("SMS Gateway Setting Successfully Saved"), QStringLiteral("Message"),
              msg::Icon::Information);
}

void SmsGatewaySettingsWindow::refreshBoxes() {
    {
        // Holds back the list's signals while the index is set; the block ends the silence before
        // the boxes are emptied.
        const QSignalBlocker quiet(gatewayList);
        gatewayList->setCurrentIndex(0);
    }
    // The first name counts as loaded though its row was not read. Otherwise leaving the list
    // would fill the boxes just emptied; picking the name still loads it.
    loadedName_ = controls::chosen(gatewayList);
    showSetting(std::nullopt);
}

void SmsGatewaySettingsWindow::deleteGateway() {
    const QString name = controls::chosen(gatewayList);
    if (!runRead([&](db::Database& db) {
            GatewayStore(db, gatewayPasswords()).remove(name);
            return core::Outcome();
        }))
        return;
    // Also ends the kept state, so a later save cannot ask to keep the password of the removed
    // row.
    refreshBoxes();
    msg::show(QStringLiteral("SMS Gateway Setting Successfully Deleted"), QStringLiteral("Message"),
              msg::Icon::Information);
}

}  // namespace sms
