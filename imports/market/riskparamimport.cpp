#include "imports/market/riskparamimport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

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

}  // namespace

void moveHolidayExpiry(std::vector<Row>& rows) {
    const QDate from(2014, 4, 23);
    const QDate to(2014, 4, 24);
    for (Row& row : rows)
        if (row.expiry == from) row.expiry = to;
}

void removeDuplicateFuturePrices(std::vector<Row>& rows) {
    QHash<QString, QList<QDate>> seen;  // symbol -> expiries that have their price row
    std::erase_if(rows, [&](const Row& row) {
        if (row.instrumentType != QLatin1String("C") || row.indexType != QLatin1String("FUT") ||
            !row.expiry.isValid() || RiskParamStore::storedPrice(row) == 0)
            return false;
        QList<QDate>& expiries = seen[row.symbol];
        if (expiries.contains(row.expiry)) return true;
        expiries.append(row.expiry);
        return false;
    });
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
    removeDuplicateFuturePrices(read.rows);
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
    outcome.addMessage(QStringLiteral("Risk Parameter File Successfully Imported"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace market::riskparam
