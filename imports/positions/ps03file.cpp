#include "imports/positions/ps03file.h"

#include <QHash>
#include <QStringList>

#include "core/base/fieldreader.h"
#include "core/base/internedkeys.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/numberbound.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"

namespace positions::ps03 {

namespace {

constexpr qint64 kProgressStep = 2000;

// The width of each text column of sysadm.position, by column name.
const QHash<QString, int>& widths() {
    static const QHash<QString, int> found = [] {
        QHash<QString, int> byName;
        for (const db::Column& column : schema::positionTable().columns)
            if (column.kind == db::Column::Kind::Varchar || column.kind == db::Column::Kind::Char)
                byName.insert(column.name.toUpper(), column.length);
        return byName;
    }();
    return found;
}

// The quantities of a line: whole and never negative.
bool isQuantity(int fieldNo) {
    switch (fieldNo) {
        case 14:  // BFLONGQTY
        case 16:  // BFSHORTQTY
        case 18:  // BOPEN_QTY
        case 20:  // SOPEN_QTY
        case 22:  // PREEXAS_LONGQTY
        case 24:  // PREEXAS_SHORTQTY
        case field::kLongQty:
        case field::kShortQty:
            return true;
        default:
            return false;
    }
}

const core::NumberBound kPriceBound{kPriceDigits + kPriceDecimals, kPriceDecimals, false, true, false};
const core::NumberBound kFigureBound{kFigureDigits + kFigureDecimals, kFigureDecimals, true, true, false};

QString nines(int digits) {
    return QString(qMax(digits, 1), QLatin1Char('9'));
}

// The largest amount the refresh writes a position's value into: "999999999999.99".
const QString& largestAmount() {
    static const QString text = [] {
        const db::Column column = schema::liveMarginAmount();
        const int scale = qMax(column.scale, 0);
        QString value = nines(column.precision - scale);
        if (scale > 0) value += QLatin1Char('.') + nines(scale);
        return value;
    }();
    return text;
}

// The widths the texts of a line are held to (0: none), looked up once.
struct TextWidths {
    std::array<int, field::kExpiry> fields{};  // fields 1 to kExpiry - 1, by field number
    int optionType = 0;
    int contract = 0;
};

const TextWidths& textWidths() {
    static const TextWidths found = [] {
        TextWidths w;
        for (int f = 1; f < field::kExpiry; ++f)
            w.fields[size_t(f)] = widths().value(positionColumns()[f], 0);
        w.optionType = widths().value(QStringLiteral("OPTIONTYPE"), 0);
        w.contract = widths().value(QStringLiteral("CONTNAME"), 0);
        return w;
    }();
    return found;
}

QString columnOf(int fieldNo) {
    // CONTNAME has no field of its own: the columns after it are one further on.
    return positionColumns()[fieldNo < field::kStrike ? fieldNo : fieldNo + 1];
}

// Fields are named to the user from 1, with the column they fill.
QString fieldError(qint64 lineNo, int fieldNo, const QString& problem) {
    if (fieldNo > field::kLast)
        return QStringLiteral("Line %1, field %2: %3").arg(lineNo).arg(fieldNo + 1).arg(problem);
    return QStringLiteral("Line %1, field %2 (%3): %4")
        .arg(lineNo)
        .arg(fieldNo + 1)
        .arg(columnOf(fieldNo), problem);
}

QString quoted(QByteArrayView raw) {
    return QLatin1Char('"') + core::shownField(raw) + QLatin1Char('"');
}

// What the shared field reading refused, in the words of this file's messages.
QString problemText(QByteArrayView raw, const core::FieldError& error) {
    return quoted(raw) + QLatin1Char(' ') + error.reason() + QLatin1Char('.');
}

QString dateText(const QDate& date) {
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

}  // namespace

struct LineReader::State {
    QDate windowDate;
    // The line of each client and contract read so far, by the key below.
    core::Interned<qint64> positions;
    std::string key;

