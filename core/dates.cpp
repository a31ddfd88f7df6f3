/*
 * Converts between dates and the texts used by the program, its input files and its contract
 * names. File texts are split into a date and an optional time, matched against four date shapes
 * and finally checked against the calendar. FileDateMemo puts a cache in front of that parsing,
 * with separate tables for raw bytes and decoded text. The month table serves both directions,
 * reading names and writing them.
 */
#include "core/dates.h"

#include "core/base/linesource.h"

#include <QRegularExpression>
#include <array>

namespace dates {

namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Looks at the first three letters only, so JULX gives 7; the caller must check longer names. Zero
// means no month.
int monthFromName(const QString& name) {
    const QString upper = name.left(3).toUpper();
    for (int i = 0; i < 12; ++i)
        if (upper == QLatin1String(kMonths[static_cast<std::size_t>(i)])) return i + 1;
    return 0;
}

// Two digits always fall in this century: 22 becomes 2022 and 99 becomes 2099.
int fullYear(const QString& digits) {
    const int year = digits.toInt();
    return digits.size() == 2 ? 2000 + year : year;
}

}  // namespace

QString toText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd-MM-yyyy")) : QString();
}

QDate fromText(const QString& text) {
    // The exact length turns away texts of any other size before Qt parses them.
    if (text.size() != 10) return {};
    return QDate::fromString(text, QStringLiteral("dd-MM-yyyy"));
}

