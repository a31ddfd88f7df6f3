#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/db/database.h"
#include "core/secretstore.h"
#include "sms/smsdialects.h"

namespace sms {

// One gateway's settings, as SYSADM.MSGSETTING holds them with the password beside them.
struct GatewaySetting {
    QString name;        // MSGGATEWAY
    QString sender;      // MSGSENDER: the GSM sender
    QString senderCdma;  // MSGSENDERCDMA
    QString userId;      // MSGUSERID
    QString address;     // MSGIPIN: the request address prefix
    QString password;    // kept in the secret store; a password left in MSGPWD serves until the next save
};

// The secrets section of the gateways' passwords, one entry per gateway name.
core::SecretStore gatewayPasswords();

// The statements of SYSADM.MSGSETTING, one row per gateway name. The password never goes into the
// table: Save writes MSGPWD as NULL and the password into the secret store. Every value is bound.
class GatewayStore {
public:
    GatewayStore(db::Database& db, core::SecretStore secrets);

    // Creates the table with its six columns, or brings an older one up to them (MSGIPIN and
    // MSGSENDERCDMA added where missing, MSGIPIN 100 wide), in one transaction.
    void prepareTable();
    // The stored row of that name (an exact, case-sensitive match); nothing when there is none.
    std::optional<GatewaySetting> load(const QString& name);
    // Replaces the name's row in one transaction; the password then goes to the secret store.
    // `keepPassword`: the password already kept (or left in MSGPWD) stays the gateway's.
    void save(GatewaySetting setting, bool keepPassword);
    // Deletes the name's rows and forgets its password.
    void remove(const QString& name);
    // The stored names in name order.
    QStringList names();

private:
    db::Database& db_;
    core::SecretStore secrets_;
};

// The account a send uses: the stored gateway's, or all empty when it has no row.
GatewayAccount accountOf(const std::optional<GatewaySetting>& setting);

// What Save refuses, in the order checked: a missing value ("All Values Are Manditory": the name,
// the GSM sender, the user id, the password unless one is kept, the address, each with blanks
// taken off; the CDMA sender may be empty), then an address that is no http:// or https://
// address. Empty when the setting may be saved.
struct SaveProblem {
    QString text;
    QString title;
    bool exclamation = false;
};
std::optional<SaveProblem> checkSetting(const GatewaySetting& setting, bool passwordKept);

}  // namespace sms
