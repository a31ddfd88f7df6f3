/*
 * Turns a gateway name, an account and a message into the request URL for that gateway, driven by
 * a table instead of code for each one. buildSmsUrl finds the dialect by exact name and appends
 * its pieces to the account's address. The message must have gone through urlEncode beforehand,
 * while the other values are escaped during the build. The remaining functions answer from the
 * same table or from fixed lists of names.
 */
#include "sms/smsdialects.h"

#include <QList>

namespace sms {

namespace {

// What follows a literal piece of a query: nothing, an account value, the number, or the text.
enum class Value { None, UserId, Password, Sender, SenderCdma, Mobile, Mobile10, Text };

// The literal is written first and the value after it, so fixed parameters that end a query, such
// as &mt=0, need a piece with None.
struct Piece {
    const char* literal;
    Value value;
};

// The name is compared whole and case-sensitively; the order of the pieces is the order of the
// parameters in the URL.
struct Dialect {
    const char* name;
    QList<Piece> pieces;
};

using V = Value;

// The dialects in the order a name is tested; each query is its pieces left to right.
const QList<Dialect>& dialects() {
    // The first literal follows the address directly, so the address has to end with whatever
    // separates it from the query, such as a question mark. Literals go out unescaped, spelled as
    // written here. BEARBULL, TEZSMS and MUICSMS send both senders, BUSINESSSMS sends none and the
    // rest send only the GSM sender. A new gateway needs an entry here and, to be offered, one in
    // offeredGatewayNames.
    static const QList<Dialect> table = {
        {"INSTACAMP",
         {{"requestType=SEND_SMS&username=", V::UserId},
          {"&password=", V::Password},
          {"&senderid=", V::Sender},
          {"&mobileNumber=", V::Mobile},
          {"&message=", V::Text}}},
        {"BEARBULL",
         {{"usr=", V::UserId},
          {"&pwd=", V::Password},
          {"&ph=", V::Mobile},
          {"&sndr=", V::Sender},
          {"&csndr=", V::SenderCdma},
          {"&text=", V::Text}}},
        {"SMSJUNCTION",
         {{"user=", V::UserId},
          {"&password=", V::Password},
          {"&PhoneNumber=", V::Mobile},
          {"&Text=", V::Text},
          {"&Sender=", V::Sender}}},
        {"TEZSMS",
         {{"userid=", V::UserId},
          {"&pwd=", V::Password},
          {"&message=", V::Text},
          {"&senderidgsm=", V::Sender},
          {"&senderidcdma=", V::SenderCdma},
          {"&sendto=", V::Mobile}}},
        {"BUSINESSSMS",
         {{"ID=", V::UserId}, {"&Pwd=", V::Password}, {"&PhNo=", V::Mobile}, {"&Text=", V::Text}}},
        {"SMS19",
         {{"username=", V::UserId},
          {"&password=", V::Password},
          {"&sender=", V::Sender},
          {"&to=", V::Mobile},
          {"&message=", V::Text},
          {"&priority=1&dnd=1&unicode=0", V::None}}},
        {"BULKSMS",
         {{"username=", V::UserId},
          {"&password=", V::Password},
          {"&sendername=", V::Sender},
          {"&mobileno=", V::Mobile},
          {"&message=", V::Text}}},
        {"DEALSMS",
         {{"usr=", V::UserId},
          {"&pass=", V::Password},
          {"&msisdn=", V::Mobile},
          {"&msg=", V::Text},
          {"&sid=", V::Sender},
          {"&mt=0", V::None}}},
        {"SMS1",
         {{"user=", V::UserId},
          {"&pwd=", V::Password},
          {"&senderid=", V::Sender},
          {"&mobileno=", V::Mobile},
          {"&msgtext=", V::Text},
          {"&priority=High", V::None}}},
        {"SMS2",
         {{"userid=", V::UserId},
          {"&password=", V::Password},
          {"&gsmid=", V::Sender},
          {"&mobile=", V::Mobile10},
          {"&smstext=", V::Text}}},
        {"MYSMSMANTRA",
         {{"username=", V::UserId},
          {"&password=", V::Password},
          {"&sendername=", V::Sender},
          {"&mobileno=", V::Mobile},
          {"&message=", V::Text}}},
        {"TRAINANGLE",
         {{"UserName=", V::UserId},
          {"&Password=", V::Password},
          {"&Mobile=", V::Mobile},
          {"&SenderName=", V::Sender},
          {"&Message=", V::Text},
          {"&IsFlashSMS=0", V::None}}},
        {"SMSCRYSTAL",
         {{"userid=", V::UserId},
          {"&password=", V::Password},
          {"&gsmid=", V::Sender},
          {"&mobile=", V::Mobile},
          {"&smstext=", V::Text}}},
        {"MUICSMS",
         {{"UserID=", V::UserId},
          {"&UserPassWord=", V::Password},
          {"&PhoneNumber=", V::Mobile},
          {"&Text=", V::Text},
          {"&GSM=", V::Sender},
          {"&CDMA=", V::SenderCdma}}},
        {"PINNACLE",
         {{"username=", V::UserId},
          {"&pass=", V::Password},
          {"&senderid=", V::Sender},
          {"&message=", V::Text},
          {"&dest_mobileno=", V::Mobile},
          {"&response=Y", V::None}}},
        {"SOFTDREAM",
         {{"uid=", V::UserId},
          {"&pwd=", V::Password},
          {"&mobile=", V::Mobile},
          {"&msg=", V::Text},
          {"&campaign=TEST&sender=", V::Sender}}},
        // SMS3 and SMS4 put a comma right after the number.
        {"SMS3",
         {{"userid=", V::UserId},
          {"&password=", V::Password},
          {"&gsmid=", V::Sender},
          {"&mobile=", V::Mobile10},
          {",&smstext=", V::Text}}},
        {"SMS4",
         {{"LoginId=", V::UserId},
          {"&Password=", V::Password},
          {"&GSMId=", V::Sender},
          {"&Mobile=", V::Mobile10},
          {",&SMSText=", V::Text}}},
        {"INFINI",
         {{"username=", V::UserId},
          {"&password=", V::Password},
          {"&to=", V::Mobile10},
          {"&sender=", V::Sender},
          {"&message=", V::Text}}},
    };
    return table;
}

// An empty result means the character stays as it is, so no character can be mapped to nothing.
// Blanks and letters outside ASCII stay unchanged too.
QString replacement(QChar c) {
    switch (c.unicode()) {
        case u'?':
            return QStringLiteral("%3f");
        case u'=':
            return QStringLiteral("%3D");
        case u'<':
            return QStringLiteral("%3C");
        case u'>':
            return QStringLiteral("%3E");
        case u'&':
            return QStringLiteral("%26");
        case u'+':
            return QStringLiteral("%2B");
        case u'#':
            return QStringLiteral("%23");
        case u'%':
            return QStringLiteral("%25");
        case u'*':
            return QStringLiteral("%2A");
        case u'!':
            return QStringLiteral("%21");
        case u'\'':
            return QStringLiteral("%27");
        case u'\\':
            return QStringLiteral("%5C");
        default:
            return {};
    }
}

}  // namespace

const QStringList& dialectNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const Dialect& d : dialects()) list << QString::fromLatin1(d.name);
        return list;
    }();
    return names;
}

