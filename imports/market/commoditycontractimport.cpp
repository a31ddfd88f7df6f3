/*
 * Turns an exchange's contract file into commodity contracts and adds the new ones to the
 * database. Both public functions go through readFrom(), which filters and checks the lines and
 * hands each to the field layout of its exchange. A LineProblem gathers what is wrong with one
 * line while the contract is filled, and the first bad line ends the reading and drops the
 * contracts read before it. importContracts() starts its transaction only after the whole file has
 * been read without a refusal.
 */
#include "imports/market/commoditycontractimport.h"

#include <QFileInfo>
#include <QIODevice>
#include <vector>

#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/linecheck.h"
#include "imports/market/commoditycontractstore.h"

namespace market::commodity {

namespace {

// Holds in both places it is shown: a refused file never reaches the transaction, and a database
// error leaves it without a commit.
const QString kUnchanged = QStringLiteral("Nothing has been imported.");

// Figures of the contract file: prices and lots of up to 18 digits with up to 6 decimals.
core::NumberBound figureBound() {
    // The precision counts the digits on both sides of the point: 24 less 6 decimals leaves 18
    // whole digits.
    core::NumberBound bound;
    bound.precision = 24;
    bound.scale = 6;
    return bound;
}

// The contract files' fields, counted from 0.
class LineProblem : public core::LineCheck {
public:
    using core::LineCheck::LineCheck;
    using core::LineCheck::text;
    // This and optionalFigure() fix the bound, so the figures read through them in both layouts
    // have the same limits.
    core::Decimal figure(int field, const QString& name) {
        return LineCheck::figure(field, name, figureBound());
    }
    core::Decimal optionalFigure(int field, const QString& name) {
        return LineCheck::optionalFigure(field, name, figureBound());
    }
};

// The symbol without any space around it, a no-break space too, as the contract's name takes it;
// refused when nothing else is left.
QString symbolOf(LineProblem& problem, int field) {
    // QString::trimmed() removes Unicode spaces too, which is what takes off a no-break space.
    const QString symbol = problem.text(field, QStringLiteral("symbol"), ContractWidths::kSymbol).trimmed();
    if (symbol.isEmpty()) problem.fail(field, QStringLiteral("the symbol is empty"));
    return symbol;
}

// The parts can each fit their own column and still make a joined name that is too long. `field`
// is only the place the refusal points to.
void checkName(LineProblem& problem, int field, const QString& name) {
    if (name.size() > ContractWidths::kName)
        problem.fail(field, QStringLiteral("the contract name %1 is longer than %2 characters")
                                .arg(name)
                                .arg(ContractWidths::kName));
}

// Reading goes on after a field fails, and `problem` remembers the failure. The contract returned
// may then be half filled, so the caller must test failed() before using it.
CommodityContract ncdexContract(LineProblem& problem, const QDate& day) {
    CommodityContract c;
    c.exchange = QStringLiteral("NCDEX");
    c.instrumentType = problem.text(1, QStringLiteral("instrument type"), ContractWidths::kInstrumentType);
    if (c.instrumentType.trimmed().isEmpty()) problem.fail(1, QStringLiteral("the instrument type is empty"));
    c.symbol = symbolOf(problem, 2);
    c.expiry = problem.expiry(3, QStringLiteral("expiry date"), day);
    c.multiplierNumerator = problem.figure(7, QStringLiteral("multiplier numerator"));
    c.multiplierDenominator = problem.figure(8, QStringLiteral("multiplier denominator"));
    // The zero test counts only while nothing has failed, because a denominator that did not read
    // has no meaningful value.
    if (!problem.failed() && c.multiplierDenominator.isZero())
        problem.fail(8, QStringLiteral("the multiplier denominator is 0"));
    c.priceUnit = problem.text(9, QStringLiteral("price unit"), ContractWidths::kUnit);
    c.quantity = problem.optionalFigure(10, QStringLiteral("quantity"));
    c.deliveryLot = problem.figure(11, QStringLiteral("delivery lot"));
    c.deliveryUnit = problem.text(12, QStringLiteral("delivery unit"), ContractWidths::kUnit);
    c.marketLot = problem.figure(13, QStringLiteral("market lot"));
    c.introduced = problem.optionalDate(14, QStringLiteral("introduction date"));
    c.matures = problem.optionalDate(15, QStringLiteral("maturity date"));
    c.expiryFlag = problem.text(18, QStringLiteral("expiry flag"), ContractWidths::kExpiryFlag);
    c.marketType = problem.text(19, QStringLiteral("market type"), ContractWidths::kMarketType);
    c.openPrice = problem.figure(20, QStringLiteral("open price"));
    c.highPrice = problem.figure(21, QStringLiteral("high price"));
    c.lowPrice = problem.figure(22, QStringLiteral("low price"));
    c.closePrice = problem.figure(23, QStringLiteral("close price"));
    c.settlementPrice = problem.figure(24, QStringLiteral("settlement price"));
    c.underlyingPrice = problem.figure(25, QStringLiteral("underlying price"));
    c.underlyingCommodity =
        problem.text(27, QStringLiteral("underlying commodity"), ContractWidths::kUnderlying);
    c.underlyingSeries = problem.text(28, QStringLiteral("underlying series"), ContractWidths::kUnderlying);
    // The division below needs this return: past it both multiplier figures have been read and the
    // denominator is not 0. A numerator of 50 over a denominator of 100 gives 0.5.
    if (problem.failed()) return c;
    c.startDate = c.introduced;
    // The exact quotient (38 significant digits), as the database's NUMBER divides.
    c.multiplier = c.multiplierNumerator / c.multiplierDenominator;
    c.name = dates::contractName(c.instrumentType, c.symbol, c.expiry);
    // No return is needed after a name that is too long, as the caller tests failed() once more.
    checkName(problem, 1, c.name);
    return c;
}

// Takes the line itself as well as the check, for the two fields read without a refusal. Mind the
// numbering: the line counts fields from 1, the check from 0.
CommodityContract mcxContract(const core::TextLine& line, LineProblem& problem, const QDate& day) {
    CommodityContract c;
    c.exchange = QStringLiteral("MCX");
    // This is field 0 in the check's numbering. readFrom() has already compared it with "FUTCOM",
    // so it needs no test for width or emptiness.
    c.instrumentType = line.text(1);
    c.symbol = symbolOf(problem, 4);
    c.expiry = problem.expiry(9, QStringLiteral("expiry date"), day);
    c.priceUnit = problem.text(12, QStringLiteral("price unit"), ContractWidths::kUnit);
    c.deliveryUnit = problem.text(13, QStringLiteral("quantity unit"), ContractWidths::kUnit);
    // The quantity unit is also the quantity when it is a figure ("10"), not when it names a
    // unit ("KGS").
    core::Decimal quantity = core::Decimal::null();
    // The same field as the quantity unit above, 13 there and 14 here. readDecimal() returns an
    // error or nothing, so the negation means the figure was read; otherwise the error is dropped
    // and c.quantity stays as it was.
    if (!core::readDecimal(line.raw(14), QString(), figureBound(), &quantity)) c.quantity = quantity;
    c.deliveryLot = problem.figure(18, QStringLiteral("lot"));
    // The file's one lot figure serves as both delivery lot and market lot.
    c.marketLot = c.deliveryLot;
    // All three are set to 1, so the multiplier is still the quotient of the other two, as it is
    // for NCDEX.
    c.multiplierNumerator = c.multiplierDenominator = c.multiplier = core::Decimal(1);
    c.marketType = QStringLiteral("F");
    if (problem.failed()) return c;
    c.name = dates::contractName(c.instrumentType, c.symbol, c.expiry);
    checkName(problem, 0, c.name);
    return c;
}

// Used for a device and for a path alike, so both ways of reading split the lines by the same
// rules.
core::LineFormat contractFormat() {
    core::LineFormat format;
    format.kind = QStringLiteral("contract file");
    format.lastLine = core::LineFormat::LastLine::Read;
    return format;
}

ContractRead readFrom(core::LineSource& source, Exchange exchange, const QDate& day) {
    ContractRead read;
    // Clears what was read so far, so an error never comes with part of a file's contracts.
    const auto refuse = [&read](const QString& why) {
        read.contracts.clear();
        read.error = why;
        return read;
    };
    if (!source.open()) return refuse(source.errorString());
    const bool ncdex = exchange == Exchange::Ncdex;
    // One more than the highest field each layout reads, counted from 0: field 28 for NCDEX and
    // field 18 for MCX.
    const int fieldsNeeded = ncdex ? 29 : 19;
    while (source.next()) {
        const core::TextLine& line = source.line();
        if (line.isBlank()) continue;
        // This check and the next come before the MCX filter, so an overlong line or a control
        // character refuses the file even on a line of a kind that would be skipped.
        if (line.isTooLong())
            return refuse(QStringLiteral("Line %1 is longer than %2 characters.")
                              .arg(line.number())
                              .arg(source.format().maxLength));
        // Here 0 means no control character. The line counts fields from 1, so one is taken off to
        // match the numbering of the other messages.
        if (line.controlField() != 0)
            return refuse(QStringLiteral("Line %1, field %2 holds a control character.")
                              .arg(line.number())
                              .arg(line.controlField() - 1));
        // MCX: the file lists every kind of contract; only the commodity futures are read, their
        // type written exactly so.
        if (!ncdex && line.raw(1) != "FUTCOM") continue;
        // Counted after the MCX filter, so lines of other kinds may be shorter.
        if (line.fieldCount() < fieldsNeeded)
            return refuse(
                QStringLiteral("Line %1 has %2 fields; a contract line has at least %3 (fields 0 to %4).")
                    .arg(line.number())
                    .arg(line.fieldCount())
                    .arg(fieldsNeeded)
                    .arg(fieldsNeeded - 1));
        // Made anew for each line, so a failure belongs to that line alone.
        LineProblem problem(line);
        CommodityContract contract = ncdex ? ncdexContract(problem, day) : mcxContract(line, problem, day);
        // Without arguments text() gives the refusal's message, not the text of a field.
        if (problem.failed()) return refuse(problem.text());
        read.contracts.push_back(std::move(contract));
    }
    // The loop also ends when reading fails; without this test a file cut short would pass as
    // complete.
    if (!source.errorString().isEmpty()) return refuse(source.errorString());
    return read;
}

}  // namespace

ContractRead readContracts(QIODevice& file, Exchange exchange, const QDate& businessDate) {
    core::LineSource source(file, contractFormat());
    return readFrom(source, exchange, businessDate);
}

core::Outcome importContracts(db::Database& db, const ContractRequest& request, core::Progress& progress) {
    core::Outcome outcome;
    const QString path = request.fileName;
    if (path.isEmpty()) {
        outcome.addMessage(QStringLiteral("Specify the file to import."), QStringLiteral("Information"),
                           msg::Icon::Information);
        return outcome;
    }
    core::LineSource source(path, contractFormat());
    const ContractRead read = readFrom(source, request.exchange, request.businessDate);
    // A file that cannot be opened arrives here as well, since readFrom() returns that error as a
    // refusal.
    if (!read.error.isEmpty()) {
        outcome.addMessage(read.error + QLatin1Char('\n') + kUnchanged, QStringLiteral("Validate"),
                           msg::Icon::Warning);
        return outcome;
    }
    const std::vector<CommodityContract>& contracts = read.contracts;

    qint64 added = 0;
    try {
        CommodityContractStore store(db);
        db::Transaction tx(db);
        for (const CommodityContract& contract : contracts) {
            // Leaving before the commit undoes the inserts made so far. The outcome returned is
            // empty, so a cancel shows no message.
            if (progress.isCancelled()) return {};  // rolled back
            if (store.exists(contract.name, contract.exchange)) continue;
            // Strictly before: with a business date of the 20th, a contract expiring on the 20th
            // is passed over and one expiring on the 21st is added.
            if (!(request.businessDate < contract.expiry)) continue;
            store.insert(contract);
            // Counts contracts added, not contracts looked at, so those passed over do not move
            // the progress.
            progress.setValue(++added);
        }
        tx.commit();
    } catch (const db::DbError& e) {
        // A fresh outcome, so that a failure carries neither the changed mark nor a record count.
        core::Outcome failed;
        failed.addMessage(e.message() + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"),
                          msg::Icon::Critical);
        return failed;
    }
    // Set only after the commit, and also when every contract was passed over; `records` is then
    // 0.
    outcome.changed = true;
    outcome.records = added;
    outcome.addMessage(QStringLiteral("File Successfully Imported"));
    return outcome;
}

}  // namespace market::commodity
