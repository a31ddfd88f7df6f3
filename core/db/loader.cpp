#include "core/db/loader.h"

#include <QBuffer>
#include <QDate>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/linesource.h"
#include "core/base/windows1252.h"
#include "core/db/bulkinserter.h"
#include "core/db/transaction.h"

using core::Decimal;

namespace db {

namespace {

constexpr qsizetype kChunk = qsizetype(1) << 20;  // bytes read from the file at a time
constexpr int kKeptRejects = 20;
constexpr int kRejectTextLength = 200;
constexpr int kReasonTextLength = 40;        // characters of a bad value quoted in a reason
constexpr qint64 kProgressEvery = 4096;      // lines
constexpr std::size_t kMaxLine = 64 * 1024;  // bytes, without the line end

using core::windows1252::decodeInto;

QString decoded(std::string_view bytes) {
    QString out;
    decodeInto(bytes, out);
    return out;
}

// A control byte (a tab is data): a damaged line, by the line source's rule.
inline bool isControl(char c) {
    return core::isControlByte(static_cast<unsigned char>(c), true);
}

// The first control character of the bytes, or -1.
int firstControl(std::string_view bytes) {
    for (const char c : bytes)
        if (isControl(c)) return static_cast<unsigned char>(c);
    return -1;
}

// Blanks are spaces, as the database's TRIM takes them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A value quoted in a reason: its text, cut when long.
QString quoted(std::string_view bytes) {
    if (bytes.size() <= static_cast<std::size_t>(kReasonTextLength))
        return QLatin1Char('"') + decoded(bytes) + QLatin1Char('"');
    return QLatin1Char('"') + decoded(bytes.substr(0, kReasonTextLength)) + QStringLiteral("...\"");
}

// A plain decimal number: an optional sign, digits, and an optional point with digits (at least
// one digit in all: "5", "-0.25", ".5", "5."); nothing for any other text (exponents, "NaN",
// blanks inside, a sign alone). More than 38 significant digits are rounded half away from zero;
// a number with more than 38 digits before the point is none. `whole` gets the number of its
// digits before the point, leading zeros left out.
std::optional<Decimal> plainNumber(std::string_view text, int& whole) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const bool negative = n > 0 && text[0] == '-';
    if (n > 0 && (text[0] == '+' || text[0] == '-')) ++i;
    Decimal::Int128 coefficient = 0;
    int digits = 0;    // significant digits
    int decimals = 0;  // digits after the point
    bool anyDigit = false;
    bool point = false;
    whole = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        anyDigit = true;
        if (point) ++decimals;
        if (digits == 0 && c == '0') continue;
        if (!point) ++whole;
        // 36 digits always fit the 128-bit coefficient; a longer number is left to the shared
        // parser below, which rounds what no coefficient holds.
        if (++digits <= 36) coefficient = coefficient * 10 + (c - '0');
    }
    if (!anyDigit) return std::nullopt;
    if (digits > 36 || decimals > 36) return Decimal::parse(text);
    return Decimal::fromParts(negative ? -coefficient : coefficient, decimals);
}

// dd-Mon-yyyy with English month names in any case ("5-Jul-2024", "25-JUL-2024"); invalid for
// any other text.
QDate dayMonthYear(std::string_view text) {
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t dash = text.find('-');
    if (dash != 1 && dash != 2) return {};
    if (text.size() != dash + 1 + 3 + 1 + 4 || text[dash + 4] != '-') return {};
    int day = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (!digit(text[i])) return {};
        day = day * 10 + (text[i] - '0');
    }
    int month = 0;
    for (int m = 0; m < 12 && month == 0; ++m) {
        bool same = true;
        for (int k = 0; k < 3; ++k) {
            char c = text[dash + 1 + static_cast<std::size_t>(k)];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = same && c == kMonths[m][k];
        }
        if (same) month = m + 1;
    }
    int year = 0;
    for (std::size_t i = dash + 5; i < text.size(); ++i) {
        if (!digit(text[i])) return {};
        year = year * 10 + (text[i] - '0');
    }
    return month == 0 ? QDate() : QDate(year, month, day);
}

