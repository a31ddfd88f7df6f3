/*
 * Reads a comma-separated trade file in large chunks, cuts it into lines and fields without
 * copying them, and turns each line into a Trade or a LineError. A caller opens the Reader, calls
 * next() until it returns false, and hands each line to TradeParser::read(). A Line is a view into
 * the Reader's buffer, so it and the fields taken from it hold only until the following next().
 * The parser keeps decoded texts, dates and contract names from line to line, because the same
 * values recur through a file.
 */
#include "monitor/tradefile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/dates.h"

namespace monitor::tradefile {

namespace {

// Bytes asked for in one read: 4 << 20 is 4,194,304.
constexpr qsizetype kChunk = 4 << 20;

// Windows-1252 0x80..0x9F; the five codes the code page leaves open keep their C1 value.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The cast matters: where char is signed, a byte such as 0x80 is negative and would pass a plain
// comparison. Empty input counts as ASCII.
bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Empty input is refused, so a blank field does not pass for a number; signs and points are
// refused too.
bool isDigits(QByteArrayView bytes) {
    if (bytes.isEmpty()) return false;
    for (const char c : bytes)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal number: an optional sign, digits with at most one decimal point (at least one
// digit). Nothing for any other text.
std::optional<double> parseDecimal(QByteArrayView bytes) {
    // The scan fixes the accepted form before from_chars sees the text, which by itself would also
    // take "1e5", "inf" or "nan". "-12.50", ".5" and "12." pass; "1.2.3" and "+-5" do not.
    qsizetype i = 0;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) ++i;
    int digits = 0;
    int points = 0;
    for (qsizetype j = i; j < bytes.size(); ++j) {
        const char c = bytes[j];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && points == 0)
            ++points;
        else
            return std::nullopt;
    }
    // Empty text, a lone sign and a lone point end here, so bytes[0] exists in the next statement.
    if (digits == 0) return std::nullopt;
    // from_chars takes no '+'.
    const char* begin = bytes.data() + (bytes[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, bytes.data() + bytes.size(), value);
    // A number outside the range of a double is refused through ec, like malformed text.
    if (ec != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Values keyed by the bytes the file writes them with, looked up without copying the key.
struct BytesHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<> this lets find() take a string_view;
    // without them each lookup would have to build a std::string.
    std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};
// A cache for results that depend on the bytes alone. A failed result is kept as well: an
// unreadable date is stored as an empty optional and not parsed again. The reference from get()
// holds until a later get() empties the map, so callers copy the value at once.
template <class Value>
class ByBytes {
public:
    // The value for the bytes, made by make(bytes) the first time.
    template <class Make>
    const Value& get(std::string_view bytes, Make make) {
        if (const auto found = map_.find(bytes); found != map_.end()) return found->second;
        // A file of unusual variety should not grow the cache without end.
        if (map_.size() >= 200000) map_.clear();
        // The key is copied, because the bytes usually lie in the Reader's buffer, which is
        // overwritten as reading goes on.
        return map_.emplace(std::string(bytes), make(bytes)).first->second;
    }

private:
    std::unordered_map<std::string, Value, BytesHash, std::equal_to<>> map_;
};

// This and bytesOf() change the view type only; the result lives no longer than the bytes it was
// made from.
std::string_view view(QByteArrayView bytes) {
    return {bytes.data(), static_cast<std::size_t>(bytes.size())};
}
QByteArrayView bytesOf(std::string_view text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

// The limit is 0 because only the TooLong message prints it.
LineError problem(const Line& line, LineProblem kind, int field) {
    return LineError{line.number(), kind, fieldName(field), line.text(field), 0};
}

}  // namespace

// Names a field for error messages; a number outside the list gives a text such as "field 99" and
// does not fail.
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

// Each byte becomes one character, so the length is known beforehand. Bytes 0x80 to 0x9F go
// through the table: 0x92 takes entry 18, U+2019. The others keep their value, so 0xE9 becomes
// U+00E9.
QString decode(QByteArrayView bytes) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return text;
}

// Cuts spaces only; tabs stay. The result is a part of the same bytes, and empty if there is
// nothing but spaces.
QByteArrayView trimBlanks(QByteArrayView bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && bytes[begin] == ' ') ++begin;
    while (end > begin && bytes[end - 1] == ' ') --end;
    return bytes.sliced(begin, end - begin);
}

// Stops before the last digit, so "00120" gives "120" and "000" gives "0", not an empty text.
QByteArrayView significantDigits(QByteArrayView digits) {
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    return digits.sliced(i);
}

// ------------------------------------------------------------------------------------ Line

QByteArrayView Line::raw(int field) const {
    // Fields count from 1. A field the line does not have gives empty bytes, the same as a field
    // left blank; where the difference matters, ask fieldCount().
    if (field < 1 || field > kFieldCount || field > fieldCount_) return {};
    const qsizetype begin = starts_[static_cast<std::size_t>(field - 1)];
    const qsizetype end = starts_[static_cast<std::size_t>(field)] - 1;  // the comma after it, or the end + 1
    return bytes_.sliced(begin, end - begin);
}

// ---------------------------------------------------------------------------------- Reader

Reader::Reader(const QString& path) : file_(path) {}

bool Reader::open() {
    if (!file_.open(QIODevice::ReadOnly)) {
        error_ =
            QStringLiteral("Cannot open the trade file %1: %2").arg(file_.fileName(), file_.errorString());
        return false;
    }
    // The extra 4096 bytes leave room for the unfinished line that fill() keeps in front of a new
    // chunk, so that the buffer seldom has to be reallocated.
    buffer_.reserve(kChunk + 4096);
    return true;
}

// Moves the unread rest to the front and appends up to one chunk behind it. This shifts or
// reallocates the buffer, so the views of earlier lines are void afterwards. Returns false on a
// read error only; the end of the file sets eof_ and returns true.
bool Reader::fill() {
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype old = buffer_.size();
    buffer_.resize(old + kChunk);
    const qint64 read = file_.read(buffer_.data() + old, kChunk);
    if (read < 0) {
        buffer_.resize(old);
        error_ =
            QStringLiteral("Cannot read the trade file %1: %2").arg(file_.fileName(), file_.errorString());
        return false;
    }
    buffer_.resize(old + static_cast<qsizetype>(read));
    // A short read is not taken for the end; just a read of no bytes is.
    if (read == 0) eof_ = true;
    return true;
}

// Returns false both at the end of the file and after a read error; error_ is set here in the
// second case only. An empty line is delivered like any other, with one empty field.
bool Reader::next() {
    for (;;) {
        const qsizetype size = buffer_.size();
        if (pos_ < size) {
            const char* begin = buffer_.constData() + pos_;
            const auto* newline =
                static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(size - pos_)));
            // A rest without a newline may be half a line, so it waits for more data. Once eof_ is
            // set it is the last line: "a\r\nb" gives "a" and then "b".
            if (newline != nullptr || eof_) {
                const qsizetype length = newline != nullptr ? newline - begin : size - pos_;
                pos_ += newline != nullptr ? length + 1 : length;
                QByteArrayView bytes(begin, length);
                // Files with Windows line ends would otherwise carry the '\r' in their last field.
                if (bytes.endsWith('\r')) bytes.chop(1);
                split(bytes);
                return true;
            }
        } else if (eof_) {
            return false;
        }
        // After a refill the loop starts over and takes begin anew, since the buffer may have
        // moved.
        if (!fill()) return false;
    }
}

