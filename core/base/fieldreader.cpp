/*
 * Checks the fields of a line against what their columns hold and words the refusals. The number
 * readers trim the field, let NumberText::parse() split it into digit counts and an exact
 * coefficient, and then compare those counts with the bound, so size is judged without converting
 * to floating point. A check returns nothing on success and a FieldError otherwise; output values
 * are written only on success. FieldError keeps the parts of a refusal, and message() joins them
 * when the text is wanted. ProblemList counts the problems added to it but stores only the first
 * few.
 */
#include "core/base/fieldreader.h"

#include <string>

#include "core/base/linesource.h"

namespace core {

namespace {

// With no digits before the point a "0" stands there, so 0 digits and 2 decimals give "0.99".
QString nines(int digits, int decimals) {
    QString text = digits > 0 ? QString(digits, QLatin1Char('9')) : QStringLiteral("0");
    if (decimals > 0) text += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
    return text;
}

// Fills what all refusals share; range or limit is left to the caller, as only some problems use
// them.
FieldError refusal(FieldProblem problem, QByteArrayView bytes, const QString& field) {
    FieldError error;
    error.problem = problem;
    error.field = field;
    error.value = shownField(bytes);
    return error;
}

}  // namespace

std::optional<NumberText> NumberText::parse(QByteArrayView bytes) {
    NumberText n;
    qsizetype i = 0;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) n.negative = bytes[i++] == '-';
    const qsizetype start = i;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    const qsizetype integerEnd = i;
    qsizetype fractionEnd = i;
    if (i < bytes.size() && bytes[i] == '.') {
        ++i;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        fractionEnd = i;
    }
    // Steps over the point when there is one. For "007.50" the whole part ends at 3 and the
    // fraction runs from 4 to 6; dropping outer zeros leaves "7" and "5", so digits is 1, decimals
    // 1 and coefficient 75.
    const qsizetype fractionStart = integerEnd + (fractionEnd > integerEnd ? 1 : 0);
    // Unread bytes mean a foreign character. A digit on one side of the point is enough: "5." and
    // ".5" pass, while "", "-" and "." do not.
    if (i != bytes.size() || (integerEnd == start && fractionEnd <= fractionStart)) return std::nullopt;
    qsizetype first = start;
    while (first < integerEnd && bytes[first] == '0') ++first;
    qsizetype last = fractionEnd;
    while (last > fractionStart && bytes[last - 1] == '0') --last;
    // The cap keeps the narrowing to int, and the sum of both counts below, from overflowing on a
    // huge field.
    n.digits = static_cast<int>(qMin<qsizetype>(integerEnd - first, 1 << 20));
    n.decimals = static_cast<int>(qMin<qsizetype>(last - fractionStart, 1 << 20));
    // Any 18 digits fit a qint64. Beyond that coefficient stays 0, so callers must look at the
    // digit counts before using it.
    if (n.digits + n.decimals <= 18) {
        qint64 value = 0;
        for (qsizetype j = first; j < integerEnd; ++j) value = value * 10 + (bytes[j] - '0');
        for (qsizetype j = fractionStart; j < last; ++j) value = value * 10 + (bytes[j] - '0');
        n.coefficient = value;
    }
    return n;
}

QString NumberBound::range() const {
    const int decimals = qMax(scale, 0);
    const QString top = nines(wholeDigits(), decimals);
    if (negativeAllowed) return QStringLiteral("-") + top + QStringLiteral(" to ") + top;
    // The smallest value above zero: 0.01 for two decimals.
    const QString lowest =
        zeroAllowed    ? QStringLiteral("0")
        : decimals > 0 ? QStringLiteral("0.") + QString(decimals - 1, QLatin1Char('0')) + QLatin1Char('1')
                       : QStringLiteral("1");
    return lowest + QStringLiteral(" to ") + top;
}

QString FieldError::reason() const {
    switch (problem) {
        case FieldProblem::NotANumber:
            return QStringLiteral("is not a number");
        case FieldProblem::NotAWholeNumber:
            return QStringLiteral("is not a whole number");
        case FieldProblem::TooManyDecimals:
            return QStringLiteral("has more than %1 decimals").arg(limit);
        case FieldProblem::OutOfRange:
            return QStringLiteral("is out of range (%1)").arg(range);
        case FieldProblem::NotADate:
            return QStringLiteral("is not a date");
        case FieldProblem::TooLong:
            return QStringLiteral("is longer than %1 characters").arg(limit);
        case FieldProblem::ControlCharacter:
            return QStringLiteral("holds a control character (0x%1)").arg(limit, 2, 16, QLatin1Char('0'));
    }
    return {};
}

