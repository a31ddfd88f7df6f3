#pragma once

#include <QString>
#include <QStringList>

// The request formats of the web SMS gateways. Every SMS is one HTTP GET: the gateway's stored
// address prefix followed directly by its dialect's query, chosen by the gateway's name.
namespace sms {

// The account of one gateway, as stored in its settings.
struct GatewayAccount {
    QString address;     // the request address prefix: everything before the first query key
    QString userId;      // U
    QString password;    // P
    QString sender;      // S: the sender id for GSM networks
    QString senderCdma;  // C: the sender id for CDMA networks
};

// The status of a send that reports nothing of its own.
inline constexpr QStringView kMessageSent = u"Message Sent";

// The nineteen dialect names, in the order a name is tested.
const QStringList& dialectNames();
// The names the settings window offers (17 of the 19: not SMSJUNCTION or BULKSMS), in its order.
const QStringList& offeredGatewayNames();

// Whether the gateway's requests carry the account's password (a dialect that sends one; every
// dialect of the table does). A name that is no dialect sends nothing.
bool sendsPassword(const QString& gateway);

// Escapes a text with the gateways' own twelve-character table ("?" as "%3f", "=" as "%3D",
// "<" "%3C", ">" "%3E", "&" "%26", "+" "%2B", "#" "%23", "%" "%25", "*" "%2A", "!" "%21", "'"
// "%27", "\" "%5C"); every other character stays as it is. Each character is escaped once.
QString urlEncode(const QString& text);

// The request URL of one message to one mobile number: the address prefix followed by the
// dialect's query. `escapedText` is the message already escaped with urlEncode; it goes in
// followed by one blank. The account values and the number are escaped here too, so a password
// holding "&" cannot cut the query short (a value of letters, digits and the usual signs is
// unchanged). SMS2, SMS3, SMS4 and INFINI send the last ten characters of the number, the others
// the whole number. A name that is no dialect (the match is exact: case and blanks count) gives
// an empty URL.
QString buildSmsUrl(const QString& gateway, const GatewayAccount& account, const QString& mobile,
                    const QString& escapedText);

// The status of a send: the reply itself for the gateways whose reply is shown (BUSINESSSMS,
// SMS1, SMS2, TEZSMS, INSTACAMP, SMS19, MYSMSMANTRA, INFINI), "Message Sent" for every other name.
QString smsStatus(const QString& gateway, const QString& reply);

}  // namespace sms