std::optional<QDateTime> parseFileDateTime(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;

    // An optional time after the date: " hh:mm" or " hh:mm:ss".
    static const QRegularExpression withTime(
        QStringLiteral("^(\\S+(?:\\s+[A-Za-z]{3,9}\\s+\\d{2,4})?)\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    QString datePart = text;
    // A text without a time means midnight.
    QTime time(0, 0);
    // The date part may itself contain spaces: "28 Jul 2022 15:30" splits into "28 Jul 2022" and
    // 15:30, with the seconds taken as 0.
    if (const QRegularExpressionMatch m = withTime.match(text); m.hasMatch()) {
        datePart = m.captured(1);
        time = QTime(m.captured(2).toInt(), m.captured(3).toInt(),
                     m.captured(4).isEmpty() ? 0 : m.captured(4).toInt());
        // The pattern limits only the number of digits, so an hour such as 25 is caught here and
        // the whole text is refused.
        if (!time.isValid()) return std::nullopt;
    }

    int day = 0;
    int month = 0;
    int year = 0;
    static const QRegularExpression numeric(
        QStringLiteral("^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{4}|\\d{2})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression named(
        QStringLiteral("^(\\d{1,2})[-/ ]?([A-Za-z]{3,9})[-/ ]?(\\d{4}|\\d{2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4}|\\d{2})$"));
    // Day comes before month here, so 05/07/2022 is 5 July. A text starting with a four-digit year
    // cannot match, as one or two digits must be followed by a separator, and goes on to the next
    // pattern.
    if (const auto m = numeric.match(datePart); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = fullYear(m.captured(3));
    } else if (const auto m2 = iso.match(datePart); m2.hasMatch()) {
        year = m2.captured(1).toInt();
        month = m2.captured(2).toInt();
        day = m2.captured(3).toInt();
    } else if (const auto m3 = named.match(datePart); m3.hasMatch()) {
        day = m3.captured(1).toInt();
        month = monthFromName(m3.captured(2));
        // SEPT has a valid three-letter start but is neither an abbreviation nor a full name, so
        // it is refused.
        const QString name = m3.captured(2).toUpper();
        // Only real month names: three letters or the full name.
        if (month == 0 ||
            (name.size() > 3 && !QStringLiteral("JANUARY FEBRUARY MARCH APRIL MAY JUNE JULY AUGUST "
                                                "SEPTEMBER OCTOBER NOVEMBER DECEMBER")
                                     .split(QLatin1Char(' '))
                                     .contains(name)))
            return std::nullopt;
        year = fullYear(m3.captured(3));
    } else if (const auto m4 = compact.match(datePart); m4.hasMatch()) {
        // Without separators the length decides the year: 280722 and 28072022 both give 28 July
        // 2022.
        day = m4.captured(1).toInt();
        month = m4.captured(2).toInt();
        year = fullYear(m4.captured(3));
    } else {
        return std::nullopt;
    }
    // The patterns let through days such as 31-02-2022; the calendar check refuses them.
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QDate> parseFileDate(const QString& text) {
    const auto parsed = parseFileDateTime(text);
    if (!parsed) return std::nullopt;
    return parsed->date();
}

namespace {
constexpr qsizetype kMemoTexts = 4096;
}  // namespace

std::optional<QDate> FileDateMemo::date(QByteArrayView bytes) {
    // Lines of one contract come together: the last text answers most of them.
    if (lastBytes_.has_value() && bytes == QByteArrayView(*lastBytes_)) return lastDay_;
    // Looked up without a copy of the bytes; a new text is copied as its key.
    auto found = bytes_.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (found == bytes_.constEnd()) {
        // Clearing comes before the insert, so the iterator returned by the insert stays valid.
        if (bytes_.size() >= kMemoTexts) bytes_.clear();
        // A text that is no date is stored as well, so repeating it costs no second parse.
        found = bytes_.insert(bytes.toByteArray(), parseFileDate(core::decodeText(bytes)));
    }
    // This copy shares the key's data and keeps it alive, even after the table has been cleared.
    lastBytes_ = found.key();
    lastDay_ = found.value();
    return lastDay_;
}

std::optional<QDate> FileDateMemo::date(const QString& text) {
    const auto found = texts_.constFind(text);
    // The stored value may be an empty optional, which is still a hit.
    if (found != texts_.constEnd()) return *found;
    if (texts_.size() >= kMemoTexts) texts_.clear();
    const std::optional<QDate> day = parseFileDate(text);
    texts_.insert(text, day);
    return day;
}

QString monthAbbreviation(int month) {
    // Months outside 1 to 12 give an empty text instead of reading past the table.
    if (month < 1 || month > 12) return {};
    return QLatin1String(kMonths[static_cast<std::size_t>(month - 1)]);
}

QString expiryText(const QDate& expiry) {
    if (!expiry.isValid()) return {};
    int year = 0;
    int month = 0;
    int day = 0;
    expiry.getDate(&year, &month, &day);
    // Exactly four year digits fit the array below; other years take the general path at the end.
    if (year >= 0 && year <= 9999) {
        // Written straight: contract names are made for every position and price row.
        const char* const name = kMonths[static_cast<std::size_t>(month - 1)];
        // For 28 July 2022 the digits are 2 and 8, then JUL, then 2, 0, 2 and 2 from the
        // divisions. There is no terminating zero, so the length is passed along.
        const char text[9] = {char('0' + day / 10),
                              char('0' + day % 10),
                              name[0],
                              name[1],
                              name[2],
                              char('0' + year / 1000),
                              char('0' + year / 100 % 10),
                              char('0' + year / 10 % 10),
                              char('0' + year % 10)};
        return QString::fromLatin1(text, 9);
    }
    return QStringLiteral("%1%2%3")
        .arg(expiry.day(), 2, 10, QLatin1Char('0'))
        .arg(monthAbbreviation(expiry.month()))
        .arg(expiry.year(), 4, 10, QLatin1Char('0'));
}

QString contractName(const QString& instrumentType, const QString& symbol, const QDate& expiry) {
    // An invalid expiry adds nothing, leaving FUTIDXNIFTY for FUTIDX and NIFTY.
    return (instrumentType.trimmed() + symbol.trimmed() + expiryText(expiry)).toUpper();
}

void settleLocalTimeZone() {
    // A TZ that is set but empty counts as set and is left as it is.
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", ":/etc/localtime");
}

}  // namespace dates