// Stores where each field starts, plus one entry past the last, so that raw() finds every end as
// the next start minus 1. For "A,BC," the entries are 0, 2, 5 and 6: field 2 covers 2 to 4, "BC",
// and field 3 is empty. Quotes have no special meaning.
void Reader::split(QByteArrayView bytes) {
    line_.bytes_ = bytes;
    line_.number_ = ++lineNumber_;
    line_.starts_[0] = 0;
    int count = 1;
    const char* data = bytes.data();
    // Fields are short: a plain scan beats a library call per comma.
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        if (data[at] != ',') continue;
        // Fields beyond kFieldCount are counted but not stored, which keeps the index within
        // starts_ while fieldCount_ remains the true total.
        if (count <= kFieldCount) line_.starts_[static_cast<std::size_t>(count)] = at + 1;
        ++count;
    }
    // The field after the last comma ends with the line.
    if (count <= kFieldCount) line_.starts_[static_cast<std::size_t>(count)] = bytes.size() + 1;
    line_.fieldCount_ = count;
}

// ---------------------------------------------------------------------------------- fields

QString LineError::message() const {
    const QString where = QStringLiteral("Line %1: ").arg(line);
    const QString& name = field;
    switch (problem) {
        case LineProblem::TooFewFields:
            return where + QStringLiteral("fewer than %1 fields").arg(kMinimumFields);
        case LineProblem::NotANumber:
            return where + QStringLiteral("%1 \"%2\" is not a number").arg(name, value);
        case LineProblem::NotAWholeNumber:
            return where + QStringLiteral("%1 \"%2\" is not a whole number").arg(name, value);
        case LineProblem::NotADate:
            return where + QStringLiteral("%1 \"%2\" is not a date").arg(name, value);
        case LineProblem::TooLong:
            return where +
                   QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(name, value).arg(limit);
    }
    return where;
}

