#include <QFileInfo>

#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/loader.h"
#include "core/schema/programtables.h"
#include "imports/market/cnreaders.h"

namespace market::closingprice {

namespace {

// The staging table's columns in the file's order: every field trimmed but the lot size and the
// closing price.
db::LoaderControl cnLoaderControl() {
    db::LoaderControl control;
    control.table = schema::cnLoaderTable();
    for (const db::Column& column : control.table.columns) {
        const bool asWritten =
            column.name == QLatin1String("LOTSIZE") || column.name == QLatin1String("CLOSPRICE");
        control.fields.append(db::LoaderField{column.name, !asWritten});
    }
    return control;
}

core::Outcome refused(const QString& text, const QString& title, msg::Icon icon) {
    core::Outcome outcome;
    outcome.records = 0;
    outcome.addMessage(text, title, icon);
    return outcome;
}

}  // namespace

std::optional<core::Outcome> CnLoaderReader::check(ReadContext& context) {
    const QString& name = context.request.fileName;
    if (name.isEmpty() || !QFileInfo(name).isFile()) return cnmessage::missingFile();

    const db::LoaderReport report = db::loadFile(context.db, cnLoaderControl(), name, context.progress);
    if (report.rejected > 0) {
        QString text = QStringLiteral("import Aborted");
        if (!report.rejects.isEmpty()) {
            const db::LoaderReject& first = report.rejects.first();
            text += QStringLiteral("\nLine %1: %2").arg(first.line).arg(first.reason);
        }
        return refused(text, QString(), msg::Icon::None);
    }
    if (report.loaded == 0) return cnmessage::emptyFile();

    ClosingPriceStore store(context.db);
    for (const QString& tradeDate : store.stagedTexts(QStringLiteral("WDATE"))) {
        if (dates::parseFileDate(tradeDate) != context.day)
            return refused(QStringLiteral("File Doesn't belong to given date"), QStringLiteral("Message"),
                           msg::Icon::Information);
    }
    expiries_.clear();
    for (const QString& text : store.stagedTexts(QStringLiteral("EXPIRYDATE"))) {
        const std::optional<QDate> expiry = dates::parseFileDate(text);
        if (!expiry) {
            return refused(
                text.isEmpty()
                    ? QStringLiteral("A line of the file has no expiry date.")
                    : QStringLiteral("The expiry date \"%1\" of the file is not a date.").arg(text),
                QStringLiteral("Validate"), msg::Icon::Warning);
        }
        expiries_.append({text, *expiry});
    }
    return std::nullopt;
}

core::Outcome CnLoaderReader::store(ReadContext& context) {
    ClosingPriceStore store(context.db);
    store.movePrices(context.day, expiries_);
    store.setNearMonthLotSizes(context.day, nearMonthExpiries(store.expiries(context.day), std::nullopt),
                               true);
    const qint64 contracts = store.storeContracts(expiries_);
    context.progress.setValue(contracts);
    return cnmessage::imported(contracts);
}

}  // namespace market::closingprice
