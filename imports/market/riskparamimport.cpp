/*
 * Imports one exchange risk-parameter file as the complete new contents of the parameter table.
 * The run validates the request, reads the file into memory, adjusts and thins out the rows there,
 * checks that each remaining row fits its columns, and only then hands them to the store. Rows
 * travel as one vector that the steps change in place, so their order matters: the expiry shift
 * comes before the search for duplicates, and the search before the fit check. Contracts left with
 * differing arrays do not stop the import; they turn into warnings in the success message.
 */
#include "imports/market/riskparamimport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "core/base/decimalvariant.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "imports/market/riskparamstore.h"

namespace market::riskparam {

using core::Decimal;

namespace {

const QString kUnchanged = QStringLiteral("The risk parameters have not been changed.");

// Resets the counter as well, so a run that stored nothing never reports records.
void failed(core::Outcome& outcome, const QString& text) {
    outcome.records = 0;
    outcome.addMessage(text + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"),
                       msg::Icon::Information);
}

// The contracts of one kind (futures or options) listed twice with different arrays, one a line;
// the first ten of them when there are more. Empty when there is none.
QString conflictWarning(const std::vector<ConflictingContract>& conflicts, const QString& indexType) {
    constexpr qsizetype kShown = 10;
    const bool options = indexType == QLatin1String("OPT");
    QString text;
    qsizetype count = 0;
    for (const ConflictingContract& contract : conflicts) {
        if (contract.indexType != indexType) continue;
        // Counting goes on past the limit because the closing line needs the total: with 13
        // conflicts, ten are listed and the text ends with "and 3 more."
        if (++count > kShown) continue;
        QStringList lines;
        for (const qint64 line : contract.lines) lines << QString::number(line);
        text += QStringLiteral("\n%1 expiring %2").arg(contract.symbol, dates::toText(contract.expiry));
        if (options)
            text += QStringLiteral(" strike %1 %2").arg(core::decimalText(contract.strike), contract.callPut);
        text += QStringLiteral(" (lines %1)").arg(lines.join(QStringLiteral(", ")));
    }
    if (count == 0) return QString();
    if (count > kShown) text += QStringLiteral("\nand %1 more.").arg(count - kShown);
    return QStringLiteral(
               "Warning: these %1 are listed more than once in the file with different risk arrays; "
               "every one of their arrays was stored:")
               .arg(options ? QStringLiteral("options") : QStringLiteral("futures")) +
           text;
}

}  // namespace

// Must run before removeDuplicateContracts: a symbol listed under both days has a single expiry
// afterwards, and only then do its rows fall under the same key. Rows without an expiry never
// match and stay as they are.
void moveHolidayExpiry(std::vector<Row>& rows) {
    const QDate from(2014, 4, 23);
    const QDate to(2014, 4, 24);
    for (Row& row : rows)
        if (row.expiry == from) row.expiry = to;
}

// Works in two phases: one pass marks rows in drop, and the erase comes last. Until then the
// vector must not change, because the contracts hold pointers into it.
std::vector<ConflictingContract> removeDuplicateContracts(std::vector<Row>& rows) {
    using Figure = RiskParamStore::Figure;
    struct Contract {
        bool priced = false;             // a future whose price row is kept
        std::vector<const Row*> arrays;  // its rows with an array that are kept
    };
    // Kind, symbol, expiry day, and an option's strike as stored (its short text) and call or put.
    using Key = std::tuple<QString, QString, qint64, std::string, QString>;
    // A std::map keeps its elements in place while others are inserted, which the pointers in
    // conflicting rely on.
    std::map<Key, Contract> contracts;
    std::vector<const Contract*> conflicting;
    std::vector<bool> drop(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const bool future = row.indexType == QLatin1String("FUT");
        if (!row.expiry.isValid() || (!future && row.indexType != QLatin1String("OPT"))) continue;
        const bool priceRow = row.instrumentType == QLatin1String("C");
        if (!priceRow && !row.instrumentType.isEmpty()) continue;
        // A future's price row carries no array; every option row does, its product's first
        // ('C') one included.
        const bool futurePrice = future && priceRow;
        // The price is tested as the column would hold it. A zero price row is kept without
        // claiming the contract's place: of prices 0, 101.5 and 102 for one future, the first two
        // stay and the third is dropped.
        if (futurePrice && RiskParamStore::stored(Figure::Price, row.price).isZero()) continue;
        // The kind of row is not part of the key, so an option's 'C' row and its plain rows are
        // compared with each other. Strikes that differ only before rounding count as one
        // contract.
        const Key key =
            future ? Key(row.indexType, row.symbol, row.expiry.toJulianDay(), {}, {})
                   : Key(row.indexType, row.symbol, row.expiry.toJulianDay(),
                         RiskParamStore::stored(Figure::Strike, row.strike).toShortString(), row.callPut);
        Contract& contract = contracts[key];
        if (futurePrice) {
            drop[i] = contract.priced;
            contract.priced = true;
            continue;
        }
        // Compares with every array kept so far, not just the latest: for arrays A, B, A the third
        // row goes.
        drop[i] = std::any_of(contract.arrays.begin(), contract.arrays.end(), [&](const Row* kept) {
            return RiskParamStore::sameStoredRisk(kept->risk, row.risk);
        });
        if (drop[i]) continue;
        contract.arrays.push_back(&row);
        // Testing for exactly two enters a contract once, however many more arrays follow.
        if (contract.arrays.size() == 2) conflicting.push_back(&contract);
    }
    // The result copies what it needs from the rows, since the erase below invalidates the
    // pointers to them.
    std::vector<ConflictingContract> result;
    result.reserve(conflicting.size());
    for (const Contract* contract : conflicting) {
        const Row& first = *contract->arrays.front();
        ConflictingContract& conflict = result.emplace_back();
        conflict.indexType = first.indexType;
        conflict.symbol = first.symbol;
        conflict.expiry = first.expiry;
        if (first.indexType == QLatin1String("OPT")) {
            conflict.strike = RiskParamStore::stored(Figure::Strike, first.strike);
            conflict.callPut = first.callPut;
        }
        for (const Row* row : contract->arrays) conflict.lines.append(row->line);
    }
    // remove_if looks at each element where it stands before anything is moved onto it.
    std::erase_if(rows, [&](const Row& row) { return drop[static_cast<std::size_t>(&row - rows.data())]; });
    return result;
}

core::Outcome RiskParamImport::run(const Request& request, core::Progress& progress) {
    core::Outcome outcome;

    if (!QFileInfo(request.fileName).isFile()) {
        outcome.addMessage(QStringLiteral("Invalid File Name or Path.\nFile does not exist."));
        return outcome;
    }
    if (request.fileName.endsWith(QLatin1String(".zip"), Qt::CaseSensitive)) {
        outcome.addMessage(QStringLiteral("Zip File Cannot be Imported! Unzip File then Import"),
                           QStringLiteral("Validate"), msg::Icon::Information);
        return outcome;
    }
    const QDate fileDate = dates::fromText(request.fileDate);
    if (!fileDate.isValid()) {
        outcome.addMessage(QStringLiteral("Invalid Date"));
        return outcome;
    }

    QFile file(request.fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(outcome,
               QStringLiteral("The file %1 cannot be opened: %2").arg(request.fileName, file.errorString()));
        return outcome;
    }
    progress.setValue(0);
    ReadResult read = readRiskParamFile(file, progress, fileDate);
    file.close();
    // Cancelling ends the run without a message, and before anything is written.
    if (read.cancelled) {
        outcome.records = 0;
        return outcome;
    }
    if (!read.error.isEmpty()) {
        failed(outcome, QStringLiteral("The file %1 is not a complete risk parameter file: %2 (line %3).")
                            .arg(request.fileName, read.error)
                            .arg(read.errorLine));
        return outcome;
    }
    // Without this check an empty list would reach replaceAll.
    if (read.rows.empty()) {
        failed(outcome,
               QStringLiteral("The file holds no risk parameters (no pointInTime with a clearingOrg)."));
        return outcome;
    }

    moveHolidayExpiry(read.rows);
    const std::vector<ConflictingContract> conflicts = removeDuplicateContracts(read.rows);
    // Runs on the rows that will really be stored, so a dropped duplicate cannot refuse the file.
    // The first misfit ends the import before the store's replaceAll is called.
    for (const Row& row : read.rows) {
        const QString problem = RiskParamStore::misfit(row);
        if (!problem.isEmpty()) {
            // The line number goes in first and the two texts together, so a percent sign in the
            // file name is not taken for a placeholder.
            failed(outcome, QStringLiteral("The value at line %1 of the file %2 cannot be stored: %3.")
                                .arg(row.line)
                                .arg(request.fileName, problem));
            return outcome;
        }
    }

    try {
        // From here on the user can no longer cancel, as progress is not passed along.
        RiskParamStore(db_).replaceAll(fileDate, read.rows);
    } catch (const db::DbError& e) {
        failed(outcome, e.message() + QStringLiteral("\nThe import was rolled back."));
        return outcome;
    }
    outcome.changed = true;
    // This is the reader's counter, not the number of rows stored: duplicates removed above still
    // count, as do the extra spread rates.
    outcome.records = read.records;
    QString text = QStringLiteral("Risk Parameter File Successfully Imported");
    for (const QString& warning : {conflictWarning(conflicts, QStringLiteral("FUT")),
                                   conflictWarning(conflicts, QStringLiteral("OPT"))})
        if (!warning.isEmpty()) text += QStringLiteral("\n\n") + warning;
    outcome.addMessage(text, QStringLiteral("Message"),
                       conflicts.empty() ? msg::Icon::Information : msg::Icon::Warning);
    return outcome;
}

}  // namespace market::riskparam
