#include "imports/positions/positionfileimport.h"

#include <QBuffer>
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

// The file read and checked whole: its bytes (stored as they were checked), what the rebuild
// needs of its lines and the position dates they carry.
struct CheckedFile {
    bool missing = false;  // no file of that name to read
    std::optional<core::Outcome> refusal;
    bool cancelled = false;
    QByteArray data;
    std::vector<OpeningRow> rows;
    QList<QDate> dates;  // in order, each once
    qint64 lines = 0;
};

CheckedFile checkFile(const QString& fileName, const QDate& windowDate, core::Progress& progress) {
    CheckedFile checked;
    QFile file(fileName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        checked.missing = true;
        return checked;
    }
    // Read at once: the lines are stored from the very bytes they were checked in.
    checked.data = file.readAll();
    QBuffer buffer(&checked.data);
    buffer.open(QIODevice::ReadOnly);
    const QString error = forEachLine(buffer, windowDate, [&](const PositionLine& line) {
        checked.rows.push_back(openingRowOf(line));
        if (!checked.dates.contains(line.positionDate)) checked.dates << line.positionDate;
        if (++checked.lines % 2000 == 0) {
            progress.setValue(checked.lines);
            checked.cancelled = progress.isCancelled();
        }
        return !checked.cancelled;
    });
    std::sort(checked.dates.begin(), checked.dates.end());
    if (checked.cancelled) return checked;
    if (!error.isEmpty())
        checked.refusal = lineRefusal(error, fileName);
    else if (checked.lines == 0)
        checked.refusal =
            refusal(QStringLiteral("The file holds no position line."), kValidate, msg::Icon::Warning);
    return checked;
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

// The position dates an import replaces: the file's own (the dates its rows carry); the date
// box's where nothing is read (Delete Only) or there is no file to read.
QList<QDate> replacedDates(const Request& request, const CheckedFile& file) {
    if (request.deleteOnly || file.missing || file.dates.isEmpty())
        return {dates::fromText(request.positionDate)};
    return file.dates;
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

    // The file is read and checked whole before anything is deleted; what the rebuild needs of
    // each line is kept, the lines themselves are read again as they are stored.
    CheckedFile file;
    if (!request.deleteOnly) {
        file = checkFile(request.fileName, day, progress);
        if (file.cancelled) return {};
        if (file.refusal) return *file.refusal;
    }
    PositionStore store(db_);
    const QList<QDate> replaced = replacedDates(request, file);
    const bool load = !anyImported(store, replaced) || request.replaceImported;
    if (load && !request.deleteOnly && file.missing)
        return refusal(QStringLiteral("Invalid or Missing File!"), kValidate);

    core::Outcome outcome;
    db::Transaction tx(db_);
    if (load) {
        for (const QDate& replacedDay : replaced) store.deletePositions(replacedDay);
        if (request.deleteOnly) {
            outcome.addMessage(QStringLiteral("Import Cancelled Successfully"), kMessage,
                               msg::Icon::Information);
        } else {
            PositionStore::PositionWriter writer(db_);
            QBuffer buffer(&file.data);
            buffer.open(QIODevice::ReadOnly);
            const QString error = forEachLine(buffer, day, [&](const PositionLine& line) {
                writer.add(line);
                return true;
            });
            if (!error.isEmpty()) return refusal(error, kValidate, msg::Icon::Warning);
            writer.finish();
            outcome.records = file.lines;
            progress.setValue(*outcome.records);
            // Contracts expiring on a position date are not carried forward from it.
            for (const QDate& replacedDay : replaced) store.deleteExpiring(replacedDay);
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
    if (load && !request.deleteOnly && replaced.size() == 1) {
        rebuild.loadedRows = &file.rows;
        rebuild.loadedDate = replaced.front();
    }
    store.rebuildOpeningPositions(rebuild);
    tx.commit();
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("Position File Imported Successfully"), kMessage,
                       msg::Icon::Information);
    return outcome;
}

}  // namespace positions::ps03
