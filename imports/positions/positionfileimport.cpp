#include "imports/positions/positionfileimport.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/base/fieldreader.h"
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

// A faulty line: the line and field, then the file they are in.
core::Outcome lineRefusal(const QString& error, const QString& fileName) {
    return refusal(error + QStringLiteral("\nFile: ") + core::shownField(QFileInfo(fileName).fileName()),
                   kValidate, msg::Icon::Warning);
}

// The file read once, each line checked and, while the load goes on, stored as it is read: a
// position date is replaced on its first line, so the rows of each date the file carries are
// the file's. When a date of the file already has rows and the user did not agree to import it
// again, nothing of the file is kept (the load's savepoint is rolled back) and the rest of the
// file is only checked. A refusal or a cancel leaves the caller's transaction to roll back.
struct LoadedFile {
    bool missing = false;  // no file of that name to read
    std::optional<core::Outcome> refusal;
    bool cancelled = false;
    bool loaded = false;                   // the file's lines replaced the rows of their dates
    core::ChunkedVector<OpeningRow> rows;  // what the rebuild needs of the lines loaded
    QList<QDate> dates;                    // in order, each once
    qint64 lines = 0;
};

LoadedFile loadFile(db::Database& db, const Request& request, const QDate& windowDate,
                    core::Progress& progress) {
    LoadedFile loaded;
    QFile file(request.fileName);
    if (request.fileName.isEmpty() || !QFileInfo(request.fileName).isFile() ||
        !file.open(QIODevice::ReadOnly)) {
        loaded.missing = true;
        return loaded;
    }
    PositionStore store(db);
    db::Transaction load(db);
    bool loading = true;
    std::optional<PositionStore::PositionWriter> writer;
    QDate lastDate;
    const QString error = forEachLine(file, windowDate, [&](const PositionLine& line) {
        if (line.positionDate != lastDate && !loaded.dates.contains(line.positionDate)) {
            loaded.dates << line.positionDate;
            if (loading) {
                // The connection takes no other statement while the writer's load is open.
                if (writer) writer->finish();
                writer.reset();
                if (!request.replaceImported && store.hasPositions(line.positionDate)) {
                    loading = false;
                    load.rollback();
                    loaded.rows = {};
                } else {
                    store.deletePositions(line.positionDate);
                    writer.emplace(db);
                }
            }
        }
        lastDate = line.positionDate;
        if (loading) {
            writer->add(line);
            loaded.rows.push_back(openingRowOf(line));
        }
        if (++loaded.lines % 2000 == 0) {
            progress.setValue(loaded.lines);
            loaded.cancelled = progress.isCancelled();
        }
        return !loaded.cancelled;
    });
    std::sort(loaded.dates.begin(), loaded.dates.end());
    if (loaded.cancelled) return loaded;
    if (!error.isEmpty()) {
        loaded.refusal = lineRefusal(error, request.fileName);
    } else if (loaded.lines == 0) {
        loaded.refusal =
            refusal(QStringLiteral("The file holds no position line."), kValidate, msg::Icon::Warning);
    } else if (loading) {
        writer->finish();
        writer.reset();
        // Contracts expiring on a position date are not carried forward from it.
        for (const QDate& day : loaded.dates) store.deleteExpiring(day);
        load.commit();
        loaded.loaded = true;
    }
    return loaded;
}

// The refusals that come before the file: PRO code, closing prices, the date.
std::optional<core::Outcome> requestRefusal(db::Database& db, const Request& request) {
    if (request.proCode.isEmpty()) return refusal(QStringLiteral("PRO Code is Missing!"), kValidate);
    // The previous closing date's prices must be in before the positions are priced at them.
    const QDate closing = dates::fromText(request.previousClosDate);
    if (!closing.isValid() || !PositionStore(db).hasClosingPrices(closing))
        return refusal(QStringLiteral("CN File not Imported for : ") + request.previousClosDate, kMessage);
    if (!dates::fromText(request.positionDate).isValid())
        return refusal(QStringLiteral("Invalid Date"), QString(), msg::Icon::None);
    return std::nullopt;
}

bool anyImported(PositionStore& store, const QList<QDate>& days) {
    for (const QDate& day : days)
        if (store.hasPositions(day)) return true;
    return false;
}

}  // namespace

const QString PositionFileImport::kAlreadyImported =
    QStringLiteral("Position File Already Imported for this Date!");

Precheck PositionFileImport::precheck(const Request& request) {
    Precheck check;
    check.refusal = requestRefusal(db_, request);
    if (check.refusal) return check;
    // The question is asked on the window's side: only the file's first line is read for the
    // date its rows carry (an exchange file is of one date); the import checks the whole file.
    // A missing file is refused once the import would load it.
    const QDate day = dates::fromText(request.positionDate);
    QList<QDate> days{day};
    QFile file(request.fileName);
    if (!request.deleteOnly && !request.fileName.isEmpty() && QFileInfo(request.fileName).isFile() &&
        file.open(QIODevice::ReadOnly)) {
        QDate first;
        const QString error = forEachLine(file, day, [&](const PositionLine& line) {
            first = line.positionDate;
            return false;
        });
        if (!error.isEmpty()) {
            check.refusal = lineRefusal(error, request.fileName);
            return check;
        }
        if (first.isValid()) days = {first};
    }
    PositionStore store(db_);
    check.alreadyImported = anyImported(store, days);
    return check;
}

core::Outcome PositionFileImport::run(const Request& request, core::Progress& progress) {
    if (std::optional<core::Outcome> refused = requestRefusal(db_, request)) return *refused;
    const QDate day = dates::fromText(request.positionDate);
    const QDate businessDate = dates::fromText(request.businessDate);
    if (!businessDate.isValid())
        return refusal(QStringLiteral("The business date is not set."), kValidate, msg::Icon::Warning);

    core::Outcome outcome;
    PositionStore store(db_);
    db::Transaction tx(db_);
    LoadedFile file;
    if (request.deleteOnly) {
        // Delete Only reads nothing: the date box's rows go.
        if (!store.hasPositions(day) || request.replaceImported) {
            store.deletePositions(day);
            outcome.addMessage(QStringLiteral("Import Cancelled Successfully"), kMessage,
                               msg::Icon::Information);
        }
    } else {
        file = loadFile(db_, request, day, progress);
        if (file.cancelled) return {};
        if (file.refusal) return *file.refusal;
        // With no file to read, the date box's date is the one asked about.
        if (file.missing && (!store.hasPositions(day) || request.replaceImported))
            return refusal(QStringLiteral("Invalid or Missing File!"), kValidate);
        if (file.loaded) {
            outcome.records = file.lines;
            progress.setValue(*outcome.records);
        }
    }
    if (progress.isCancelled()) return {};
    PositionStore::Rebuild rebuild;
    rebuild.businessDate = businessDate;
    rebuild.previousClosDate = dates::fromText(request.previousClosDate);
    rebuild.proCode = request.proCode;
    rebuild.memberId = request.memberId;
    rebuild.excludePro = request.excludePro;
    // A file of one date (the exchange's) gives the rebuild its rows; the rows of a file of
    // several dates are read back with every other date's.
    if (file.loaded && file.dates.size() == 1) {
        rebuild.loadedRows = &file.rows;
        rebuild.loadedDate = file.dates.front();
    }
    store.rebuildOpeningPositions(rebuild);
    tx.commit();
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("Position File Imported Successfully"), kMessage,
                       msg::Icon::Information);
    return outcome;
}

}  // namespace positions::ps03
