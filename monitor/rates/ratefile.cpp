#include "monitor/rates/ratefile.h"

#include <QBuffer>
#include <cstdint>
#include <cstring>

#include "core/dates.h"

namespace monitor::ratefile {

namespace {

QString shown(QByteArrayView value) {
    return core::shownField(value, LineError::kShownValue);
}

bool twoDigits(QByteArrayView text, qsizetype at, int below) {
    const char a = text[at];
    const char b = text[at + 1];
    return a >= '0' && a <= '9' && b >= '0' && b <= '9' && (a - '0') * 10 + (b - '0') < below;
}

// Whether two short fields hold the same bytes: compared where they are, as most lines repeat
// the last line's fields.
bool sameBytes(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() &&
           (a.isEmpty() || std::memcmp(a.data(), b.data(), std::size_t(a.size())) == 0);
}

// 10^digits (at most 38): the least number of more than `digits` whole digits.
core::Decimal tenToThe(int digits) {
    core::Decimal::Int128 power = 1;
    for (int i = 0; i < digits; ++i) power *= 10;
    return core::Decimal::fromParts(power, 0);
}

// Whether the number's whole part, rounded, has more than `digits` digits (at most 18).
bool moreWholeDigits(const core::Decimal& value, int digits) {
    return value.round(0).abs() >= tenToThe(digits);
}

// The least price of more whole digits than a price may have.
const core::Decimal kPriceCeiling = tenToThe(kPriceBound.wholeDigits());

}  // namespace

QString decode(QByteArrayView bytes) {
    return core::decodeText(bytes);
}

QByteArrayView trimBlanks(QByteArrayView bytes) {
    return core::trimBlanks(bytes);
}

bool isHeader(const Line& line) {
    return !line.isTooLong() && line.bytes().startsWith(kHeader);
}

bool isTime(QByteArrayView time) {
    // The hour may be written with one digit ("9:15:00").
    const qsizetype hourDigits = time.indexOf(':');
    if (hourDigits != 1 && hourDigits != 2) return false;
    if (hourDigits == 1) {
        if (time[0] < '0' || time[0] > '9') return false;
    } else if (!twoDigits(time, 0, 24)) {
        return false;
    }
    time = time.sliced(hourDigits);
    if (time.size() < 6 || time[0] != ':' || time[3] != ':') return false;
    if (!twoDigits(time, 1, 60) || !twoDigits(time, 4, 60)) return false;
    if (time.size() == 6) return true;
    if (time[6] != '.' || time.size() == 7) return false;
    for (const char c : time.sliced(7))
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<core::Decimal> plainNumber(QByteArrayView bytes) {
    const QByteArrayView t = trimBlanks(bytes);
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    // The value of up to 18 digits is made as they are read; a longer number is left to
    // Decimal::parse, whose value and scale these are (zero has scale 0).
    std::int64_t coefficient = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            if (++digits <= 18) coefficient = coefficient * 10 + (c - '0');
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > core::Decimal::kMaxDigits) return std::nullopt;
    if (digits <= 18) {
        if (coefficient == 0) return core::Decimal(0);
        return core::Decimal::fromParts(negative ? -coefficient : coefficient, decimals);
    }
    return core::Decimal::parse(std::string_view(t.data(), static_cast<std::size_t>(t.size())));
}

// ------------------------------------------------------------------------------------ Reader

core::LineFormat Reader::format() {
    core::LineFormat format;
    format.kind = QStringLiteral("rate file");
    format.writer = QStringLiteral("the terminal");
    format.fields = kFieldCount;
    format.maxLength = kMaxLineLength;
    format.lastLine = core::LineFormat::LastLine::Waits;
    format.chunk = 1 << 20;
    return format;
}

Reader::Reader(const QString& path) : core::LineSource(path, format()) {}

Reader::Reader(QIODevice& device) : core::LineSource(device, format()) {}

// ------------------------------------------------------------------------------------ errors

QString LineError::message() const {
    const QString where = QStringLiteral("Line %1: ").arg(line);
    switch (problem) {
        case LineProblem::TooFewFields:
            return where + QStringLiteral("%1 fields, fewer than %2").arg(limit).arg(kMinimumFields);
        case LineProblem::LineTooLong:
            return where + QStringLiteral("longer than %1 characters").arg(kMaxLineLength);
        case LineProblem::ControlCharacter:
            return where +
                   QStringLiteral("holds a control character (0x%1)").arg(limit, 2, 16, QLatin1Char('0'));
        case LineProblem::NotADate:
            return where + QStringLiteral("%1 \"%2\" is not a date").arg(field, value);
        case LineProblem::NotATime:
            return where + QStringLiteral("%1 \"%2\" is not a time").arg(field, value);
        case LineProblem::NotANumber:
            return where + QStringLiteral("%1 \"%2\" is not a number").arg(field, value);
        case LineProblem::OutOfRange:
            return where + QStringLiteral("%1 \"%2\" is out of range (%3)").arg(field, value, range);
        case LineProblem::TooManyDecimals:
            return where + QStringLiteral("%1 \"%2\" has more than %3 decimals").arg(field, value).arg(limit);
        case LineProblem::TooLong:
            return where + QStringLiteral("%1 \"%2\" is longer than %3").arg(field, value).arg(limit);
    }
    return where;
}

std::optional<LineError> shapeProblem(const Line& line) {
    LineError e;
    e.line = line.number();
    if (line.isTooLong()) {
        e.problem = LineProblem::LineTooLong;
        return e;
    }
    if (line.controlField() > 0) {
        e.problem = LineProblem::ControlCharacter;
        e.limit = line.controlByte();
        return e;
    }
    if (line.fieldCount() < kMinimumFields) {
        e.problem = LineProblem::TooFewFields;
        e.limit = line.fieldCount();
        return e;
    }
    return std::nullopt;
}

// ------------------------------------------------------------------------------------ parser

core::Decimal RateParser::price(const Line& line) {
    return plainNumber(line.raw(LASTTRADEDPRICE)).value_or(core::Decimal(0));
}

std::optional<LineError> RateParser::priceProblem(const Line& line) {
    const QByteArrayView text = line.trimmed(LASTTRADEDPRICE);
    if (text.isEmpty() || plainNumber(text)) return std::nullopt;
    return LineError{
        line.number(), LineProblem::NotANumber, QStringLiteral("LASTTRADEDPRICE"), shown(text), 0, {}};
}

const QString& RateParser::cached(Recent& recent, QByteArrayView bytes) {
    // Lines of one snapshot and contract come together: a text of the last few lines (a time,
    // the calls and puts of a strike) answers most of them.
    for (const Cached& kept : recent.texts)
        if (!kept.text.isNull() && sameBytes(bytes, kept.bytes)) return kept.text;
    // Looked up without a copy of the bytes; a new text is copied as its key.
    auto found = texts_.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (found == texts_.cend()) found = texts_.insert(bytes.toByteArray(), decode(bytes));
    Cached& next = recent.texts[recent.next];
    recent.next = (recent.next + 1) % recent.texts.size();
    next.bytes = found.key();
    next.text = found.value();
    return next.text;
}

namespace {

// Gives `to` the text `from` unless it holds it already (a copy costs two atomic counts).
void assign(QString& to, const QString& from) {
    if (to.constData() != from.constData() || to.size() != from.size()) to = from;
}

}  // namespace

std::optional<LineError> RateParser::timeProblem(const Line& line) {
    const QByteArrayView time = line.trimmed(TIMEOFLOGGING);
    if (!line.isTooLong() && time.size() <= kTimeWidth && isTime(time)) return std::nullopt;
    // A line of the wrong shape says so first (a control byte in the time, a line cut short).
    if (auto shape = shapeProblem(line)) return shape;
    LineError e{line.number(), LineProblem::TooLong, QStringLiteral("TIMEOFLOGGING"),
                shown(time),   kTimeWidth,           {}};
    if (time.size() > kTimeWidth) return e;
    e.problem = LineProblem::NotATime;
    e.limit = 0;
    return e;
}

std::optional<LineError> RateParser::read(const Line& line, RateLine* rate) {
    return read(line, price(line), rate);
}

std::optional<LineError> RateParser::read(const Line& line, core::Decimal price, RateLine* rate) {
    if (auto shape = shapeProblem(line)) return shape;
    auto problem = [&](LineProblem p, const char* field, QByteArrayView value, int limit = 0) {
        return LineError{line.number(), p, QString::fromLatin1(field), shown(value), limit, {}};
    };
    if (auto error = timeProblem(line)) return error;
    const QByteArrayView time = line.trimmed(TIMEOFLOGGING);
    // A price that is a number must be one a price can be; one that is none counts as no trade.
    // Most prices are plainly within bounds: above zero, at most 12 whole digits and 4 decimals
    // once trailing zeros go. Such a price is taken by value without its trailing zeros, as
    // core::readDecimal gives it; any other goes through readDecimal for its refusal.
    const core::Decimal normalized = price.isZero() ? price : price.normalized();
    if (!price.isZero() && normalized.sign() > 0 && normalized.scale() <= kPriceBound.scale &&
        normalized < kPriceCeiling) {
        price = normalized;
    } else if (!price.isZero()) {
        const QByteArrayView bytes = line.trimmed(LASTTRADEDPRICE);
        if (auto error = core::readDecimal(bytes, QStringLiteral("LASTTRADEDPRICE"), kPriceBound, &price)) {
            LineError e =
                problem(error->problem == core::FieldProblem::TooManyDecimals ? LineProblem::TooManyDecimals
                                                                              : LineProblem::OutOfRange,
                        "LASTTRADEDPRICE", bytes, error->limit);
            e.range = error->range;
            return e;
        }
    }

    const QByteArrayView expiryBytes = line.trimmed(EXPIRYDATE);
    const std::optional<QDate> expiry = expiries_.date(expiryBytes);
    if (!expiry) return problem(LineProblem::NotADate, "EXPIRYDATE", expiryBytes);
    if (*expiry > latestExpiry_) {
        LineError e = problem(LineProblem::OutOfRange, "EXPIRYDATE", expiryBytes);
        if (const std::optional<core::FieldError> late =
                core::checkExpiry(*expiry, expiryBytes, e.field, day_))
            e.range = late->range;
        return e;
    }

    const QByteArrayView type = line.trimmed(OPTIONTYPE);
    const bool future =
        mark_ == FuturesMark::Strike ? line.trimmed(STRIKEPRICE) == "XX" : type.isEmpty() || type == "XX";
    if (type.size() > kOptionTypeWidth)
        return problem(LineProblem::TooLong, "OPTIONTYPE", type, kOptionTypeWidth);
    core::Decimal strike(0);
    if (!future) {
        const auto s = plainNumber(line.raw(STRIKEPRICE));
        if (!s) return problem(LineProblem::NotANumber, "STRIKEPRICE", line.trimmed(STRIKEPRICE));
        strike = *s;
    }
    const QByteArrayView volumeBytes = line.trimmed(LASTTRADEDQTY);
    core::Decimal volume = core::Decimal::null();
    if (!volumeBytes.isEmpty()) {
        const auto v = plainNumber(volumeBytes);
        if (!v) return problem(LineProblem::NotANumber, "LASTTRADEDQTY", volumeBytes);
        // Fewer characters than the digits allowed cannot make too many whole digits.
        if (volumeBytes.size() > kVolumeDigits && moreWholeDigits(*v, kVolumeDigits))
            return problem(LineProblem::TooLong, "LASTTRADEDQTY", volumeBytes, kVolumeDigits);
        volume = v->scale() == 0 ? *v : v->round(0);
    }
    // Contracts repeat from one snapshot to the next: each name is built once. The lines of one
    // contract come together, so the last line's name answers most lines; else the key is made
    // in a buffer kept from line to line, and a new one is copied into the cache.
    const QByteArrayView instrument = line.trimmed(INSTRUMENT);
    const QByteArrayView symbol = line.trimmed(SYMBOL);
    if (lastName_.isNull() || !sameBytes(instrument, lastInstrument_) || !sameBytes(symbol, lastSymbol_) ||
        !sameBytes(expiryBytes, lastExpiry_)) {
        nameKey_.resize(0);
        nameKey_.append(instrument).append(',').append(symbol).append(',').append(expiryBytes);
        auto known = names_.constFind(nameKey_);
        if (known == names_.cend())
            known = names_.insert(QByteArray(nameKey_.constData(), nameKey_.size()),
                                  dates::contractName(decode(instrument), decode(symbol), *expiry));
        lastName_ = known.value();
        lastInstrument_ = instrument.toByteArray();
        lastSymbol_ = symbol.toByteArray();
        lastExpiry_ = expiryBytes.toByteArray();
    }
    const QString& name = lastName_;
    if (name.size() > kContractNameWidth) {
        const QByteArray bytes = name.toLatin1();
        return problem(LineProblem::TooLong, "contract name", bytes, kContractNameWidth);
    }
    assign(rate->time, cached(lastTimes_, time));
    assign(rate->contractName, name);
    rate->future = future;
    assign(rate->optionType, future ? futuresType_ : cached(lastTypes_, type));
    rate->strike = strike;
    rate->price = price;
    rate->volume = volume;
    rate->expiry = *expiry;
    return std::nullopt;
}

ScanResult scan(QByteArrayView contents, const QDate& day) {
    ScanResult result;
    QByteArray bytes = contents.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(buffer);
    RateParser parser(day);
    RateLine rate;
    while (reader.next()) {
        const Line& line = reader.line();
        ++result.lines;
        if (isHeader(line)) {
            ++result.headers;
        } else if (line.isBlank()) {
            ++result.blank;
        } else if (auto error = parser.read(line, &rate)) {
            result.rejected.append(*error);
        } else if (!rate.price.isZero()) {
            ++result.priced;
        }
    }
    result.unfinished = reader.unfinishedLine();
    return result;
}

}  // namespace monitor::ratefile
