/*
 * Exports one exchange's trades over a range of dates to a comma-separated file. The overload
 * taking a settings file only chooses the database and hands over to the other, which does the
 * work in a fixed order: check the dates, read the trades inside a transaction, build the file's
 * bytes in memory, then write them. Because writing comes last, a bad date, a zero market lot or a
 * failed query ends the export before the target file is touched.
 */
#include "trades/currencytradedetailexport.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>
#include <stdexcept>

#include "core/appsettings.h"
#include "core/base/windows1252.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/gui/gridexport.h"

namespace trades {

namespace {

// Fixed English names, so the written dates do not follow the machine's locale.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A dd-mm-yyyy text as its day; nothing for another text. An empty text is a valid, missing day.
std::optional<QDate> dayOf(const QString& text) {
    // Callers must tell two results apart: an invalid QDate inside the optional is an empty text
    // and acceptable, while an empty optional is a malformed one.
    if (text.isEmpty()) return QDate();
    static const QRegularExpression form(QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // The groups are day, month, year and QDate takes them the other way round: "21-07-2022"
    // becomes QDate(2022, 7, 21). Text such as "31-06-2022" fits the pattern and is turned away by
    // isValid().
    const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!day.isValid()) return std::nullopt;
    return day;
}

QString englishDate(const QDate& day) {
    // Must come before the month lookup: month() of an invalid date is 0, which would index
    // kMonths at -1.
    if (!day.isValid()) return {};
    return QStringLiteral("%1-%2-%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[day.month() - 1]))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

QString numberText(const core::Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

[[noreturn]] void failWriting(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("The file %1 cannot be written: %2").arg(path, reason).toStdString());
}

// The export reads these columns by position, 0 to 13, so a change of order here must be made
// there too. The left join keeps a trade without a contract note, but the where clause then counts
// the note's exchange as 'NSE', so such a trade remains only when the exchange asked for is NSE.
// The other joins are inner: a trade without a matching client, contract or per-exchange code is
// dropped.
const QString kQuery = QStringLiteral(
    "select f.ORDER_TIME, f.TRADE_TIME, f.TRADE_DATE, f.ORDERNO, f.TRADENO, fp.CONTNO, "
    "COALESCE(c2.SHORTCODE, p.PAR_CODE) as CODE, p.PAR_NAME, f.SECURITYNAME, f.TRN_QTY, c1.MKTLOT, "
    "f.TRADEPRICE, f.NETPRICE, f.TRN_BROK "
    "from sysadm.CUTRNMAST f "
    "join sysadm.cupartymst p on f.CLIENTCODE = p.PAR_CODE "
    "join sysadm.cucontracts c1 on f.SECURITYNAME = c1.CONTNAME and f.EXCHANGE = c1.EXCHANGE "
    "join sysadm.cupartymst_FIXES c2 on f.CLIENTCODE = c2.PARTY_CD and f.EXCHANGE = c2.EXCHANGE "
    "left join sysadm.CUPARTYCONT fp on fp.PDATE = f.TRADE_DATE and fp.PARTY_CD = f.CLIENTCODE "
    "where f.TRADESTATUS = '11' "
    "and COALESCE(f.EXCHANGE, 'NSE') = COALESCE(fp.EXCHANGE, 'NSE') "
    "and COALESCE(f.EXCHANGE, 'NSE') = :exchange "
    "and f.TRADE_DATE >= :first and f.TRADE_DATE <= :last "
    "and f.CLIENTCODE <> (select COMCMID from sysadm.cupara where EXCHANGE = :exchange) "
    "order by CODE, f.SECURITYNAME, f.TRADE_TIME");

}  // namespace

// Fifteen names in the order in which the export appends its fields. The query has fourteen
// columns; quantity and market lot together become the three quantity fields.
QString currencyTradeDetailHeader() {
    return QStringLiteral(
        "TRADE_ORDERTIME,TRADE_TRADETIME,TRADE_DATE,ORDER_NO,TRADE_NO,CONTRACT_NOTE_NO,CODE,NAME,SCRIP_NAME,"
        "PURQTY,SALEQTY,TOTAL_QTY,TRN_MKTRATE,TRN_NETRATE,TRN_BROK");
}

QString currencyTradeDetailPath(const QString& folder, CurrencyExportFile file) {
    return QDir(folder).filePath(file == CurrencyExportFile::Csv ? QStringLiteral("TradeDetailReport.csv")
                                                                 : QStringLiteral("TradeDetailReport.txt"));
}

core::Outcome exportCurrencyTradeDetail(db::Database& currency, const CurrencyTradeDetailRequest& request,
                                        const QString& folder, CurrencyExportFile file) {
    core::Outcome outcome;
    const std::optional<QDate> first = dayOf(request.firstDate);
    const std::optional<QDate> last = dayOf(request.lastDate);
    // Also guards the dereferences of `first` and `last` in the binds below, which need both
    // optionals to be filled.
    for (const auto& [day, text] : {std::pair{first, request.firstDate}, std::pair{last, request.lastDate}}) {
        if (!day) {
            outcome.addMessage(QStringLiteral("The date %1 is not a date of the form dd-mm-yyyy.").arg(text));
            return outcome;
        }
    }

    const QString path = currencyTradeDetailPath(folder, file);
    // The whole file is gathered here, so an error halfway through the rows leaves no partial
    // output.
    QByteArray bytes;
    core::windows1252::encodeInto(currencyTradeDetailHeader(), bytes);
    bytes += "\r\n";
    {
        db::Transaction read(currency);  // the reader's bound values live in it on PostgreSQL
        db::RowReader rows(currency, kQuery,
                           {{QStringLiteral(":exchange"), request.exchange},
                            {QStringLiteral(":first"), *first},
                            {QStringLiteral(":last"), *last}});
        QStringList fields;
        while (rows.next()) {
            const core::Decimal quantity = rows.decimal(9);
            const core::Decimal lot = rows.decimal(10);
            // Tested before the division below. A single such contract ends the whole export with
            // a message, and `changed` is left unset.
            if (lot.isZero() && !quantity.isNull()) {
                outcome.addMessage(
                    QStringLiteral("The market lot of %1 is 0.").arg(db::textOf(rows.text(8))));
                return outcome;
            }
            // With a lot of 1000, a quantity of 3000 gives 3 bought, 0 sold and 3 in total; -2000
            // gives 0, -2 and -2. A null quantity leaves the bought and sold fields null instead
            // of 0.
            const core::Decimal lots = quantity / lot;
            fields.clear();
            fields << db::textOf(rows.text(0)) << db::textOf(rows.text(1)) << englishDate(rows.date(2))
                   << db::textOf(rows.text(3)) << db::textOf(rows.text(4)) << db::textOf(rows.text(5))
                   << db::textOf(rows.text(6)) << db::textOf(rows.text(7)) << db::textOf(rows.text(8))
                   << numberText(quantity.isNull() ? core::Decimal::null()
                                                   : (quantity.sign() > 0 ? lots : core::Decimal(0)))
                   << numberText(quantity.isNull() ? core::Decimal::null()
                                                   : (quantity.sign() < 0 ? lots : core::Decimal(0)))
                   << numberText(lots) << numberText(rows.decimal(11)) << numberText(rows.decimal(12))
                   << numberText(rows.decimal(13));
            // Quoted field by field before joining, so a comma inside a name cannot be taken for a
            // separator.
            for (QString& field : fields) field = gridexport::csvField(field);
            core::windows1252::encodeInto(fields.join(QLatin1Char(',')), bytes);
            bytes += "\r\n";
        }
    }

    // Written to a temporary file beside the target, put in its place once complete.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) failWriting(path, out.errorString());
    // commit() runs only when all bytes were accepted. On a throw the QSaveFile is destroyed
    // uncommitted, which discards the temporary file and keeps an existing target.
    if (out.write(bytes) != bytes.size() || !out.commit()) failWriting(path, out.errorString());
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("File ") + path + QStringLiteral(" Exported"));
    return outcome;
}

core::Outcome exportCurrencyTradeDetail(db::Database& desk, const QString& settingsFile,
                                        const CurrencyTradeDetailRequest& request, const QString& folder,
                                        CurrencyExportFile file) {
    // An empty path selects the default settings file.
    const core::AppSettings settings(settingsFile.isEmpty() ? core::AppSettings::defaultFilePath()
                                                            : settingsFile);
    db::ConnectionSettings connection;
    if (!settings.linkProfile(settings.currencyLinkProfile(), &connection))
        return exportCurrencyTradeDetail(desk, request, folder, file);
    // This connection belongs to the one export: it must outlive the call below and is released on
    // return.
    const std::unique_ptr<db::Database> currency = db::Database::open(connection);
    return exportCurrencyTradeDetail(*currency, request, folder, file);
}

}  // namespace trades
