/*
 * Turns three kinds of comma-separated price file into typed rows, or into one text that says why
 * the file is refused. Each reader opens a CheckedLines, loops on next(), reads the fields of the
 * current line through it and pushes a row only while no problem is noted; finish() then puts
 * counts, flags and error text into the result. CheckedLines holds the state of one read: the
 * current line, the problems and the counters. A bad record does not end the loop, so one pass can
 * report problems from several lines.
 */
#include "imports/market/otherpricefiles.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <string_view>

#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/schema/backofficetables.h"

namespace market::closingprice {

namespace {

// Lines between two progress reports, and so between two looks at the cancel flag: a file of 1999
// lines is read to its end without one.
constexpr qint64 kProgressStep = 2000;

// Prices and strikes: 12 whole digits and the 4 decimals the exchange may quote; never negative.
constexpr core::NumberBound kPriceBound{16, 4, false, true, false};
// A strike left blank (a future's) is 0.
constexpr core::NumberBound kStrikeBound{16, 4, false, true, true};
// Contracts traded and open interest, as CONTRACTS and OPEN_INT hold them (NUMBER(14,2)); a
// blank count is 0.
constexpr core::NumberBound kCountBound{14, 2, false, true, true};

// The name has to exist in the table definition, as the pointer found is used at once. Taking the
// width from the schema keeps the check in step with the column.
int columnWidth(const db::TableDef& table, const char* column) {
    return table.column(QLatin1String(column))->length;
}

int contractNameWidth() {
    // Looked up on the first call and kept, because the readers ask for it line by line.
    static const int width = columnWidth(schema::fodailypriceTable(), "CONTNAME");
    return width;
}

int optionTypeWidth() {
    static const int width = columnWidth(schema::fodailypriceTable(), "OPTIONTYPE");
    return width;
}

// The lines of one file with the problems found in them: the shared line source, a field read
// into its value or a problem naming the line and the field.
class CheckedLines {
public:
    CheckedLines(QIODevice& file, const QString& kind, int fields, core::Progress& progress)
        : source_(file, format(kind, fields)), progress_(progress) {}

    // The next line that is neither blank nor of the wrong shape (too long, a control byte, fewer
    // fields than `needed`); false at the end of the file or once cancelled.
    bool next(int needed) {
        while (source_.next()) {
            // Set before the checks, because problem() takes the line number from it.
            line_ = &source_.line();
            const qint64 number = lastNumber_ = line_->number();
            if (number % kProgressStep == 0) {
                progress_.setValue(number);
                if (progress_.isCancelled()) {
                    cancelled_ = true;
                    return false;
                }
            }
            // Blank lines still move lastNumber_ on but stay out of nonBlank_, which decides
            // whether the file was empty.
            if (line_->isBlank()) continue;
            ++nonBlank_;
            if (line_->isTooLong()) {
                problems_.add(QStringLiteral("Line %1: longer than %2 characters.")
                                  .arg(number)
                                  .arg(kPriceFileMaxLineLength));
                continue;
            }
            // Fields count from 1, so 0 here means no control byte. The byte is shown as two hex
            // digits: 7 gives 0x07.
            if (line_->controlField() > 0) {
                problem(line_->controlField(), QString(),
                        QStringLiteral("holds the control byte 0x%1; the file is text.")
                            .arg(line_->controlByte(), 2, 16, QLatin1Char('0')));
                continue;
            }
            // The problem names the last field needed: an MD line with 8 fields, where 11 are
            // needed, gives "field 11: missing, the line has 8 fields."
            if (line_->fieldCount() < needed) {
                problem(needed, QString(),
                        QStringLiteral("missing, the line has %1 fields.").arg(line_->fieldCount()));
                continue;
            }
            return true;
        }
        // The loop also ends when the source fails; without this test a file cut short by a read
        // error would pass as complete.
        if (!source_.errorString().isEmpty()) problems_.add(source_.errorString());
        return false;
    }

    bool open() {
        if (source_.open()) return true;
        problems_.add(source_.errorString());
        return false;
    }

    // Valid only once next() has returned true; before the first line the pointer is null.
    const core::TextLine& line() const { return *line_; }
    qint64 number() const { return line_->number(); }

