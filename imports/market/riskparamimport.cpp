#include "imports/market/riskparamimport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <map>
#include <utility>

#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/progress.h"
#include "imports/market/riskparamstore.h"

namespace market::riskparam {

namespace {

const QString kUnchanged = QStringLiteral("The risk parameters have not been changed.");

void failed(core::Outcome& outcome, const QString& text) {
    outcome.records = 0;
    outcome.addMessage(text + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"),
                       msg::Icon::Information);
}

// The futures listed twice with different arrays, one a line; the first ten of them when there
// are more.
QString conflictWarning(const std::vector<ConflictingFuture>& conflicts) {
    constexpr std::size_t kShown = 10;
    QString text = QStringLiteral(
        "Warning: these futures are listed more than once in the file with different risk arrays; "
        "every one of their arrays was stored:");
    for (std::size_t i = 0; i < conflicts.size() && i < kShown; ++i) {
        const ConflictingFuture& future = conflicts[i];
        QStringList lines;
        for (const qint64 line : future.lines) lines << QString::number(line);
        text += QStringLiteral("\n%1 expiring %2 (lines %3)")
                    .arg(future.symbol, dates::toText(future.expiry), lines.join(QStringLiteral(", ")));
    }
    if (conflicts.size() > kShown)
        text += QStringLiteral("\nand %1 more.").arg(static_cast<qulonglong>(conflicts.size() - kShown));
    return text;
}

}  // namespace

void moveHolidayExpiry(std::vector<Row>& rows) {
    const QDate from(2014, 4, 23);
    const QDate to(2014, 4, 24);
    for (Row& row : rows)
        if (row.expiry == from) row.expiry = to;
}

std::vector<ConflictingFuture> removeDuplicateFutures(std::vector<Row>& rows) {
    struct Future {
        bool priced = false;                         // its price row is kept
        std::vector<std::array<double, 16>> arrays;  // the arrays of its risk rows kept
        QList<qint64> lines;                         // and their lines
    };
    using Key = std::pair<QString, qint64>;  // symbol, expiry day
    std::map<Key, Future> futures;
    std::vector<const std::pair<const Key, Future>*> conflicting;
    std::erase_if(rows, [&](const Row& row) {
        if (row.indexType != QLatin1String("FUT") || !row.expiry.isValid()) return false;
        const bool priceRow = row.instrumentType == QLatin1String("C");
        if (!priceRow && !row.instrumentType.isEmpty()) return false;
        if (priceRow && RiskParamStore::storedPrice(row) == 0) return false;
        auto& entry = *futures.try_emplace(Key(row.symbol, row.expiry.toJulianDay())).first;
        Future& future = entry.second;
        if (priceRow) {
            if (future.priced) return true;
            future.priced = true;
            return false;
        }
        for (const std::array<double, 16>& kept : future.arrays)
            if (RiskParamStore::sameStoredRisk(kept, row.risk)) return true;
        future.arrays.push_back(row.risk);
        future.lines.append(row.line);
        if (future.arrays.size() == 2) conflicting.push_back(&entry);
        return false;
    });
    std::vector<ConflictingFuture> result;
    result.reserve(conflicting.size());
    for (const auto* entry : conflicting)
        result.push_back(
            {entry->first.first, QDate::fromJulianDay(entry->first.second), entry->second.lines});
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
    ReadResult read = readRiskParamFile(file, progress);
    file.close();
    if (read.cancelled) {
        outcome.records = 0;
        return outcome;
    }
    if (!read.error.isEmpty()) {
        failed(outcome, QStringLiteral("The file is not a complete risk parameter file: %1 (line %2).")
                            .arg(read.error)
                            .arg(read.errorLine));
        return outcome;
    }
    if (read.rows.empty()) {
        failed(outcome,
               QStringLiteral("The file holds no risk parameters (no pointInTime with a clearingOrg)."));
        return outcome;
    }

    moveHolidayExpiry(read.rows);
    const std::vector<ConflictingFuture> conflicts = removeDuplicateFutures(read.rows);
    for (const Row& row : read.rows) {
        const QString problem = RiskParamStore::misfit(row);
        if (!problem.isEmpty()) {
            failed(outcome,
                   QStringLiteral("The value at line %1 cannot be stored: %2.").arg(row.line).arg(problem));
            return outcome;
        }
    }

    try {
        RiskParamStore(db_).replaceAll(fileDate, read.rows);
    } catch (const db::DbError& e) {
        failed(outcome, e.message() + QStringLiteral("\nThe import was rolled back."));
        return outcome;
    }
    outcome.changed = true;
    outcome.records = read.records;
    if (conflicts.empty()) {
        outcome.addMessage(QStringLiteral("Risk Parameter File Successfully Imported"),
                           QStringLiteral("Message"), msg::Icon::Information);
    } else {
        outcome.addMessage(QStringLiteral("Risk Parameter File Successfully Imported") +
                               QStringLiteral("\n\n") + conflictWarning(conflicts),
                           QStringLiteral("Message"), msg::Icon::Warning);
    }
    return outcome;
}

}  // namespace market::riskparam
