#include "monitor/trades/tradefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/dates.h"
#include "core/schema/programtables.h"
#include "core/windows1252.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace monitor::tradefile {

namespace {

constexpr qsizetype kChunk = 4 << 20;

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isDigits(QByteArrayView bytes) {
    if (bytes.isEmpty()) return false;
    for (const char c : bytes)
        if (c < '0' || c > '9') return false;
    return true;
}

// A control character makes a line bad: a byte below 0x20 other than TAB (CR and LF end the
// line), or DEL. A tab is data, as the trimming of blanks has it.
constexpr bool isControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// A number as the file writes it: an optional sign, then digits with at most one decimal point
// (at least one digit). The digits are counted without the leading zeros before the point and
// the trailing zeros after it; the value is kept when it has at most 18 such digits.
struct FileNumber {
    bool negative = false;
    int digits = 0;          // before the point
    int decimals = 0;        // after it
    qint64 coefficient = 0;  // the value times 10^decimals, when digits + decimals <= 18

    bool isZero() const { return digits == 0 && decimals == 0; }
};

std::optional<FileNumber> parseNumber(QByteArrayView bytes) {
    FileNumber n;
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
    const qsizetype fractionStart = integerEnd + (fractionEnd > integerEnd ? 1 : 0);
    if (i != bytes.size() || (integerEnd == start && fractionEnd <= fractionStart)) return std::nullopt;
    qsizetype first = start;
    while (first < integerEnd && bytes[first] == '0') ++first;
    qsizetype last = fractionEnd;
    while (last > fractionStart && bytes[last - 1] == '0') --last;
    n.digits = static_cast<int>(qMin<qsizetype>(integerEnd - first, 1 << 20));
    n.decimals = static_cast<int>(qMin<qsizetype>(last - fractionStart, 1 << 20));
    if (n.digits + n.decimals <= 18) {
        qint64 value = 0;
        for (qsizetype j = first; j < integerEnd; ++j) value = value * 10 + (bytes[j] - '0');
        for (qsizetype j = fractionStart; j < last; ++j) value = value * 10 + (bytes[j] - '0');
        n.coefficient = value;
    }
    return n;
}

// "999999999999.99" for 12 digits and 2 decimals.
QString largest(int digits, int decimals) {
    QString text(digits, QLatin1Char('9'));
    if (decimals > 0) text += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
    return text;
}

// Values keyed by the bytes the file writes them with, looked up without copying the key.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};
template <class Value>
class ByBytes {
public:
    // The value for the bytes, made by make(bytes) the first time.
    template <class Make>
    const Value& get(std::string_view bytes, Make make) {
        if (const auto found = map_.find(bytes); found != map_.end()) return found->second;
        // A file of unusual variety should not grow the cache without end.
        if (map_.size() >= 200000) map_.clear();
        return map_.emplace(std::string(bytes), make(bytes)).first->second;
    }

private:
    std::unordered_map<std::string, Value, BytesHash, std::equal_to<>> map_;
};

std::string_view view(QByteArrayView bytes) {
    return {bytes.data(), static_cast<std::size_t>(bytes.size())};
}
QByteArrayView bytesOf(std::string_view text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

LineError problem(const Line& line, LineProblem kind, int field) {
    return LineError{line.number(), kind, fieldName(field), LineError::shown(line.trimmed(field)), 0, {}};
}

LineError outOfRange(const Line& line, int field, const QString& range) {
    LineError error = problem(line, LineProblem::OutOfRange, field);
    error.range = range;
    return error;
}

// A price or strike as exact decimal: within digits before the point and decimals after it,
// not negative, above zero unless zero is allowed. Empty is zero when allowed.
std::optional<LineError> readPrice(const Line& line, int field, int digits, int decimals, bool zeroAllowed,
                                   core::Decimal* value) {
    const QByteArrayView bytes = line.trimmed(field);
    if (bytes.isEmpty() && zeroAllowed) {
        *value = core::Decimal(0);
        return std::nullopt;
    }
    const std::optional<FileNumber> n = parseNumber(bytes);
    if (!n) return problem(line, LineProblem::NotANumber, field);
    if ((n->negative && !n->isZero()) || (n->isZero() && !zeroAllowed) || n->digits > digits) {
        // The smallest value above zero: 0.01 for two decimals.
        const QString lowest =
            zeroAllowed    ? QStringLiteral("0")
            : decimals > 0 ? QStringLiteral("0.") + QString(decimals - 1, QLatin1Char('0')) + QLatin1Char('1')
                           : QStringLiteral("1");
        return outOfRange(line, field, lowest + QStringLiteral(" to ") + largest(digits, decimals));
    }
    if (n->decimals > decimals) {
        LineError error = problem(line, LineProblem::TooManyDecimals, field);
        error.limit = decimals;
        return error;
    }
    *value = core::Decimal::fromParts(n->coefficient, n->decimals);
    return std::nullopt;
}

QString dateRange(const QDate& first, const QDate& last) {
    return dates::toText(first) + QStringLiteral(" to ") + dates::toText(last);
}

}  // namespace

QString fieldName(int field) {
    switch (field) {
        case TRADENO:
            return QStringLiteral("TRADENO");
        case TRSTATUS:
            return QStringLiteral("TRSTATUS");
        case INSTRUMENT_TYPE:
            return QStringLiteral("INSTRUMENT_TYPE");
        case SYMBOL:
            return QStringLiteral("SYMBOL");
        case EXPIRYDATE:
            return QStringLiteral("EXPIRYDATE");
        case STRIKEPRICE:
            return QStringLiteral("STRIKEPRICE");
        case OPTIONTYPE:
            return QStringLiteral("OPTIONTYPE");
        case USERID:
            return QStringLiteral("USERID");
        case BUYSELLIND:
            return QStringLiteral("BUYSELLIND");
        case QTY:
            return QStringLiteral("QTY");
        case TRADEPRICE:
            return QStringLiteral("TRADEPRICE");
        case CLIENTCODE:
            return QStringLiteral("CLIENTCODE");
        case TMID:
            return QStringLiteral("TMID");
        case TRADEDATE:
            return QStringLiteral("TRADEDATE");
        case TRADETIME:
            return QStringLiteral("TRADETIME");
        case ORDERNO:
            return QStringLiteral("ORDERNO");
        case CTCLID:
            return QStringLiteral("CTCLID");
        default:
            return QStringLiteral("field %1").arg(field);
    }
}

QString decode(QByteArrayView bytes) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    return core::windows1252::decode(bytes);
}

