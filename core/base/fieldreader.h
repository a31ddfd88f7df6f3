#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/base/decimal.h"

// Reading the fields of a file line into the values their columns hold, and capping what the
// messages about them show. Every file reader reads its figures and dates here, so "12abc",
// "1e300", "NaN", "inf" or an empty field is refused the same way by all of them, with the
// field's name, and a figure taken always fits its column.
namespace core {

// A number as a file writes it: an optional sign, then digits with at most one decimal point
// (at least one digit). Nothing else: no blanks inside, no exponent, no "NaN" or "inf", no
// separators. The digits are counted without the leading zeros before the point and the
// trailing zeros after it; the value is kept exactly when it has at most 18 such digits.
struct NumberText {
    bool negative = false;
    int digits = 0;          // significant digits before the point
    int decimals = 0;        // significant digits after it
    qint64 coefficient = 0;  // the value times 10^decimals, when digits + decimals <= 18

    bool isZero() const { return digits == 0 && decimals == 0; }
    // The value (digits + decimals <= 18).
    Decimal value() const { return Decimal::fromParts(negative ? -coefficient : coefficient, decimals); }

    static std::optional<NumberText> parse(QByteArrayView bytes);
};

// The values a numeric column takes: NUMBER(precision, scale), and the sign a field may have.
struct NumberBound {
    int precision = 14;
    int scale = 2;
    bool negativeAllowed = false;
    bool zeroAllowed = true;
    bool emptyIsZero = false;  // an empty field reads as 0 (refused otherwise)

    // The digits before the point.
    int wholeDigits() const { return precision - qMax(scale, 0); }
    // The range a refusal shows: "0.01 to 999999999999.99", "-99.99 to 99.99", "1 to 9999".
    QString range() const;
};

// A price as every file reader takes one (a close, a strike, a trade price): from 0, at most 12
// digits before the point and 4 after it.
inline constexpr NumberBound kPriceBound{16, 4, false, true, false};

// Why a field is not taken.
enum class FieldProblem {
    NotANumber,       // no plain decimal number (empty included, unless it reads as 0)
    NotAWholeNumber,  // a whole number was wanted
    TooManyDecimals,  // more decimals than the column keeps (trailing zeros do not count)
    OutOfRange,       // a number or date outside what the field may hold
    NotADate,
    TooLong,           // longer than its column
    ControlCharacter,  // a NUL or another control character in a text
};

struct FieldError {
    FieldProblem problem = FieldProblem::NotANumber;
    QString field;  // the field's name ("TRADEPRICE")
    QString value;  // the value as written (trimmed), cut with shownField()
    QString range;  // OutOfRange: what is allowed ("1 to 9999999999")
    int limit = 0;  // TooManyDecimals: the decimals kept; TooLong: the width; ControlCharacter: the character

    // `FIELD "value" is not a number` and the like (no line number: the reader puts it first).
    QString message() const;
    // What is wrong, without the field and its value: "is not a number", "is out of range (...)".
    QString reason() const;
};

// The longest part of a field a message shows (characters); a longer value is cut and ends
// with "...".
constexpr int kShownField = 200;
QString shownField(const QString& value, int length = kShownField);
QString shownField(QByteArrayView value, int length = kShownField);

// A code as the desk keeps and matches it (a client code, a symbol, an instrument): without the
// blanks around it and in capitals, however it arrived (typed, pasted or set into a box or a
// grid cell, read from a file), so "nifty" and " NIFTY " are the NIFTY already stored. Saves
// and readers of a key take its text through this one rule.
QString codeText(QStringView text);

// The trimmed field as a decimal its column holds. `value` may be null when only the check is
// wanted.
std::optional<FieldError> readDecimal(QByteArrayView bytes, const QString& field, const NumberBound& bound,
                                      Decimal* value);
// A figure read elsewhere (a value of a database) against the bound, refused in the words
// readDecimal() gives its text; NULL is taken as the bound takes an empty field.
std::optional<FieldError> checkDecimal(const Decimal& value, const QString& field, const NumberBound& bound);
// The trimmed field as a whole number of at most `digits` digits, from `lowest` (0 or 1; a
// negative lowest allows a sign) up.
std::optional<FieldError> readWhole(QByteArrayView bytes, const QString& field, int digits, qint64 lowest,
                                    qint64* value);
// A date read by the reader's own format (`date` invalid when the text is no date) inside the
// window [first, last].
std::optional<FieldError> checkDate(const QDate& date, QByteArrayView bytes, const QString& field,
                                    const QDate& first, const QDate& last);
// A text no longer than its column.
std::optional<FieldError> checkWidth(QByteArrayView bytes, const QString& field, int width);
// A text held as Unicode (typed, or a workbook's cell) without control characters
// (isControlCharacter, a tab among them) and, for a `width` above 0, no longer than that many
// characters. The value is taken as it is, blanks included.
std::optional<FieldError> checkText(QStringView text, const QString& field, int width = 0);

// How far ahead an expiry may lie: a contract named in a file of one day (a trade, a position,
// a closing price, a contract list) expires at most this many years after that day. The
// exchange lists none so far ahead; a later year is a fault of the file, and every reader of an
// expiry refuses it by this one rule.
constexpr int kExpiryYearsAhead = 10;
// The last expiry a file of `day` may name.
QDate lastExpiry(const QDate& day);
// An expiry read by the reader's own format (`expiry` invalid when the text is no date): no later
// than lastExpiry(day) and, when `first` is valid, no earlier than it.
std::optional<FieldError> checkExpiry(const QDate& expiry, QByteArrayView bytes, const QString& field,
                                      const QDate& day, const QDate& first = QDate());

// The problems an import lists in its message: the first kListed of them, each cut to
// kShownLine characters, then "... and N more.".
class ProblemList {
public:
    static constexpr int kListed = 20;
    static constexpr int kShownLine = 200;

    void add(const QString& text);
    qint64 count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    // The listed problems, as added.
    const QStringList& listed() const { return listed_; }
    // The lines of the message: the listed problems (each cut), then "... and N more." when
    // there were more.
    QStringList lines() const;
    // The same for a list kept elsewhere: `listed` of `total` problems.
    static QStringList lines(const QStringList& listed, qint64 total);

private:
    QStringList listed_;
    qint64 count_ = 0;
};

}  // namespace core