QString FieldError::message() const {
    // The three texts are put in by one arg() call, so a "%1" inside a field's value is shown as
    // it stands; chained calls would replace it.
    return QStringLiteral("%1 \"%2\" %3").arg(field, value, reason());
}

QString shownField(const QString& value, int length) {
    if (value.size() <= length) return value;
    return value.left(length - 3) + QStringLiteral("...");
}

QString shownField(QByteArrayView value, int length) {
    // A Windows-1252 byte is one character: only the part shown is decoded.
    if (value.size() <= length) return decodeText(value);
    // The dots count towards length: at 200, the first 197 characters are kept. A length below 3
    // would ask first() for a negative count.
    return decodeText(value.first(length - 3)) + QStringLiteral("...");
}

QString codeText(QStringView text) {
    return text.trimmed().toString().toUpper();
}

std::optional<FieldError> readDecimal(QByteArrayView bytes, const QString& field, const NumberBound& bound,
                                      Decimal* value) {
    bytes = trimBlanks(bytes);
    // An empty field is settled before parsing, which would refuse it, and gives 0 whatever
    // zeroAllowed says.
    if (bytes.isEmpty() && bound.emptyIsZero) {
        if (value != nullptr) *value = Decimal(0);
        return std::nullopt;
    }
    const std::optional<NumberText> n = NumberText::parse(bytes);
    if (!n) return refusal(FieldProblem::NotANumber, bytes, field);
    const int decimals = qMax(bound.scale, 0);
    // "-0" counts as zero, not as negative. With the default bound 12 digits fit before the point,
    // so a 13-digit figure is out of range. This test precedes the one for decimals, so a field
    // that fails both is reported as out of range.
    if ((n->negative && !n->isZero() && !bound.negativeAllowed) || (n->isZero() && !bound.zeroAllowed) ||
        n->digits > bound.wholeDigits()) {
        FieldError error = refusal(FieldProblem::OutOfRange, bytes, field);
        error.range = bound.range();
        return error;
    }
    if (n->decimals > decimals) {
        FieldError error = refusal(FieldProblem::TooManyDecimals, bytes, field);
        error.limit = decimals;
        return error;
    }
    // Within NUMBER(38) at most: the column's digits fit the quick coefficient, a wider column
    // goes through the decimal's text.
    if (value != nullptr) {
        if (n->digits + n->decimals <= 18) {
            *value = n->value();
        } else {
            *value = *Decimal::parse(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
        }
    }
    return std::nullopt;
}

std::optional<FieldError> checkDecimal(const Decimal& value, const QString& field, const NumberBound& bound) {
    // Held in a local because the view handed on points into it. Going through text gives a stored
    // figure the same tests as a file's field.
    const std::string text = value.toString();
    return readDecimal(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), field, bound,
                       nullptr);
}

std::optional<FieldError> readWhole(QByteArrayView bytes, const QString& field, int digits, qint64 lowest,
                                    qint64* value) {
    bytes = trimBlanks(bytes);
    const std::optional<NumberText> n = NumberText::parse(bytes);
    // Trailing zeros are not counted as decimals, so "5.00" is read as the whole number 5.
    if (!n || n->decimals > 0) return refusal(FieldProblem::NotAWholeNumber, bytes, field);
    // parse() fills the coefficient for up to 18 digits only. With this cap a longer number, whose
    // coefficient is 0, is refused by its digit count below and is not taken as 0.
    digits = qMin(digits, 18);
    const qint64 signedValue = n->negative ? -n->coefficient : n->coefficient;
    if (n->digits > digits || signedValue < lowest) {
        FieldError error = refusal(FieldProblem::OutOfRange, bytes, field);
        const QString top = nines(digits, 0);
        error.range = lowest < 0 ? QStringLiteral("-") + top + QStringLiteral(" to ") + top
                                 : QString::number(lowest) + QStringLiteral(" to ") + top;
        return error;
    }
    if (value != nullptr) *value = signedValue;
    return std::nullopt;
}

