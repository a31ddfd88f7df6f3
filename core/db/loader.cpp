#include "core/db/loader.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#else
#include <QFileInfo>
#endif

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
constexpr int kReasonTextLength = 40;    // characters of a bad value quoted in a reason
constexpr qint64 kProgressEvery = 4096;  // lines

using core::windows1252::decodeInto;

QString decoded(std::string_view bytes) {
    QString out;
    decodeInto(bytes, out);
    return out;
}

// A control character other than tab: a damaged line.
inline bool isControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t';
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
// a number with more than 38 digits before the point is none.
std::optional<Decimal> plainNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const bool negative = n > 0 && text[0] == '-';
    if (n > 0 && (text[0] == '+' || text[0] == '-')) ++i;
    Decimal::Int128 coefficient = 0;
    int digits = 0;    // significant digits
    int decimals = 0;  // digits after the point
    bool anyDigit = false;
    bool point = false;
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
    int length = 0;     // text columns; 0 for an unbounded one
    int precision = 0;  // NUMBER; 0 without precision
    int scale = -1;     // NUMBER; -1 without scale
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

// The load itself: lines arrive in pieces (feed), each complete line is split, checked and
// written, and end() takes the last line when the data did not end with a line end.
class Loader {
public:
    Loader(Database& db, const LoaderControl& control, core::Progress& progress, QString source)
        : db_(db), control_(control), progress_(progress), source_(std::move(source)) {
        plans_ = plan(control);
        separator_ = static_cast<char>(control.separator.unicode());
        if (control.enclosure) enclosure_ = static_cast<char>(control.enclosure->unicode());
        fields_.resize(plans_.size());
        unescaped_.resize(plans_.size());
        texts_.resize(plans_.size());
        values_.resize(plans_.size());
        numbers_.resize(plans_.size());
        dates_.resize(plans_.size());
        for (const char c : control.asBlank) blanked_[static_cast<unsigned char>(c)] = true;
        anyBlanked_ = !control.asBlank.isEmpty();
        if (control.sink) {
            row_.texts.resize(plans_.size());
            row_.numbers.resize(plans_.size(), Decimal::null());
            row_.dates.resize(plans_.size());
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

    // The bytes read as blanks become blanks in `data` (the caller's buffer of the next piece).
    void blank(char* data, qsizetype size) const {
        if (!anyBlanked_) return;
        for (qsizetype i = 0; i < size; ++i)
            if (blanked_[static_cast<unsigned char>(data[i])]) data[i] = ' ';
    }

    void feed(const char* data, qsizetype size) {
        std::string_view rest(data, static_cast<std::size_t>(size));
        if (skipping_ || !carry_.empty()) {
            // The line begun in an earlier piece: complete it, or go on passing over it.
            const std::size_t end = rest.find('\n');
            const std::size_t taken = end == std::string_view::npos ? rest.size() : end;
            if (!skipping_ && carry_.size() + taken > kMaxLine + 1) startSkipping(carry_);
            if (skipping_) {
                if (end == std::string_view::npos) return;
                tooLong();
            } else {
                carry_.append(rest.substr(0, taken));
                if (end == std::string_view::npos) return;
                line(carry_);
                carry_.clear();
            }
            rest.remove_prefix(end + 1);
        }
        while (!rest.empty()) {
            const void* found = std::memchr(rest.data(), '\n', rest.size());
            if (found == nullptr) break;
            const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
            line(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        // A line the next piece completes; one already too long is not kept whole.
        if (rest.size() > kMaxLine + 1)
            startSkipping(rest);
        else
            carry_.assign(rest);
    }

    LoaderReport end() {
        if (skipping_)
            tooLong();
        else if (!carry_.empty())
            line(carry_);
        carry_.clear();
        if (bulk_) {
            bulk_->finish();
            report_.loaded = bulk_->rows();
        } else {
            report_.loaded = sunk_;
        }
        progress_.setValue(report_.read);
        return report_;
    }

    static constexpr std::size_t kMaxLine = 64 * 1024;  // bytes, without the line end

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

    void startSkipping(std::string_view start) {
        skipping_ = true;
        longStart_.assign(start.substr(0, kRejectTextLength));
        carry_.clear();
    }

    void tooLong() {
        skipping_ = false;
        ++report_.read;
        reject(QStringLiteral("the line is longer than %1 characters").arg(kMaxLine), longStart_);
        afterLine();
    }

    void line(std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        ++report_.read;
        if (text.size() > kMaxLine) {
            reject(QStringLiteral("the line is longer than %1 characters").arg(kMaxLine), text);
        } else if (control_.when && !asWhen(text)) {
            ++report_.discarded;
        } else {
            const Reason reason = check(text);
            if (!reason.isEmpty())
                reject(reason, text);
            else if (!anyValue_)
                ++report_.discarded;
            else
                write();
        }
        afterLine();
    }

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

    // Splits the line into fields_ and checks each value against its column.
    Reason check(std::string_view text) {
        anyValue_ = false;
        std::size_t pos = 0;
        bool more = true;  // a field starts at pos
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            Field& field = fields_[i];
            field = Field{};
            if (!more) continue;
            const Reason reason = split(text, pos, more, i);
            if (!reason.isEmpty()) return plans_[i].column + QStringLiteral(": ") + reason;
            const int control = firstControl(field.bytes);
            if (control >= 0)
                return plans_[i].column +
                       QStringLiteral(": a control character (0x%1)").arg(control, 2, 16, QLatin1Char('0'));
        }
        // Fields beyond the last column are not loaded, but a damaged line is refused whole.
        if (more) {
            const int control = firstControl(text.substr(pos));
            if (control >= 0)
                return QStringLiteral("a control character (0x%1) after the loaded fields")
                    .arg(control, 2, 16, QLatin1Char('0'));
        }
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            const Reason reason = convert(i);
            if (!reason.isEmpty()) return plans_[i].column + QStringLiteral(": ") + reason;
        }
        return {};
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
            std::optional<Decimal> number = plainNumber(bytes);
            if (!number) return QStringLiteral("%1 is not a number").arg(quoted(bytes));
            if (p.scale >= 0 && number->scale() > p.scale) *number = number->round(p.scale);
            if (!p.limit.isNull() && !(number->abs() < p.limit))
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

    void write() {
        if (control_.sink) {
            sink();
            return;
        }
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            switch (values_[i]) {
                case Value::Null:
                    bulk_->null();
                    break;
                case Value::Text:
                    decodeInto(fields_[i].bytes, texts_[i]);
                    bulk_->text(texts_[i]);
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
    }

    void sink() {
        row_.line = report_.read;
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            QString& text = row_.texts[i];
            text.resize(0);  // keeps its memory for the next line
            row_.numbers[i] = Decimal::null();
            row_.dates[i] = QDate();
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
        control_.sink(row_);
        ++sunk_;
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

    std::string carry_;      // the start of a line the next piece completes
    bool skipping_ = false;  // inside a line too long to keep
    std::string longStart_;  // its first characters, for the reject
    QByteArray whenLine_;

    // The current line, one entry per field; their memory is reused from line to line.
    std::vector<Field> fields_;
    std::vector<std::string> unescaped_;  // an enclosed field with doubled enclosures
    std::vector<QString> texts_;
    std::vector<Value> values_;
    std::vector<Decimal> numbers_;
    std::vector<QDate> dates_;
    bool anyValue_ = false;

    bool blanked_[256] = {};
    bool anyBlanked_ = false;
    LoaderRow row_;    // what the sink gets
    qint64 sunk_ = 0;  // rows handed to it
};

[[noreturn]] void fileError(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// Opens the file for reading, refusing anything but a regular file (a pipe or a device could
// hold the load, and the caller's transaction, for ever).
void openFile(QFile& file, const QString& path) {
    const auto refuse = [&](const QString& what) {
        fileError(QStringLiteral("Cannot load %1: it is %2.").arg(path, what));
    };
#ifdef Q_OS_UNIX
    // Opened without waiting (a pipe would wait for a writer) and checked on the open handle.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fileError(QStringLiteral("Cannot open %1: %2").arg(path, qt_error_string(errno)));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !core::notRegularFile(status.st_mode).isEmpty()) {
        const QString what = core::notRegularFile(status.st_mode);
        ::close(fd);
        refuse(what.isEmpty() ? QStringLiteral("not a regular file") : what);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fileError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
#else
    const QFileInfo info(path);
    if (info.exists() && info.isDir()) refuse(QStringLiteral("a folder"));
    if (!file.open(QIODevice::ReadOnly))
        fileError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
#endif
}

}  // namespace

LoaderReport loadFile(Database& db, const LoaderControl& control, const QString& path,
                      core::Progress& progress) {
    QFile file(path);
    openFile(file, path);
    // The transaction outlives the loader: an inserter still open is abandoned before the
    // rollback.
    // A load into a sink writes nothing (and the caller may have a bulk insert open meanwhile).
    std::optional<Transaction> tx;
    if (!control.sink) tx.emplace(db);
    Loader loader(db, control, progress, path);
    loader.open();
    std::vector<char> buffer(static_cast<std::size_t>(kChunk));
    for (;;) {
        const qint64 got = file.read(buffer.data(), kChunk);
        if (got < 0) fileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        if (got == 0) break;
        loader.blank(buffer.data(), static_cast<qsizetype>(got));
        loader.feed(buffer.data(), static_cast<qsizetype>(got));
    }
    const LoaderReport report = loader.end();
    if (tx) tx->commit();
    return report;
}

LoaderReport loadBytes(Database& db, const LoaderControl& control, const QByteArray& data,
                       core::Progress& progress) {
    std::optional<Transaction> tx;
    if (!control.sink) tx.emplace(db);
    Loader loader(db, control, progress, QString());
    loader.open();
    if (control.asBlank.isEmpty()) {
        loader.feed(data.constData(), data.size());
    } else {
        QByteArray bytes = data;
        loader.blank(bytes.data(), bytes.size());
        loader.feed(bytes.constData(), bytes.size());
    }
    const LoaderReport report = loader.end();
    if (tx) tx->commit();
    return report;
}

}  // namespace db