    // A figure of the line within its bound, kept with its decimals as written ("16500.00").
    bool figure(int field, const QString& name, const core::NumberBound& bound, core::Decimal* value) {
        const QByteArrayView text = line_->trimmed(field);
        if (const std::optional<core::FieldError> error = core::readDecimal(text, name, bound, value)) {
            problem(field, name, said(*error));
            return false;
        }
        // A blank gets this far only where the bound allows it. No figure is parsed for it here;
        // the readers test for null afterwards and put 0 in.
        if (text.isEmpty()) return true;
        if (const std::optional<core::Decimal> written =
                core::Decimal::parse(std::string_view(text.data(), static_cast<std::size_t>(text.size()))))
            *value = *written;
        return true;
    }

    // A date field, read by the lenient parser of file dates.
    bool date(int field, const QString& name, QDate* value) {
        const QByteArrayView text = line_->trimmed(field);
        if (const std::optional<QDate> read = dates_.date(text)) {
            *value = *read;
            return true;
        }
        problem(field, name, QLatin1Char('"') + core::shownField(text) + QStringLiteral("\" is not a date."));
        return false;
    }

    // An expiry date, read as date() reads it, within the expiries a file of `day` may name.
    bool expiry(int field, const QString& name, const QDate& day, QDate* value) {
        // date() has already noted its own problem. Returning here keeps an unread date out of the
        // range check and gives the field one message, not two.
        if (!date(field, name, value)) return false;
        if (const std::optional<core::FieldError> error =
                core::checkExpiry(*value, line_->trimmed(field), name, day)) {
            problem(field, name, said(*error));
            return false;
        }
        return true;
    }

    // A text no wider than its column.
    bool width(int field, const QString& name, QByteArrayView text, int width) {
        if (const std::optional<core::FieldError> error = core::checkWidth(text, name, width)) {
            problem(field, name, said(*error));
            return false;
        }
        return true;
    }

    void problem(int field, const QString& name, const QString& text) {
        // The last two texts go in with a single arg() call, so a percent sign and digit inside
        // the file's own text are not taken for a placeholder.
        problems_.add(QStringLiteral("Line %1, field %2%3: %4")
                          .arg(line_->number())
                          .arg(field)
                          .arg(name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name), text));
    }
    void problem(const QString& text) { problems_.add(text); }

    bool refused() const { return !problems_.isEmpty(); }
    bool cancelled() const { return cancelled_; }
    qint64 lines() const { return lastNumber_; }

    // The refusal, the count and the state of the read, into the result.
    template <class Row>
    void finish(PriceFileRead<Row>& read) {
        read.cancelled = cancelled_;
        read.lines = qMax<qint64>(0, lines() - skippedLines_);
        progress_.setValue(read.lines);
        // Rows taken before the first problem or before the cancel are dropped here, so a caller
        // does not get part of a file.
        if (cancelled_ || refused()) read.rows.clear();
        read.error = problems_.lines().join(QLatin1Char('\n'));
        // Empty is kept apart from refused and cancelled. A heading alone counts 1 in nonBlank_
        // and skipLine() takes it back to 0, so such a file is empty too.
        read.empty = read.error.isEmpty() && !cancelled_ && nonBlank_ == 0;
    }

    // The heading line is no record: not counted.
    void skipLine() {
        ++skippedLines_;
        --nonBlank_;
    }

private:
    static core::LineFormat format(const QString& kind, int fields) {
        core::LineFormat format;
        format.kind = kind;
        format.fields = fields;
        format.maxLength = kPriceFileMaxLineLength;
        format.lastLine = core::LineFormat::LastLine::Read;
        format.chunk = 1 << 20;
        return format;
    }

    // A field's refusal without the field's name, which the message puts in front.
    static QString said(const core::FieldError& error) {
        return QLatin1Char('"') + error.value + QStringLiteral("\" ") + error.reason() + QLatin1Char('.');
    }