// Checks digits only and does not convert, so a long trade or order number cannot overflow; read()
// keeps these fields as text.
std::optional<LineError> checkNumber(const Line& line, int field) {
    if (!isDigits(line.trimmed(field))) return problem(line, LineProblem::NotANumber, field);
    return std::nullopt;
}

// The side gives the sign: 25 with BUYSELLIND "1" becomes 25, with anything else -25. "25.0" is
// accepted, "25.5" is not. On an error *quantity stays untouched.
std::optional<LineError> signedQuantity(const Line& line, qint64* quantity) {
    const std::optional<double> value = parseDecimal(line.trimmed(QTY));
    // Whole numbers only, and only as large as a double holds exactly.
    if (!value || *value != std::floor(*value) || std::fabs(*value) > 9007199254740992.0)
        return problem(line, LineProblem::NotAWholeNumber, QTY);
    const auto whole = static_cast<qint64>(*value);
    *quantity = line.trimmed(BUYSELLIND) == "1" ? whole : -whole;
    return std::nullopt;
}

// The offset counts from the start of the untrimmed field: in "28 Jul 2022 09:15:30" the day takes
// 11 characters and a blank the twelfth, which leaves "09:15:30". A field of 12 characters or
// fewer has no time and gives empty bytes.
QByteArrayView tradeTimeBytes(const Line& line) {
    const QByteArrayView raw = line.raw(TRADETIME);
    return trimBlanks(raw.size() > 12 ? raw.sliced(12) : QByteArrayView());
}

// The result points into the line when the time is ASCII and into *storage otherwise, so both must
// outlive it.
QByteArrayView tradeTimeKey(const Line& line, QByteArray* storage) {
    const QByteArrayView time = tradeTimeBytes(line);
    if (isAscii(time)) return time;
    *storage = decode(time).toUtf8();
    return *storage;
}

// One set for each parser. The texts of all fields share a map, since decoding does not depend on
// the field. The key string is kept just to reuse its memory from line to line.
struct TradeParser::Caches {
    ByBytes<QString> texts;
    ByBytes<std::optional<QDate>> dates;
    ByBytes<QString> contracts;
    std::unordered_map<qint64, QString> isoDates;
    std::string key;
};

TradeParser::TradeParser() : caches_(std::make_unique<Caches>()) {}
// Defined here, where Caches is complete; unique_ptr needs the full type to delete it.
TradeParser::~TradeParser() = default;

QString TradeParser::text(const Line& line, int field) {
    return caches_->texts.get(view(line.trimmed(field)),
                              [](std::string_view bytes) { return decode(bytesOf(bytes)); });
}

// Formats each date once and finds it again by its Julian day number.
QString TradeParser::isoDate(const QDate& date) {
    auto found = caches_->isoDates.find(date.toJulianDay());
    if (found == caches_->isoDates.end())
        found =
            caches_->isoDates.emplace(date.toJulianDay(), date.toString(QStringLiteral("yyyy-MM-dd"))).first;
    return found->second;
}

