#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/base/progress.h"
#include "core/db/database.h"
#include "core/httpgetter.h"
#include "core/secretstore.h"

namespace sms {

// One summary line's contract: a client's pending trades of one contract, summed.
struct ContractSummary {
    QString client;
    QString symbol;
    QDate expiry;
    QString optionType;
    core::Decimal strike = core::Decimal::null();
    core::Decimal buyQty, buyValue, saleQty, saleValue;  // zero when the side has no trade
};

// The summary line: "  ClientCode- " code "-" symbol, the expiry as ddMMMyyyy with the English
// month ("28Jul2022"), the option type and the strike as plain text, then " +" quantity "@"
// average buy price and " -" quantity "@" average sale price, each side only when its value is not
// 0; an average has two decimals, rounded half away from zero on the exact quotient. A missing
// value adds nothing.
QString summaryLine(const ContractSummary& contract);

// The trade summary SMS through the default gateway (sysadm.parameter.DEFAULT_GATEWAY):
//  - without a default gateway: "Default Gateway Not Defined in Parameters" (critical, "Error"),
//    and nothing is sent or marked;
//  - when this desk holds no password for a gateway whose requests carry one (it is kept in the
//    settings file of the desk that saved it, or a stored row has none): one message naming the
//    gateway and "SMS Gateway Setting" (critical, "Error"), and nothing is sent or marked;
//  - the pending trades (SMS_SEND empty, status other than '13', any trade date) of the clients
//    with SMS_ENABLE 'Y' and a mobile number, as one line per contract, clients in code order;
//    a client's lines go in SMSs of at most 4 lines for the first and 5 for each further one
//    (the desk's count of 35 per line against 160);
//  - the status of the SMS sent at the change to the next client is shown ("Validate",
//    information) unless it is exactly "Message Sent"; the others show nothing;
//  - a client's pending trades as read are marked sent once its last SMS has gone; trades that
//    reach the table after the read wait for the next run. The pending trades of SMS-enabled
//    clients without a mobile number are marked too;
//  - a send that fails ends the run with "Error" naming the gateway; the clients sent before it
//    stay marked, the one that failed and those after it are not.
// The marks are written in short transactions of their own, never while a request waits.
core::Outcome sendTradeSms(db::Database& db, core::HttpGetter& getter, core::Progress& progress,
                           core::SecretStore passwords);

}  // namespace sms