std::optional<FieldError> checkDate(const QDate& date, QByteArrayView bytes, const QString& field,
                                    const QDate& first, const QDate& last) {
    bytes = trimBlanks(bytes);
    // Tested before the window, so text that is no date is not reported as out of range. Both ends
    // of the window are allowed.
    if (!date.isValid()) return refusal(FieldProblem::NotADate, bytes, field);
    if (date < first || date > last) {
        FieldError error = refusal(FieldProblem::OutOfRange, bytes, field);
        const QString format = QStringLiteral("dd-MM-yyyy");
        error.range = first.toString(format) + QStringLiteral(" to ") + last.toString(format);
        return error;
    }
    return std::nullopt;
}

QDate lastExpiry(const QDate& day) {
    // addYears() moves 29 February to the 28th when the target year has none: 29-02-2024 gives
    // 28-02-2034.
    return day.addYears(kExpiryYearsAhead);
}

std::optional<FieldError> checkExpiry(const QDate& expiry, QByteArrayView bytes, const QString& field,
                                      const QDate& day, const QDate& first) {
    const QDate last = lastExpiry(day);
    // checkDate() refuses an invalid expiry before it looks at first, so an invalid first does no
    // harm here. A valid expiry without a first is handled below, since its range has no lower
    // date to show.
    if (first.isValid() || !expiry.isValid()) return checkDate(expiry, bytes, field, first, last);
    if (expiry <= last) return std::nullopt;
    FieldError error = refusal(FieldProblem::OutOfRange, trimBlanks(bytes), field);
    error.range = QStringLiteral("up to ") + last.toString(QStringLiteral("dd-MM-yyyy"));
    return error;
}

std::optional<FieldError> checkWidth(QByteArrayView bytes, const QString& field, int width) {
    bytes = trimBlanks(bytes);
    // Compares bytes, which equal characters in a single-byte encoding.
    if (bytes.size() <= width) return std::nullopt;
    FieldError error = refusal(FieldProblem::TooLong, bytes, field);
    error.limit = width;
    return error;
}

std::optional<FieldError> checkText(QStringView text, const QString& field, int width) {
    // Control characters come before the width, so a text with both faults is refused for the
    // character.
    const qsizetype control = firstControlCharacter(text, false);
    if (control >= 0) {
        FieldError error;
        error.problem = FieldProblem::ControlCharacter;
        error.field = field;
        // reason() prints this code in hexadecimal: a tab, 9, shows as 0x09.
        error.limit = text[control].unicode();
        // Shown with each control character as '?': a message box shows no NUL.
        QString shown = shownField(text.toString());
        for (QChar& ch : shown)
            if (isControlCharacter(ch.unicode(), false)) ch = QLatin1Char('?');
        error.value = shown;
        return error;
    }
    if (width <= 0) return std::nullopt;
    // Characters as the database counts them: a pair of surrogates is one.
    qsizetype characters = text.size();
    // Two letters and one emoji have size 4 and one low surrogate, so they count as 3.
    for (const QChar ch : text)
        if (ch.isLowSurrogate()) --characters;
    if (characters <= width) return std::nullopt;
    FieldError error;
    error.problem = FieldProblem::TooLong;
    error.field = field;
    error.value = shownField(text.toString());
    error.limit = width;
    return error;
}

void ProblemList::add(const QString& text) {
    // Counted even when the list is full, as lines() takes the remainder from it: 23 problems give
    // 20 lines and "... and 3 more."
    ++count_;
    if (listed_.size() < kListed) listed_.append(shownField(text, kShownLine));
}

QStringList ProblemList::lines() const {
    return lines(listed_, count_);
}

QStringList ProblemList::lines(const QStringList& listed, qint64 total) {
    QStringList out;
    // A list kept elsewhere may be longer or uncut, so both limits apply again; lines cut by add()
    // pass unchanged.
    for (qsizetype i = 0; i < listed.size() && i < kListed; ++i) out << shownField(listed[i], kShownLine);
    // The qMin keeps the remainder from going negative when total is smaller than the list.
    const qint64 more = total - qMin<qint64>(out.size(), total);
    if (more > 0) out << QStringLiteral("... and %1 more.").arg(more);
    return out;
}

}  // namespace core