QByteArrayView trimBlanks(QByteArrayView bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && bytes[begin] == ' ') ++begin;
    while (end > begin && bytes[end - 1] == ' ') --end;
    return bytes.sliced(begin, end - begin);
}

QByteArrayView significantDigits(QByteArrayView digits) {
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    return digits.sliced(i);
}

// ------------------------------------------------------------------------------------ Line

QByteArrayView Line::raw(int field) const {
    if (field < 1 || field > kFieldCount || field > fieldCount_) return {};
    const qsizetype begin = starts_[static_cast<std::size_t>(field - 1)];
    const qsizetype end = starts_[static_cast<std::size_t>(field)] - 1;  // the comma after it, or the end + 1
    return bytes_.sliced(begin, end - begin);
}

// ---------------------------------------------------------------------------------- Reader

Reader::Reader(const QString& path) : file_(std::make_unique<QFile>(path)), device_(file_.get()) {}

Reader::Reader(QIODevice& device) : device_(&device) {}

Reader::~Reader() = default;

namespace {

// What a file that is not a regular file is, for the message; empty for a regular file.
#ifdef Q_OS_UNIX
QString notRegular(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}
#else
QString notRegular(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("a folder");
    return info.isFile() ? QString() : QStringLiteral("not a regular file");
}
#endif

}  // namespace