// What the load does with one field of the file, worked out once from the control.
struct FieldPlan {
    QString column;
    Column::Kind kind = Column::Kind::Varchar;
    int length = 0;       // text columns; 0 for an unbounded one
    int precision = 0;    // NUMBER; 0 without precision
    int scale = -1;       // NUMBER; -1 without scale
    int wholeDigits = 0;  // NUMBER(p,s): p-s, the digits it holds before the point
    bool trim = true;
    Decimal limit = Decimal::null();  // NUMBER(p,s): a value's magnitude stays below it
    QString type;                     // "NUMBER(14,2)", for reasons
};

bool isText(Column::Kind kind) {
    return kind == Column::Kind::Varchar || kind == Column::Kind::Char || kind == Column::Kind::Text;
}

std::vector<FieldPlan> plan(const LoaderControl& control) {
    if (control.fields.isEmpty()) throw std::invalid_argument("A load needs at least one field.");
    const auto byteSized = [](QChar c) { return c.unicode() > 0 && c.unicode() < 0x80; };
    if (!byteSized(control.separator) || control.separator == QLatin1Char('\n') ||
        control.separator == QLatin1Char('\r'))
        throw std::invalid_argument("The field separator of a load must be one plain character.");
    if (control.enclosure &&
        (!byteSized(*control.enclosure) || *control.enclosure == control.separator ||
         *control.enclosure == QLatin1Char(' ') || *control.enclosure == QLatin1Char('\n') ||
         *control.enclosure == QLatin1Char('\r')))
        throw std::invalid_argument(
            "The enclosure of a load must be one plain character other than the separator.");
    requireSafeIdentifier(control.table.qualifiedName());

    std::vector<FieldPlan> plans;
    QSet<QString> seen;
    for (const LoaderField& field : control.fields) {
        const Column* column = control.table.column(field.column);
        if (column == nullptr || column->kind == Column::Kind::Identity)
            throw std::invalid_argument(QStringLiteral("%1 is no column of %2 a load can fill.")
                                            .arg(field.column, control.table.qualifiedName())
                                            .toStdString());
        if (seen.contains(column->name.toUpper()))
            throw std::invalid_argument(
                QStringLiteral("%1 is loaded from two fields.").arg(column->name).toStdString());
        seen.insert(column->name.toUpper());
        requireSafeIdentifier(column->name);

        FieldPlan p;
        p.column = column->name;
        p.kind = column->kind;
        p.trim = field.trim;
        if (column->kind == Column::Kind::Varchar || column->kind == Column::Kind::Char)
            p.length = column->length;
        if (column->kind == Column::Kind::Number) {
            p.precision = column->precision;
            p.scale = column->scale;
            if (p.precision > 0) {
                const int scale = std::max(p.scale, 0);
                p.type = scale > 0 ? QStringLiteral("NUMBER(%1,%2)").arg(p.precision).arg(scale)
                                   : QStringLiteral("NUMBER(%1)").arg(p.precision);
                // 10^(p-s): the smallest magnitude with more whole digits than the column holds.
                // (No limit past 38 digits: no Decimal reaches it.)
                const int wholeDigits = p.precision - scale;
                p.wholeDigits = wholeDigits;
                Decimal::Int128 power = 1;
                for (int i = 0; i < std::min(std::abs(wholeDigits), Decimal::kMaxDigits); ++i) power *= 10;
                if (wholeDigits < 0)
                    p.limit = Decimal::fromParts(1, -wholeDigits);
                else if (wholeDigits <= Decimal::kMaxDigits)
                    p.limit = Decimal::fromParts(power, 0);
            } else {
                p.type = QStringLiteral("NUMBER");
            }
        }
        plans.push_back(p);
    }
    return plans;
}

