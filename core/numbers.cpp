/*
 * Turns text into numbers under two rules. The strict parsers trim the text and accept it only
 * when the whole of it is a plain amount, so a caller can tell a wrong entry from zero. The
 * lenient readers take whatever number the text starts with and fall back to 0, so they suit text
 * that was checked before or may be empty. Each rule has a double and an exact decimal form, and
 * the functions share no state.
 */
#include "core/numbers.h"

#include <QRegularExpression>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/base/decimalvariant.h"

namespace functions {

namespace {
// Optional sign, digits with at most one decimal point; blanks around it.
bool isAmountText(const QString& trimmed) {
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return form.match(trimmed).hasMatch();
}
}  // namespace

std::optional<core::Decimal> ParseAmountDecimal(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!isAmountText(trimmed)) return std::nullopt;
    return core::parseDecimal(trimmed);
}

std::optional<double> ParseAmount(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!isAmountText(trimmed)) return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Text of the right form can still fail here: a run of digits beyond the range of a double
    // clears ok.
    if (!ok) return std::nullopt;
    return value;
}

// Copies the characters that belong to the number into a plain buffer, converts that with
// std::from_chars, and puts the sign back at the end.
double LeadingNumber(QStringView text) {
    QVarLengthArray<char, 64> buffer;
    bool negative = false;
    bool signSeen = false;
    bool pointSeen = false;
    bool digitSeen = false;
    qsizetype exponentStart = -1;  // position of 'e' in the buffer once an exponent began
    bool exponentDigit = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
        if (c >= u'0' && c <= u'9') {
            buffer.append(static_cast<char>(c));
            if (exponentStart >= 0)
                exponentDigit = true;
            else
                digitSeen = true;
            continue;
        }
        if (exponentStart < 0) {
            // The sign stays out of the buffer because from_chars takes no leading plus. It counts
            // only before any digit or point, so ".-5" stops at the minus and gives 0.
            if ((c == u'+' || c == u'-') && !signSeen && !digitSeen && !pointSeen) {
                signSeen = true;
                negative = c == u'-';
                continue;
            }
            if (c == u'.' && !pointSeen) {
                pointSeen = true;
                buffer.append('.');
                continue;
            }
            if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && digitSeen) {
                exponentStart = buffer.size();
                // D is written as e, the only exponent letter from_chars knows. From here on a
                // point ends the number: "1e5.3" reads as 1e5.
                buffer.append('e');
                continue;
            }
        } else if ((c == u'+' || c == u'-') && buffer.size() == exponentStart + 1) {
            buffer.append(static_cast<char>(c));
            continue;
        }
        break;
    }
    if (!digitSeen) return 0.0;
    if (exponentStart >= 0 && !exponentDigit) buffer.resize(exponentStart);  // "1e" or "1e+" reads as 1
    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal exponent of the first significant
        // digit tells which. A huge value reads as infinity, a tiny one as 0.
        const qsizetype mantissaEnd = exponentStart >= 0 ? exponentStart : buffer.size();
        // from_chars leaves value untouched when out of range, so the size is worked out here.
        // "1e400" has one whole digit, 1 + 400 = 401, hence infinity; "0.001e-400" has two zeros
        // after the point, -2 - 400 = -402, hence 0.
        qsizetype magnitude = 0;
        bool beforePoint = true;
        bool significant = false;
        for (qsizetype i = 0; i < mantissaEnd; ++i) {
            const char c = buffer[i];
            if (c == '.') {
                beforePoint = false;
            } else if (beforePoint) {
                if (significant || c != '0') {
                    significant = true;
                    ++magnitude;  // one more whole digit
                }
            } else if (!significant) {
                if (c != '0') break;
                --magnitude;  // one more zero after the point
            }
        }
        if (exponentStart >= 0) {
            const char* digits = buffer.data() + exponentStart + 1;
            const bool negativeExponent = *digits == '-';
            // The integer from_chars refuses a plus, and the minus is already noted. At least one
            // digit follows, since a bare exponent was cut off above.
            if (*digits == '+' || *digits == '-') ++digits;
            long long exponent = 0;
            if (std::from_chars(digits, buffer.data() + buffer.size(), exponent).ec != std::errc())
                exponent = std::numeric_limits<int>::max();  // more digits than any double needs
            magnitude += static_cast<qsizetype>(negativeExponent ? -exponent : exponent);
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

core::Decimal LeadingDecimal(const QString& text) {
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+'))) ++end;
    bool point = false;
    // Takes the longest run that could be a number; a second point ends it, so "12.5.1" leaves
    // "12.5" for the parse below.
    while (end < text.size() && (text.at(end).isDigit() || (text.at(end) == QLatin1Char('.') && !point))) {
        point = point || text.at(end) == QLatin1Char('.');
        ++end;
    }
    // The longest start that reads as a number ("12.x" gives 12, "-" none).
    for (; end > 0; --end)
        if (const auto value = core::Decimal::parse(text.left(end).toStdString())) return *value;
    return core::Decimal(0);
}

}  // namespace functions
