/*
 * Turns the bytes of comma-separated trade lines into typed trades, or into a LineError naming the
 * field and what is wrong with it. Reader hands out one line at a time as raw bytes.
 * TradeParser::read() then checks the line's shape, its trade and order numbers, and through
 * check() its figures and dates, and decodes the text fields only when all of that has passed. The
 * widths allowed come from the schema's column definitions, not from constants here. A parser
 * keeps caches and the last expiry window between lines, so it belongs to one business date and
 * its calls change it.
 */
#include "monitor/trades/tradefile.h"

#include <QBuffer>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/fieldreader.h"
#include "core/dates.h"
#include "core/db/numberbound.h"
#include "core/schema/programtables.h"

namespace monitor::tradefile {

namespace {

// Bytes below 0x80 are the same in Windows-1252 and UTF-8, which lets tradeTimeKey() skip the
// conversion. The cast matters where char is signed: 0x80 and up would be negative there and pass
// the test.
bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Empty is not a number here, so checkNumber() refuses an empty trade or order number; a sign or a
// decimal point is refused too.
bool isDigits(QByteArrayView bytes) {
    if (bytes.isEmpty()) return false;
    for (const char c : bytes)
        if (c < '0' || c > '9') return false;
    return true;
}

// Values keyed by the bytes the file writes them with, looked up without copying the key.
struct BytesHash {
    using is_transparent = void;
    // Together with std::equal_to<> this lets find() take a string_view directly; the hash of a
    // string_view equals that of a std::string with the same bytes.
    std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};
// A cache whose get() returns a reference into the map. A later get() may clear the map, so
// callers copy the value before they ask again.
template <class Value>
class ByBytes {
public:
    // The value for the bytes, made by make(bytes) the first time.
    template <class Make>
    const Value& get(std::string_view bytes, Make make) {
        if (const auto found = map_.find(bytes); found != map_.end()) return found->second;
        // A file of unusual variety should not grow the cache without end.
        if (map_.size() >= 200000) map_.clear();
        // The key is copied because the bytes given usually point into a line's buffer, which does
        // not outlive the line. The value is made from the caller's bytes, not from the stored
        // key.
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

// The limit and range start empty; refusal() and outOfRange() fill them in for the problems that
// need them.
LineError problem(const Line& line, LineProblem kind, int field) {
    return LineError{line.number(), kind, fieldName(field), LineError::shown(line.trimmed(field)), 0, {}};
}
LineError problem(const TradeFields& fields, LineProblem kind, int field) {
    return LineError{fields.line, kind, fieldName(field), LineError::shown(fields.trimmed(field)), 0, {}};
}

// Works for a Line and for TradeFields alike: the overloads of problem() pick the right way to get
// the line number and the value.
template <class Fields>
LineError outOfRange(const Fields& line, int field, const QString& range) {
    LineError error = problem(line, LineProblem::OutOfRange, field);
    error.range = range;
    return error;
}

// The refusal of a field as a LineError of the line.
template <class Fields>
LineError refusal(const Fields& line, int field, const core::FieldError& error) {
    // NotANumber is the starting point, so its case below has nothing to change.
    LineError e = problem(line, LineProblem::NotANumber, field);
    switch (error.problem) {
        case core::FieldProblem::NotANumber:
            break;
        case core::FieldProblem::NotAWholeNumber:
            e.problem = LineProblem::NotAWholeNumber;
            break;
        case core::FieldProblem::TooManyDecimals:
            e.problem = LineProblem::TooManyDecimals;
            e.limit = error.limit;
            break;
        case core::FieldProblem::OutOfRange:
            e.problem = LineProblem::OutOfRange;
            e.range = error.range;
            break;
        case core::FieldProblem::NotADate:
            e.problem = LineProblem::NotADate;
            break;
        case core::FieldProblem::TooLong:
            e.problem = LineProblem::TooLong;
            e.limit = error.limit;
            break;
        case core::FieldProblem::ControlCharacter:
            e.problem = LineProblem::ControlCharacter;
            // what() prints this limit in hex, as the byte found.
            e.limit = error.limit;
            break;
    }
    return e;
}

// A price or strike as exact decimal: within digits before the point and decimals after it,
// not negative, above zero unless zero is allowed. Empty is zero when allowed.
std::optional<LineError> readPrice(const TradeFields& line, int field, int digits, int decimals,
                                   bool zeroAllowed, core::Decimal* value) {
    // The bound counts all digits, not those before the point: 12 before it and 2 after it make a
    // precision of 14.
    const core::NumberBound bound{digits + decimals, decimals, false, zeroAllowed, zeroAllowed};
    if (auto error = core::readDecimal(line.trimmed(field), fieldName(field), bound, value))
        return refusal(line, field, *error);
    return std::nullopt;
}

// The largest amount the refresh's amount columns hold ("999999999999.99").
QString largestValue() {
    const db::Column column = schema::liveMarginAmount();
    // A scale below zero counts as no decimals. With precision 14 and scale 2 the text gets 12
    // nines, a point and 2 nines.
    const int scale = qMax(column.scale, 0);
    QString text(column.precision - scale, QLatin1Char('9'));
    if (scale > 0) text += QLatin1Char('.') + QString(scale, QLatin1Char('9'));
    return text;
}

QString dateRange(const QDate& first, const QDate& last) {
    return dates::toText(first) + QStringLiteral(" to ") + dates::toText(last);
}

}  // namespace

const std::array<int, 5>& TradeFields::checked() {
    // Must list each field check() reads: read() copies only these into TradeFields, and a field
    // left out would reach check() as empty.
    static constexpr std::array<int, 5> fields = {QTY, TRADEPRICE, STRIKEPRICE, TRADEDATE, EXPIRYDATE};
    return fields;
}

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
        case BRANCHID:
            return QStringLiteral("BRANCHID");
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
            // Reached for fields without a name in the enum. shapeProblem() can ask for one, since
            // a control character may stand in any field: in the eighth it is reported as "field
            // 8".
            return QStringLiteral("field %1").arg(field);
    }
}

QString decode(QByteArrayView bytes) {
    return core::decodeText(bytes);
}

QByteArrayView trimBlanks(QByteArrayView bytes) {
    return core::trimBlanks(bytes);
}

QByteArrayView significantDigits(QByteArrayView digits) {
    // Stops before the last digit, so "000" gives "0" and not an empty view. Empty input stays
    // empty.
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    return digits.sliced(i);
}

// ---------------------------------------------------------------------------------- Reader

core::LineFormat Reader::format() {
    core::LineFormat format;
    format.kind = QStringLiteral("trade file");
    format.writer = QStringLiteral("the terminal");
    format.fields = kFieldCount;
    format.maxLength = kMaxLineLength;
    format.lastLine = core::LineFormat::LastLine::Waits;
    return format;
}

// format() is static, so it can be called here before the base class is constructed.
Reader::Reader(const QString& path) : core::LineSource(path, format()) {}

Reader::Reader(QIODevice& device) : core::LineSource(device, format()) {}

// ---------------------------------------------------------------------------------- fields

QString LineError::shown(const QString& value) {
    return core::shownField(value, kShownValue);
}

QString LineError::shown(QByteArrayView value) {
    return core::shownField(value, kShownValue);
}

QString LineError::message() const {
    return QStringLiteral("Line %1: ").arg(line) + what();
}

QString LineError::what() const {
    const QString& name = field;
    switch (problem) {
        case LineProblem::TooFewFields:
            return QStringLiteral("fewer than %1 fields").arg(kMinimumFields);
        case LineProblem::TooManyFields:
            return QStringLiteral("%1 fields, more than %2").arg(limit).arg(kFieldCount);
        case LineProblem::LineTooLong:
            return QStringLiteral("longer than %1 characters").arg(kMaxLineLength);
        case LineProblem::ControlCharacter:
            // Two hex digits at least, filled with zeros: a limit of 1 shows as 0x01, 27 as 0x1b.
            return QStringLiteral("%1 holds a control character (0x%2)")
                .arg(name)
                .arg(limit, 2, 16, QLatin1Char('0'));
        case LineProblem::NotANumber:
            return QStringLiteral("%1 \"%2\" is not a number").arg(name, value);
        case LineProblem::NotAWholeNumber:
            return QStringLiteral("%1 \"%2\" is not a whole number").arg(name, value);
        case LineProblem::NotADate:
            return QStringLiteral("%1 \"%2\" is not a date").arg(name, value);
        case LineProblem::OutOfRange:
            // All three texts go in with one arg() call, so a value from the file that itself
            // contains "%3" is not taken for a place to fill.
            return QStringLiteral("%1 \"%2\" is out of range (%3)").arg(name, value, range);
        case LineProblem::TooManyDecimals:
            return QStringLiteral("%1 \"%2\" has more than %3 decimals").arg(name, value).arg(limit);
        case LineProblem::TooLong:
            return QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(name, value).arg(limit);
    }
    // Each LineProblem returns above. A new one needs its own case, or its message ends after the
    // line number.
    return {};
}

// Built once, on the first call, from the staging table's columns, so a change of width there
// changes what the parser takes. The days around the business date keep their defaults from the
// struct.
const TradeLimits& TradeLimits::standard() {
    static const TradeLimits limits = [] {
        TradeLimits l;
        const db::TableDef staging = schema::trfoTable();
        const db::Column* qty = staging.column(QStringLiteral("QTY"));
        const db::Column* price = staging.column(QStringLiteral("TRADEPRICE"));
        const db::Column* strike = staging.column(QStringLiteral("STRIKEPRICE"));
        Q_ASSERT(qty != nullptr && price != nullptr && strike != nullptr);
        // Digits before the point are precision less scale: NUMBER(10) gives 10, NUMBER(14,2)
        // gives 12. Only the quantity's scale is held at zero or above.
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
    // Tested first because a line that is too long holds no fields, and would otherwise be
    // reported as having too few.
    if (line.isTooLong()) return LineError{line.number(), LineProblem::LineTooLong, {}, {}, 0, {}};
    // Fields are numbered from 1, so 0 means no control character was found. The byte itself
    // travels in the error's limit.
    if (line.controlField() > 0)
        return LineError{line.number(),
                         LineProblem::ControlCharacter,
                         fieldName(line.controlField()),
                         {},
                         line.controlByte(),
                         {}};
    // From 24 to 27 fields pass. A line of 24 ends with ORDERNO and has no CTCLID, which read()
    // then leaves empty.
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

// The import looks trades up by this value but writes the row with the quantity from
// TradeParser::read(), so the sign rule must be the same in both: "1" is positive, anything else
// negative. On an error *quantity is left untouched.
std::optional<LineError> signedQuantity(const Line& line, qint64* quantity) {
    qint64 value = 0;
    // The lowest value allowed is 1, so a zero is refused, as is a minus sign before the digits:
    // the direction comes from BUYSELLIND alone.
    if (auto error = core::readWhole(line.trimmed(QTY), fieldName(QTY),
                                     TradeLimits::standard().quantityDigits, 1, &value))
        return refusal(line, QTY, *error);
    *quantity = line.trimmed(BUYSELLIND) == "1" ? value : -value;
    return std::nullopt;
}

QByteArrayView tradeTimeBytes(const Line& line) {
    // The position is counted in the raw field, before any trimming, since removing leading blanks
    // would shift it. "28 Jul 2022 10:15:30" loses its first 12 bytes and leaves "10:15:30"; a
    // field of 12 bytes or fewer gives an empty time.
    const QByteArrayView raw = line.raw(TRADETIME);
    return trimBlanks(raw.size() > 12 ? raw.sliced(12) : QByteArrayView());
}

// The view returned points into the line or into *storage, so both must live as long as it is
// used.
QByteArrayView tradeTimeKey(const Line& line, QByteArray* storage) {
    const QByteArrayView time = tradeTimeBytes(line);
    if (isAscii(time)) return time;
    *storage = decode(time).toUtf8();
    return *storage;
}

// What the parser remembers between lines. One texts map serves all text fields, because decoding
// depends on the bytes alone. The dates map also keeps failures, so a bad date that repeats is
// parsed once. The key is a scratch string reused from line to line to save allocations.
struct TradeParser::Caches {
    ByBytes<QString> texts;
    ByBytes<std::optional<QDate>> dates;
    ByBytes<QString> contracts;
    std::unordered_map<qint64, QString> isoDates;
    std::string key;
};

// For a business date of 28 July 2022 the trade dates taken run from 21 to 29 July, both included.
TradeParser::TradeParser(const QDate& businessDate)
    : caches_(std::make_unique<Caches>()),
      firstTradeDate_(businessDate.addDays(-TradeLimits::standard().tradeDaysBefore)),
      lastTradeDate_(businessDate.addDays(TradeLimits::standard().tradeDaysAfter)) {}
// Defined here, where Caches is a complete type: the unique_ptr in the header could not delete it
// otherwise.
TradeParser::~TradeParser() = default;

QString TradeParser::text(const Line& line, int field) {
    return caches_->texts.get(view(line.trimmed(field)),
                              [](std::string_view bytes) { return decode(bytesOf(bytes)); });
}

// Keyed by the Julian day, a plain integer, so a repeated date is not formatted again.
QString TradeParser::isoDate(const QDate& date) {
    auto found = caches_->isoDates.find(date.toJulianDay());
    if (found == caches_->isoDates.end())
        found =
            caches_->isoDates.emplace(date.toJulianDay(), date.toString(QStringLiteral("yyyy-MM-dd"))).first;
    return found->second;
}

// *trade is written only after the checks have passed, so after an error it still holds the
// previous trade of a caller that reuses it. On success each of its fields is set, and nothing of
// an earlier line remains.
std::optional<LineError> TradeParser::read(const Line& line, Trade* trade) {
    if (auto error = shapeProblem(line)) return error;
    for (const int field : {TRADENO, ORDERNO})
        if (auto error = checkNumber(line, field)) return error;
    // Holds views into the line's buffer, not copies, so it must not be kept beyond the line.
    TradeFields fields;
    fields.line = line.number();
    for (const int field : TradeFields::checked())
        fields.raw[static_cast<std::size_t>(field)] = line.raw(field);
    CheckedTrade checked;
    if (auto error = check(fields, &checked)) return error;
    // Read past the cache, as is the order number below: these can differ on each line and would
    // fill the map with values seldom asked for again.
    trade->tradeNo = line.text(TRADENO);
    trade->status = text(line, TRSTATUS);
    trade->instrumentType = text(line, INSTRUMENT_TYPE);
    trade->symbol = text(line, SYMBOL);
    trade->expiry = checked.expiry;
    trade->strikePrice = checked.strike;
    trade->optionType = text(line, OPTIONTYPE);
    if (trade->optionType.isEmpty()) trade->optionType = QStringLiteral("FX");
    trade->userId = text(line, USERID);
    // check() gives a quantity of 1 or more; the sign is added here by the same rule as in
    // signedQuantity().
    trade->quantity = line.trimmed(BUYSELLIND) == "1" ? checked.quantity : -checked.quantity;
    trade->tradePrice = checked.price;
    trade->clientCode = text(line, CLIENTCODE);
    trade->tmid = text(line, TMID);
    trade->tradeDate = checked.tradeDate;
    trade->tradeTime = caches_->texts.get(view(tradeTimeBytes(line)),
                                          [](std::string_view bytes) { return decode(bytesOf(bytes)); });
    trade->orderNo = line.text(ORDERNO);
    trade->ctclId = text(line, CTCLID);
    if (trade->ctclId == QLatin1String("0")) trade->ctclId.clear();
    // The system's contract name, whatever way the file writes the expiry (28JUL2022 or
    // 28 Jul 2022): prices, margins and reports find the contract by it.
    std::string& key = caches_->key;
    // Type, symbol and expiry day, joined by commas, such as "FUTCUR,USDINR,2459789" for 28 July
    // 2022. No field can contain a comma, so two different contracts cannot share a key. If the
    // contract name came to depend on another field, that field would have to join the key.
    key.assign(view(line.trimmed(INSTRUMENT_TYPE))).append(1, ',').append(view(line.trimmed(SYMBOL)));
    char day[24];
    // to_chars() writes no terminating zero, so the end it returns marks where the digits stop.
    // The longest 64-bit integer takes 20 characters, which fits in 24.
    const auto written = std::to_chars(day, day + sizeof day, checked.expiry.toJulianDay());
    key.append(1, ',').append(day, written.ptr);
    trade->contractName = caches_->contracts.get(key, [&](std::string_view) {
        return dates::contractName(trade->instrumentType, trade->symbol, trade->expiry);
    });
    return std::nullopt;
}

// Needs the raw views of the fields in TradeFields::checked() and reports the first problem found,
// in the order quantity, price, strike, value, trade date, expiry. The trade date has to come
// before the expiry, whose window depends on it.
std::optional<LineError> TradeParser::check(const TradeFields& line, CheckedTrade* checked) {
    qint64 quantity = 0;
    if (auto error = core::readWhole(line.trimmed(QTY), fieldName(QTY),
                                     TradeLimits::standard().quantityDigits, 1, &quantity))
        return refusal(line, QTY, *error);
    const TradeLimits& limits = TradeLimits::standard();
    core::Decimal price;
    if (auto error = readPrice(line, TRADEPRICE, limits.priceDigits, limits.priceDecimals, false, &price))
        return error;
    core::Decimal strike;
    if (auto error = readPrice(line, STRIKEPRICE, limits.strikeDigits, limits.strikeDecimals, true, &strike))
        return error;
    // The trade's value is summed into the client's margin figures: a line whose value alone
    // would not fit there would stop the refresh for every client.
    static const db::NumberBound valueBound(schema::liveMarginAmount());
    // Two figures can each fit their columns while their product does not: 9999999999 at a price
    // of 1000 is 9999999999000, above 999999999999.99.
    if (!valueBound.holdsProduct(price, core::Decimal(quantity))) {
        LineError error{line.line,
                        LineProblem::OutOfRange,
                        QStringLiteral("QTY x TRADEPRICE"),
                        {},
                        0,
                        QStringLiteral("up to %1").arg(largestValue())};
        // The error concerns two fields, so both are shown as the file writes them, each shortened
        // on its own.
        error.value = LineError::shown(line.trimmed(QTY)) + QStringLiteral(" x ") +
                      LineError::shown(line.trimmed(TRADEPRICE));
        return error;
    }

    const auto readDate = [](std::string_view bytes) { return dates::parseFileDate(decode(bytesOf(bytes))); };
    // Characters 1 to 11 of TRADEDATE are the day ("28 Jul 2022").
    const QByteArrayView tradeDateField = line.trimmed(TRADEDATE);
    // first() must not be asked for more bytes than there are, hence the qMin: "28JUL2022" has
    // only 9 and is taken whole. Trimming again drops a blank left at the end by the cut.
    const QByteArrayView tradeDateBytes =
        trimBlanks(tradeDateField.first(qMin<qsizetype>(11, tradeDateField.size())));
    // Copied, not held by reference: the lookup of the expiry below uses the same map and may
    // clear it.
    const std::optional<QDate> tradeDate = caches_->dates.get(view(tradeDateBytes), readDate);
    if (!tradeDate || *tradeDate < firstTradeDate_ || *tradeDate > lastTradeDate_) {
        LineError error{
            line.line, LineProblem::NotADate, fieldName(TRADEDATE), LineError::shown(tradeDateBytes), 0, {}};
        // The text is a date, only outside the window, so the error changes from NotADate to
        // OutOfRange and names the days allowed.
        if (tradeDate) {
            error.problem = LineProblem::OutOfRange;
            error.range = dateRange(firstTradeDate_, lastTradeDate_);
        }
        return error;
    }
    const std::optional<QDate> expiry = caches_->dates.get(view(line.raw[EXPIRYDATE]), readDate);
    if (!expiry) return problem(line, LineProblem::NotADate, EXPIRYDATE);
    // The expiries a trade of the day can have (a file holds a day or two: worked out once).
    if (*tradeDate != expiryWindowOf_) {
        // The remembered date starts as a null QDate, which no parsed trade date equals, so the
        // first line to get here sets the window. A trade date of 28 July 2022 puts its start at 1
        // January 2021.
        expiryWindowOf_ = *tradeDate;
        firstExpiry_ = QDate(tradeDate->year() - 1, 1, 1);
        lastExpiry_ = core::lastExpiry(*tradeDate);
    }
    if (*expiry < firstExpiry_ || *expiry > lastExpiry_)
        return outOfRange(line, EXPIRYDATE, dateRange(firstExpiry_, lastExpiry_));
    // Written only once everything has passed, so a refused line leaves *checked as it was.
    checked->quantity = quantity;
    checked->price = price;
    checked->strike = strike;
    checked->tradeDate = *tradeDate;
    checked->expiry = *expiry;
    return std::nullopt;
}

// ------------------------------------------------------------------------------------ scan

ScanResult scan(QByteArrayView contents, const QDate& businessDate) {
    ScanResult result;
    // Wraps the caller's bytes without copying them, so contents must stay alive until the scan
    // returns. The array, the buffer and the reader are declared in the order they depend on each
    // other, and are destroyed in reverse.
    QByteArray bytes = QByteArray::fromRawData(contents.data(), contents.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    Reader reader(device);
    if (!reader.open()) return result;
    TradeParser parser(businessDate);
    // One Trade is reused for all lines; only whether it could be read is counted here.
    Trade trade;
    while (reader.next()) {
        ++result.lines;
        // Blank lines are set aside before the parser, which would reject them for having too few
        // fields. Each line read therefore counts once: as blank, rejected or a trade.
        if (reader.line().isBlank()) {
            ++result.blank;
        } else if (std::optional<LineError> error = parser.read(reader.line(), &trade)) {
            result.rejected.append(*error);
        } else {
            ++result.trades;
        }
    }
    // Asked after the loop, when the reader has reached the end and knows whether bytes without a
    // line end remain.
    result.unfinished = reader.unfinishedLine();
    return result;
}

}  // namespace monitor::tradefile
