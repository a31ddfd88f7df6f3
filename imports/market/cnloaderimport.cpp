#include <QFileInfo>
#include <QHash>
#include <stdexcept>

#include "core/base/progress.h"
#include "core/base/windows1252.h"
#include "core/dates.h"
#include "core/db/loader.h"
#include "core/schema/programtables.h"
#include "imports/market/cnpricefile.h"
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
    // A line that ends before its closing price is no price line: a reject, never passed over.
    control.minFields = cnfield::kClose;
    return control;
}

core::Outcome refused(const QString& text, const QString& title, msg::Icon icon) {
    core::Outcome outcome;
    outcome.records = 0;
    outcome.addMessage(text, title, icon);
    return outcome;
}

// The staged lines checked as the line-by-line reader checks its lines (CnFileChecks): the file
// read again through the loader, each line that passed the staging columns handed over with its
// line number and nothing written. The staging table holds no line numbers; this pass gives the
// messages theirs.
std::optional<core::Outcome> checkLines(ReadContext& context, const QString& name,
                                        const db::LoaderControl& staged) {
    db::LoaderControl control = staged;
    const auto index = [&](const char* column) {
        for (qsizetype i = 0; i < control.fields.size(); ++i)
            if (control.fields[i].column.compare(QLatin1String(column), Qt::CaseInsensitive) == 0) return i;
        return qsizetype(-1);
    };
    const qsizetype tradeDate = index("WDATE");
    const qsizetype type = index("INSTRUMENT_TYPE");
    const qsizetype symbol = index("SYMBOL");
    const qsizetype expiry = index("EXPIRYDATE");
    const qsizetype strike = index("STRIKEPRICE");
    const qsizetype option = index("OPTIONTYPE");
    const qsizetype lot = index("LOTSIZE");
    const qsizetype close = index("CLOSPRICE");
    for (const qsizetype i : {tradeDate, type, symbol, expiry, strike, option, lot, close})
        if (i < 0) throw std::logic_error("the CN loader control lacks a column the checks read");

    CnFileChecks checks(context.day);
    // A file has a few expiries on many lines: each text is read once, into its day, the
    // contract name's expiry part (empty when it is no date) and its bytes for a refusal.
    struct Expiry {
        QDate day;
        QString name;
        QByteArray text;
    };
    QHash<QString, Expiry> expiries;
    control.sink = [&](const db::LoaderRow& row) {
        if (!checks.tradeDate(row.line, row.texts[tradeDate])) return;
        if (!checks.stagedFigure(row.line, cnfield::kClose, row.numbers[close]) ||
            !checks.stagedFigure(row.line, cnfield::kStrike, row.numbers[strike]) ||
            !checks.stagedFigure(row.line, cnfield::kLot, row.numbers[lot]))
            return;
        const QString& expiryText = row.texts[expiry];
        auto known = expiries.constFind(expiryText);
        if (known == expiries.constEnd()) {
            const std::optional<QDate> day = dates::parseFileDate(expiryText);
            Expiry read;
            if (day) {
                read.day = *day;
                read.name = dates::expiryText(*day);
            }
            core::windows1252::encodeInto(expiryText, read.text);
            known = expiries.insert(expiryText, read);
        }
        // An expiry that is no date refuses the file once the lines are checked.
        if (known->name.isEmpty() || !checks.expiry(row.line, known->day, known->text)) return;
        // The contract name as the staged line is stored (ClosingPriceStore::movePrices).
        const QString& optionType = row.texts[option];
        checks.contract(row.line, row.texts[type] + row.texts[symbol] + known->name,
                        optionType == QLatin1String("FF") ? QStringLiteral("FX") : optionType,
                        row.numbers[strike]);
    };
    db::loadFile(context.db, control, name, context.progress);
    if (!checks.refused()) return std::nullopt;
    if (checks.ofAnotherDate())
        return refused(checks.message(), QStringLiteral("Message"), msg::Icon::Information);
    return refused(checks.message(), QStringLiteral("Validate"), msg::Icon::Warning);
}

}  // namespace

std::optional<core::Outcome> CnLoaderReader::check(ReadContext& context) {
    const QString& name = context.request.fileName;
    if (name.isEmpty() || !QFileInfo(name).isFile()) return cnmessage::missingFile();

    const db::LoaderControl control = cnLoaderControl();
    const db::LoaderReport report = db::loadFile(context.db, control, name, context.progress);
    if (report.rejected > 0) {
        QString text = QStringLiteral("import Aborted");
        if (!report.rejects.isEmpty()) {
            const db::LoaderReject& first = report.rejects.first();
            text += QStringLiteral("\nLine %1: %2").arg(first.line).arg(first.reason);
        }
        return refused(text, QString(), msg::Icon::None);
    }
    if (report.loaded == 0) return cnmessage::emptyFile();

    if (std::optional<core::Outcome> refusal = checkLines(context, name, control)) return refusal;

    ClosingPriceStore store(context.db);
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
    const int added = store.setNearMonthLotSizes(
        context.day, nearMonthExpiries(store.expiries(context.day), std::nullopt), true);
    const qint64 contracts = store.storeContracts(expiries_);
    context.progress.setValue(contracts);
    return cnmessage::imported(contracts, added);
}

}  // namespace market::closingprice