// Every check comes before the first assignment, so a refused line leaves *trade as it was. The
// first problem found is the one reported.
std::optional<LineError> TradeParser::read(const Line& line, Trade* trade) {
    // Has to come first: missing fields read as empty, and a short line would be reported as a bad
    // number instead.
    if (line.fieldCount() < kMinimumFields)
        return LineError{line.number(), LineProblem::TooFewFields, {}, {}, 0};
    for (const int field : {TRADENO, ORDERNO})
        if (auto error = checkNumber(line, field)) return error;
    qint64 quantity = 0;
    if (auto error = signedQuantity(line, &quantity)) return error;
    const std::optional<double> price = parseDecimal(line.trimmed(TRADEPRICE));
    if (!price) return problem(line, LineProblem::NotANumber, TRADEPRICE);

    const auto readDate = [](std::string_view bytes) { return dates::parseFileDate(decode(bytesOf(bytes))); };
    // Characters 1 to 11 of TRADEDATE are the day ("28 Jul 2022").
    const QByteArrayView tradeDateField = line.trimmed(TRADEDATE);
    // qMin guards a field shorter than 11 characters, for which first(11) would be out of range.
    const QByteArrayView tradeDateBytes =
        trimBlanks(tradeDateField.first(qMin<qsizetype>(11, tradeDateField.size())));
    const std::optional<QDate> tradeDate = caches_->dates.get(view(tradeDateBytes), readDate);
    // Reports just the day part that was parsed, not the whole field with its time.
    if (!tradeDate)
        return LineError{line.number(), LineProblem::NotADate, fieldName(TRADEDATE), decode(tradeDateBytes),
                         0};
    const std::optional<QDate> expiry = caches_->dates.get(view(line.raw(EXPIRYDATE)), readDate);
    if (!expiry) return problem(line, LineProblem::NotADate, EXPIRYDATE);

    trade->tradeNo = line.text(TRADENO);
    trade->status = text(line, TRSTATUS);
    trade->instrumentType = text(line, INSTRUMENT_TYPE);
    trade->symbol = text(line, SYMBOL);
    trade->expiry = *expiry;
    // Unlike the trade price, a strike price that is blank or no number does not refuse the line;
    // it counts as 0.
    trade->strikePrice = parseDecimal(line.trimmed(STRIKEPRICE)).value_or(0.0);
    trade->optionType = text(line, OPTIONTYPE);
    if (trade->optionType.isEmpty()) trade->optionType = QStringLiteral("FX");
    trade->userId = text(line, USERID);
    trade->quantity = quantity;
    trade->tradePrice = *price;
    trade->clientCode = text(line, CLIENTCODE);
    trade->tmid = text(line, TMID);
    trade->tradeDate = *tradeDate;
    trade->tradeTime = caches_->texts.get(view(tradeTimeBytes(line)),
                                          [](std::string_view bytes) { return decode(bytesOf(bytes)); });
    trade->orderNo = line.text(ORDERNO);
    trade->ctclId = text(line, CTCLID);
    // "0" is treated like no id at all. Clearing affects the trade's own copy; the cached text
    // stays "0".
    if (trade->ctclId == QLatin1String("0")) trade->ctclId.clear();
    // The system's contract name, whatever way the file writes the expiry (28JUL2022 or
    // 28 Jul 2022): prices, margins and reports find the contract by it.
    std::string& key = caches_->key;
    // Fields were split at commas and so contain none, which makes the joined key unambiguous. The
    // expiry goes in as its Julian day, so both ways of writing it meet in one entry, such as
    // "FUTIDX,BANKNIFTY,2459789" for 28 July 2022.
    key.assign(view(line.trimmed(INSTRUMENT_TYPE))).append(1, ',').append(view(line.trimmed(SYMBOL)));
    char day[24];
    const auto written = std::to_chars(day, day + sizeof day, expiry->toJulianDay());
    key.append(1, ',').append(day, written.ptr);
    // The function reads the type, symbol and expiry from *trade, so they must be set before this
    // call. They are also the parts of the key, so a cached name fits every trade that finds it.
    trade->contractName = caches_->contracts.get(key, [&](std::string_view) {
        return dates::contractName(trade->instrumentType, trade->symbol, trade->expiry);
    });
    return std::nullopt;
}

}  // namespace monitor::tradefile