// The load itself: each line the line source gives is split, checked and written; end() closes
// the load once the source has no more lines.
class Loader {
public:
    Loader(Database& db, const LoaderControl& control, core::Progress& progress, QString source)
        : db_(db), control_(control), progress_(progress), source_(std::move(source)) {
        plans_ = plan(control);
        separator_ = static_cast<char>(control.separator.unicode());
        if (control.enclosure) enclosure_ = static_cast<char>(control.enclosure->unicode());
        // One more place for the fields past the last column, split only to be counted.
        fields_.resize(plans_.size() + 1);
        unescaped_.resize(plans_.size() + 1);
        raw_.resize(plans_.size());
        values_.resize(plans_.size());
        numbers_.resize(plans_.size());
        dates_.resize(plans_.size());
        for (const char c : control.asBlank) blanked_[static_cast<unsigned char>(c)] = true;
        anyBlanked_ = !control.asBlank.isEmpty();
        rowFilled_ = control.sink || control.check || control.written;
        if (rowFilled_) {
            row_.texts.resize(plans_.size());
            row_.numbers.resize(plans_.size(), Decimal::null());
            row_.dates.resize(plans_.size());
            row_.fields.resize(plans_.size());
        }
    }

    // Opens the load: the table is emptied and the inserter made (nothing else may run on the
    // connection until finish()).
    void open() {
        if (control_.sink) return;
        db_.exec(QStringLiteral("DELETE FROM %1").arg(control_.table.qualifiedName()));
        QStringList columns;
        for (const FieldPlan& p : plans_) columns << p.column;
        bulk_ = std::make_unique<BulkInserter>(db_, control_.table.qualifiedName(), columns);
    }

    void line(const core::TextLine& source) {
        ++report_.read;
        if (source.isTooLong()) {
            reject(tooLong(), view(source.head()));
            afterLine();
            return;
        }
        std::string_view text = view(source.bytes());
        // A byte read as a blank may be a control byte: the line is then looked at again.
        hasControl_ = source.controlField() != 0;
        if (anyBlanked_) {
            blankedLine_.assign(text);
            for (char& c : blankedLine_)
                if (blanked_[static_cast<unsigned char>(c)]) c = ' ';
            text = blankedLine_;
        }
        if (control_.when && !asWhen(text)) {
            ++report_.discarded;
        } else {
            const Reason reason = check(text);
            if (!reason.isEmpty())
                reject(reason, text);
            else if (!anyValue_)
                ++report_.discarded;
            else
                write(text);
        }
        afterLine();
    }

    LoaderReport end(bool unfinished) {
        if (bulk_) {
            bulk_->finish();
            report_.loaded = bulk_->rows();
        } else {
            report_.loaded = sunk_;
        }
        report_.unfinished = unfinished;
        progress_.setValue(report_.read);
        return report_;
    }

private:
    // Why a line is rejected; empty while it is good.
    using Reason = QString;

    // One field of the current line: its bytes (into the line or into unescaped_), or absent.
    struct Field {
        bool present = false;
        std::string_view bytes;
    };

    // What a field is written as once the line has passed its checks.
    enum class Value : unsigned char { Null, Text, Number, Date };

    static std::string_view view(QByteArrayView bytes) {
        return {bytes.data(), static_cast<std::size_t>(bytes.size())};
    }

    static QString tooLong() { return QStringLiteral("the line is longer than %1 characters").arg(kMaxLine); }

    bool asWhen(std::string_view text) {
        // A buffer of our own, refilled in place: a copy the callback keeps stays valid.
        whenLine_.resize(static_cast<qsizetype>(text.size()));
        if (!text.empty()) std::memcpy(whenLine_.data(), text.data(), text.size());
        return control_.when(whenLine_);
    }

    void afterLine() {
        if (report_.read % kProgressEvery != 0) return;
        progress_.setValue(report_.read);
        if (progress_.isCancelled())
            throw std::runtime_error((source_.isEmpty()
                                          ? QStringLiteral("The load was cancelled.")
                                          : QStringLiteral("The load of %1 was cancelled.").arg(source_))
                                         .toStdString());
    }

