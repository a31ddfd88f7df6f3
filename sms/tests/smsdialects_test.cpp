/*
 * Holds the text of the gateway requests to exact strings: how a value is escaped, which
 * parameters each dialect sends and in what order, and which status a reply turns into. Whole URLs
 * are compared, so the case of a key, the parameter order and the space after the message are all
 * fixed here. The dialect table is checked against dialectNames(), and the later tests walk that
 * list for the reply and the offered names.
 */
#include "sms/smsdialects.h"

#include <gtest/gtest.h>

namespace {

using sms::buildSmsUrl;
using sms::GatewayAccount;

// A different letter in each field makes a value that lands under the wrong key visible in the
// expected query. The address ends in its own question mark because the query is appended to it as
// it stands.
const GatewayAccount kAccount{QStringLiteral("http://gw/send?"), QStringLiteral("U"), QStringLiteral("P"),
                              QStringLiteral("S"), QStringLiteral("C")};

TEST(UrlEncode, EscapesExactlyTheTwelveCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each input character is escaped once: "%25" gives "%2525", because its percent sign is taken
    // as plain text, while "a+b" must not end up as "a%252Bb". The question mark alone is expected
    // with a lower-case hex digit, %3f.
    const Case cases[] = {
        {"a+b=c?", "a%2Bb%3Dc%3f"},
        {"50%", "50%25"},
        {"a @.b", "a @.b"},
        {"<>&#*!'\\", "%3C%3E%26%23%2A%21%27%5C"},
        {"-/:;,_\"$()", "-/:;,_\"$()"},
        {"%25", "%2525"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(sms::urlEncode(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
}

// Each dialect's URL for the number "919876543210" and the escaped text "Hi".
TEST(BuildSmsUrl, NineteenDialectsInOrder) {
    struct Case {
        const char* name;
        const char* query;
    };
    // SMS2, SMS3, SMS4 and INFINI take the last ten characters of the number, so 919876543210 goes
    // out as 9876543210, and SMS3 and SMS4 put a comma after it. The other dialects send the
    // number as given. In every row one space follows the message text.
    const Case cases[] = {
        {"INSTACAMP",
         "requestType=SEND_SMS&username=U&password=P&senderid=S&mobileNumber=919876543210&message=Hi "},
        {"BEARBULL", "usr=U&pwd=P&ph=919876543210&sndr=S&csndr=C&text=Hi "},
        {"SMSJUNCTION", "user=U&password=P&PhoneNumber=919876543210&Text=Hi &Sender=S"},
        {"TEZSMS", "userid=U&pwd=P&message=Hi &senderidgsm=S&senderidcdma=C&sendto=919876543210"},
        {"BUSINESSSMS", "ID=U&Pwd=P&PhNo=919876543210&Text=Hi "},
        {"SMS19", "username=U&password=P&sender=S&to=919876543210&message=Hi &priority=1&dnd=1&unicode=0"},
        {"BULKSMS", "username=U&password=P&sendername=S&mobileno=919876543210&message=Hi "},
        {"DEALSMS", "usr=U&pass=P&msisdn=919876543210&msg=Hi &sid=S&mt=0"},
        {"SMS1", "user=U&pwd=P&senderid=S&mobileno=919876543210&msgtext=Hi &priority=High"},
        {"SMS2", "userid=U&password=P&gsmid=S&mobile=9876543210&smstext=Hi "},
        {"MYSMSMANTRA", "username=U&password=P&sendername=S&mobileno=919876543210&message=Hi "},
        {"TRAINANGLE", "UserName=U&Password=P&Mobile=919876543210&SenderName=S&Message=Hi &IsFlashSMS=0"},
        {"SMSCRYSTAL", "userid=U&password=P&gsmid=S&mobile=919876543210&smstext=Hi "},
        {"MUICSMS", "UserID=U&UserPassWord=P&PhoneNumber=919876543210&Text=Hi &GSM=S&CDMA=C"},
        {"PINNACLE", "username=U&pass=P&senderid=S&message=Hi &dest_mobileno=919876543210&response=Y"},
        {"SOFTDREAM", "uid=U&pwd=P&mobile=919876543210&msg=Hi &campaign=TEST&sender=S"},
        {"SMS3", "userid=U&password=P&gsmid=S&mobile=9876543210,&smstext=Hi "},
        {"SMS4", "LoginId=U&Password=P&GSMId=S&Mobile=9876543210,&SMSText=Hi "},
        {"INFINI", "username=U&password=P&to=9876543210&sender=S&message=Hi "},
    };
    QStringList names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        names << QString::fromLatin1(c.name);
        EXPECT_EQ(buildSmsUrl(QString::fromLatin1(c.name), kAccount, QStringLiteral("919876543210"),
                              QStringLiteral("Hi")),
                  QStringLiteral("http://gw/send?") + QString::fromLatin1(c.query));
        // A number of 8 characters goes whole into every dialect.
        EXPECT_TRUE(buildSmsUrl(QString::fromLatin1(c.name), kAccount, QStringLiteral("98765432"),
                                QStringLiteral("Hi"))
                        .contains(QStringLiteral("=98765432")));
    }
    // The table must list every dialect in the order of dialectNames(), so a dialect added there
    // needs a row at the same position here.
    EXPECT_EQ(sms::dialectNames(), names);
}

// Names are compared without trimming or case folding. An unknown name yields an empty URL, and
// its status is the fixed text whatever the reply was.
TEST(BuildSmsUrl, NameMatchesExactlyOrGivesNoUrl) {
    for (const char* name : {"infini", "INFINI ", " SMS2", "", "UNKNOWN"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(buildSmsUrl(QString::fromLatin1(name), kAccount, QStringLiteral("9876543210"),
                              QStringLiteral("Hi")),
                  QString());
        EXPECT_EQ(sms::smsStatus(QString::fromLatin1(name), QStringLiteral("refused")),
                  QStringLiteral("Message Sent"));
    }
}

// Unescaped, the "&" in the password would end its parameter early and the rest would read as a
// new key. The address is left as it is, with its port and question mark.
TEST(BuildSmsUrl, AccountValuesAreEscapedAndPlainValuesUnchanged) {
    const GatewayAccount account{QStringLiteral("https://gw:8443/api?"),
                                 QStringLiteral("desk.user@firm"),
                                 QStringLiteral("p&ss=1"),
                                 QStringLiteral("BRNT-1"),
                                 {}};
    EXPECT_EQ(
        buildSmsUrl(QStringLiteral("INFINI"), account, QStringLiteral("+919876543210"), QStringLiteral("Hi")),
        QStringLiteral("https://gw:8443/api?username=desk.user@firm&password=p%26ss%3D1&to=9876543210"
                       "&sender=BRNT-1&message=Hi "));
    // Without an account (a gateway with no stored row): no address and empty values.
    EXPECT_EQ(buildSmsUrl(QStringLiteral("SMS2"), {}, QStringLiteral("9876543210"), QStringLiteral("Hi")),
              QStringLiteral("userid=&password=&gsmid=&mobile=9876543210&smstext=Hi "));
}

TEST(SmsStatus, ReplyShownOnlyForItsEightGateways) {
    const QStringList shown = {QStringLiteral("BUSINESSSMS"), QStringLiteral("SMS1"),
                               QStringLiteral("SMS2"),        QStringLiteral("TEZSMS"),
                               QStringLiteral("INSTACAMP"),   QStringLiteral("SMS19"),
                               QStringLiteral("MYSMSMANTRA"), QStringLiteral("INFINI")};
    for (const QString& name : sms::dialectNames()) {
        SCOPED_TRACE(name.toStdString());
        const bool replyShown = shown.contains(name);
        EXPECT_EQ(sms::smsStatus(name, QStringLiteral("ERR 17")),
                  replyShown ? QStringLiteral("ERR 17") : QStringLiteral("Message Sent"));
        // An empty reply stays empty for the gateways that show theirs; it is not replaced by the
        // fixed text.
        EXPECT_EQ(sms::smsStatus(name, QString()), replyShown ? QString() : QStringLiteral("Message Sent"));
    }
}

// SMSJUNCTION and BULKSMS are the two dialects left out of the offer, which takes 19 down to 17;
// both still build URLs for an account that names them.
TEST(OfferedGatewayNames, SeventeenOfTheDialectsInTheWindowsOrder) {
    const QStringList& offered = sms::offeredGatewayNames();
    EXPECT_EQ(offered.size(), 17);
    EXPECT_EQ(offered.first(), QStringLiteral("INSTACAMP"));
    EXPECT_EQ(offered.last(), QStringLiteral("INFINI"));
    for (const QString& name : offered) EXPECT_TRUE(sms::dialectNames().contains(name)) << name.toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("SMSJUNCTION")));
    EXPECT_FALSE(offered.contains(QStringLiteral("BULKSMS")));
}

}  // namespace
