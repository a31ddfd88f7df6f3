/*
 * Imports a price file by reading its lines into memory and then writing them in bulk, and builds
 * the outcome messages that the loader-based reader uses too. check validates the file and keeps
 * its rows and line count in the reader; store writes them, so it may run only after check has
 * returned no outcome.
 */
#include <QFile>
#include <QFileInfo>

#include "core/base/progress.h"
#include "imports/market/cnpricefile.h"
#include "imports/market/cnreaders.h"

namespace market::closingprice {

namespace cnmessage {

core::Outcome missingFile() {
    core::Outcome outcome;
    outcome.addMessage(QStringLiteral("File Name is Missing or Invalid!"), QStringLiteral("Validate"),
                       msg::Icon::Warning);
    return outcome;
}

core::Outcome emptyFile() {
    core::Outcome outcome;
    outcome.records = 0;
    outcome.addMessage(QStringLiteral("The file holds no price line."), QStringLiteral("Validate"),
                       msg::Icon::Warning);
    return outcome;
}

core::Outcome imported(qint64 records, int addedSymbols) {
    core::Outcome outcome;
    outcome.changed = true;
    outcome.records = records;
    QString text = QStringLiteral("Closing Price Successfully Imported");
    // The second line appears only when symbols were added: 3 of them give "3 new symbols added to
    // the exposure margin list at 10 %."
    if (addedSymbols > 0) {
        text += QStringLiteral("\n%1 added to the exposure margin list at %2 %.")
                    .arg(addedSymbols == 1 ? QStringLiteral("1 new symbol")
                                           : QStringLiteral("%1 new symbols").arg(addedSymbols))
                    .arg(kNewUnderlyingPercent);
    }
    outcome.addMessage(text, QStringLiteral("Message"), msg::Icon::Information);
    return outcome;
}

}  // namespace cnmessage

// An empty optional means that the import may go on; an outcome ends it.
std::optional<core::Outcome> CnLineReader::check(ReadContext& context) {
    const QString& name = context.request.fileName;
    // isFile is false for a directory as well as for a path that does not exist.
    if (name.isEmpty() || !QFileInfo(name).isFile()) return cnmessage::missingFile();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("The file %1 cannot be opened: %2").arg(name, file.errorString()),
                           QStringLiteral("Validate"), msg::Icon::Warning);
        return outcome;
    }
    CnFileRead read = readCnFile(file, context.day, context.progress);
    // Cancelling is tested before the error and ends the import without a message.
    if (read.cancelled) {
        core::Outcome outcome;
        outcome.records = 0;
        return outcome;
    }
    if (!read.error.isEmpty()) {
        core::Outcome outcome;
        outcome.records = read.lines;
        // A file of another date gets an information message, while other errors get a warning.
        if (read.otherDate)
            outcome.addMessage(read.error, QStringLiteral("Message"), msg::Icon::Information);
        else
            outcome.addMessage(read.error, QStringLiteral("Validate"), msg::Icon::Warning);
        return outcome;
    }
    if (read.isEmpty()) return cnmessage::emptyFile();
    // Reached only when the file passed, so a refused file leaves the members untouched.
    rows_ = std::move(read.rows);
    lines_ = read.lines;
    return std::nullopt;
}

core::Outcome CnLineReader::store(ReadContext& context) {
    ClosingPriceStore store(context.db);
    // Must come first: the expiries and lot sizes used next are read back from the day's stored
    // rows.
    store.insertPrices(context.day, rows_);
    // Only expiries from the date on count for the near month; its lot sizes may come from any
    // year's contract of that month.
    store.setNearMonthLotSizes(context.day, nearMonthExpiries(store.expiries(context.day), context.day),
                               false);
    context.progress.setValue(lines_);
    return cnmessage::imported(lines_);
}

}  // namespace market::closingprice
