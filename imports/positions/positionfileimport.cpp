#include "imports/positions/positionfileimport.h"

#include <QFile>
#include <QFileInfo>

#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/transaction.h"
#include "imports/positions/positionstore.h"
#include "imports/positions/ps03file.h"

namespace positions::ps03 {

namespace {

const QString kValidate = QStringLiteral("Validate");
const QString kMessage = QStringLiteral("Message");

core::Outcome refusal(const QString& text, const QString& title, msg::Icon icon = msg::Icon::Information) {
    core::Outcome outcome;
    outcome.addMessage(text, title, icon);
    return outcome;
}

}  // namespace

const QString PositionFileImport::kAlreadyImported =
    QStringLiteral("Position File Already Imported for this Date!");

Precheck PositionFileImport::precheck(const Request& request) {
    Precheck check;
    if (request.proCode.isEmpty()) {
        check.refusal = refusal(QStringLiteral("PRO Code is Missing!"), kValidate);
        return check;
    }
    PositionStore store(db_);
    // The previous closing date's prices must be in before the positions are priced at them.
    const QDate closing = dates::fromText(request.previousClosDate);
    if (!closing.isValid() || !store.hasClosingPrices(closing)) {
        check.refusal =
            refusal(QStringLiteral("CN File not Imported for : ") + request.previousClosDate, kMessage);
        return check;
    }
    const QDate day = dates::fromText(request.positionDate);
    if (!day.isValid()) {
        check.refusal = refusal(QStringLiteral("Invalid Date"), QString(), msg::Icon::None);
        return check;
    }
    check.alreadyImported = store.hasPositions(day);
    return check;
}

core::Outcome PositionFileImport::run(const Request& request, core::Progress& progress) {
    const Precheck check = precheck(request);
    if (check.refusal) return *check.refusal;
    const QDate day = dates::fromText(request.positionDate);
    const QDate businessDate = dates::fromText(request.businessDate);
    if (!businessDate.isValid())
        return refusal(QStringLiteral("The business date is not set."), kValidate, msg::Icon::Warning);
    const bool load = !check.alreadyImported || request.replaceImported;

    // The file is read and checked whole before anything is deleted; what the rebuild needs of
    // each line is kept, the lines themselves are read again as they are stored.
    QByteArray data;
    std::vector<OpeningRow> loadedRows;
    qint64 lines = 0;
    if (load && !request.deleteOnly) {
        QFile file(request.fileName);
        if (request.fileName.isEmpty() || !QFileInfo(request.fileName).isFile() ||
            !file.open(QIODevice::ReadOnly))
            return refusal(QStringLiteral("Invalid or Missing File!"), kValidate);
        data = file.readAll();
        bool cancelled = false;
        const QString error = forEachLine(data, [&](const PositionLine& line) {
            // A line of another position date is read back with that date's rows.
            if (line.positionDate == day) loadedRows.push_back(openingRowOf(line));
            if (++lines % 2000 == 0) {
                progress.setValue(lines);
                cancelled = progress.isCancelled();
            }
            return !cancelled;
        });
        if (cancelled) return {};
        if (!error.isEmpty()) return refusal(error, kValidate, msg::Icon::Warning);
        if (lines == 0)
            return refusal(QStringLiteral("The file holds no position line."), kValidate, msg::Icon::Warning);
    }

    core::Outcome outcome;
    PositionStore store(db_);
    db::Transaction tx(db_);
    if (load) {
        store.deletePositions(day);
        if (request.deleteOnly) {
            outcome.addMessage(QStringLiteral("Import Cancelled Successfully"), kMessage,
                               msg::Icon::Information);
        } else {
            PositionStore::PositionWriter writer(db_);
            forEachLine(data, [&](const PositionLine& line) {
                writer.add(line);
                return true;
            });
            writer.finish();
            outcome.records = lines;
            progress.setValue(*outcome.records);
            // Contracts expiring on the date are not carried forward.
            store.deleteExpiring(day);
        }
    }
    if (progress.isCancelled()) return {};
    PositionStore::Rebuild rebuild;
    rebuild.businessDate = businessDate;
    rebuild.previousClosDate = dates::fromText(request.previousClosDate);
    rebuild.proCode = request.proCode;
    rebuild.memberId = request.memberId;
    rebuild.excludePro = request.excludePro;
    if (load && !request.deleteOnly) {
        rebuild.loadedRows = &loadedRows;
        rebuild.loadedDate = day;
    }
    store.rebuildOpeningPositions(rebuild);
    tx.commit();
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("Position File Imported Successfully"), kMessage,
                       msg::Icon::Information);
    return outcome;
}

}  // namespace positions::ps03