    core::LineSource source_;
    core::Progress& progress_;
    const core::TextLine* line_ = nullptr;
    core::ProblemList problems_;
    dates::FileDateMemo dates_;
    qint64 nonBlank_ = 0;
    qint64 lastNumber_ = 0;
    qint64 skippedLines_ = 0;
    bool cancelled_ = false;
};

const QString kInstrumentTypeName = QStringLiteral("instrument type");
const QString kSymbolName = QStringLiteral("symbol");
const QString kExpiryName = QStringLiteral("expiry date");
const QString kStrikeName = QStringLiteral("strike price");
const QString kOptionTypeName = QStringLiteral("option type");
const QString kCloseName = QStringLiteral("closing price");

// The contract name of a line, checked against its column.
bool contractOf(CheckedLines& lines, int typeField, int symbolField, const QDate& expiry, QString* name) {
    *name = dates::contractName(lines.line().text(typeField), lines.line().text(symbolField), expiry);
    // The name is joined from three parts, so its length can be checked only now. The message
    // gives no field number, as no single field is at fault.
    if (name->size() <= contractNameWidth()) return true;
    lines.problem(QStringLiteral("Line %1: the contract name %2 is longer than %3 characters.")
                      .arg(lines.number())
                      .arg(core::shownField(*name))
                      .arg(contractNameWidth()));
    return false;
}

}  // namespace

PriceFileRead<PriceRow> readMdFile(QIODevice& file, const QDate& day, core::Progress& progress) {
    PriceFileRead<PriceRow> read;
    CheckedLines lines(file, QStringLiteral("MD file"), mdfield::kClose, progress);
    if (lines.open()) {
        while (lines.next(mdfield::kClose)) {
            const core::TextLine& line = lines.line();
            PriceRow row;
            QDate expiry;
            const bool dated = lines.expiry(mdfield::kExpiry, kExpiryName, day, &expiry);
            bool good = lines.figure(mdfield::kStrike, kStrikeName, kStrikeBound, &row.strike);
            // The call stands before `good`, so it runs even when an earlier field failed, and the
            // line's other problems are reported as well.
            good = lines.figure(mdfield::kClose, kCloseName, kPriceBound, &row.close) && good;
            const QByteArrayView option = line.trimmed(mdfield::kOptionType);
            good = lines.width(mdfield::kOptionType, kOptionTypeName, option, optionTypeWidth()) && good;
            // The contract name needs a read expiry, so it is built last and only for a line whose
            // fields passed.
            if (!dated || !good ||
                !contractOf(lines, mdfield::kInstrumentType, mdfield::kSymbol, expiry, &row.contractName))
                continue;
            if (row.strike.isNull()) row.strike = core::Decimal(0);
            row.expiry = expiry;
            row.optionType = option.isEmpty() ? QStringLiteral("FX") : core::decodeText(option);
            // Once the file is refused, reading goes on for the messages only and no more rows are
            // kept.
            if (!lines.refused()) read.rows.push_back(row);
        }
    }
    lines.finish(read);
    return read;
}

PriceFileRead<CashPriceRow> readCashFile(QIODevice& file, const QDate& day, core::Progress& progress) {
    PriceFileRead<CashPriceRow> read;
    static const db::TableDef table = schema::fosymbolclospriceTable();
    static const int symbolWidth = columnWidth(table, "SYMBOL");
    static const int exchangeWidth = columnWidth(table, "EXCHANGE");
    CheckedLines lines(file, QStringLiteral("CN cash file"), cashfield::kClose, progress);
    QSet<QString> symbols;
    if (lines.open()) {
        // A line of another date only needs its date.
        while (lines.next(cashfield::kTradeDate)) {
            const core::TextLine& line = lines.line();
            QDate tradeDate;
            // A date that cannot be read refuses the file, as date() notes it; a readable date of
            // another day only skips the line. A file holding nothing but other days ends with no
            // rows, yet is not `empty`, since its lines were counted.
            if (!lines.date(cashfield::kTradeDate, QStringLiteral("trade date"), &tradeDate) ||
                tradeDate != day)
                continue;
            // next() asked for field 1 only, so the full length is checked here and just for lines
            // of the day: a line of another date with 5 fields is passed over without a problem.
            if (line.fieldCount() < cashfield::kClose) {
                lines.problem(cashfield::kClose, kCloseName,
                              QStringLiteral("missing, the line has %1 fields.").arg(line.fieldCount()));
                continue;
            }
            CashPriceRow row;
            const QByteArrayView symbol = line.trimmed(cashfield::kSymbol);
            const QByteArrayView exchange = line.trimmed(cashfield::kExchange);
            bool good = lines.width(cashfield::kSymbol, kSymbolName, symbol, symbolWidth);
            good = lines.width(cashfield::kExchange, QStringLiteral("exchange"), exchange, exchangeWidth) &&
                   good;
            good = lines.figure(cashfield::kClose, kCloseName, kPriceBound, &row.close) && good;
            if (!good) continue;
            // The test for a repeated symbol comes after the checks, so a bad line refuses the
            // file even when its symbol was already taken. The exchange plays no part in that
            // test.
            row.symbol = core::decodeText(symbol);
            row.exchange = core::decodeText(exchange);
            // A symbol's first line of the date wins.
            if (symbols.contains(row.symbol)) continue;
            symbols.insert(row.symbol);
            if (!lines.refused()) read.rows.push_back(row);
        }
    }
    lines.finish(read);
    return read;
}

