/*
 * Reads the exchange's contract file line by line and turns its option and future lines into
 * either token list records or security master rows. The public readers wrap a device or a memory
 * buffer in a line source and pass it to a parser, which supplies one shared loop with a callback
 * that fills a single reused record and another that hands it on. The loop picks out the lines by
 * kind, collects the problems it meets and stops handing records over after the first one. The
 * security master is driven by a table of columns, so its layout changes there and not in the
 * parser. Records handed over before a problem is found are not taken back, so a caller that
 * stores them as they come must be able to undo that.
 */
#include "imports/market/contractfile.h"

#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/functions.h"

namespace market::contracts {

namespace {

// Cancelling is looked at on the same step as progress, so a request to stop can wait for up to
// 1000 lines.
constexpr qint64 kProgressStep = 1000;
// The highest field a future uses in the token list is 6, the expiry, which makes 7 fields. An
// option also uses 7 and 8, which makes 9.
constexpr int kFutureFields = 7;
constexpr int kOptionFields = 9;
constexpr int kMasterFields = 69;

// Fields are counted from 0 here, as the file's layout names them; a core::TextLine counts from 1.

// How a column of the security master takes its field.
enum class Take {
    // The parser reads the token with a fixed limit of 10 digits and does not consult the column's
    // width for it.
    Token,       // the exchange token: a whole number
    // In the table below these columns leave the scale at 0, so their figures are rounded to whole
    // numbers.
    Number,      // NUMBER(precision, scale): the leading number, stored rounded to the scale
    NumberText,  // a character column of `width`: the leading number as decimal text
    Text,        // a character column of `width`: the field upper-cased
    Expiry,      // the expiry day
    Strike,      // options: the strike in rupees; futures: 0
    CallPut,     // options: the option type upper-cased; futures: "FX"
};

// The place of an entry in the table is also its index in MasterRow::values and in
// masterColumns(), so moving an entry moves the value handed to the caller. The scale is consulted
// for Take::Number alone; a strike gets its two decimals from the conversion of paise to rupees.
struct Column {
    const char* name;
    int field;
    Take take;
    int width = 0;  // digits before the point of a number, characters of a text
    int scale = 0;
};

// The 61 columns the import writes, in table order, with the field each comes from.
const std::array<Column, kMasterColumns> kColumns = {{
    {"TOKEN", 0, Take::Token, 10},
    {"ASSTOKEN", 1, Take::Number, 5},
    {"INSTRUMENT", 2, Take::Text, 6},
    {"SYMBF", 3, Take::Text, 10},
    {"SERIES", 4, Take::Text, 2},
    {"EXPDATE", 6, Take::Expiry},
    {"STRIKE", 7, Take::Strike, 10, 2},
    {"CALLPUT", 8, Take::CallPut, 2},
    {"CATEGORY", 9, Take::NumberText, 1},
    {"CALEVEL", 10, Take::Number, 5},
    {"RESVIDTFIR", 11, Take::NumberText, 1},
    {"PERMTRADE", 12, Take::Number, 5},
    {"ISSUERATE", 13, Take::Number, 5},
    {"SECUSTATS", 14, Take::Number, 5},
    {"ELIGIBLE", 15, Take::NumberText, 1},
    {"SECUSTATS1", 17, Take::Number, 5},
    {"ELIGIBLE1", 18, Take::NumberText, 1},
    {"SECUSTATS2", 20, Take::Number, 5},
    {"ELIGIBLE2", 21, Take::NumberText, 1},
    {"SECUSTATS3", 23, Take::Number, 5},
    {"ELIGIBLE3", 24, Take::NumberText, 1},
    {"ISSUSTDT", 26, Take::NumberText, 10},
    {"INTPAYDT", 27, Take::NumberText, 10},
    {"ISUMATDT", 28, Take::NumberText, 10},
    {"MARGPER", 29, Take::Number, 10},
    {"MINLOTQTY", 30, Take::Number, 5},
    {"BRDLOTQTY", 31, Take::Number, 5},
    {"TICKSIZE", 32, Take::Number, 5},
    {"LISTDATE", 36, Take::NumberText, 10},
    {"EXPULDATE", 37, Take::NumberText, 10},
    {"READMDATE", 38, Take::NumberText, 10},
    {"RECDDATE", 39, Take::NumberText, 10},
    {"NODLYSTDT", 40, Take::NumberText, 10},
    {"NODLYENDT", 41, Take::NumberText, 10},
    {"LOWPRCRNG", 42, Take::Number, 10},
    {"HIGPRCRNG", 43, Take::Number, 10},
    {"EXDATE", 44, Take::NumberText, 10},
    {"BKCLOSTDT", 45, Take::NumberText, 10},
    {"BKCLOENDT", 46, Take::NumberText, 10},
    {"LCDBUPDDT", 47, Take::NumberText, 10},
    {"EXCRSTDT", 48, Take::NumberText, 10},
    {"EXCRENDT", 49, Take::NumberText, 10},
    {"TICKSELC", 50, Take::Number, 5},
    {"OLDTOKNUM", 51, Take::Number, 5},
    {"CRDTRATG", 52, Take::NumberText, 12},
    {"NAME", 53, Take::NumberText, 25},
    {"EGMAGM", 54, Take::NumberText, 1},
    {"INTRDIVID", 55, Take::NumberText, 1},
    {"RIGHBONUS", 56, Take::NumberText, 1},
    {"MFAON", 57, Take::NumberText, 1},
    {"REMARKS", 58, Take::NumberText, 24},
    {"EXSTYLE", 59, Take::NumberText, 1},
    {"EXALLOWED", 60, Take::NumberText, 1},
    {"EXREJALLOW", 61, Take::NumberText, 1},
    {"PLALLOWED", 62, Take::NumberText, 1},
    {"CHECKSUM", 63, Take::NumberText, 1},
    {"ISCOPADJUST", 64, Take::NumberText, 1},
    {"SYMASSET", 65, Take::NumberText, 10},
    {"INSTRASSET", 66, Take::NumberText, 6},
    {"BASEPRICE", 67, Take::Number, 10},
    {"DELFLAG", 68, Take::NumberText, 1},
}};

// The widths of the token list's texts.
constexpr int kTokenInstrumentWidth = 10;
constexpr int kTokenSymbolWidth = 20;
// The security master allows 2 characters for the same field in its CALLPUT column. An option type
// of 3 characters therefore passes as a token list and is refused as a security master.
constexpr int kTokenOptionTypeWidth = 5;
// STRIKEPRICE NUMBER(14,2) of the token list.
constexpr int kTokenStrikeWholeDigits = 12;

// None is not an error: readLines passes such a line over, counting it as read but not as a
// record.
enum class Kind { None, Option, Future };

// The field that tells a record's kind (counted from 0).
constexpr int kKindField = 2;

// The raw field is compared, blanks included. "OPTSTK" is an option, while " OPTSTK" with a
// leading blank is of no kind and is passed over.
Kind kindOf(const core::TextLine& line) {
    const QByteArrayView type = line.raw(1 + kKindField);
    if (type.startsWith("OPT")) return Kind::Option;
    if (type.startsWith("FUT")) return Kind::Future;
    return Kind::None;
}

// The text is put in last, so a "%1" that came from the file is not taken for a placeholder. The
// field number is counted from 0, like the layout.
QString problemAt(qint64 line, int field, const QString& text) {
    return QStringLiteral("Line %1, field %2: %3").arg(line).arg(field).arg(text);
}

// The range belongs to an OutOfRange problem and the limit to a TooLong one. A NotANumber problem
// needs neither, hence the defaults.
core::FieldError fieldError(core::FieldProblem problem, const QString& name, QByteArrayView bytes,
                            const QString& range = {}, int limit = 0) {
    core::FieldError error;
    error.problem = problem;
    error.field = name;
    error.value = core::shownField(bytes);
    error.range = range;
    error.limit = limit;
    return error;
}

QString problemAt(qint64 line, int field, const core::FieldError& error) {
    return problemAt(line, field, error.message());
}

// The problem of a line as a whole (too long, a control byte), or of a record short of its fields.
QString lineProblem(const core::TextLine& line, int needed, const char* record) {
    // This test comes first because readLines sends an overlong line here without having looked at
    // its fields. An empty result means the line may be parsed.
    if (line.isTooLong())
        return QStringLiteral("Line %1: longer than %2 characters.").arg(line.number()).arg(kMaxLineLength);
    // controlField() counts from 1 and is 0 when there is no control byte, so 1 is taken off for
    // the message. The byte is shown as two hex digits, for example 0x07.
    if (line.controlField() > 0)
        return problemAt(line.number(), line.controlField() - 1,
                         QStringLiteral("holds the control byte 0x%1; the file is text.")
                             .arg(line.controlByte(), 2, 16, QLatin1Char('0')));
    // Passing this check is what lets the parsers ask for fields by number without testing that
    // each one is there.
    if (line.fieldCount() < needed)
        return QStringLiteral("Line %1: %2 needs %3 fields, the line has %4.")
            .arg(line.number())
            .arg(QLatin1String(record))
            .arg(needed)
            .arg(line.fieldCount());
    return {};
}

// The exchange token: a whole number of at most 10 digits.
std::optional<QString> readToken(const core::TextLine& line, qint64* token) {
    // The 1 + 0 turns field 0 of the layout into the first field of a core::TextLine, and the
    // other readers shift their field numbers in the same way.
    if (auto error = core::readWhole(line.trimmed(1 + 0), QStringLiteral("TOKEN"), 10, 0, token))
        return problemAt(line.number(), 0, *error);
    return std::nullopt;
}

// The day functions::SecondsToExpiry names for a count of seconds. A file names few expiries:
// each is worked out once (at most 4096 are kept, then it starts over).
class ExpiryDays {
public:
    // A text from SecondsToExpiry that gives no date becomes an invalid QDate, which is remembered
    // like any other day.
    QDate day(qint32 seconds) {
        if (const auto found = days_.constFind(seconds); found != days_.cend()) return *found;
        // The whole cache is dropped rather than one entry, which bounds the memory for a file
        // with many different expiries at the cost of working some days out again.
        if (days_.size() >= 4096) days_.clear();
        const QDate day = texts_.date(functions::SecondsToExpiry(seconds)).value_or(QDate());
        days_.insert(seconds, day);
        return day;
    }

private:
    QHash<qint32, QDate> days_;
    dates::FileDateMemo texts_;
};

// Field 6, seconds from 01-01-1980, rounded half-even to a whole 32-bit number, as the day
// functions::SecondsToExpiry names.
std::optional<QString> readExpiry(const core::TextLine& line, ExpiryDays& days, QDate* expiry) {
    const QByteArrayView bytes = line.trimmed(1 + 6);
    const QString name = QStringLiteral("EXPIRY");
    const std::optional<core::NumberText> number = core::NumberText::parse(bytes);
    if (!number) {
        return problemAt(line.number(), 6, fieldError(core::FieldProblem::NotANumber, name, bytes));
    }
    const auto beyond = [&] {
        return problemAt(line.number(), 6,
                         fieldError(core::FieldProblem::OutOfRange, name, bytes,
                                    QStringLiteral("-2147483648 to 2147483647 seconds")));
    };
    // The limits in 32 bits have 10 digits, so a longer whole part cannot fit. Holding all digits
    // to 18 keeps the unscaled figure within a signed 64-bit integer before any arithmetic is done
    // on it.
    if (number->digits > 10 || number->digits + number->decimals > 18) return beyond();
    // The range is tested after rounding, on the value that will be converted. 2147483647.4
    // becomes 2147483647 and is accepted; 2147483647.5 goes to the even 2147483648 and is refused.
    // The cast to qint32 below relies on this test.
    const core::Decimal whole = number->value().roundHalfEven(0);
    if (whole < core::Decimal(std::numeric_limits<qint32>::min()) ||
        whole > core::Decimal(std::numeric_limits<qint32>::max()))
        return beyond();
    *expiry = days.day(static_cast<qint32>(whole.coefficient()));
    return std::nullopt;
}

// Field 7, the strike in paise, as rupees with at most `wholeDigits` digits before the point.
std::optional<QString> readStrike(const core::TextLine& line, int wholeDigits, core::Decimal* strike) {
    const QByteArrayView bytes = line.trimmed(1 + 7);
    const QString name = QStringLiteral("STRIKE");
    const std::optional<core::NumberText> number = core::NumberText::parse(bytes);
    if (!number) {
        return problemAt(line.number(), 7, fieldError(core::FieldProblem::NotANumber, name, bytes));
    }
    // Two more digits are allowed than the rupee column holds, because the last two digits of
    // paise end up behind the point: 12 whole digits allow 14 digits of paise. The division by 100
    // is a shift of the scale and loses nothing. 1234550 has no decimals and becomes 1234550 at
    // scale 2, or 12345.50; 2550.5 is 25505 at scale 1 and becomes 25.505 at scale 3.
    if (number->digits > wholeDigits + 2 || number->digits + number->decimals > 18) {
        return problemAt(line.number(), 7,
                         fieldError(core::FieldProblem::OutOfRange, name, bytes,
                                    QStringLiteral("at most %1 digits of paise").arg(wholeDigits + 2)));
    }
    *strike = core::Decimal::fromParts(number->negative ? -number->coefficient : number->coefficient,
                                       number->decimals + 2);
    return std::nullopt;
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A text field upper-cased, no wider than its column.
std::optional<QString> readText(const core::TextLine& line, int field, const char* name, int width,
                                bool upper, QString* text) {
    // The raw field is taken, so blanks around a text are stored and count towards its width.
    const QByteArrayView bytes = line.raw(1 + field);
    // The fast path writes one character for each byte, which holds for ASCII alone. Other bytes
    // go through decodeText, and upper-casing is left to Qt because it can change the length.
    if (isAscii(bytes)) {
        // Written into the text's own memory, which the next line reuses.
        text->resize(bytes.size());
        QChar* out = text->data();
        for (const char c : bytes)
            *out++ = QLatin1Char(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    } else {
        *text = upper ? core::decodeText(bytes).toUpper() : core::decodeText(bytes);
    }
    // Measured as stored: a letter may grow in upper case ("ß" is "SS").
    if (text->size() > width)
        return problemAt(line.number(), field,
                         fieldError(core::FieldProblem::TooLong, QLatin1String(name), bytes, {}, width));
    return std::nullopt;
}

// The leading-number rule: the number the field starts with (blanks ignored), 0 when it starts
// with none. The digits it takes are read by core::NumberText like any other figure.
std::optional<core::NumberText> leadingNumber(QByteArrayView field) {
    // Most fields hold no blank: they are read where they stand.
    QByteArray copy;
    // This view may point into `copy`, so the copy is declared outside the block that fills it and
    // has to live until the number is parsed.
    QByteArrayView compact = field;
    // Blanks are removed everywhere, not just at the ends: "1 250.50CR" becomes "1250.50CR", the
    // scan stops at the C, and 1250.50 is read.
    if (std::any_of(field.begin(), field.end(), [](char c) { return c == ' ' || c == '\t'; })) {
        copy.reserve(field.size());
        for (const char c : field)
            if (c != ' ' && c != '\t') copy.append(c);
        compact = copy;
    }
    qsizetype end = 0;
    if (end < compact.size() && (compact[end] == '-' || compact[end] == '+')) ++end;
    const qsizetype digitsFrom = end;
    bool point = false;
    bool digit = false;
    // The scan accepts digits and one point, and ends at the first other character. "1.2.3" gives
    // 1.2 and "1e5" gives 1, since exponents are not part of the rule.
    while (end < compact.size()) {
        const char c = compact[end];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++end;
    }
    // A sign or a point without a digit is no number, so "-", "." and "ABC" count as 0, as does an
    // empty field. This is a value, not a failure; an empty optional can only come from the parse
    // at the end.
    if (!digit) return core::NumberText{};
    QByteArrayView span = compact.first(end);
    // "12." ends its span on the point, which is cut off so that "12" is what gets parsed.
    if (span.endsWith('.')) span.chop(1);
    if (span.size() == digitsFrom) return core::NumberText{};
    return core::NumberText::parse(span);
}

// 10 to the power of `exponent` (0 to 18).
const core::Decimal& powerOfTen(int exponent) {
    // The table is built on the first call and shared afterwards. The exponent is not checked, so
    // the width of a Take::Number column in kColumns must stay within 0 to 18.
    static const std::array<core::Decimal, 19> powers = [] {
        std::array<core::Decimal, 19> all{};
        all[0] = core::Decimal(1);
        for (std::size_t i = 1; i < all.size(); ++i) all[i] = all[i - 1] * core::Decimal(10);
        return all;
    }();
    return powers[static_cast<std::size_t>(exponent)];
}

// A security master figure by the leading-number rule, fitting its column.
std::optional<QString> readMasterNumber(const core::TextLine& line, const Column& column,
                                        MasterValue* value) {
    // Serves both Number and NumberText columns, which read the field alike and part only in how
    // the figure is stored and measured.
    const QByteArrayView bytes = line.trimmed(1 + column.field);
    const QLatin1StringView name(column.name);
    const std::optional<core::NumberText> number = leadingNumber(bytes);
    const auto tooWide = [&](const QString& range) {
        return problemAt(line.number(), column.field,
                         fieldError(core::FieldProblem::OutOfRange, name, bytes, range));
    };
    // A number that fails to parse is reported together with one of too many digits, because a
    // field without a number has already become 0 in leadingNumber.
    if (!number || number->digits + number->decimals > 18)
        return tooWide(QStringLiteral("at most 18 digits"));
    core::Decimal figure = number->value();
    if (column.take == Take::Number) {
        // Rounding comes before the width test because it can add a digit: in a column of 5
        // digits, 99999.6 rounds to 100000 and must be refused. The test takes the absolute value,
        // so a minus sign uses up no width.
        if (number->decimals > column.scale) figure = figure.round(column.scale);
        if (figure.abs() >= powerOfTen(column.width))
            return tooWide(QStringLiteral("at most %1 digits before the point").arg(column.width));
        value->kind = MasterValue::Kind::Number;
        value->number = figure;
        return std::nullopt;
    }
    // Stored as its decimal text in a character column (a whole number, the usual case, written
    // directly).
    std::string decimalText;
    // 18 digits and a sign are the most that can be written here, so 24 characters are enough and
    // the result of to_chars needs no error check.
    char digits[24];
    std::string_view text;
    if (number->decimals == 0) {
        const auto written =
            std::to_chars(digits, digits + sizeof digits,
                          number->negative && !number->isZero() ? -number->coefficient : number->coefficient);
        text = std::string_view(digits, static_cast<std::size_t>(written.ptr - digits));
    } else {
        // `text` is only a view, so the string it points to is declared outside this branch to
        // live until the copy below.
        decimalText = figure.toShortString();
        text = decimalText;
    }
    // The width is measured on the number as it will be stored, not on the field. "007" is stored
    // as "7" and fits one character, while "-5" needs two and is refused in a column of one.
    if (static_cast<qsizetype>(text.size()) > column.width)
        return problemAt(line.number(), column.field,
                         QStringLiteral("%1 \"%2\" is %3 as text, wider than its %4 characters")
                             .arg(name, core::shownField(bytes),
                                  QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())))
                             .arg(column.width));
    value->kind = MasterValue::Kind::Text;
    // Written into the value's own memory, which the next line reuses.
    value->text.resize(static_cast<qsizetype>(text.size()));
    QChar* out = value->text.data();
    for (const char c : text) *out++ = QLatin1Char(c);
    return std::nullopt;
}

// Both kinds of reading use this format. Records of the token list may have far fewer fields than
// the format names; lineProblem checks the number each record really needs.
core::LineFormat contractFormat() {
    core::LineFormat format;
    format.kind = QStringLiteral("contract file");
    format.separator = '|';
    format.fields = kMasterFields;
    format.maxLength = kMaxLineLength;
    format.lastLine = core::LineFormat::LastLine::Read;
    return format;
}

// Reads the whole file, handing each record line to `record`, which returns its problem.
FileRead readLines(core::LineSource& source, core::Progress& progress,
                   const std::function<std::optional<QString>(const core::TextLine&, Kind)>& record,
                   const std::function<void()>& hand) {
    FileRead read;
    // When the source cannot be opened, its message is the whole result: the counts stay 0 and
    // neither callback is called.
    if (!source.open()) {
        read.error = source.errorString();
        return read;
    }
    core::ProblemList problems;
    while (source.next()) {
        const core::TextLine& line = source.line();
        read.lines = line.number();
        if (read.lines % kProgressStep == 0) {
            if (progress.isCancelled()) {
                // A cancelled read returns without the problems found so far, so an empty error
                // does not mean that the file is good. Callers have to look at `cancelled` as
                // well.
                read.cancelled = true;
                return read;
            }
            progress.setValue(read.lines);
        }
        // A line tells its kind by its field 2: one without it, an empty line too, is no line of
        // this file.
        if (!line.isTooLong() && line.fieldCount() < kKindField + 1) {
            // A line too short to have field 2 goes into the problems and so refuses the file,
            // unlike a line whose field 2 names another kind. A control byte is reported first, as
            // it may be the reason for the missing fields; the 0 switches off lineProblem's own
            // field count.
            problems.add(line.controlField() > 0 ? lineProblem(line, 0, "a record")
                         : line.isBlank()
                             ? QStringLiteral("Line %1: the line is empty.").arg(line.number())
                             : QStringLiteral("Line %1: the line has %2 fields; its field %3 tells its kind.")
                                   .arg(line.number())
                                   .arg(line.fieldCount())
                                   .arg(kKindField));
            continue;
        }
        // An overlong line is called an option without reading its kind, so that it reaches
        // `record` and is reported there instead of being passed over.
        const Kind kind = line.isTooLong() ? Kind::Option : kindOf(line);
        if (kind == Kind::None) continue;
        // Reading goes on after a bad line, so one run can report the problems of the whole file.
        // Such a line is not counted as a record.
        if (std::optional<QString> problem = record(line, kind)) {
            problems.add(*problem);
            continue;
        }
        ++read.records;
        // Later good records are still parsed and counted once there is a problem, but no longer
        // handed over. With an empty `hand` the run is a check only.
        if (problems.isEmpty() && hand) hand();
    }
    progress.setValue(read.lines);
    // A source that fails partway ends the loop like the end of the file does, so its error is
    // asked for here. Without this a partly read file would pass as complete.
    if (!source.errorString().isEmpty()) problems.add(source.errorString());
    if (!problems.isEmpty()) read.error = problems.lines().join(QLatin1Char('\n'));
    return read;
}

FileRead tokensFrom(core::LineSource& file, core::Progress& progress,
                    const std::function<void(const TokenRecord&)>& take) {
    // One record serves the whole file: `parse` fills it and the callback at the end passes it to
    // `take` by reference. The next line overwrites it, so `take` must copy what it wants to keep.
    TokenRecord record;
    ExpiryDays days;
    const auto parse = [&](const core::TextLine& line, Kind kind) -> std::optional<QString> {
        const bool option = kind == Kind::Option;
        // The line is checked before its fields are read, and each step below returns at its first
        // problem, so a line gives one message at most. A refused line may leave the record half
        // filled, but readLines does not hand that over.
        QString problem =
            lineProblem(line, option ? kOptionFields : kFutureFields, option ? "an option" : "a future");
        if (!problem.isEmpty()) return problem;
        record.line = line.number();
        record.option = option;
        if (auto p = readToken(line, &record.token)) return p;
        if (auto p =
                readText(line, 2, "INSTRUMENT_TYPE", kTokenInstrumentWidth, true, &record.instrumentType))
            return p;
        if (auto p = readText(line, 3, "SYMBOL", kTokenSymbolWidth, true, &record.symbol)) return p;
        // A contract without its symbol (nothing, or only blanks, tabs or no-break spaces) is
        // named after its type and expiry alone, a name no trade has.
        if (record.symbol.trimmed().isEmpty())
            return problemAt(line.number(), 3, QStringLiteral("SYMBOL is empty."));
        if (auto p = readExpiry(line, days, &record.expiry)) return p;
        if (option) {
            if (auto p = readStrike(line, kTokenStrikeWholeDigits, &record.strike)) return p;
            if (auto p = readText(line, 8, "OPTIONTYPE", kTokenOptionTypeWidth, false, &record.optionType))
                return p;
        } else {
            // Both values must be set for a future too, or it would keep the strike and option
            // type of the option read before it.
            record.strike = core::Decimal(0);
            record.optionType = QStringLiteral("FX");
        }
        // The name is built last, from the upper-cased texts and the expiry read above. Strike and
        // option type are not part of it, so options that differ only in those share one name.
        record.contractName = dates::contractName(record.instrumentType, record.symbol, record.expiry);
        return std::nullopt;
    };
    return readLines(file, progress, parse, take ? std::function<void()>([&] { take(record); }) : nullptr);
}

FileRead securityMasterFrom(core::LineSource& file, core::Progress& progress,
                            const std::function<void(const MasterRow&)>& take) {
    // The row is reused for each line in the same way as the token list's record, so `take` has to
    // copy values that must outlast the call.
    MasterRow row;
    ExpiryDays days;
    const auto parse = [&](const core::TextLine& line, Kind kind) -> std::optional<QString> {
        const bool option = kind == Kind::Option;
        // A future needs all 69 fields here as well, because the columns after the option type are
        // read for both kinds.
        QString problem = lineProblem(line, kMasterFields, option ? "an option" : "a future");
        if (!problem.isEmpty()) return problem;
        row.line = line.number();
        for (int i = 0; i < kMasterColumns; ++i) {
            // Entry i of the table fills value i of the row. The kind set for each value tells the
            // caller which of its members to read.
            const Column& column = kColumns[i];
            MasterValue& value = row.values[i];
            switch (column.take) {
                case Take::Token: {
                    qint64 token = 0;
                    if (auto p = readToken(line, &token)) return p;
                    value.kind = MasterValue::Kind::Number;
                    value.number = core::Decimal(token);
                    break;
                }
                case Take::Number:
                case Take::NumberText:
                    if (auto p = readMasterNumber(line, column, &value)) return p;
                    break;
                case Take::Text:
                    value.kind = MasterValue::Kind::Text;
                    if (auto p = readText(line, column.field, column.name, column.width, true, &value.text))
                        return p;
                    break;
                case Take::Expiry:
                    value.kind = MasterValue::Kind::Date;
                    if (auto p = readExpiry(line, days, &value.date)) return p;
                    break;
                case Take::Strike:
                    value.kind = MasterValue::Kind::Number;
                    // The 0 is set before the kind is looked at because the value still holds the
                    // strike of the previous line. A future's own field 7 is not read, so whatever
                    // stands there cannot refuse the line.
                    value.number = core::Decimal(0);
                    if (option)
                        if (auto p = readStrike(line, column.width, &value.number)) return p;
                    break;
                case Take::CallPut:
                    value.kind = MasterValue::Kind::Text;
                    // "FX" likewise replaces the text of the previous line. For an option the
                    // field is upper-cased here, whereas the token list keeps it as written.
                    value.text = QStringLiteral("FX");
                    if (option)
                        if (auto p =
                                readText(line, column.field, column.name, column.width, true, &value.text))
                            return p;
                    break;
            }
        }
        return std::nullopt;
    };
    return readLines(file, progress, parse, take ? std::function<void()>([&] { take(row); }) : nullptr);
}

}  // namespace

const std::array<const char*, kMasterColumns>& masterColumns() {
    // The list is built once from kColumns, so names and values cannot get out of step. It holds
    // pointers to string literals, which stay valid for the whole run.
    static const std::array<const char*, kMasterColumns> names = [] {
        std::array<const char*, kMasterColumns> list{};
        for (int i = 0; i < kMasterColumns; ++i) list[i] = kColumns[i].name;
        return list;
    }();
    return names;
}

FileRead readTokens(QIODevice& file, core::Progress& progress,
                    const std::function<void(const TokenRecord&)>& take) {
    // The source lives for this one call and the reading finishes before it returns, so `take`
    // runs within the call and nothing is kept of the device.
    core::LineSource source(file, contractFormat());
    return tokensFrom(source, progress, take);
}

FileRead readTokens(QByteArrayView contents, core::Progress& progress,
                    const std::function<void(const TokenRecord&)>& take) {
    core::LineSource source(contents, contractFormat());
    return tokensFrom(source, progress, take);
}

FileRead readSecurityMaster(QIODevice& file, core::Progress& progress,
                            const std::function<void(const MasterRow&)>& take) {
    core::LineSource source(file, contractFormat());
    return securityMasterFrom(source, progress, take);
}

FileRead readSecurityMaster(QByteArrayView contents, core::Progress& progress,
                            const std::function<void(const MasterRow&)>& take) {
    // The two forms differ only in the source they build, so a file gets the same checks from
    // memory as from a device.
    core::LineSource source(contents, contractFormat());
    return securityMasterFrom(source, progress, take);
}

}  // namespace market::contracts