bool Reader::open() {
    if (!file_) {
        if (!device_->isOpen() || !device_->isReadable()) {
            error_ = QStringLiteral("Cannot read the trade file: %1").arg(device_->errorString());
            return false;
        }
    } else {
        const QString path = file_->fileName();
        const auto refuse = [&](const QString& what) {
            error_ = QStringLiteral(
                         "The trade file %1 is %2, not a file the terminal writes: it cannot be imported.")
                         .arg(path, what);
            return false;
        };
#ifdef Q_OS_UNIX
        // Opened without waiting (a pipe would wait for a writer) and checked on the open
        // handle, so a path swapped for a pipe after a check still cannot hold the import.
        const QByteArray name = QFile::encodeName(path);
        struct stat status {};
        if (::stat(name.constData(), &status) == 0 && !notRegular(status.st_mode).isEmpty())
            return refuse(notRegular(status.st_mode));
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error_ = QStringLiteral("Cannot open the trade file %1: %2").arg(path, qt_error_string(errno));
            return false;
        }
        if (::fstat(fd, &status) != 0 || !notRegular(status.st_mode).isEmpty()) {
            const QString what = notRegular(status.st_mode);
            ::close(fd);
            return refuse(what.isEmpty() ? QStringLiteral("not a regular file") : what);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!file_->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            error_ = QStringLiteral("Cannot open the trade file %1: %2").arg(path, file_->errorString());
            return false;
        }
#else
        const QFileInfo info(path);
        if (info.exists() && !notRegular(info).isEmpty()) return refuse(notRegular(info));
        if (!file_->open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("Cannot open the trade file %1: %2").arg(path, file_->errorString());
            return false;
        }
#endif
    }
    buffer_.reserve(kChunk + kMaxLineLength + 4096);
    return true;
}

bool Reader::fill() {
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype old = buffer_.size();
    buffer_.resize(old + kChunk);
    peak_ = qMax(peak_, buffer_.size());
    const qint64 read = device_->read(buffer_.data() + old, kChunk);
    if (read < 0) {
        buffer_.resize(old);
        error_ = QStringLiteral("Cannot read the trade file %1: %2")
                     .arg(file_ ? file_->fileName() : QString(), device_->errorString());
        return false;
    }
    buffer_.resize(old + static_cast<qsizetype>(read));
    if (read == 0) eof_ = true;
    return true;
}

bool Reader::next() {
    for (;;) {
        if (afterCr_ && pos_ < buffer_.size()) {
            // CRLF: the CR ended the line.
            if (buffer_[pos_] == '\n') ++pos_;
            afterCr_ = false;
        }
        // A line found too long is read past at once, so the buffer never holds more of it.
        if (!skipping_ && scanLine()) return true;
        if (skipping_ && skipLongLine()) return true;
        if (eof_) {
            unfinished_ = skipping_ || pos_ < buffer_.size();
            return false;
        }
        if (!fill()) return false;
    }
}

// The line at pos_ when its end is in the buffer: split at its commas and checked for control
// characters in the same pass. A line without an end within kMaxLineLength bytes is too long.
bool Reader::scanLine() {
    const qsizetype available = buffer_.size() - pos_;
    if (available <= 0) return false;
    const qsizetype limit = qMin(available, kMaxLineLength + 1);
    const auto* begin = reinterpret_cast<const unsigned char*>(buffer_.constData() + pos_);
    int count = 1;
    int controlField = 0;
    int controlByte = 0;
    line_.starts_[0] = 0;
    // A byte that is not a digit, letter or ':' (0x2D to 0x7E): a comma, a line end, a control
    // character, a blank or a sign, or a byte of the upper half. True at the line end.
    const auto special = [&](qsizetype at) {
        const unsigned char c = begin[at];
        if (c == ',') {
            if (count <= kFieldCount) line_.starts_[static_cast<std::size_t>(count)] = at + 1;
            ++count;
        } else if (c == '\n' || c == '\r') {
            return true;
        } else if (controlField == 0 && isControl(c)) {
            controlField = count;
            controlByte = c;
        }
        return false;
    };
    qsizetype at = 0;
    bool ended = false;
#ifdef __SSE2__
    // Sixteen bytes at a time: most of a line is digits and letters, and only the special bytes
    // are looked at one by one.
    const __m128i below = _mm_set1_epi8(0x2D);
    const __m128i above = _mm_set1_epi8(0x7E);
    while (at + 16 <= limit) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
        // Signed: the upper half is below 0x2D.
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(bytes, below), _mm_cmpgt_epi8(bytes, above))));
        for (; mask != 0 && !ended; mask &= mask - 1) {
            const qsizetype i = at + __builtin_ctz(mask);
            if (special(i)) {
                at = i;
                ended = true;
            }
        }
        if (ended) break;
        at += 16;
    }
