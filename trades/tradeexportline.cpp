#include "trades/tradeexportline.h"

namespace trades {

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthsUpper[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void appendTwoDigits(int value, QString& out) {
    out += QLatin1Char(static_cast<char>('0' + value / 10 % 10));
    out += QLatin1Char(static_cast<char>('0' + value % 10));
}

void appendYear(int year, QString& out) {
    appendTwoDigits(year / 100, out);
    appendTwoDigits(year % 100, out);
}

// "dd MON yyyy", "dd Mon yyyy" or "dd-Mon-yyyy"; nothing for an invalid date.
void appendDate(const QDate& date, const char* const* months, QChar separator, QString& out) {
    if (!date.isValid()) return;
    appendTwoDigits(date.day(), out);
    out += separator;
    out += QLatin1String(months[date.month() - 1]);
    out += separator;
    appendYear(date.year(), out);
}

void appendNumber(const core::Decimal& value, QString& out) {
    if (value.isNull()) return;
    out += databaseNumberText(value);
}

}  // namespace

QString databaseNumberText(const core::Decimal& value) {
    if (value.isNull()) return {};
    std::string text = value.toShortString();
    // "0.5" -> ".5", "-0.5" -> "-.5"; "0" stays.
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    if (text.size() > digits + 1 && text[digits] == '0' && text[digits + 1] == '.') text.erase(digits, 1);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString TradeExportLine::of(const TradeExportTrade& trade, bool manualOnly) {
    QString line;
    append(trade, manualOnly, line);
    return line;
}

void TradeExportLine::append(const TradeExportTrade& t, bool manualOnly, QString& out) {
    const QChar comma = QLatin1Char(',');
    const int sign = t.quantity.sign();
    const core::Decimal quantity = t.quantity.abs();
    const core::Decimal value = (t.quantity * t.tradePrice).abs();

    out += t.tradeNo;  // 1
    out += comma;
    out += t.tradeStatus;  // 2
    out += comma;
    out += t.symbol;  // 3
    out += comma;
    out += t.instrumentType;  // 4
    out += comma;
    appendDate(t.expiryDate, kMonthsUpper, QLatin1Char(' '), out);  // 5
    out += comma;
    appendNumber(t.strikePrice, out);  // 6
    out += comma;
    out += t.optionType;  // 7
    out += comma;
    out += t.symbol;  // 8
    if (t.expiryDate.isValid()) {
        appendTwoDigits(t.expiryDate.day(), out);
        out += QLatin1String(kMonthsUpper[t.expiryDate.month() - 1]);
    }
    out += QStringView(t.instrumentType).left(3);
    out += QLatin1String(",1,1,");  // 9, 10
    if (manualOnly)
        out += QLatin1String("11111");  // 11
    else
        out += t.userId;
    out += QLatin1String(",3,");  // 12
    if (sign > 0)                 // 13: empty at quantity 0 (and for a NULL quantity)
        out += QLatin1Char('1');
    else if (sign < 0)
        out += QLatin1Char('2');
    out += comma;
    appendNumber(quantity, out);  // 14
    out += comma;
    appendNumber(t.tradePrice, out);  // 15
    out += QLatin1String(",1,");      // 16
    out += t.clientCode;              // 17
    out += comma;
    out += t.tmid;                 // 18
    out += QLatin1String(",10,");  // 19
    const qsizetype dateTimeStart = out.size();
    appendDate(t.tradeDate, kMonths, QLatin1Char(' '), out);  // 20
    out += QLatin1Char(' ');
    out += t.tradeTime;
    const qsizetype dateTimeLength = out.size() - dateTimeStart;
    out += comma;
    out += QStringView(out).mid(dateTimeStart, dateTimeLength).toString();  // 21: the same text
    out += comma;
    out += t.orderNo;                                         // 22
    out += QLatin1String(",NIL,");                            // 23
    appendDate(t.tradeDate, kMonths, QLatin1Char('-'), out);  // 24
    out += QLatin1Char(' ');
    out += t.orderTime;
    out += comma;
    // 25-28: a buy's quantity and value first, anything else's last.
    if (sign > 0) {
        appendNumber(quantity, out);
        out += comma;
        appendNumber(value, out);
        out += QLatin1String(",0,0");
    } else {
        out += QLatin1String("0,0,");
        appendNumber(quantity, out);
        out += comma;
        appendNumber(value, out);
    }
}

}  // namespace trades
