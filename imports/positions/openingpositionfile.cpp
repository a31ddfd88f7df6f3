/*
 * Turns the lines of an opening position file, in one of three layouts, into rows for the caller.
 * forEachLine() splits the device into lines, has one LineReader parse each into a row and hands
 * that row to a callback; readFile() is that loop with a callback that collects the rows and
 * watches for cancelling. Problems in the data are returned as text for the user, an empty string
 * meaning none, and the first one ends the reading. Nothing here writes to a database.
 */
#include "imports/positions/openingpositionfile.h"

#include <QHash>

#include "core/base/fieldreader.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/positionfigures.h"

namespace positions::opening {

namespace {

// Rows between two looks at the progress object, which both shows the count and tells of a cancel.
// A file of 5000 rows is looked at after rows 2000 and 4000.
constexpr qint64 kProgressStep = 2000;

// Field numbers, counted from 0.
namespace talwen {
// The Talwen and Other layouts share these numbers. Field 10 has two meanings, which do not clash
// because OrgClientId is read from it only when the layout is not Other.
constexpr int kClient = 0;
constexpr int kInstrumentType = 1;
constexpr int kSymbol = 2;
constexpr int kContract = 3;
constexpr int kExpiry = 4;
constexpr int kOptionType = 5;
constexpr int kStrike = 6;
constexpr int kPrice = 7;
constexpr int kQuantity = 8;
constexpr int kSecondClient = 9;
constexpr int kOrgClientId = 10;  // with "Include OrgClientId"
constexpr int kNetPrice = 10;     // the Other layout
}  // namespace talwen

namespace norvath {
constexpr int kClient = 3;
constexpr int kInstrumentType = 6;
constexpr int kSymbol = 7;
constexpr int kExpiry = 9;
constexpr int kStrike = 10;
constexpr int kOptionType = 11;
constexpr int kBuyQuantity = 12;
constexpr int kBuyValue = 13;
constexpr int kSellQuantity = 14;
constexpr int kSellValue = 15;
// A line with a bought position may end after the buy value, with 14 fields; a sold one needs the
// sell value too, which makes 16.
constexpr int kLongFields = kBuyValue + 1;
constexpr int kShortFields = kSellValue + 1;
}  // namespace norvath

// What the number fields may hold (precision, scale, negative, zero, empty as 0): prices,
// strikes and signed quantities as every opening position's (positions::figures); Norvath's
// buy and sell quantities whole from 0 with at most 10 digits, its values up to 14 digits.
const core::NumberBound& kPriceBound = figures::kPrice;
const core::NumberBound& kSignedQuantityBound = figures::kQuantity;
// An empty quantity counts as 0, which is how a line with only its sell side filled is recognised.
const core::NumberBound kQuantityBound{10, 0, false, true, true};
const core::NumberBound kValueBound{18, 4, false, true, true};

// The width of each text column of sysadm.fotrnmast, by column name.
int widthOf(const QString& column) {
    // Built from the schema on the first call and kept for the rest of the run. The keys are upper
    // case, so callers must ask in upper case.
    static const QHash<QString, int> widths = [] {
        QHash<QString, int> byName;
        for (const db::Column& c : schema::fotrnmastTable().columns)
            if (c.kind == db::Column::Kind::Varchar || c.kind == db::Column::Kind::Char)
                byName.insert(c.name.toUpper(), c.length);
        return byName;
    }();
    // A column that is not there or is not text gives 0, which the caller takes as no limit.
    return widths.value(column, 0);
}

QString quoted(QByteArrayView raw) {
    return QLatin1Char('"') + core::shownField(raw) + QLatin1Char('"');
}

// Fields are named to the user from 1, with what they fill.
QString fieldError(qint64 lineNo, int fieldNo, const QString& name, const QString& problem) {
    return QStringLiteral("Line %1, field %2 (%3): %4").arg(lineNo).arg(fieldNo + 1).arg(name, problem);
}

// The fewest fields a line must have, one more than the highest number read without condition: 10
// for Talwen or 11 with OrgClientId, 11 for Other, and 14 for Norvath, whose sell side is tested
// later.
int fieldsOf(const LayoutOptions& options) {
    switch (options.layout) {
        case Layout::Talwen:
            return options.includeOrgClientId ? talwen::kOrgClientId + 1 : talwen::kSecondClient + 1;
        case Layout::Other:
            return talwen::kNetPrice + 1;
        case Layout::Norvath:
            return norvath::kLongFields;
    }
    return 0;
}

}  // namespace

QString layoutName(Layout layout) {
    switch (layout) {
        case Layout::Talwen:
            return QStringLiteral("Talwen");
        case Layout::Norvath:
            return QStringLiteral("Norvath");
        case Layout::Other:
            return QStringLiteral("Other");
    }
    return {};
}

// One format serves all three layouts, so it asks for 16 fields, the most that any of them reads.
// Whether a line has enough for its own layout is tested in LineReader::read().
core::LineFormat lineFormat() {
    core::LineFormat format;
    format.kind = QStringLiteral("position file");
    format.writer = QStringLiteral("the back office");
    format.fields = norvath::kShortFields;
    format.maxLength = kMaxLineLength;
    // A tab in a code would be stored in it: it is refused like any other control character.
    format.tabIsData = false;
    // The file is written whole before it is imported.
    format.lastLine = core::LineFormat::LastLine::Read;
    // 65536 bytes; forEachLine() puts the caller's size here when it is given one above 0.
    format.chunk = 64 << 10;
    return format;
}

// Lives as long as the reader, so the date memo carries over from line to line. One reader
// therefore serves a whole file, with the same options and day throughout.
struct LineReader::State {
    LayoutOptions options;
    QDate day;
    dates::FileDateMemo dates;
};

LineReader::LineReader(const LayoutOptions& options, const QDate& day) : state_(std::make_unique<State>()) {
    state_->options = options;
    state_->day = day;
}

// Defined here because State is complete only in this file, and the owning pointer needs the
// complete type to destroy it.
LineReader::~LineReader() = default;

// Checks the line as a whole first, then its fields in a fixed order, and returns the first
// problem found. After a problem the row holds whatever was filled up to then, so it is to be used
// only when the returned text is empty.
QString LineReader::read(const core::TextLine& line, ps03::OpeningRow& out) {
    const qint64 lineNo = line.number();
    const LayoutOptions& options = state_->options;
    // The caller passes the same row for every line; without the reset, a value the layout does
    // not fill would remain from the line before.
    out = ps03::OpeningRow();
    if (line.isTooLong())
        return QStringLiteral("Line %1: the line is longer than %2 characters.")
            .arg(lineNo)
            .arg(kMaxLineLength);
    // The field number here already counts from 1, with 0 for none, so it goes into the message
    // without the +1 that fieldError() adds.
    if (line.controlField() > 0)
        return QStringLiteral("Line %1, field %2: holds a control character (0x%3).")
            .arg(lineNo)
            .arg(line.controlField())
            .arg(line.controlByte(), 2, 16, QLatin1Char('0'));
    const auto tooFew = [&](int wanted, const QString& what) {
        return QStringLiteral("Line %1: %2 fields where %3 has at least %4.")
            .arg(lineNo)
            .arg(line.fieldCount())
            .arg(what)
            .arg(wanted);
    };
    // Must come before any field is read: the numbers used below are within the line only because
    // of this test.
    if (line.fieldCount() < fieldsOf(options))
        return tooFew(fieldsOf(options), QStringLiteral("the %1 layout").arg(layoutName(options.layout)));

    // The line source counts fields from 1.
    const auto raw = [&](int fieldNo) { return line.raw(fieldNo + 1); };
    const auto trimmed = [&](int fieldNo) { return line.trimmed(fieldNo + 1); };
    const auto fits = [&](int fieldNo, const QString& column, const QString& value) -> QString {
        const int width = widthOf(column);
        if (width > 0 && value.size() > width)
            return fieldError(lineNo, fieldNo, column,
                              QStringLiteral("\"%1\" is longer than %2 characters.")
                                  .arg(core::shownField(value))
                                  .arg(width));
        return {};
    };
    // A text as written.
    const auto text = [&](int fieldNo, const QString& column, QString& into) -> QString {
        into = core::decodeText(raw(fieldNo));
        return fits(fieldNo, column, into);
    };
    const auto number = [&](int fieldNo, const QString& name, const core::NumberBound& bound,
                            core::Decimal& into) -> QString {
        // The number is read without the space around it, but the message quotes the field as
        // written, so the user can find it in the file.
        const std::optional<core::FieldError> error = core::readDecimal(trimmed(fieldNo), name, bound, &into);
        if (!error) return {};
        return fieldError(
            lineNo, fieldNo, name,
            quoted(raw(fieldNo)) + QLatin1Char(' ') + figures::reason(*error, bound) + QLatin1Char('.'));
    };
    const auto expiry = [&](int fieldNo) -> QString {
        const std::optional<QDate> day = state_->dates.date(trimmed(fieldNo));
        if (!day)
            return fieldError(lineNo, fieldNo, QStringLiteral("EXPIRYDATE"),
                              quoted(raw(fieldNo)) + QStringLiteral(" is not a date."));
        // Stored before the limit is checked, but a failing check ends the line, so the Norvath
        // branch builds its contract name only from an accepted expiry.
        out.expiry = *day;
        if (const std::optional<core::FieldError> error =
                core::checkExpiry(*day, trimmed(fieldNo), QStringLiteral("EXPIRYDATE"), state_->day))
            return fieldError(lineNo, fieldNo, QStringLiteral("EXPIRYDATE"),
                              quoted(raw(fieldNo)) + QLatin1Char(' ') + error->reason() + QLatin1Char('.'));
        return {};
    };
    // The refresh values a position at its price: the value must fit the amounts it lands in.
    const auto worth = [&](int fieldNo, const QString& name, const core::Decimal& price) -> QString {
        // Uses the quantity already in the row, so it may be called only after out.quantity is
        // set.
        const QString problem = figures::worthProblem(out.quantity, price);
        if (problem.isEmpty()) return {};
        return fieldError(lineNo, fieldNo, name, problem + QLatin1Char('.'));
    };

    QString error;
    // Keeps the message and tells whether there is one, which lets the reads be chained with ||:
    // the chain runs from left to right and stops at the first problem, leaving its text in error.
    const auto failed = [&](QString found) {
        error = std::move(found);
        return !error.isEmpty();
    };
    if (options.layout == Layout::Norvath) {
        using namespace norvath;
        if (failed(text(kClient, QStringLiteral("CLIENTCODE"), out.client)) ||
            failed(text(kInstrumentType, QStringLiteral("INSTRUMENT_TYPE"), out.instrumentType)) ||
            failed(text(kSymbol, QStringLiteral("SYMBOL"), out.symbol)) || failed(expiry(kExpiry)) ||
            failed(number(kStrike, QStringLiteral("STRIKEPRICE"), kPriceBound, out.strike)))
            return error;
        // This layout has no second client field, so the one code fills both columns.
        out.orgClientId = out.client;
        out.optionType = core::decodeText(trimmed(kOptionType));
        // The default is set before the width test, so the test sees the value that will be
        // stored.
        if (out.optionType.isEmpty()) out.optionType = QStringLiteral("FX");
        if (failed(fits(kOptionType, QStringLiteral("OPTIONTYPE"), out.optionType))) return error;
        // The layout has no contract name, so it is put together from instrument type, symbol and
        // expiry: FUTCOM and GOLD give a name starting with FUTCOMGOLD. The parts can each fit and
        // the whole still be too wide, so it is tested again and reported on the expiry field.
        out.contract = core::decodeText(raw(kInstrumentType)) + core::decodeText(raw(kSymbol)) +
                       dates::expiryText(out.expiry);
        if (failed(fits(kExpiry, QStringLiteral("SECURITYNAME"), out.contract))) return error;

        core::Decimal buyQuantity, buyValue, sellQuantity, sellValue;
        // With 14 or 15 fields the sell side is incomplete and is not read at all, which is no
        // problem as long as the buy quantity is filled.
        const bool sellSide = line.fieldCount() >= kShortFields;
        if (failed(number(kBuyQuantity, QStringLiteral("buy quantity"), kQuantityBound, buyQuantity)) ||
            failed(number(kBuyValue, QStringLiteral("buy value"), kValueBound, buyValue)) ||
            (sellSide &&
             (failed(number(kSellQuantity, QStringLiteral("sell quantity"), kQuantityBound, sellQuantity)) ||
              failed(number(kSellValue, QStringLiteral("sell value"), kValueBound, sellValue)))))
            return error;
        // The buy side wins when both are filled; the price is the value over the quantity,
        // rounded half away from zero (the database's ROUND) to the four decimals every price of
        // these files has at most: a quotient such as 100 / 3 is then the same exact decimal on
        // both backends, where its 38 digits would be cut to a binary double on SQLite alone.
        const auto price = [](const core::Decimal& value, const core::Decimal& quantity) {
            // The quantity must not be 0; both calls below come after a test for that. For example
            // 200 / 3 becomes 66.6667.
            return (value / quantity).round(kPriceBound.scale);
        };
        // Remembers which side gave the position, so that a value too large is reported on the
        // field the user filled: 13 for a buy, 15 for a sell.
        int quantityField = kBuyQuantity;
        if (!buyQuantity.isZero()) {
            out.quantity = buyQuantity;
            out.price = price(buyValue, buyQuantity);
        } else {
            // A buy quantity of 0 means the position must be on the sell side, so only now is a
            // line of fewer than 16 fields refused.
            if (!sellSide)
                return tooFew(kShortFields, QStringLiteral("a short position of the Norvath layout"));
            if (sellQuantity.isZero())
                return QStringLiteral(
                           "Line %1: the buy quantity (field %2) and the sell quantity (field %3) are "
                           "both 0.")
                    .arg(lineNo)
                    .arg(kBuyQuantity + 1)
                    .arg(kSellQuantity + 1);
            quantityField = kSellQuantity;
            // Sold positions are kept as negative quantities. A sell quantity of 50 with a value
            // of 5000 gives -50 at a price of 100, the price being worked out from the unsigned
            // figures.
            out.quantity = -sellQuantity;
            out.price = price(sellValue, sellQuantity);
        }
        if (failed(worth(quantityField, QStringLiteral("TRN_QTY"), out.price))) return error;
        return {};
    }

    using namespace talwen;
    const bool other = options.layout == Layout::Other;
    // With appendOnly the client comes from field 9 instead of field 0, and without OrgClientId
    // the same field also fills ORGCLIENTID. The worth test stands last because it needs the
    // quantity and the prices; only the Other layout reads a net price, so for Talwen 0 is
    // compared in its place.
    if (failed(
            text(options.appendOnly ? kSecondClient : kClient, QStringLiteral("CLIENTCODE"), out.client)) ||
        failed(text(kInstrumentType, QStringLiteral("INSTRUMENT_TYPE"), out.instrumentType)) ||
        failed(text(kSymbol, QStringLiteral("SYMBOL"), out.symbol)) ||
        failed(text(kContract, QStringLiteral("SECURITYNAME"), out.contract)) || failed(expiry(kExpiry)) ||
        failed(text(kOptionType, QStringLiteral("OPTIONTYPE"), out.optionType)) ||
        failed(number(kStrike, QStringLiteral("STRIKEPRICE"), kPriceBound, out.strike)) ||
        failed(number(kPrice, QStringLiteral("TRADEPRICE"), kPriceBound, out.price)) ||
        failed(number(kQuantity, QStringLiteral("TRN_QTY"), kSignedQuantityBound, out.quantity)) ||
        failed(text(!other && options.includeOrgClientId ? kOrgClientId : kSecondClient,
                    QStringLiteral("ORGCLIENTID"), out.orgClientId)) ||
        (other && failed(number(kNetPrice, QStringLiteral("NETPRICE"), kPriceBound, out.netPrice))) ||
        failed(worth(kQuantity, QStringLiteral("TRN_QTY"), qMax(out.price, out.netPrice.valueOr(0)))))
        return error;
    return {};
}

// An empty result means either that the file was read to its end or that the callback stopped it.
// A caller who needs to tell these apart must note the stop itself, as readFile() does.
QString forEachLine(QIODevice& file, const LayoutOptions& options, const QDate& day,
                    const std::function<bool(const ps03::OpeningRow&)>& each, qsizetype chunk) {
    core::LineFormat format = lineFormat();
    if (chunk > 0) format.chunk = chunk;
    core::LineSource source(file, format);
    if (!source.open()) return source.errorString();
    LineReader reader(options, day);
    // Reused for every line, so the callback must copy what it wants to keep.
    ps03::OpeningRow row;
    while (source.next()) {
        // Skipped before the reader sees it, since a blank line would be refused there for having
        // too few fields.
        if (source.line().isBlank()) continue;
        QString error = reader.read(source.line(), row);
        if (!error.isEmpty()) return error;
        if (!each(row)) return {};
    }
    // The loop also ends when the source fails, so its error text decides whether this was the end
    // of the file.
    return source.errorString();
}

// Rows read before a problem or a cancel stay in the result, so the caller must look at error and
// cancelled before using them.
FileRead readFile(QIODevice& file, const LayoutOptions& options, const QDate& day, core::Progress& progress) {
    FileRead read;
    read.error = forEachLine(file, options, day, [&](const ps03::OpeningRow& row) {
        read.rows.push_back(row);
        // Tested after the row is added, so the size is never 0 here. A cancel is noticed only at
        // a full step: with 4500 rows, one that comes after row 4000 has no effect on the reading.
        if (read.rows.size() % kProgressStep == 0) {
            progress.setValue(qint64(read.rows.size()));
            read.cancelled = progress.isCancelled();
        }
        return !read.cancelled;
    });
    return read;
}

}  // namespace positions::opening