#endif
    for (; !ended && at < limit; ++at) {
        const unsigned char c = begin[at];
        if (static_cast<unsigned char>(c - 0x2D) <= 0x7E - 0x2D) continue;
        if (special(at)) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        // No line end yet: more bytes to read, or a line too long to hold.
        if (available > kMaxLineLength) {
            skipping_ = true;
            pos_ += limit;
        }
        return false;
    }
    // The field after the last comma ends with the line.
    if (count <= kFieldCount) line_.starts_[static_cast<std::size_t>(count)] = at + 1;
    line_.bytes_ = QByteArrayView(buffer_.constData() + pos_, at);
    line_.number_ = ++lineNumber_;
    line_.fieldCount_ = count;
    line_.tooLong_ = false;
    line_.controlField_ = controlField;
    line_.controlByte_ = controlByte;
    afterCr_ = begin[at] == '\r';
    pos_ += at + 1;
    return true;
}

// Past the rest of a line too long to hold, to its end; the line then counts as read.
bool Reader::skipLongLine() {
    const char* data = buffer_.constData();
    for (qsizetype at = pos_; at < buffer_.size(); ++at) {
        if (data[at] != '\n' && data[at] != '\r') continue;
        afterCr_ = data[at] == '\r';
        pos_ = at + 1;
        skipping_ = false;
        line_.bytes_ = QByteArrayView();
        line_.number_ = ++lineNumber_;
        line_.fieldCount_ = 0;
        line_.tooLong_ = true;
        line_.controlField_ = 0;
        line_.controlByte_ = 0;
        return true;
    }
    pos_ = buffer_.size();
    return false;
}

// ---------------------------------------------------------------------------------- fields

QString LineError::shown(const QString& value) {
    if (value.size() <= kShownValue) return value;
    return value.left(kShownValue - 3) + QStringLiteral("...");
}

QString LineError::shown(QByteArrayView value) {
    if (value.size() <= kShownValue) return decode(value);
    return decode(value.first(kShownValue - 3)) + QStringLiteral("...");
}

QString LineError::message() const {
    const QString where = QStringLiteral("Line %1: ").arg(line);
    const QString& name = field;
    switch (problem) {
        case LineProblem::TooFewFields:
            return where + QStringLiteral("fewer than %1 fields").arg(kMinimumFields);
        case LineProblem::TooManyFields:
            return where + QStringLiteral("%1 fields, more than %2").arg(limit).arg(kFieldCount);
        case LineProblem::LineTooLong:
            return where + QStringLiteral("longer than %1 characters").arg(kMaxLineLength);
        case LineProblem::ControlCharacter:
            return where + QStringLiteral("%1 holds a control character (0x%2)")
                               .arg(name)
                               .arg(limit, 2, 16, QLatin1Char('0'));
        case LineProblem::NotANumber:
            return where + QStringLiteral("%1 \"%2\" is not a number").arg(name, value);
        case LineProblem::NotAWholeNumber:
            return where + QStringLiteral("%1 \"%2\" is not a whole number").arg(name, value);
        case LineProblem::NotADate:
            return where + QStringLiteral("%1 \"%2\" is not a date").arg(name, value);
        case LineProblem::OutOfRange:
            return where + QStringLiteral("%1 \"%2\" is out of range (%3)").arg(name, value, range);
        case LineProblem::TooManyDecimals:
            return where + QStringLiteral("%1 \"%2\" has more than %3 decimals").arg(name, value).arg(limit);
        case LineProblem::TooLong:
            return where +
                   QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(name, value).arg(limit);
    }
    return where;
}

const TradeLimits& TradeLimits::standard() {
    static const TradeLimits limits = [] {
        TradeLimits l;
        const db::TableDef staging = schema::trfoTable();
        const db::Column* qty = staging.column(QStringLiteral("QTY"));
        const db::Column* price = staging.column(QStringLiteral("TRADEPRICE"));
        const db::Column* strike = staging.column(QStringLiteral("STRIKEPRICE"));
        Q_ASSERT(qty != nullptr && price != nullptr && strike != nullptr);
        l.quantityDigits = qty->precision - qMax(qty->scale, 0);
        l.priceDigits = price->precision - price->scale;
        l.priceDecimals = price->scale;
        l.strikeDigits = strike->precision - strike->scale;
        l.strikeDecimals = strike->scale;
        return l;
    }();
    return limits;
}

