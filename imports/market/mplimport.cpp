/*
 * Takes a limit file from the disk or the web and puts its records in place of the stored ones.
 * The steps follow one line: settle on a local path, read its bytes into memory, let readMplFile()
 * check them, then have MplStore replace the table inside a transaction. A step that fails returns
 * at once with its message, so the table is touched only after the whole file has passed. A cancel
 * returns without a message.
 */
#include "imports/market/mplimport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include "core/base/progress.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "imports/market/mplfile.h"
#include "imports/market/mplstore.h"

namespace market::limits {

namespace {

const QString kValidate = QStringLiteral("Validate");

MplResult said(const QString& text, const QString& title = kValidate, msg::Icon icon = msg::Icon::Warning) {
    MplResult result;
    result.outcome.addMessage(text, title, icon);
    return result;
}

}  // namespace

MplResult MplImport::run(const MplRequest& request, core::Progress& progress) {
    if (request.fileName.trimmed().isEmpty()) return said(QStringLiteral("File Name Can't Blank"));
    QString fileName = request.fileName;
    QString fetched;
    if (request.fromWeb) {
        try {
            // Both names get the local copy: fileName is what gets read from here on, while
            // fetched goes back in the result, also when a later step refuses the file.
            fetched = fileName =
                core::download(request.downloads.mplSource, QStringLiteral("mpl.csv"), request.downloads);
        } catch (const core::DownloadError& e) {
            return said(QStringLiteral("Unable Read File From Web.\n") + e.reason(), {}, msg::Icon::None);
        }
    }
    if (!QFileInfo(fileName).isFile()) {
        MplResult result = said(QStringLiteral("File Doesn't Exist"));
        result.fetchedFile = fetched;
        return result;
    }
    MplResult result;
    result.fetchedFile = fetched;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome.addMessage(
            QStringLiteral("The file %1 cannot be opened: %2").arg(fileName, file.errorString()),
            QStringLiteral("Error"), msg::Icon::Warning);
        return result;
    }
    // The whole file first: what is stored is what was checked.
    QByteArray contents = file.readAll();
    file.close();
    // The buffer works on contents itself, not on a copy, so contents has to outlive it.
    QBuffer buffer(&contents);
    buffer.open(QIODevice::ReadOnly);
    const MplRead read = readMplFile(buffer, progress);
    if (read.cancelled) return result;
    if (!read.error.isEmpty()) {
        result.outcome.addMessage(read.error + QStringLiteral("\nFile: ") + fileName +
                                      QStringLiteral("\nNothing has been imported."),
                                  kValidate, msg::Icon::Warning);
        return result;
    }
    try {
        db::Transaction tx(db_);
        MplStore(db_).replace(read.records);
        // The last look at the cancel flag: once commit() has run, the new limits stand.
        if (progress.isCancelled()) return result;  // rolled back
        tx.commit();
    } catch (const db::DbError& e) {
        result.outcome.addMessage(e.message(), QStringLiteral("Error"), msg::Icon::Warning);
        return result;
    }
    // Set only past the commit, so a caller that sees it knows the table was replaced.
    result.outcome.changed = true;
    if (!read.records.empty()) result.outcome.records = static_cast<qint64>(read.records.size());
    result.outcome.addMessage(QStringLiteral("File Successfully Updated"), QStringLiteral("Message"),
                              msg::Icon::Information);
    return result;
}

}  // namespace market::limits
