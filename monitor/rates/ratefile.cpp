#include "monitor/rates/ratefile.h"

#include <QBuffer>
#include <QFileInfo>

#include "core/dates.h"
#include "monitor/trades/tradefile.h"

namespace monitor::ratefile {

namespace {

constexpr qint64 kChunk = 1 << 20;

bool isControl(unsigned char b) {
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

QString shown(QByteArrayView value) {
    const QString text = decode(value);
    return text.size() <= LineError::kShownValue
               ? text
               : text.left(LineError::kShownValue - 3) + QStringLiteral("...");
}

// The digits of the number's whole part, without sign.
int wholeDigits(const core::Decimal& value) {
    const std::string text = value.round(0).toString();
    int digits = 0;
    for (const char c : text)
        if (c >= '0' && c <= '9') ++digits;
    return text == "0" ? 0 : digits;
}

}  // namespace

QString decode(QByteArrayView bytes) {
    return tradefile::decode(bytes);
}

QByteArrayView trimBlanks(QByteArrayView bytes) {
    return tradefile::trimBlanks(bytes);
}

std::optional<core::Decimal> plainNumber(QByteArrayView bytes) {
    const QByteArrayView t = trimBlanks(bytes);
    qsizetype i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > core::Decimal::kMaxDigits) return std::nullopt;
    return core::Decimal::parse(std::string_view(t.data(), static_cast<std::size_t>(t.size())));
}

// ------------------------------------------------------------------------------------ Line

QByteArrayView Line::raw(int field) const {
    if (field < 1 || field > fieldCount_ || field > kFieldCount) return {};
    const qsizetype begin = starts_[static_cast<std::size_t>(field - 1)];
    const qsizetype end = field < fieldCount_ ? starts_[static_cast<std::size_t>(field)] - 1 : bytes_.size();
    return bytes_.sliced(begin, end - begin);
}

void Line::split() {
    fieldCount_ = 1;
    controlByte_ = -1;
    starts_[0] = 0;
    const char* data = bytes_.data();
    const qsizetype size = bytes_.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b == ',') {
            if (fieldCount_ <= kFieldCount) starts_[static_cast<std::size_t>(fieldCount_)] = i + 1;
            ++fieldCount_;
        } else if (controlByte_ < 0 && isControl(b)) {
            controlByte_ = b;
        }
    }
}

// ------------------------------------------------------------------------------------ Reader

Reader::Reader(const QString& path) : file_(std::make_unique<QFile>(path)), device_(file_.get()) {}

Reader::Reader(QIODevice& device) : device_(&device) {}

Reader::~Reader() = default;

bool Reader::open() {
    if (!file_) return device_->isReadable() || device_->open(QIODevice::ReadOnly);
    const QFileInfo info(*file_);
    if (!info.isFile()) {
        error_ = QStringLiteral("%1 is not a file").arg(file_->fileName());
        return false;
    }
    if (!file_->open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("%1: %2").arg(file_->fileName(), file_->errorString());
        return false;
    }
    return true;
}

bool Reader::fill() {
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype held = buffer_.size();
    buffer_.resize(held + kChunk);
    const qint64 got = device_->read(buffer_.data() + held, kChunk);
    buffer_.resize(held + qMax<qint64>(got, 0));
    peak_ = qMax(peak_, buffer_.capacity());
    if (got < 0)
        error_ = device_->errorString().isEmpty() ? QStringLiteral("read error") : device_->errorString();
    return got > 0;
}

void Reader::take(qsizetype end, qsizetype next) {
    line_ = Line();
    line_.number_ = ++lineNumber_;
    line_.bytes_ = QByteArrayView(buffer_.constData() + pos_, end - pos_);
    if (line_.bytes_.size() > kMaxLineLength) {
        line_.bytes_ = {};
        line_.tooLong_ = true;
        line_.fieldCount_ = 0;
    } else {
        line_.split();
    }
    pos_ = next;
}