std::optional<LineError> shapeProblem(const Line& line) {
    if (line.isTooLong()) return LineError{line.number(), LineProblem::LineTooLong, {}, {}, 0, {}};
    if (line.controlField() > 0)
        return LineError{line.number(),
                         LineProblem::ControlCharacter,
                         fieldName(line.controlField()),
                         {},
                         line.controlByte(),
                         {}};
    if (line.fieldCount() < kMinimumFields)
        return LineError{line.number(), LineProblem::TooFewFields, {}, {}, 0, {}};
    if (line.fieldCount() > kFieldCount)
        return LineError{line.number(), LineProblem::TooManyFields, {}, {}, line.fieldCount(), {}};
    return std::nullopt;
}

std::optional<LineError> checkNumber(const Line& line, int field) {
    if (!isDigits(line.trimmed(field))) return problem(line, LineProblem::NotANumber, field);
    return std::nullopt;
}

std::optional<LineError> signedQuantity(const Line& line, qint64* quantity) {
    const std::optional<FileNumber> n = parseNumber(line.trimmed(QTY));
    if (!n || n->decimals > 0) return problem(line, LineProblem::NotAWholeNumber, QTY);
    const int digits = TradeLimits::standard().quantityDigits;
    if (n->negative || n->isZero() || n->digits > digits)
        return outOfRange(line, QTY, QStringLiteral("1 to ") + largest(digits, 0));
    *quantity = line.trimmed(BUYSELLIND) == "1" ? n->coefficient : -n->coefficient;
    return std::nullopt;
}

QByteArrayView tradeTimeBytes(const Line& line) {
    const QByteArrayView raw = line.raw(TRADETIME);
    return trimBlanks(raw.size() > 12 ? raw.sliced(12) : QByteArrayView());
}

QByteArrayView tradeTimeKey(const Line& line, QByteArray* storage) {
    const QByteArrayView time = tradeTimeBytes(line);
    if (isAscii(time)) return time;
    *storage = decode(time).toUtf8();
    return *storage;
}

struct TradeParser::Caches {
    ByBytes<QString> texts;
    ByBytes<std::optional<QDate>> dates;
    ByBytes<QString> contracts;
    std::unordered_map<qint64, QString> isoDates;
    std::string key;
};

TradeParser::TradeParser(const QDate& businessDate)
    : caches_(std::make_unique<Caches>()),
      firstTradeDate_(businessDate.addDays(-TradeLimits::standard().tradeDaysBefore)),
      lastTradeDate_(businessDate.addDays(TradeLimits::standard().tradeDaysAfter)) {}
TradeParser::~TradeParser() = default;

QString TradeParser::text(const Line& line, int field) {
    return caches_->texts.get(view(line.trimmed(field)),
                              [](std::string_view bytes) { return decode(bytesOf(bytes)); });
}

QString TradeParser::isoDate(const QDate& date) {
    auto found = caches_->isoDates.find(date.toJulianDay());
    if (found == caches_->isoDates.end())
        found =
            caches_->isoDates.emplace(date.toJulianDay(), date.toString(QStringLiteral("yyyy-MM-dd"))).first;
    return found->second;
}