const QStringList& offeredGatewayNames() {
    // Kept apart from the table: SMSJUNCTION and BULKSMS have a dialect and their URLs can be
    // built, but they are not offered. A name added here needs a dialect of the same spelling, or
    // buildSmsUrl returns an empty URL.
    static const QStringList names = {
        QStringLiteral("INSTACAMP"),  QStringLiteral("BUSINESSSMS"), QStringLiteral("TEZSMS"),
        QStringLiteral("BEARBULL"),   QStringLiteral("SMS19"),       QStringLiteral("DEALSMS"),
        QStringLiteral("SMS1"),       QStringLiteral("SMS2"),        QStringLiteral("MYSMSMANTRA"),
        QStringLiteral("TRAINANGLE"), QStringLiteral("SMSCRYSTAL"),  QStringLiteral("MUICSMS"),
        QStringLiteral("PINNACLE"),   QStringLiteral("SOFTDREAM"),   QStringLiteral("SMS3"),
        QStringLiteral("SMS4"),       QStringLiteral("INFINI")};
    return names;
}

bool sendsPassword(const QString& gateway) {
    for (const Dialect& dialect : dialects()) {
        if (gateway != QLatin1String(dialect.name)) continue;
        for (const Piece& piece : dialect.pieces)
            if (piece.value == V::Password) return true;
        return false;
    }
    // Reached for a name without a dialect. As each entry in the table has a password piece, false
    // comes only from here with the present table.
    return false;
}

QString urlEncode(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + text.size() / 4);
    // One pass over the original text, so the % of an inserted escape is not escaped again: a&b%
    // gives a%26b%25. Encoding a text twice would turn %26 into %2526.
    for (const QChar c : text) {
        const QString r = replacement(c);
        if (r.isEmpty())
            escaped += c;
        else
            escaped += r;
    }
    return escaped;
}

QString buildSmsUrl(const QString& gateway, const GatewayAccount& account, const QString& mobile,
                    const QString& escapedText) {
    for (const Dialect& dialect : dialects()) {
        if (gateway != QLatin1String(dialect.name)) continue;
        // For BUSINESSSMS with user u&1, password p, mobile 98 and text Hi, the address is
        // followed by ID=u%261&Pwd=p&PhNo=98&Text=Hi and a blank.
        QString url = account.address;
        for (const Piece& piece : dialect.pieces) {
            url += QLatin1String(piece.literal);
            switch (piece.value) {
                case V::None:
                    break;
                case V::UserId:
                    url += urlEncode(account.userId);
                    break;
                case V::Password:
                    url += urlEncode(account.password);
                    break;
                case V::Sender:
                    url += urlEncode(account.sender);
                    break;
                case V::SenderCdma:
                    url += urlEncode(account.senderCdma);
                    break;
                case V::Mobile:
                    url += urlEncode(mobile);
                    break;
                case V::Mobile10:
                    // Counted from the right, 911234567890 becomes 1234567890, without its leading
                    // 91; a shorter number stays whole.
                    url += urlEncode(mobile.right(10));
                    break;
                case V::Text:
                    // The text arrives escaped and must not be escaped again. The blank follows it
                    // wherever its piece stands, so for SMSJUNCTION it comes before &Sender=.
                    url += escapedText + QLatin1Char(' ');
                    break;
            }
        }
        return url;
    }
    // An unknown gateway gives an empty URL, which NetworkHttpGetter::get refuses with "no request
    // address".
    return {};
}

QString smsStatus(const QString& gateway, const QString& reply) {
    static const QStringList shown = {QStringLiteral("BUSINESSSMS"), QStringLiteral("SMS1"),
                                      QStringLiteral("SMS2"),        QStringLiteral("TEZSMS"),
                                      QStringLiteral("INSTACAMP"),   QStringLiteral("SMS19"),
                                      QStringLiteral("MYSMSMANTRA"), QStringLiteral("INFINI")};
    // The reply is passed on uninterpreted for the names listed; for other gateways, unknown ones
    // included, the fixed text takes its place.
    return shown.contains(gateway) ? reply : kMessageSent.toString();
}

}  // namespace sms