    void reject(const QString& reason, std::string_view text) {
        ++report_.rejected;
        if (report_.rejects.size() >= kKeptRejects) return;
        report_.rejects.append(
            {report_.read, reason,
             decoded(text.substr(0, std::min<std::size_t>(text.size(), kRejectTextLength)))});
    }

    // Splits the line into fields_ and checks each value against its column; with bounds on the
    // number of fields, the fields past the last column are split and counted too.
    Reason check(std::string_view text) {
        anyValue_ = false;
        std::size_t pos = 0;
        bool more = true;  // a field starts at pos
        int count = 0;
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            Field& field = fields_[i];
            field = Field{};
            raw_[i] = {};
            if (!more) continue;
            ++count;
            const Reason reason = split(text, pos, more, i);
            if (!reason.isEmpty()) return plans_[i].column + QStringLiteral(": ") + reason;
            raw_[i] = field.bytes;
            const int control = hasControl_ ? firstControl(field.bytes) : -1;
            if (control >= 0)
                return plans_[i].column +
                       QStringLiteral(": a control character (0x%1)").arg(control, 2, 16, QLatin1Char('0'));
        }
        // Fields beyond the last column are not loaded, but a damaged line is refused whole.
        if (more) {
            const int control = hasControl_ ? firstControl(text.substr(pos)) : -1;
            if (control >= 0)
                return QStringLiteral("a control character (0x%1) after the loaded fields")
                    .arg(control, 2, 16, QLatin1Char('0'));
            if (control_.maxFields > 0) count += extraFields(text, pos);
        }
        // A line of blanks alone is no line of the wrong shape: it is discarded below.
        if (!trimmed(text).empty()) {
            if (control_.minFields > 0 && count < control_.minFields)
                return QStringLiteral("fewer than %1 fields").arg(control_.minFields);
            if (control_.maxFields > 0 && count > control_.maxFields)
                return QStringLiteral("%1 fields, more than %2").arg(count).arg(control_.maxFields);
        }
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            const Reason reason = convert(i);
            if (!reason.isEmpty()) return plans_[i].column + QStringLiteral(": ") + reason;
        }
        return {};
    }

    // The number of fields from `pos` to the end of the line, enclosures honoured; an enclosure
    // left open makes the rest one field.
    int extraFields(std::string_view text, std::size_t pos) {
        const std::size_t spare = plans_.size();
        int count = 0;
        bool more = true;
        while (more) {
            ++count;
            if (!split(text, pos, more, spare).isEmpty()) break;
        }
        return count;
    }
    // The field at `pos` into fields_[i]; pos moves past its separator, `more` tells whether
    // another field follows.
    Reason split(std::string_view text, std::size_t& pos, bool& more, std::size_t i) {
        Field& field = fields_[i];
        field.present = true;
        if (enclosure_) {
            std::size_t start = pos;
            while (start < text.size() && text[start] == ' ') ++start;
            if (start < text.size() && text[start] == *enclosure_)
                return enclosed(text, start + 1, pos, more, i);
        }
        const std::size_t end = text.find(separator_, pos);
        if (end == std::string_view::npos) {
            field.bytes = text.substr(pos);
            pos = text.size();
            more = false;
        } else {
            field.bytes = text.substr(pos, end - pos);
            pos = end + 1;
        }
        return {};
    }

    // An enclosed field whose text starts at `start`: up to the closing enclosure, a doubled
    // one standing for itself; blanks may follow it before the separator.
    Reason enclosed(std::string_view text, std::size_t start, std::size_t& pos, bool& more, std::size_t i) {
        const char quote = *enclosure_;
        std::string& own = unescaped_[i];
        bool copied = false;
        std::size_t from = start;
        std::size_t close = 0;
        for (;;) {
            close = text.find(quote, from);
            if (close == std::string_view::npos)
                return QStringLiteral("no closing %1").arg(QLatin1Char(quote));
            if (close + 1 < text.size() && text[close + 1] == quote) {
                if (!copied) own.clear();
                copied = true;
                own.append(text.substr(from, close + 1 - from));
                from = close + 2;
                continue;
            }
            break;
        }
        if (copied) {
            own.append(text.substr(from, close - from));
            fields_[i].bytes = own;
        } else {
            fields_[i].bytes = text.substr(start, close - start);
        }
        std::size_t after = close + 1;
        while (after < text.size() && text[after] == ' ') ++after;
        if (after == text.size()) {
            pos = after;
            more = false;
        } else if (text[after] == separator_) {
            pos = after + 1;
        } else {
            return QStringLiteral("text after the closing %1").arg(QLatin1Char(quote));
        }
        return {};
    }

    // Checks fields_[i] against its column and keeps what is written for it.
    Reason convert(std::size_t i) {
        const FieldPlan& p = plans_[i];
        Field& field = fields_[i];
        std::string_view bytes = field.bytes;
        if (p.trim || p.kind == Column::Kind::Number) bytes = trimmed(bytes);
        field.bytes = bytes;
        Value& value = values_[i];
        value = Value::Null;
        if (!field.present || bytes.empty()) return {};
        anyValue_ = true;
        if (isText(p.kind)) {
            if (p.length > 0 && bytes.size() > static_cast<std::size_t>(p.length))
                return QStringLiteral("%1 characters, the column holds %2").arg(bytes.size()).arg(p.length);
            value = Value::Text;
            return {};
        }
        if (p.kind == Column::Kind::Number) {
            int whole = 0;
            std::optional<Decimal> number = plainNumber(bytes, whole);
            if (!number) return QStringLiteral("%1 is not a number").arg(quoted(bytes));
            if (p.scale >= 0 && number->scale() > p.scale) *number = number->round(p.scale);
            // Fewer whole digits than the column holds fit whatever the rounding: the value
            // stays at most 10^whole. Only a number at the bound is compared.
            if (!p.limit.isNull() && whole >= p.wholeDigits && !(number->abs() < p.limit))
                return QStringLiteral("%1 does not fit %2").arg(decoded(bytes), p.type);
            numbers_[i] = *number;
            value = Value::Number;
            return {};
        }
        // DATE and TIMESTAMP: a day.
        const QDate day = dayMonthYear(bytes);
        if (!day.isValid()) return QStringLiteral("%1 is not a date dd-Mon-yyyy").arg(quoted(bytes));
        dates_[i] = day;
        value = Value::Date;
        return {};
    }

    // The line as the checks found it: the caller's check decides last, then it is written or
    // handed to the sink.
    void write(std::string_view text) {
        if (rowFilled_) fillRow();
        if (control_.check) {
            const Reason reason = control_.check(row_);
            if (!reason.isEmpty()) {
                reject(reason, text);
                return;
            }
        }
        if (control_.sink) {
            control_.sink(row_);
            ++sunk_;
            return;
        }
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            switch (values_[i]) {
                case Value::Null:
                    bulk_->null();
                    break;
                case Value::Text:
                    bulk_->utf8(utf8Text(fields_[i].bytes));
                    break;
                case Value::Number:
                    bulk_->decimal(numbers_[i]);
                    break;
                case Value::Date:
                    if (plans_[i].kind == Column::Kind::Timestamp)
                        bulk_->dateTime(dates_[i].startOfDay());
                    else
                        bulk_->date(dates_[i]);
                    break;
            }
        }
        bulk_->endRow();
        if (control_.written) control_.written(row_);
    }

    // A text's bytes as UTF-8: ASCII, the usual text, as it is; anything else decoded from
    // Windows-1252 into a buffer used until the next text.
    std::string_view utf8Text(std::string_view bytes) {
        for (const char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80) {
                core::windows1252::decodeUtf8Into(bytes, utf8_);
                return utf8_;
            }
        return bytes;
    }

    void fillRow() {
        row_.line = report_.read;
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            QString& text = row_.texts[i];
            text.resize(0);  // keeps its memory for the next line
            row_.numbers[i] = Decimal::null();
            row_.dates[i] = QDate();
            row_.fields[i] = QByteArrayView(raw_[i].data(), static_cast<qsizetype>(raw_[i].size()));
            switch (values_[i]) {
                case Value::Null:
                    break;
                case Value::Text:
                    decodeInto(fields_[i].bytes, text);
                    break;
                case Value::Number:
                    row_.numbers[i] = numbers_[i];
                    break;
                case Value::Date:
                    row_.dates[i] = dates_[i];
                    break;
            }
        }
    }

    Database& db_;
    const LoaderControl& control_;
    core::Progress& progress_;
    QString source_;  // the file, for messages; empty for bytes
    std::vector<FieldPlan> plans_;
    char separator_ = ',';
    std::optional<char> enclosure_;
    std::unique_ptr<BulkInserter> bulk_;
    LoaderReport report_;
    bool rowFilled_ = false;  // row_ is filled for each line that passed the checks

    QByteArray whenLine_;
    std::string blankedLine_;  // the line with the bytes read as blanks made blanks
    bool hasControl_ = false;  // the line holds a control byte somewhere

    // The current line, one entry per field; their memory is reused from line to line.
    std::vector<Field> fields_;
    std::vector<std::string> unescaped_;  // an enclosed field with doubled enclosures
    std::vector<std::string_view> raw_;   // each field as split, before trimming
    std::string utf8_;                    // a text decoded to UTF-8 on its way to the inserter
    std::vector<Value> values_;
    std::vector<Decimal> numbers_;
    std::vector<QDate> dates_;
    bool anyValue_ = false;

    bool blanked_[256] = {};
    bool anyBlanked_ = false;
    LoaderRow row_;    // what the check and the sink get
    qint64 sunk_ = 0;  // rows handed to the sink
};