    static std::optional<QDate> date(QByteArrayView trimmed) {
        thread_local dates::FileDateMemo dates;
        return dates.date(trimmed);
    }
};

const QStringList& positionColumns() {
    static const QStringList columns = [] {
        QStringList names;
        for (const db::Column& column : schema::positionTable().columns) names << column.name;
        return names;
    }();
    return columns;
}

core::LineFormat lineFormat() {
    core::LineFormat format;
    format.kind = QStringLiteral("position file");
    format.writer = QStringLiteral("the exchange");
    format.fields = field::kCount;
    format.maxLength = kMaxLineLength;
    // A tab in a code would be stored in it: it is refused like any other control character.
    format.tabIsData = false;
    format.lastLine = core::LineFormat::LastLine::Read;
    // A day's file is read in a few hundred reads; a small one costs no large buffer.
    format.chunk = 64 << 10;
    return format;
}

LineReader::LineReader(const QDate& windowDate) : state_(std::make_unique<State>()) {
    state_->windowDate = windowDate;
}

LineReader::~LineReader() = default;

QString LineReader::read(const core::TextLine& line, PositionLine& out) {
    const qint64 lineNo = line.number();
    out.lineNo = lineNo;
    if (line.isTooLong())
        return QStringLiteral("Line %1: the line is longer than %2 characters.")
            .arg(lineNo)
            .arg(kMaxLineLength);
    if (line.controlField() > 0)
        return fieldError(lineNo, line.controlField() - 1,
                          QStringLiteral("holds a control character (0x%1).")
                              .arg(line.controlByte(), 2, 16, QLatin1Char('0')));
    if (line.fieldCount() < field::kCount)
        return QStringLiteral("Line %1: %2 fields where a position line has at least %3.")
            .arg(lineNo)
            .arg(line.fieldCount())
            .arg(field::kCount);

    // The line source counts fields from 1.
    const auto raw = [&](int fieldNo) { return line.raw(fieldNo + 1); };
    const auto trimmed = [&](int fieldNo) { return line.trimmed(fieldNo + 1); };
    const auto refused = [&](int fieldNo, const core::FieldError& error) {
        return fieldError(lineNo, fieldNo, problemText(raw(fieldNo), error));
    };
    const auto date = [&](int fieldNo, QDate& into, const QDate& first, const QDate& last) -> QString {
        const std::optional<QDate> day = state_->date(trimmed(fieldNo));
        if (!day)
            return fieldError(lineNo, fieldNo, quoted(raw(fieldNo)) + QStringLiteral(" is not a date."));
        into = *day;
        if (auto error = core::checkDate(*day, trimmed(fieldNo), columnOf(fieldNo), first, last))
            return refused(fieldNo, *error);
        return {};
    };
    const auto fits = [&](int width, const QString& value, int fieldNo) -> QString {
        if (width > 0 && value.size() > width)
            return fieldError(lineNo, fieldNo,
                              QStringLiteral("\"%1\" is longer than %2 characters.")
                                  .arg(core::shownField(value))
                                  .arg(width));
        return {};
    };

    // The position date goes with the date the import runs for.
    const std::optional<QDate> day = state_->date(trimmed(field::kPositionDate));
    if (!day)
        return fieldError(lineNo, field::kPositionDate,
                          quoted(raw(field::kPositionDate)) + QStringLiteral(" is not a date."));
    const QDate& window = state_->windowDate;
    if (window.isValid() && (*day > window || *day < window.addDays(-kDaysBefore)))
        return fieldError(
            lineNo, field::kPositionDate,
            QStringLiteral("the file is dated %1, the import is for %2 (a file of that date or of "
                           "the %3 days before it is taken).")
                .arg(dateText(*day), dateText(window))
                .arg(kDaysBefore));
    out.positionDate = *day;

    for (int f = 1; f <= field::kExpiry; ++f) {
        out.texts[size_t(f - 1)] = core::decodeText(raw(f));
        if (f == field::kExpiry) break;  // a date column, read below
        if (QString error = fits(textWidths().fields[size_t(f)], out.texts[size_t(f - 1)], f);
            !error.isEmpty())
            return error;
    }
    if (QString error =
            date(field::kExpiry, out.expiry, out.positionDate, core::lastExpiry(out.positionDate));
        !error.isEmpty())
        return error;
    if (auto error =
            core::readDecimal(trimmed(field::kStrike), columnOf(field::kStrike), kPriceBound, &out.strike))
        return refused(field::kStrike, *error);
    const QString optionType = core::decodeText(trimmed(field::kOptionType));
    out.optionType = optionType == QLatin1String("FF") ? QStringLiteral("FX") : optionType;
    if (QString error = fits(textWidths().optionType, out.optionType, field::kOptionType); !error.isEmpty())
        return error;
    for (int f = field::kFirstFigure; f <= field::kLast; ++f) {
        core::Decimal& value = out.figures[size_t(f - field::kFirstFigure)];
        const QByteArrayView bytes = trimmed(f);
        if (isQuantity(f)) {
            // A quantity that is no number at all is said to be so, one with decimals or a sign
            // that it is no whole number of the range.
            if (!core::NumberText::parse(bytes))
                return fieldError(lineNo, f, quoted(raw(f)) + QStringLiteral(" is not a number."));
            qint64 quantity = 0;
            if (auto error = core::readWhole(bytes, columnOf(f), kQuantityDigits, 0, &quantity))
                return refused(f, *error);
            value = core::Decimal(quantity);
        } else if (auto error = core::readDecimal(
                       bytes, columnOf(f), f == field::kSettlement ? kPriceBound : kFigureBound, &value)) {
            return refused(f, *error);
        }
    }

    const QString type = core::decodeText(trimmed(field::kInstrumentType));
    out.contractName = type + core::decodeText(trimmed(field::kSymbol)) +
                       core::decodeText(trimmed(field::kExpiry)).remove(QLatin1Char('-'));
    if (QString error = fits(textWidths().contract, out.contractName, field::kExpiry); !error.isEmpty())
        return error;
    // Options are stored at their intrinsic distance: |strike - settlement price|.
    out.fileSettlement = out.figure(field::kSettlement);
    if (type.startsWith(QLatin1String("OPT")))
        out.figures[field::kSettlement - field::kFirstFigure] = (out.strike - out.fileSettlement).abs();

    // The refresh values a position at its price: the value must fit the amounts it lands in.
    static const db::NumberBound amount(schema::liveMarginAmount());
    const core::Decimal price = qMax(out.figure(field::kSettlement), out.fileSettlement);
    for (const int f : {field::kLongQty, field::kShortQty})
        if (!amount.holdsProduct(out.figure(f), price))
            return fieldError(
                lineNo, f,
                QStringLiteral("%1 at the price %2 is worth more than %3.")
                    .arg(quoted(raw(f)), QString::fromStdString(price.toShortString()), largestAmount()));

    // One line for a client and contract: a second one would double the client's position. The
    // key holds the day, the client's bytes as written (each byte is one character of the text)
    // and the contract's texts, each after its length, and the strike by its value.
    std::string& key = state_->key;
    key.clear();
    const qint64 julianDay = out.positionDate.toJulianDay();
    key.append(reinterpret_cast<const char*>(&julianDay), sizeof julianDay);
    const QByteArrayView clientBytes = trimmed(field::kClient);
    core::keyBytes(key, clientBytes.data(), std::size_t(clientBytes.size()));
    for (const QString* text : {&out.contractName, &out.optionType})
        core::keyUtf16(key, QStringView(*text).utf16(), std::size_t(text->size()));
    core::keyNumber(key, out.strike);
    const int known = state_->positions.size();
    const int at = state_->positions.find(key, [lineNo] { return lineNo; });
    if (at < known) {
        const QString strike = QString::fromStdString(out.strike.normalized().toString());
        const QString contract =
            out.optionType == QLatin1String("FX")
                ? out.contractName
                : out.contractName + QLatin1Char(' ') + out.optionType + QLatin1Char(' ') + strike;
        return QStringLiteral("Line %1: the same client and contract as line %2 (%3, %4).")
            .arg(lineNo)
            .arg(state_->positions[at])
            .arg(core::shownField(core::decodeText(clientBytes)), contract);
    }
    return {};
}

QString forEachLine(QIODevice& file, const QDate& windowDate,
                    const std::function<bool(const PositionLine&)>& each, qsizetype chunk) {
    core::LineFormat format = lineFormat();
    if (chunk > 0) format.chunk = chunk;
    core::LineSource source(file, format);
    if (!source.open()) return source.errorString();
    LineReader reader(windowDate);
    PositionLine line;
    while (source.next()) {
        if (source.line().isBlank()) continue;
        QString error = reader.read(source.line(), line);
        if (!error.isEmpty()) return error;
        if (!each(line)) return {};
    }
    return source.errorString();
}

FileRead readFile(QIODevice& file, const QDate& windowDate, core::Progress& progress) {
    FileRead read;
    read.error = forEachLine(file, windowDate, [&](const PositionLine& line) {
        read.lines.push_back(line);
        if (read.lines.size() % kProgressStep == 0) {
            progress.setValue(qint64(read.lines.size()));
            read.cancelled = progress.isCancelled();
        }
        return !read.cancelled;
    });
    return read;
}

}  // namespace positions::ps03