bool Reader::next() {
    qsizetype scanFrom = pos_;
    for (;;) {
        const qsizetype nl = buffer_.indexOf('\n', scanFrom);
        if (nl >= 0) {
            if (skipping_) {
                skipping_ = false;
                line_ = Line();
                line_.number_ = ++lineNumber_;
                line_.tooLong_ = true;
                pos_ = nl + 1;
                return true;
            }
            const qsizetype end = (nl > pos_ && buffer_[nl - 1] == '\r') ? nl - 1 : nl;
            take(end, nl + 1);
            return true;
        }
        // No line end yet: a line already past the limit is dropped as it comes.
        if (!skipping_ && buffer_.size() - pos_ > kMaxLineLength + 1) skipping_ = true;
        if (skipping_) {
            buffer_.clear();
            pos_ = 0;
        }
        if (eof_) {
            const qsizetype rest = buffer_.size() - pos_;
            if (skipping_ || rest > 0) {
                if (!skipping_) {
                    take(buffer_.size(), buffer_.size());
                    if (line_.fieldCount() >= kFieldCount && !line_.hasControl()) return true;
                    --lineNumber_;
                    line_ = Line();
                }
                unfinished_ = true;
            }
            return false;
        }
        const qsizetype held = buffer_.size() - pos_;
        if (!fill()) {
            if (!error_.isEmpty()) return false;
            eof_ = true;
        }
        scanFrom = pos_ + held;
    }
}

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
        case LineProblem::NotANumber:
            return where + QStringLiteral("%1 \"%2\" is not a number").arg(field, value);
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
    if (line.hasControl()) {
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

QString RateParser::cached(QHash<QByteArray, QString>& cache, QByteArrayView bytes) {
    const QByteArray key = bytes.toByteArray();
    auto found = cache.constFind(key);
    if (found == cache.cend()) found = cache.insert(key, decode(bytes));
    return found.value();
}

std::optional<LineError> RateParser::read(const Line& line, RateLine* rate) {
    if (auto shape = shapeProblem(line)) return shape;
    auto problem = [&](LineProblem p, const char* field, QByteArrayView value, int limit = 0) {
        return LineError{line.number(), p, QString::fromLatin1(field), shown(value), limit};
    };
    const QByteArrayView time = line.trimmed(TIMEOFLOGGING);
    if (time.size() > kTimeWidth) return problem(LineProblem::TooLong, "TIMEOFLOGGING", time, kTimeWidth);

    const QByteArrayView expiryBytes = line.trimmed(EXPIRYDATE);
    auto expiry = expiries_.constFind(expiryBytes.toByteArray());
    if (expiry == expiries_.cend())
        expiry = expiries_.insert(expiryBytes.toByteArray(), dates::parseFileDate(decode(expiryBytes)));
    if (!expiry.value()) return problem(LineProblem::NotADate, "EXPIRYDATE", expiryBytes);

    const QByteArrayView type = line.trimmed(OPTIONTYPE);
    const bool future = type.isEmpty() || type == "XX";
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
        if (wholeDigits(*v) > kVolumeDigits)
            return problem(LineProblem::TooLong, "LASTTRADEDQTY", volumeBytes, kVolumeDigits);
        volume = v->round(0);
    }
    // Contracts repeat from one snapshot to the next: each name is built once.
    QByteArray nameKey = line.trimmed(INSTRUMENT).toByteArray();
    nameKey.append(',').append(line.trimmed(SYMBOL)).append(',').append(expiryBytes);
    auto known = names_.constFind(nameKey);
    if (known == names_.cend())
        known = names_.insert(nameKey, dates::contractName(decode(line.trimmed(INSTRUMENT)),
                                                           decode(line.trimmed(SYMBOL)), *expiry.value()));
    const QString name = known.value();
    if (name.size() > kContractNameWidth) {
        const QByteArray bytes = name.toLatin1();
        return problem(LineProblem::TooLong, "contract name", bytes, kContractNameWidth);
    }
    rate->time = cached(texts_, time);
    rate->contractName = name;
    rate->future = future;
    rate->optionType = future ? QStringLiteral("FX") : cached(texts_, type);
    rate->strike = strike;
    rate->price = price(line);
    rate->volume = volume;
    rate->expiry = *expiry.value();
    return std::nullopt;
}

ScanResult scan(QByteArrayView contents) {
    ScanResult result;
    QByteArray bytes = contents.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(buffer);
    RateParser parser;
    RateLine rate;
    while (reader.next()) {
        const Line& line = reader.line();
        ++result.lines;
        if (line.isHeader()) {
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
