/*
 * Replaces or extends the '13' rows of sysadm.fotrnmast, from a position file or over the
 * back-office link, and turns the result into a message. Both imports check their whole input
 * first, then open a transaction, delete, write through an OpeningWriter and commit; a return or
 * throw before the commit leaves the old rows in place. An empty Outcome means the user cancelled.
 * importFile does not ask about a date already imported, so alreadyImported has to be called
 * first. A database error passes through importFile, while importBackOffice turns it into a
 * message.
 */
#include "imports/positions/openingpositionimport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include "core/appsettings.h"
#include "core/base/fieldreader.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/linkdatabase.h"
#include "imports/positions/backofficepositions.h"
#include "imports/positions/positionstore.h"

namespace positions::opening {

namespace {

const QString kValidate = QStringLiteral("Validate");
const QString kMessage = QStringLiteral("Message");
const QString kError = QStringLiteral("Error");
constexpr qint64 kProgressStep = 2000;

// Sets neither changed nor records: those are set only once a transaction has been committed.
core::Outcome refusal(const QString& text, const QString& title, msg::Icon icon) {
    core::Outcome outcome;
    outcome.addMessage(text, title, icon);
    return outcome;
}

}  // namespace

const QString OpeningPositionImport::kAlreadyImported =
    QStringLiteral("Position File Already Imported for this Date!");

bool OpeningPositionImport::alreadyImported(const Request& request) {
    const QDate day = dates::fromText(request.tradeDate);
    return day.isValid() && ps03::PositionStore(db_).hasOpeningPositions(day);
}

core::Outcome OpeningPositionImport::importFile(const Request& request, core::Progress& progress) {
    const QDate day = dates::fromText(request.tradeDate);
    if (!day.isValid()) return refusal(QStringLiteral("Invalid Date"), QString(), msg::Icon::None);

    // The whole file is read and checked before anything is deleted; its rows are read again
    // from the very bytes checked as they are stored, so none is held meanwhile.
    QByteArray data;
    // Counted in the checking pass and used three times: to refuse a file without positions, as
    // the number of sequence values the writer takes, and as the record count reported.
    qint64 lines = 0;
    if (!request.deleteOnly) {
        QFile source(request.fileName);
        if (request.fileName.isEmpty() || !QFileInfo(request.fileName).isFile() ||
            !source.open(QIODevice::ReadOnly))
            return refusal(QStringLiteral("Invalid or Missing File!"), kValidate, msg::Icon::Information);
        data = source.readAll();
        // The buffer reads data in place, so data must outlive both passes and stay unchanged
        // between them.
        QBuffer checked(&data);
        checked.open(QIODevice::ReadOnly);
        bool cancelled = false;
        const QString error = forEachLine(checked, request.layout, day, [&](const ps03::OpeningRow&) {
            // Cancel is looked at once per 2000 lines: a file of 4500 lines looks at 2000 and
            // 4000, and a later cancel is caught just before the commit.
            if (++lines % kProgressStep == 0) {
                progress.setValue(lines);
                cancelled = progress.isCancelled();
            }
            return !cancelled;
        });
        // Tested before the error and the line count, since a cancelled pass stops early and
        // proves nothing about the rest of the file.
        if (cancelled) return {};
        const QString fileName = core::shownField(QFileInfo(request.fileName).fileName());
        if (!error.isEmpty())
            return refusal(error + QStringLiteral("\nFile: ") + fileName, kValidate, msg::Icon::Warning);
        if (lines == 0)
            return refusal(QStringLiteral("The file holds no position line.\nFile: ") + fileName, kValidate,
                           msg::Icon::Warning);
    }

    core::Outcome outcome;
    ps03::PositionStore store(db_);
    db::Transaction tx(db_);
    // Append Only leaves the date's rows and adds the file's to them, so the same file imported
    // twice that way is stored twice.
    if (!request.layout.appendOnly) store.deleteOpeningPositions(day);
    if (request.deleteOnly) {
        tx.commit();
        outcome.changed = true;
        outcome.addMessage(QStringLiteral("Import Cancelled Successfully"), kMessage, msg::Icon::Information);
        return outcome;
    }
    {
        // The writer lives in its own block so that its load is finished and closed before the
        // next statement uses the connection.
        ps03::PositionStore::OpeningWriter writer(db_, day, lines);
        QBuffer stored(&data);
        stored.open(QIODevice::ReadOnly);
        const QString error = forEachLine(stored, request.layout, day, [&](const ps03::OpeningRow& row) {
            writer.add(row);
            return true;
        });
        // Leaves tx uncommitted, so the delete above and the rows already added are undone
        // together.
        if (!error.isEmpty()) return refusal(error, kValidate, msg::Icon::Warning);
        writer.finish();
    }
    // Norvath's files carry the BSX positions, which the desk does not keep.
    if (request.layout.layout == Layout::Norvath) store.deleteOpeningPositions(day, QStringLiteral("BSX"));
    // Last chance to cancel: the rows are written but not committed, and returning here undoes
    // them.
    if (progress.isCancelled()) return {};
    tx.commit();
    outcome.changed = true;
    outcome.records = lines;
    outcome.addMessage(QStringLiteral("Position File Imported Successfully"), kMessage,
                       msg::Icon::Information);
    return outcome;
}

core::Outcome OpeningPositionImport::importBackOffice(const Request& request, core::Progress& progress) {
    const QDate businessDate = dates::fromText(request.businessDate);
    if (!businessDate.isValid())
        return refusal(QStringLiteral("The business date is not set."), kError, msg::Icon::Warning);
    // The transaction lies inside the try block, so it has been rolled back by the time a handler
    // builds its message.
    try {
        const core::AppSettings settings(request.settingsFile.isEmpty() ? core::AppSettings::defaultFilePath()
                                                                        : request.settingsFile);
        const std::unique_ptr<db::Database> backOffice =
            core::openLinkDatabase(settings, request.linkProfile, QStringLiteral("The back-office database"));
        const std::optional<QDate> rateDate = backoffice::latestRateDate(*backOffice);
        if (!rateDate) return refusal(QStringLiteral("Closing Rates not Found"), kError, msg::Icon::Critical);
        const backoffice::OpenPositions positions(*backOffice, businessDate, *rateDate,
                                                  backoffice::ignoredClients(request.ignoredClients));
        // Cancel is looked at just here, after the back office has been read; from the delete on,
        // the import runs to its end.
        if (progress.isCancelled()) return {};
        // Every position is checked before any is deleted: one the desk cannot store refuses
        // them all.
        if (const QString problems = backoffice::unstorable(positions); !problems.isEmpty())
            return refusal(QStringLiteral("The back office's open positions cannot be imported:\n") +
                               problems + QStringLiteral("\nNothing has been imported."),
                           kValidate, msg::Icon::Warning);

        ps03::PositionStore store(db_);
        db::Transaction tx(db_);
        store.deleteOpeningPositions();
        // Every row with TRN_SLNO 0: no sequence values are taken, so the rows need not be counted first.
        ps03::PositionStore::OpeningWriter writer(db_, businessDate, 0, 0);
        positions.forEachRow([&](const ps03::OpeningRow& row) { writer.add(row); });
        // The rows were not counted beforehand, so the number reported is the writer's own.
        const qint64 written = writer.finish();
        tx.commit();
        core::Outcome outcome;
        outcome.changed = true;
        outcome.records = written;
        outcome.addMessage(QStringLiteral("Successfully Updated"), kMessage, msg::Icon::Information);
        return outcome;
    } catch (const core::LinkUnavailable& e) {
        return refusal(e.text(), kError, msg::Icon::Warning);
    } catch (const db::DbError& e) {
        return refusal(e.message(), kError, msg::Icon::Warning);
    }
}

}  // namespace positions::opening
