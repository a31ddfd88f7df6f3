/*
 * Turns one trade into one comma-separated line of the export file. appendLine() does the work for
 * both kinds of trade, QString texts and UTF-8 views, and the overloads of appendText() and
 * appendFirstThree() take up the difference. It adds Windows-1252 bytes to the caller's string and
 * clears nothing. TradeExportLine::append() passes that string straight on, while of() decodes the
 * finished bytes, so both follow the same field rules.
 */
#include "trades/tradeexportline.h"

#include <QByteArray>

#include "core/base/windows1252.h"

namespace trades {

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthsUpper[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A text's Windows-1252 bytes appended to `out`.
void appendText(std::string_view utf8, std::string& out) {
    core::windows1252::encodeUtf8Into(utf8, out);
}
void appendText(QStringView text, std::string& out) {
    QByteArray bytes;
    core::windows1252::encodeInto(text, bytes);
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The first three characters of a text.
void appendFirstThree(std::string_view utf8, std::string& out) {
    // In ASCII text a byte is a character and has the same value in Windows-1252, so it can be cut
    // and copied as it is; a shorter text comes out whole. Other text is decoded first, since a
    // cut by bytes could split a character.
    if (isAscii(utf8))
        out.append(utf8.substr(0, 3));
    else
        appendText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).left(3), out);
}
void appendFirstThree(QStringView text, std::string& out) {
    appendText(text.left(3), out);
}

// Writes the last two digits of a value that must not be negative: 7 gives "07". appendDate()
// passes a year in halves, 2022 as 20 and 22.
void appendTwoDigits(int value, std::string& out) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// A valid date's day, month and year, worked out once.
struct DateParts {
    // An invalid date leaves the parts at 0, and month - 1 would then index before the month
    // table, so valid is tested before they are used.
    explicit DateParts(const QDate& date) : valid(date.isValid()) {
        if (valid) date.getDate(&year, &month, &day);
    }
    bool valid;
    int year = 0;
    int month = 0;
    int day = 0;
};

// "dd MON yyyy", "dd Mon yyyy" or "dd-Mon-yyyy"; nothing for an invalid date.
void appendDate(const DateParts& date, const char* const* months, char separator, std::string& out) {
    if (!date.valid) return;
    appendTwoDigits(date.day, out);
    out += separator;
    out += months[date.month - 1];
    out += separator;
    appendTwoDigits(date.year / 100, out);
    appendTwoDigits(date.year % 100, out);
}

// databaseNumberText's characters.
std::string numberText(const core::Decimal& value) {
    std::string text = value.toShortString();
    // "0.5" -> ".5", "-0.5" -> "-.5"; "0" stays.
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    // The size test keeps text[digits + 1] in range. For "-0.5" digits is 1, text[1] is '0' and
    // text[2] is '.', so the zero goes; "10.5" stays, as its first digit is '1'.
    if (text.size() > digits + 1 && text[digits] == '0' && text[digits + 1] == '.') text.erase(digits, 1);
    return text;
}

void appendNumber(const core::Decimal& value, std::string& out) {
    if (!value.isNull()) out += numberText(value);
}

template <class Text>
void appendLine(const BasicTradeExportTrade<Text>& t, bool manualOnly, std::string& out) {
    // The sign is taken before it is dropped, since it decides fields 13 and 25 to 28. Quantity -4
    // at price 25.5 gives sign -1, quantity 4 and value 102.
    const int sign = t.quantity.sign();
    const core::Decimal quantity = t.quantity.abs();
    const core::Decimal value = (t.quantity * t.tradePrice).abs();
    const DateParts expiry(t.expiryDate);
    const DateParts tradeDate(t.tradeDate);

    appendText(t.tradeNo, out);  // 1
    out += ',';
    appendText(t.tradeStatus, out);  // 2
    out += ',';
    appendText(t.symbol, out);  // 3
    out += ',';
    appendText(t.instrumentType, out);  // 4
    out += ',';
    appendDate(expiry, kMonthsUpper, ' ', out);  // 5
    out += ',';
    appendNumber(t.strikePrice, out);  // 6
    out += ',';
    appendText(t.optionType, out);  // 7
    out += ',';
    appendText(t.symbol, out);  // 8
    // Field 8 is run together without separators or year: symbol "ABC", expiry 28 July 2022 and
    // type "OPTIDX" give "ABC28JULOPT", and "ABCOPT" without a valid expiry.
    if (expiry.valid) {
        appendTwoDigits(expiry.day, out);
        out += kMonthsUpper[expiry.month - 1];
    }
    appendFirstThree(t.instrumentType, out);
    out += ",1,1,";  // 9, 10
    if (manualOnly)
        out += "11111";  // 11
    else
        appendText(t.userId, out);
    out += ",3,";  // 12
    if (sign > 0)  // 13: empty at quantity 0 (and for a NULL quantity)
        out += '1';
    else if (sign < 0)
        out += '2';
    out += ',';
    appendNumber(quantity, out);  // 14
    out += ',';
    appendNumber(t.tradePrice, out);  // 15
    out += ",1,";                     // 16
    appendText(t.clientCode, out);    // 17
    out += ',';
    appendText(t.tmid, out);  // 18
    out += ",10,";            // 19
    // An offset, not a pointer, because out may move as it grows; it counts from the start of out,
    // which may already hold text before this line.
    const std::size_t dateTimeStart = out.size();
    appendDate(tradeDate, kMonths, ' ', out);  // 20
    out += ' ';
    appendText(t.tradeTime, out);
    const std::size_t dateTimeLength = out.size() - dateTimeStart;
    out += ',';
    out.append(out, dateTimeStart, dateTimeLength);  // 21: the same text
    out += ',';
    appendText(t.orderNo, out);                // 22
    out += ",NIL,";                            // 23
    appendDate(tradeDate, kMonths, '-', out);  // 24
    out += ' ';
    appendText(t.orderTime, out);
    out += ',';
    // 25-28: a buy's quantity and value first, anything else's last.
    if (sign > 0) {
        appendNumber(quantity, out);
        out += ',';
        appendNumber(value, out);
        out += ",0,0";
    } else {
        // Quantity 0 comes here too and gives "0,0,0,0" when there is a price.
        out += "0,0,";
        appendNumber(quantity, out);
        out += ',';
        appendNumber(value, out);
    }
}

}  // namespace

QString databaseNumberText(const core::Decimal& value) {
    const std::string text = numberText(value);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString TradeExportLine::of(const TradeExportTrade& trade, bool manualOnly) {
    std::string line;
    appendLine(trade, manualOnly, line);
    return core::windows1252::decode(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
}

// The caller empties `line` between trades and adds the line end itself.
void TradeExportLine::append(const TradeExportRow& trade, bool manualOnly, std::string& line) {
    appendLine(trade, manualOnly, line);
}

}  // namespace trades
