/*
 * Reads a CN price file into price rows and decides whether the file is taken or refused.
 * readCnFile() pulls lines from a core::LineSource and passes each through a chain of checks; the
 * first check a line fails records a message and ends the work on that line, and the loop goes on,
 * so one pass gathers problems from the whole file. CnFileChecks holds what must last across
 * lines: the date messages, the other problems and the line each contract was first priced on.
 * Rows are kept only while nothing is refused and are cleared when anything was, so the caller
 * gets either rows or an error text, or neither after a cancel.
 */
#include "imports/market/cnpricefile.h"

#include <QIODevice>
#include <string_view>
#include <tuple>

#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"

namespace market::closingprice {

namespace {

// Lines between two progress reports. A cancel is noticed only at these points, so a file shorter
// than 2000 lines is read to its end.
constexpr qint64 kProgressStep = 2000;

// Prices and strikes: 12 whole digits as the loader's staging columns NUMBER(14,2) hold, and
// the 4 decimals the exchange may quote; never negative.
constexpr core::NumberBound kPriceBound{16, 4, false, true, false};

// The lot as the price table's LOTSIZE column holds it (NUMBER(6)): whole, never negative.
const core::NumberBound& lotBound() {
    // The schema is consulted on the first call only; later calls return the same bound.
    static const core::NumberBound bound = [] {
        const db::TableDef prices = schema::fodailypriceTable();
        const db::Column* column = prices.column(QStringLiteral("LOTSIZE"));
        return core::NumberBound{column->precision, column->scale, false, true, false};
    }();
    return bound;
}

// The width of a text column of the loader's staging table.
int stagedWidth(const char* name) {
    // `name` must be a column of the staging table, since the result of the lookup is used
    // directly. The table definition is built once and shared by all calls.
    static const db::TableDef staging = schema::cnLoaderTable();
    return staging.column(QLatin1String(name))->length;
}

QString quoted(QByteArrayView text) {
    return QLatin1Char('"') + core::shownField(core::trimBlanks(text)) + QLatin1Char('"');
}

// A field's refusal without the field's name, which the CN messages put in front.
QString said(const core::FieldError& error) {
    return QLatin1Char('"') + error.value + QStringLiteral("\" ") + error.reason() + QLatin1Char('.');
}

// A field without a name of its own still gets a usable text: a control byte in field 7 is
// reported as "field 7 (field 7)".
QString fieldName(int field) {
    switch (field) {
        case cnfield::kTradeDate:
            return QStringLiteral("trade date");
        case cnfield::kInstrumentType:
            return QStringLiteral("instrument type");
        case cnfield::kSymbol:
            return QStringLiteral("symbol");
        case cnfield::kExpiry:
            return QStringLiteral("expiry date");
        case cnfield::kStrike:
            return QStringLiteral("strike price");
        case cnfield::kOptionType:
            return QStringLiteral("option type");
        case cnfield::kLot:
            return QStringLiteral("market lot");
        case cnfield::kClose:
            return QStringLiteral("closing price");
        default:
            return QStringLiteral("field %1").arg(field);
    }
}

}  // namespace

// The field name and the problem go in with one arg() call, so a percent sign followed by a digit
// in text taken from the file is not mistaken for a placeholder.
QString cnFieldProblem(qint64 line, int field, const QString& problem) {
    return QStringLiteral("Line %1, field %2 (%3): %4").arg(line).arg(field).arg(fieldName(field), problem);
}

CnFileChecks::CnFileChecks(const QDate& day) : day_(day), lastExpiry_(core::lastExpiry(day)) {}

// An empty optional never equals day_, so text that is no date falls through to the refusal just
// as another date does.
bool CnFileChecks::tradeDate(qint64 line, const QString& text) {
    const std::optional<QDate> known = tradeDates_.date(text);
    if (known == day_) return true;
    const QString shown = QLatin1Char('"') + core::shownField(text) + QLatin1Char('"');
    // Both kinds of refusal go to dates_, not to problems_. A trade date that cannot be read
    // therefore also makes ofAnotherDate() true and takes over the message.
    dates_.add(cnFieldProblem(
        line, cnfield::kTradeDate,
        known.has_value()
            ? shown + QStringLiteral(" is not the date %1.").arg(day_.toString(QStringLiteral("dd-MM-yyyy")))
            : shown + QStringLiteral(" is not a date.")));
    return false;
}

// The text is read twice: core::readDecimal() gives the verdict against the bound, then a plain
// parse of the trimmed text replaces the value to keep its written decimals. An error means
// refusal; an empty optional means the figure was taken.
bool CnFileChecks::figure(qint64 line, int field, QByteArrayView text, const core::NumberBound& bound,
                          core::Decimal* value) {
    if (const std::optional<core::FieldError> error =
            core::readDecimal(text, fieldName(field), bound, value)) {
        problems_.add(cnFieldProblem(line, field, said(*error)));
        return false;
    }
    // Kept with its decimals as written ("16500.00"), as the column stores them.
    const QByteArrayView trimmed = core::trimBlanks(text);
    if (const std::optional<core::Decimal> written =
            core::Decimal::parse(std::string_view(trimmed.data(), static_cast<std::size_t>(trimmed.size()))))
        *value = *written;
    return true;
}

bool CnFileChecks::closingPrice(qint64 line, QByteArrayView text, core::Decimal* value) {
    const QByteArrayView trimmed = core::trimBlanks(text);
    // The test is on the trimmed text, so a dash with blanks around it counts as no price, while
    // "-5" goes on to figure() and is refused as negative.
    if (trimmed.isEmpty() || trimmed == "-") {
        *value = core::Decimal(0);
        return true;
    }
    return figure(line, cnfield::kClose, trimmed, kPriceBound, value);
}

bool CnFileChecks::strike(qint64 line, QByteArrayView text, core::Decimal* value) {
    if (core::trimBlanks(text).isEmpty()) {
        *value = core::Decimal::null();
        return true;
    }
    return figure(line, cnfield::kStrike, text, kPriceBound, value);
}

bool CnFileChecks::lot(qint64 line, QByteArrayView text, core::Decimal* value) {
    if (core::trimBlanks(text).isEmpty()) {
        *value = core::Decimal::null();
        return true;
    }
    return figure(line, cnfield::kLot, text, lotBound(), value);
}

// Judges a figure that is already a number. The limits settle the plain case; anything else is
// turned back into text and sent through the same method as a field of the file.
bool CnFileChecks::stagedFigure(qint64 line, int field, const core::Decimal& value) {
    // Null stands for an empty field, which the text checks accept for all three figures.
    if (value.isNull()) return true;
    // Most figures plainly fit: not negative, no more decimals than kept, below the bound's
    // whole digits; only the others are read again from their text, for the same verdict and
    // message as the line-by-line reader gives.
    static const core::Decimal priceLimit = core::Decimal::fromParts(1, -kPriceBound.wholeDigits());
    // Each limit is the first number with too many whole digits. For prices that is 1 followed by
    // 12 zeros, so 999999999999 passes the comparison and 1000000000000 does not.
    static const core::Decimal lotLimit = core::Decimal::fromParts(1, -lotBound().wholeDigits());
    const bool isLot = field == cnfield::kLot;
    const core::NumberBound& bound = isLot ? lotBound() : kPriceBound;
    if (value.sign() >= 0 && value.scale() <= qMax(bound.scale, 0) && value < (isLot ? lotLimit : priceLimit))
        return true;
    const QByteArray text = QByteArray::fromStdString(value.toString());
    core::Decimal read;
    // Only the verdict and the recorded message matter here; the value read is dropped. The
    // default branch serves the lot, so callers must pass no field but the closing price, the
    // strike or the lot.
    switch (field) {
        case cnfield::kClose:
            return closingPrice(line, text, &read);
        case cnfield::kStrike:
            return strike(line, text, &read);
        default:
            return lot(line, text, &read);
    }
}

// Comparing with the limit worked out in the constructor settles the usual line. Only a later date
// goes to core::checkExpiry(), whose error supplies the message.
bool CnFileChecks::expiry(qint64 line, const QDate& expiry, QByteArrayView text) {
    if (expiry <= lastExpiry_) return true;
    if (const std::optional<core::FieldError> error =
            core::checkExpiry(expiry, text, fieldName(cnfield::kExpiry), day_)) {
        problems_.add(cnFieldProblem(line, cnfield::kExpiry, said(*error)));
        return false;
    }
    return true;
}

bool CnFileChecks::widths(qint64 line, QByteArrayView type, QByteArrayView symbol,
                          QByteArrayView optionType) {
    static const int typeWidth = stagedWidth("INSTRUMENT_TYPE");
    static const int symbolWidth = stagedWidth("SYMBOL");
    static const int optionWidth = stagedWidth("OPTIONTYPE");
    // The first element names std::tuple and so fixes the element type for the bare braces after
    // it. The loop stops at the first field that is too wide, so a line adds at most one message
    // here.
    for (const auto& [field, text, width] : {std::tuple{cnfield::kInstrumentType, type, typeWidth},
                                             {cnfield::kSymbol, symbol, symbolWidth},
                                             {cnfield::kOptionType, optionType, optionWidth}}) {
        if (const std::optional<core::FieldError> error = core::checkWidth(text, fieldName(field), width)) {
            problems_.add(cnFieldProblem(line, field, said(*error)));
            return false;
        }
    }
    return true;
}

// The key joins name, option type and the strike's short text, the same text the message shows; an
// empty strike text appears there as "none".
void CnFileChecks::contract(qint64 line, const QString& contractName, const QString& optionType,
                            const core::Decimal& strike) {
    const QString strikeText = QString::fromStdString(strike.toShortString());
    const QString key = contractName + QLatin1Char('|') + optionType + QLatin1Char('|') + strikeText;
    const auto at = contracts_.constFind(key);
    if (at == contracts_.constEnd()) {
        contracts_.insert(key, line);
        return;
    }
    problems_.add(
        QStringLiteral("Line %1: the contract %2 (%3, strike %4) is priced on line %5 too.")
            .arg(line)
            .arg(contractName, optionType, strikeText.isEmpty() ? QStringLiteral("none") : strikeText)
            .arg(at.value()));
}

void CnFileChecks::problem(const QString& text) {
    problems_.add(text);
}

// With no problem of either kind the joined text is empty, which is how readCnFile() tells its
// caller that the file is taken.
QString CnFileChecks::message() const {
    if (!dates_.isEmpty())
        return QStringLiteral("File Doesn't belong to given date\n") + dates_.lines().join(QLatin1Char('\n'));
    return problems_.lines().join(QLatin1Char('\n'));
}

CnFileRead readCnFile(QIODevice& file, const QDate& day, core::Progress& progress) {
    CnFileRead read;
    core::LineFormat format;
    format.kind = QStringLiteral("CN file");
    format.fields = cnfield::kClose;
    format.maxLength = kCnMaxLineLength;
    // The exchange's file is complete when imported: a last line without its end is a line.
    format.lastLine = core::LineFormat::LastLine::Read;
    format.chunk = 1 << 20;
    core::LineSource source(file, format);
    CnFileChecks checks(day);
    dates::FileDateMemo expiries;
    // A file that does not open is recorded like any other problem, so it leaves through the same
    // closing steps with an error text and no rows.
    if (!source.open())
        checks.problem(source.errorString());
    else {
        while (source.next()) {
            const core::TextLine& line = source.line();
            // The count is taken before any check, so lines skipped further down are included.
            const qint64 number = read.lines = line.number();
            if (number % kProgressStep == 0) {
                progress.setValue(number);
                // A cancelled read returns without an error text, so the caller must look at
                // `cancelled` before taking the empty rows as a result.
                if (progress.isCancelled()) {
                    read.cancelled = true;
                    read.rows.clear();
                    return read;
                }
            }
            // This must come before the field count, which would refuse a blank line as too short.
            if (line.isBlank()) {
                ++read.blankLines;
                continue;
            }
            if (line.isTooLong()) {
                checks.problem(
                    QStringLiteral("Line %1: longer than %2 characters.").arg(number).arg(kCnMaxLineLength));
                continue;
            }
            // Fields are counted from 1 here, and 0 means that no control byte was found. The byte
            // is shown as two hex digits, so a value of 1 reads 0x01.
            if (line.controlField() > 0) {
                checks.problem(cnFieldProblem(number, line.controlField(),
                                              QStringLiteral("holds the control byte 0x%1; the file is text.")
                                                  .arg(line.controlByte(), 2, 16, QLatin1Char('0'))));
                continue;
            }
            // Field 19 is the last one used, so 18 fields are refused and 19 are enough. The reads
            // below rely on this test.
            if (line.fieldCount() < cnfield::kClose) {
                checks.problem(cnFieldProblem(
                    number, cnfield::kClose,
                    QStringLiteral("missing, the line has %1 fields.").arg(line.fieldCount())));
                continue;
            }
            if (!checks.tradeDate(number, line.text(cnfield::kTradeDate))) continue;

            core::Decimal close;
            // A line without a price leaves before contract() sees it, so a contract listed once
            // without a price and once with one is not a duplicate.
            if (!checks.closingPrice(number, line.raw(cnfield::kClose), &close) || close.isZero()) continue;

            // These are views, not copies, so they are decoded before the loop asks for the next
            // line.
            const QByteArrayView type = line.trimmed(cnfield::kInstrumentType);
            const QByteArrayView symbol = line.trimmed(cnfield::kSymbol);
            const QByteArrayView option = line.trimmed(cnfield::kOptionType);
            if (!checks.widths(number, type, symbol, option)) continue;
            const QByteArrayView expiryText = line.trimmed(cnfield::kExpiry);
            const std::optional<QDate> expiry = expiries.date(expiryText);
            if (!expiry) {
                checks.problem(cnFieldProblem(number, cnfield::kExpiry,
                                              quoted(expiryText) + QStringLiteral(" is not a date.")));
                continue;
            }
            if (!checks.expiry(number, *expiry, expiryText)) continue;
            core::Decimal strike;
            core::Decimal lot;
            // The lot is checked only when the strike was taken, so a line with both wrong reports
            // the strike alone.
            if (!checks.strike(number, line.raw(cnfield::kStrike), &strike) ||
                !checks.lot(number, line.raw(cnfield::kLot), &lot))
                continue;
            QString optionType = core::decodeText(option);
            // The change comes before the duplicate check and the row, so both see FX; an FF line
            // and an FX line of the same name and strike count as one contract.
            if (optionType == QLatin1String("FF")) optionType = QStringLiteral("FX");
            const QString name =
                dates::contractName(core::decodeText(type), core::decodeText(symbol), *expiry);
            checks.contract(number, name, optionType, strike);
            // After the first refusal the rows will be cleared anyway, so none are added, but the
            // checks go on to list the remaining problems.
            if (!checks.refused())
                read.rows.push_back(PriceRow{name, *expiry, strike, optionType, close, lot});
        }
        // next() ends the loop at the end of the file and on a read error alike; the error string
        // tells them apart.
        if (!source.errorString().isEmpty()) checks.problem(source.errorString());
    }
    // The loop reports only multiples of 2000: a file of 4500 lines reports 2000 and 4000 there,
    // and 4500 here.
    progress.setValue(read.lines);
    if (checks.refused()) read.rows.clear();
    read.error = checks.message();
    read.otherDate = checks.ofAnotherDate();
    return read;
}

}  // namespace market::closingprice
