/*
 * Checks a margin file completely, then stores it in one transaction. run() has readExposureFile()
 * parse the file, compares the layout its heading names with the one requested, and tests each
 * record for its fit to the tables and for a percentage from 0 to 100. Only then does it open the
 * transaction and hand the records one by one to store(), which chooses between insert and update.
 * Refusals and database errors come back as messages in the Result; a cancelled run returns an
 * empty one.
 */
#include "imports/market/exposuremarginimport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/base/progress.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "imports/market/exposuremarginstore.h"

namespace market::exposure {

namespace {

const QString kValidate = QStringLiteral("Validate");
const QString kUnchanged = QStringLiteral("Nothing has been imported.");

Result refused(const QString& text) {
    Result result;
    result.outcome.addMessage(text + QLatin1Char('\n') + kUnchanged, kValidate, msg::Icon::Warning);
    return result;
}

// The refusal of a percentage file whose heading names the other layout than the "New Format"
// box chose, saying how to set the box.
QString otherLayout(const QString& name, Format headingFormat) {
    if (headingFormat == Format::New)
        return QStringLiteral(
                   "The heading line of the file %1 names the new layout (field 3 \"Instrument Type\", the "
                   "percentage in field 6), but \"New Format\" is cleared: tick \"New Format\" and import "
                   "again.")
            .arg(name);
    return QStringLiteral(
               "The heading line of the file %1 names the old layout (five fields, the percentage in field "
               "5), "
               "but \"New Format\" is ticked: clear \"New Format\" and import again.")
        .arg(name);
}

// Stores one record; returns the symbols it added to SYSADM.FOMTMPER.
int store(ExposureMarginStore& store, Format format, const Record& record) {
    switch (format) {
        case Format::Old:
            // The table was emptied: a symbol the file lists again updates the row it added.
            if (!store.hasInstrument(record.symbol))
                return store.insertPercentage(record.symbol, record.percent);
            store.setPercentage(record.symbol, record.percent);
            return 0;
        case Format::New: {
            // For an unlisted symbol only an OTH line adds a row; a line of another category
            // stores nothing, and a later OTH line is still an insert. For a listed symbol OTH
            // sets the exposure percentage and any other category the out-of-the-money one.
            const bool exposure = record.category == QLatin1String("OTH");
            if (!store.hasInstrument(record.symbol)) {
                if (exposure) return store.insertPercentage(record.symbol, record.percent);
            } else if (exposure) {
                store.setPercentage(record.symbol, record.percent);
            } else {
                store.setOutOfTheMoney(record.symbol, record.percent);
            }
            return 0;
        }
        case Format::Series:
            store.insertSeries(record);
            return 0;
    }
    // Reached only by a value outside the enumerators.
    return 0;
}

// The sentence after the success words when symbols were added: the old layout's file replaces
// the list, the new layout's adds the symbols the list lacked; each carries the file's percentage.
QString addedSymbols(Format format, qint64 added) {
    const QString noun = added == 1 ? QStringLiteral("symbol") : QStringLiteral("symbols");
    if (format == Format::Old)
        return QStringLiteral(
                   "%1 %2 added to the exposure margin list at the file's percentages, in place of those "
                   "it held.")
            .arg(added)
            .arg(noun);
    return QStringLiteral("%1 new %2 added to the exposure margin list at the file's percentages.")
        .arg(added)
        .arg(noun);
}

}  // namespace

Format formatOf(const Request& request) {
    // The option series wins: with both flags set, newFormat is ignored.
    if (request.optionSeries) return Format::Series;
    return request.newFormat ? Format::New : Format::Old;
}

Result ExposureMarginImport::run(const Request& request, core::Progress& progress) {
    const QString name = request.fileName.trimmed();
    if (name.isEmpty()) {
        Result result;
        result.outcome.addMessage(QStringLiteral("File Name Can't Blank"), kValidate, msg::Icon::Warning);
        return result;
    }
    // From here on the trimmed name is the one tested, opened and shown.
    if (!QFileInfo(name).isFile()) return refused(QStringLiteral("The file %1 does not exist.").arg(name));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("The file %1 cannot be opened: %2").arg(name, file.errorString()));
    const Format format = formatOf(request);
    FileRead read = readExposureFile(file, format, progress);
    file.close();
    if (read.cancelled) return {};
    if (read.lines == 0) return refused(QStringLiteral("The file %1 is empty.").arg(name));
    // Judged before the line problems: an old-layout file of five fields read as the new one fails
    // on each record line for want of field 6, and the heading explains that better than the list
    // would. A heading that names no layout passes.
    if (format != Format::Series && read.headingFormat && *read.headingFormat != format)
        return refused(otherLayout(name, *read.headingFormat));
    if (!read.error.isEmpty()) return refused(read.error + QStringLiteral("\nFile: ") + name);
    // The old layout's import empties the list before storing, so a file without a record would
    // leave nothing in it.
    if (format == Format::Old && read.records.empty())
        return refused(QStringLiteral("The file holds no exposure margin line; the percentages are kept."));
    QStringList misfits;
    qint64 misfitCount = 0;
    for (const Record& record : read.records) {
        // The fit to the tables is tested first and the range only when it holds, so a record
        // gives at most one problem.
        QString problem = ExposureMarginStore::misfit(format, record);
        if (!problem.isEmpty()) {
            problem = QStringLiteral("Line %1 cannot be stored: %2.").arg(record.line).arg(problem);
        } else if (record.percent.sign() < 0 || record.percent > core::Decimal(100)) {
            // A percentage of a position's value: nothing below 0 or above the whole value.
            problem = QStringLiteral("Line %1, field %2 (percentage): %3 is outside 0 to 100.")
                          .arg(record.line)
                          .arg(percentageField(format))
                          .arg(QString::fromStdString(record.percent.toShortString()));
        }
        // Each problem is counted, but only the first kMaxProblemLines texts are kept; with three
        // beyond that, the message ends in "... and 3 more."
        if (!problem.isEmpty() && ++misfitCount <= kMaxProblemLines) misfits << problem;
    }
    if (misfitCount > 0)
        return refused(problemList(misfits, misfitCount) + QStringLiteral("\nFile: ") + name);