PriceFileRead<OpenInterestRow> readBhavcopy(QIODevice& file, const QDate& day, core::Progress& progress) {
    PriceFileRead<OpenInterestRow> read;
    CheckedLines lines(file, QStringLiteral("F&O bhavcopy"), bhavfield::kOpenInterest, progress);
    if (lines.open()) {
        bool heading = true;
        // The first line next() returns is taken as the heading and needs one field; each later
        // line needs 13.
        while (lines.next(heading ? 1 : bhavfield::kOpenInterest)) {
            const core::TextLine& line = lines.line();
            if (heading) {
                heading = false;
                lines.skipLine();
                // Leaving the loop here gives this one message; reading on would check the records
                // against the wrong columns.
                if (line.trimmed(1).startsWith("TradDt")) {
                    lines.problem(QStringLiteral(
                        "The file is the F&O bhavcopy in the exchange's 34-column layout (heading \"TradDt\","
                        " since July 2024); this import reads the 15-column layout (heading "
                        "\"INSTRUMENT\")."));
                    break;
                }
                continue;
            }
            OpenInterestRow row;
            QDate expiry;
            const bool dated = lines.expiry(bhavfield::kExpiry, kExpiryName, day, &expiry);
            bool good = lines.figure(bhavfield::kStrike, kStrikeName, kStrikeBound, &row.strike);
            good = lines.figure(bhavfield::kClose, kCloseName, kPriceBound, &row.close) && good;
            good = lines.figure(bhavfield::kContracts, QStringLiteral("contracts"), kCountBound,
                                &row.contracts) &&
                   good;
            good = lines.figure(bhavfield::kOpenInterest, QStringLiteral("open interest"), kCountBound,
                                &row.openInterest) &&
                   good;
            const QByteArrayView type = line.trimmed(bhavfield::kInstrumentType);
            const QByteArrayView option = line.trimmed(bhavfield::kOptionType);
            // For a future the file's option type is not stored (FX takes its place), so its width
            // is checked only for the other rows.
            row.future = type.startsWith("FUT");
            if (!row.future)
                good =
                    lines.width(bhavfield::kOptionType, kOptionTypeName, option, optionTypeWidth()) && good;
            if (!dated || !good ||
                !contractOf(lines, bhavfield::kInstrumentType, bhavfield::kSymbol, expiry, &row.contractName))
                continue;
            if (row.strike.isNull()) row.strike = core::Decimal(0);
            if (row.contracts.isNull()) row.contracts = core::Decimal(0);
            if (row.openInterest.isNull()) row.openInterest = core::Decimal(0);
            row.expiry = expiry;
            // The instrument type decides here, not a blank field as in the MD file: a row that is
            // no future keeps field 5 as it stands.
            row.optionType = row.future ? QStringLiteral("FX") : core::decodeText(option);
            if (!lines.refused()) read.rows.push_back(row);
        }
    }
    // Reached after a failed open and after the break as well, so the problem noted there gets
    // into the result.
    lines.finish(read);
    return read;
}

}  // namespace market::closingprice