std::optional<LineError> TradeParser::read(const Line& line, Trade* trade) {
    if (auto error = shapeProblem(line)) return error;
    for (const int field : {TRADENO, ORDERNO})
        if (auto error = checkNumber(line, field)) return error;
    qint64 quantity = 0;
    if (auto error = signedQuantity(line, &quantity)) return error;
    const TradeLimits& limits = TradeLimits::standard();
    core::Decimal price;
    if (auto error = readPrice(line, TRADEPRICE, limits.priceDigits, limits.priceDecimals, false, &price))
        return error;
    core::Decimal strike;
    if (auto error = readPrice(line, STRIKEPRICE, limits.strikeDigits, limits.strikeDecimals, true, &strike))
        return error;
    // The trade's value is summed into the client's margin figures (NUMBER(14,2)): a line whose
    // value alone would not fit there would stop the refresh for every client.
    static const core::Decimal largestValue = *core::Decimal::parse("999999999999.99");
    if ((price * core::Decimal(quantity)).abs() > largestValue) {
        LineError error{line.number(),
                        LineProblem::OutOfRange,
                        QStringLiteral("QTY x TRADEPRICE"),
                        {},
                        0,
                        QStringLiteral("up to 999999999999.99")};
        error.value = LineError::shown(line.trimmed(QTY)) + QStringLiteral(" x ") +
                      LineError::shown(line.trimmed(TRADEPRICE));
        return error;
    }

    const auto readDate = [](std::string_view bytes) { return dates::parseFileDate(decode(bytesOf(bytes))); };
    // Characters 1 to 11 of TRADEDATE are the day ("28 Jul 2022").
    const QByteArrayView tradeDateField = line.trimmed(TRADEDATE);
    const QByteArrayView tradeDateBytes =
        trimBlanks(tradeDateField.first(qMin<qsizetype>(11, tradeDateField.size())));
    const std::optional<QDate> tradeDate = caches_->dates.get(view(tradeDateBytes), readDate);
    if (!tradeDate || *tradeDate < firstTradeDate_ || *tradeDate > lastTradeDate_) {
        LineError error{line.number(),
                        LineProblem::NotADate,
                        fieldName(TRADEDATE),
                        LineError::shown(tradeDateBytes),
                        0,
                        {}};
        if (tradeDate) {
            error.problem = LineProblem::OutOfRange;
            error.range = dateRange(firstTradeDate_, lastTradeDate_);
        }
        return error;
    }
    const std::optional<QDate> expiry = caches_->dates.get(view(line.raw(EXPIRYDATE)), readDate);
    if (!expiry) return problem(line, LineProblem::NotADate, EXPIRYDATE);
    // The expiries a trade of the day can have (a file holds a day or two: worked out once).
    if (*tradeDate != expiryWindowOf_) {
        expiryWindowOf_ = *tradeDate;
        firstExpiry_ = QDate(tradeDate->year() - 1, 1, 1);
        lastExpiry_ = tradeDate->addYears(limits.expiryYearsAhead);
    }
    if (*expiry < firstExpiry_ || *expiry > lastExpiry_)
        return outOfRange(line, EXPIRYDATE, dateRange(firstExpiry_, lastExpiry_));

    trade->tradeNo = line.text(TRADENO);
    trade->status = text(line, TRSTATUS);
    trade->instrumentType = text(line, INSTRUMENT_TYPE);
    trade->symbol = text(line, SYMBOL);
    trade->expiry = *expiry;
    trade->strikePrice = strike;
    trade->optionType = text(line, OPTIONTYPE);
    if (trade->optionType.isEmpty()) trade->optionType = QStringLiteral("FX");
    trade->userId = text(line, USERID);
    trade->quantity = quantity;
    trade->tradePrice = price;
    trade->clientCode = text(line, CLIENTCODE);
    trade->tmid = text(line, TMID);
    trade->tradeDate = *tradeDate;
    trade->tradeTime = caches_->texts.get(view(tradeTimeBytes(line)),
                                          [](std::string_view bytes) { return decode(bytesOf(bytes)); });
    trade->orderNo = line.text(ORDERNO);
    trade->ctclId = text(line, CTCLID);
    if (trade->ctclId == QLatin1String("0")) trade->ctclId.clear();
    // The system's contract name, whatever way the file writes the expiry (28JUL2022 or
    // 28 Jul 2022): prices, margins and reports find the contract by it.
    std::string& key = caches_->key;
    key.assign(view(line.trimmed(INSTRUMENT_TYPE))).append(1, ',').append(view(line.trimmed(SYMBOL)));
    char day[24];
    const auto written = std::to_chars(day, day + sizeof day, expiry->toJulianDay());
    key.append(1, ',').append(day, written.ptr);
    trade->contractName = caches_->contracts.get(key, [&](std::string_view) {
        return dates::contractName(trade->instrumentType, trade->symbol, trade->expiry);
    });
    return std::nullopt;
}

// ------------------------------------------------------------------------------------ scan

ScanResult scan(QByteArrayView contents, const QDate& businessDate) {
    ScanResult result;
    QByteArray bytes = QByteArray::fromRawData(contents.data(), contents.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    Reader reader(device);
    if (!reader.open()) return result;
    TradeParser parser(businessDate);
    Trade trade;
    while (reader.next()) {
        ++result.lines;
        if (reader.line().isBlank()) {
            ++result.blank;
        } else if (std::optional<LineError> error = parser.read(reader.line(), &trade)) {
            result.rejected.append(*error);
        } else {
            ++result.trades;
        }
    }
    result.unfinished = reader.unfinishedLine();
    return result;
}

}  // namespace monitor::tradefile