    Result result;
    qint64 added = 0;
    try {
        ExposureMarginStore tables(db_);
        // Declared after the store, so it is destroyed first; leaving the block early, by return
        // or exception, rolls the work back.
        db::Transaction tx(db_);
        QString status = QStringLiteral("0");
        progress.setStatus(status);
        // The new layout deletes nothing: it updates the rows already there and adds to them.
        if (format == Format::Old) tables.deleteAllPercentages();
        if (format == Format::Series) tables.deleteAllSeries();
        qint64 stored = 0;
        for (const Record& record : read.records) {
            // Asked before each record, so a cancel that arrives after the last one is stored no
            // longer stops the commit.
            if (progress.isCancelled()) return {};  // rolled back
            added += store(tables, format, record);
            status = QStringLiteral("Importing For ") + record.first;
            progress.setStatus(status);
            progress.setValue(++stored);
        }
        tx.commit();
        // Filled only after the commit. Without a record the status stays "0" and the outcome's
        // count is not set.
        result.status = status;
        if (stored > 0) result.outcome.records = stored;
    } catch (const db::DbError& e) {
        Result failed;
        failed.outcome.addMessage(e.message() + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"),
                                  msg::Icon::Critical);
        return failed;
    }
    result.outcome.changed = true;
    QString done = QStringLiteral("Data Import Complete.");
    // One line, as the window's status shows it.
    if (added > 0) done += QLatin1Char(' ') + addedSymbols(format, added);
    result.outcome.addMessage(done);
    return result;
}

}  // namespace market::exposure