[[noreturn]] void fileError(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// How the line source reads a file for the load: lines of at most kMaxLine characters, a tab
// being data; the fields are split by the load itself (an enclosure may hold the separator).
core::LineFormat lineFormat(const LoaderControl& control) {
    core::LineFormat format;
    format.kind = QString();
    format.separator = static_cast<char>(control.separator.unicode());
    format.fields = 1;
    format.maxLength = static_cast<qsizetype>(kMaxLine);
    format.tabIsData = true;
    format.lastLine = control.lastLine;
    format.chunk = kChunk;
    return format;
}

LoaderReport load(Database& db, const LoaderControl& control, core::LineSource& source, const QString& name,
                  core::Progress& progress) {
    // The transaction outlives the loader: an inserter still open is abandoned before the
    // rollback.
    // A load into a sink writes nothing (and the caller may have a bulk insert open meanwhile).
    std::optional<Transaction> tx;
    if (!control.sink) tx.emplace(db);
    Loader loader(db, control, progress, name);
    loader.open();
    while (source.next()) loader.line(source.line());
    if (!source.errorString().isEmpty()) fileError(source.errorString());
    const LoaderReport report = loader.end(source.unfinishedLine());
    if (tx) tx->commit();
    return report;
}

}  // namespace

LoaderReport loadFile(Database& db, const LoaderControl& control, const QString& path,
                      core::Progress& progress) {
    core::LineSource source(path, lineFormat(control));
    if (!source.open()) fileError(source.errorString());
    return load(db, control, source, path, progress);
}

LoaderReport loadBytes(Database& db, const LoaderControl& control, const QByteArray& data,
                       core::Progress& progress) {
    QByteArray bytes = data;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    core::LineSource source(device, lineFormat(control));
    if (!source.open()) fileError(source.errorString());
    return load(db, control, source, QString(), progress);
}

}  // namespace db
