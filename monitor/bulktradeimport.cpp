/*
 * Loads a trade file into the day table of one business date, validates the rows and, on request,
 * adds missing price rows, all in one transaction. The two public entry points differ only in the
 * form they pass to run(), which turns the outcome into messages. An Import object prepares the
 * table, the filters and the known keys first, because take() needs them to skip or write each
 * line the loader hands it. Validation and price rows follow the load; the commit comes last, so a
 * refusal or an exception before it keeps nothing.
 */
#include "monitor/bulktradeimport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <stdexcept>

#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/messagesink.h"
#include "core/schema/daytable.h"
#include "core/schema/programtables.h"

namespace monitor {

namespace {

// A load of at least this many rows makes PostgreSQL's planner need the day table's statistics
// before the validation looks modifications up.
constexpr qint64 kLargeLoad = 100000;

// The fields of the trade file, in file order (0-based), as the columns of sysadm.trfo.
enum Field {
    // The values index row.texts and row.numbers; gaps are fields the import does not use, for
    // example 7 to 10 between OPTIONTYPE and USERID. kFieldCount follows CTCLID, which is 26, and
    // so is 27.
    TRADENO,
    TRSTATUS,
    INSTRUMENT_TYPE,
    SYMBOL,
    EXPIRYDATE,
    STRIKEPRICE,
    OPTIONTYPE,
    USERID = 11,
    BUYSELLIND = 13,
    QTY,
    TRADEPRICE,
    CLIENTCODE = 17,
    TMID,
    TRADEDATE = 21,
    TRADETIME,
    ORDERNO,
    ORDERTIME = 25,
    CTCLID,
    kFieldCount
};

// The columns of the day table the import writes, in the order writeRow() gives them.
const QStringList kDayColumns = {
    QStringLiteral("TRADENO"),      QStringLiteral("TRADE_DATE"),   QStringLiteral("INSTRUMENT_TYPE"),
    QStringLiteral("SYMBOL"),       QStringLiteral("EXPIRYDATE"),   QStringLiteral("STRIKEPRICE"),
    QStringLiteral("OPTIONTYPE"),   QStringLiteral("TRADEPRICE"),   QStringLiteral("TRADE_TIME"),
    QStringLiteral("TRN_QTY"),      QStringLiteral("USERID"),       QStringLiteral("ORDERNO"),
    QStringLiteral("ORGCLIENTID"),  QStringLiteral("SECURITYNAME"), QStringLiteral("BOOKTYPE"),
    QStringLiteral("BOOKTYPENAME"), QStringLiteral("MKT_TYPE"),     QStringLiteral("OPENCLOSFLAG"),
    QStringLiteral("NETPRICE"),     QStringLiteral("TRADESTATUS"),  QStringLiteral("TMID"),
    QStringLiteral("BUYSELLIND"),   QStringLiteral("TRN_BROK"),     QStringLiteral("ORDER_TIME"),
    QStringLiteral("TRN_CTCLID"),   QStringLiteral("CLIENTCODE"),   QStringLiteral("IMP_FLAG")};

// Fields the loader takes as they come; every other is trimmed of blanks.
bool untrimmed(int field) {
    return field == TRSTATUS || field == QTY || field == TRADEPRICE || field == TRADEDATE ||
           field == TRADETIME || field == ORDERNO || field == ORDERTIME || field == CTCLID;
}

// What makes a line known: trade number, order number and signed quantity, compared as the
// day table holds them (an empty value equals an empty one).
QString knownKey(QStringView tradeNo, QStringView orderNo, const core::Decimal& quantity) {
    // The 0x1F separators keep neighbours apart: trade 12 with order 3 and trade 1 with order 23
    // would otherwise both start with 123. Quantities 50 and -50 give different keys.
    QString key;
    key.reserve(tradeNo.size() + orderNo.size() + 16);
    key.append(tradeNo).append(QChar(0x1F)).append(orderNo).append(QChar(0x1F));
    key.append(QString::fromStdString(quantity.toShortString()));
    return key;
}

class Import {
public:
    Import(db::Database& db, BulkTradeForm form, const TradeImportRequest& request, bool updateRate,
           TradeImportStatus& status, BulkTradeImportResult& result)
        : db_(db),
          form_(form),
          request_(request),
          updateRate_(updateRate),
          status_(status),
          result_(result) {}

    // False when the refusing form met a rejected line: nothing is kept.
    bool run() {
        const QDate& day = request_.businessDate;
        const QString table = daytable::qualifiedName(day);
        db::Transaction tx(db_);
        // No line of an earlier run stays in the staging table; this one checks its lines in
        // memory.
        db_.exec(QStringLiteral("DELETE FROM %1").arg(schema::trfoTable().qualifiedName()));
        const bool created = daytable::createIfMissing(db_, day);
        // A day table made now holds nothing but this import's rows. Without the user-id
        // mapping they are written the way the validation leaves them (the file's client code,
        // 'FX' for futures) and marked posted, so the validation posts them without rewriting
        // each row (the same end state); the indexes come first.
        asPosted_ = created && !request_.userIdWise;
        daytable::createKeyIndexIfMissing(db_, day);
        if (asPosted_) createWorkingIndexes();
        loadFilter(QStringLiteral("A"), QStringLiteral("ltrim(BRANCHCODE, '0')"), &userIds_, &userFilter_);
        loadFilter(QStringLiteral("V"), QStringLiteral("BRANCHCODE"), &clients_, &clientFilter_);
        // A table made in this run has no earlier rows to compare with, so known_ stays empty and
        // take() skips the lookup.
        if (!created) loadKnownTrades(table);

        status_.showState(QStringLiteral("Importing"));
        db::LoaderControl control = BulkTradeImporter::tradeFileControl();
        if (form_ == BulkTradeForm::Lenient) control.asBlank = "'";
        {
            // The inserter lives only in this block. finish() comes after the last line and before
            // the steps below, which need the rows in the table; rows_ is reset because it points
            // to this local.
            db::BulkInserter rows(db_, table, kDayColumns);
            rows_ = &rows;
            control.sink = [this](const db::LoaderRow& row) { take(row); };
            result_.load = db::loadFile(db_, control, request_.tradeFile);
            rows.finish();
            rows_ = nullptr;
        }
        // The accepted rows are already written at this point; returning before commit() is what
        // drops them. The lenient form goes on and leaves the rejected lines to the final message.
        if (form_ == BulkTradeForm::Refusing && result_.load.rejected > 0) return false;
        status_.showCount(QString::number(result_.inserted));

        if (db_.backend() == db::Backend::Postgres && result_.inserted >= kLargeLoad)
            db_.exec(QStringLiteral("ANALYZE %1").arg(table));
        // Rows marked posted already have their working indexes and go to the validation for new
        // tables. Otherwise, also for a new table with user-id mapping, missing indexes are made
        // only now, after the load, and the new rows still have null in CLIENTCODE and IMP_FLAG.
        if (asPosted_) {
            result_.validation =
                TradeValidator(db_).DoValidateNewTable(request_.validation(), result_.inserted);
        } else {
            createWorkingIndexes();
            result_.validation = TradeValidator(db_).DoValidate(request_.validation());
        }
        // Runs before the commit, so the price rows are kept or dropped together with the trades.
        if (updateRate_) result_.priceRows = priceRowsFromTrades();
        tx.commit();
        return true;
    }

private:
    // The indexes the validation works by: IMP_FLAG, the modified trades, the changed clients.
    void createWorkingIndexes() {
        const QDate& day = request_.businessDate;
        daytable::createFlagIndexIfMissing(db_, day);
        daytable::createStatusIndexIfMissing(db_, day);
        daytable::createClientIndexIfMissing(db_, day);
    }

    // A filter is on as soon as the mapping has one row of its record type.
    void loadFilter(const QString& recordType, const QString& code, QSet<QString>* codes, bool* on) {
        // `code` is an SQL expression placed in the statement itself, so callers pass fixed text;
        // only the record type is bound.
        db::Query q(
            db_,
            QStringLiteral("SELECT DISTINCT %1 FROM sysadm.FOBRANCHFILE WHERE RECORDTYPE = :type").arg(code));
        q.bind(QStringLiteral(":type"), recordType).exec();
        while (q.next()) {
            *on = true;
            // An empty code turns the filter on without adding to the set, so a mapping with only
            // such rows lets no line through. For record type A leading zeros are stripped: 0012
            // is kept as 12 and matches user id 12 in the file.
            if (!q.text(0).isEmpty()) codes->insert(q.text(0));
        }
    }

    // The keys of every row of the day table, whatever its status.
    void loadKnownTrades(const QString& table) {
        db::RowReader read(db_, QStringLiteral("SELECT TRADENO, ORDERNO, TRN_QTY FROM %1").arg(table));
        while (read.next()) {
            const std::string_view trade = read.text(0);
            const std::string_view order = read.text(1);
            known_.insert(knownKey(QString::fromUtf8(trade.data(), static_cast<qsizetype>(trade.size())),
                                   QString::fromUtf8(order.data(), static_cast<qsizetype>(order.size())),
                                   read.decimal(2)));
        }
    }

    // A date field that does not read fails the whole import.
    QDate dateOf(const db::LoaderRow& row, int field, QStringView text) {
        if (text.isEmpty()) return {};
        // A day's file holds a few dates many times over.
        const auto cached = dateCache_.constFind(text.toString());
        if (cached != dateCache_.cend()) return *cached;
        const QString key = text.toString();
        const std::optional<QDate> date = dates::parseFileDate(key);
        if (!date)
            throw std::runtime_error(
                QStringLiteral("Line %1 of %2: %3 \"%4\" is not a date.")
                    .arg(row.line)
                    .arg(request_.tradeFile, schema::trfoTable().columns[field].name, key)
                    .toStdString());
        // Emptying the cache at 4096 entries bounds its memory; later dates are simply parsed
        // again. A text that fails to parse does not get in, since the throw comes first.
        if (dateCache_.size() >= 4096) dateCache_.clear();
        dateCache_.insert(key, *date);
        return *date;
    }

    // Decides the fate of one line: the first test that fits counts it as status 16, known or
    // filtered; otherwise it is written and counted as inserted. A status 16 line without a user
    // id thus counts only under status16. Lines are compared with the rows found before the load,
    // as known_ does not grow here.
    void take(const db::LoaderRow& row) {
        const auto& t = row.texts;
        if (t[TRSTATUS] == QLatin1String("16")) {
            ++result_.status16;
            return;
        }
        const core::Decimal& qty = row.numbers[QTY];
        // Indicator 2 turns the sign, so 50 becomes -50. The key needs the signed value because
        // TRN_QTY is stored signed.
        const core::Decimal quantity = t[BUYSELLIND] == QLatin1String("2") ? -qty : qty;
        if (!known_.isEmpty() && known_.contains(knownKey(t[TRADENO], t[ORDERNO], quantity))) {
            ++result_.known;
            return;
        }
        // A line without a user id is dropped even when no filter is on; each mapping is tested
        // only if it has rows.
        if (t[USERID].isEmpty() || (userFilter_ && !userIds_.contains(t[USERID])) ||
            (clientFilter_ && !clients_.contains(t[CLIENTCODE]))) {
            ++result_.filtered;
            return;
        }
        const QString& tradeDate = t[TRADEDATE];
        // The date is the first 11 characters and the time starts at position 12, one separator
        // being skipped: "28 MAR 2024 09:15:00" gives "28 MAR 2024" and "09:15:00".
        const QDate date = dateOf(row, TRADEDATE, QStringView(tradeDate).left(11).trimmed());
        const QDate expiry = dateOf(row, EXPIRYDATE, t[EXPIRYDATE]);
        const QString time = tradeDate.mid(12);
        const core::Decimal& strike = row.numbers[STRIKEPRICE];
        const core::Decimal& price = row.numbers[TRADEPRICE];
        // The contract name takes the expiry without blanks and in capitals: FUTIDX, NIFTY and "28
        // Mar 2024" become FUTIDXNIFTY28MAR2024.
        QString expiryText = t[EXPIRYDATE];
        expiryText.remove(QLatin1Char(' '));

        db::BulkInserter& rows = *rows_;
        // Values go in by position, so the calls from here to endRow() must match kDayColumns one
        // for one, 27 in all. The two branches at the end both fill the last two columns.
        rows.text(t[TRADENO]).date(date).text(t[INSTRUMENT_TYPE]).text(t[SYMBOL]).date(expiry);
        rows.decimal(strike.valueOr(core::Decimal(0)));
        // XX becomes FX in either mode; a FUT instrument with another option type does so only in
        // rows written as posted.
        const bool future = asPosted_ && t[INSTRUMENT_TYPE].startsWith(QLatin1String("FUT"));
        rows.text(future || t[OPTIONTYPE] == QLatin1String("XX") ? kFuture : t[OPTIONTYPE]);
        rows.decimal(price).text(time).decimal(quantity).text(t[USERID]).text(t[ORDERNO]).text(t[CLIENTCODE]);
        rows.text(t[INSTRUMENT_TYPE] + t[SYMBOL] + expiryText.toUpper());
        rows.text(kRl).text(kRl).text(kMarket).text(kOpen);
        rows.decimal(price).text(t[TRSTATUS]).text(t[TMID]).text(t[BUYSELLIND]).integer(0).text(time);
        // The field arrives untrimmed and is trimmed for the comparison only: 0, with or without
        // blanks around it, is stored as empty text, anything else as it came.
        rows.text(t[CTCLID].trimmed() == QLatin1String("0") ? QString() : t[CTCLID]);
        if (asPosted_)
            rows.text(t[CLIENTCODE]).text(kPosted);
        else
            rows.null().null();
        rows.endRow();
        ++result_.inserted;
    }

    // One price row per trade date and contract (strike, expiry, option type) of the whole
    // trade table, at the price of its newest trade, for contracts that have an exchange token
    // and no price row on any date.
    qint64 priceRowsFromTrades() {
        // The highest ROW_ID of a group is taken as its newest trade. The NOT EXISTS test leaves
        // out the expiry date, so one price row with the same contract name, strike and option
        // type holds back the insert. In matching tokens and prices, a null strike counts as 0 and
        // a null option type as FX.
        db::Query q(
            db_,
            QStringLiteral(
                "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE, "
                "OPTIONTYPE,"
                " CODE)"
                " SELECT Y.TRADE_DATE, Y.SECURITYNAME, COALESCE(Y.STRIKEPRICE, 0), Y.TRADEPRICE, "
                "Y.EXPIRYDATE,"
                " Y.OPTIONTYPE, Z.TOKEN"
                " FROM (SELECT MAX(A.ROW_ID) AS RWID FROM sysadm.fotrnmast A"
                " GROUP BY A.TRADE_DATE, A.SECURITYNAME, COALESCE(A.STRIKEPRICE, 0), A.EXPIRYDATE, "
                "A.OPTIONTYPE) X"
                " JOIN sysadm.fotrnmast Y ON Y.ROW_ID = X.RWID"
                " JOIN sysadm.FO_TOKENS Z ON Z.CONT_NAME = Y.SECURITYNAME"
                " AND COALESCE(Z.STRIKEPRICE, 0) = COALESCE(Y.STRIKEPRICE, 0)"
                " AND COALESCE(Z.OPTIONTYPE, 'FX') = COALESCE(Y.OPTIONTYPE, 'FX')"
                " WHERE NOT EXISTS (SELECT 1 FROM sysadm.fodailyprice P WHERE P.CONTNAME = Y.SECURITYNAME"
                " AND COALESCE(P.STRIKEPRICE, 0) = COALESCE(Y.STRIKEPRICE, 0)"
                " AND COALESCE(P.OPTIONTYPE, 'FX') = COALESCE(Y.OPTIONTYPE, 'FX'))"));
        q.exec();
        return q.rowsAffected();
    }

    inline static const QString kRl = QStringLiteral("RL");
    inline static const QString kMarket = QStringLiteral("01");
    inline static const QString kOpen = QStringLiteral("OPEN");
    inline static const QString kFuture = QStringLiteral("FX");
    inline static const QString kPosted = QStringLiteral("Y");

    db::Database& db_;
    BulkTradeForm form_;
    const TradeImportRequest& request_;
    bool updateRate_;
    TradeImportStatus& status_;
    BulkTradeImportResult& result_;
    db::BulkInserter* rows_ = nullptr;
    // Must be settled before the load, because take() chooses by it how a row is written.
    bool asPosted_ = false;
    QHash<QString, QDate> dateCache_;
    QSet<QString> known_;
    QSet<QString> userIds_;
    QSet<QString> clients_;
    bool userFilter_ = false;
    bool clientFilter_ = false;
};

// Lists at most kListedLines rejects. The remainder is counted from load.rejected, so it stays
// right even if the list holds fewer entries: with 25 rejected and 10 listed, the last line says
// 15 more.
QStringList rejectedLines(const db::LoaderReport& load) {
    QStringList lines;
    for (int i = 0; i < load.rejects.size() && i < BulkTradeImportResult::kListedLines; ++i)
        lines << QStringLiteral("Line %1: %2").arg(load.rejects[i].line).arg(load.rejects[i].reason);
    const qint64 more =
        load.rejected - qMin<qint64>(load.rejects.size(), BulkTradeImportResult::kListedLines);
    if (more > 0) lines << QStringLiteral("... and %1 more.").arg(more);
    return lines;
}

// The refusing form's check before anything changes: a file that is missing or cannot be read
// is named; an empty one stops the import without a word.
bool readableFile(const QString& path, BulkTradeImportResult& result) {
    // False has two meanings the caller must tell apart: result.error is filled when the path is
    // no file or does not open, while an empty file sets only the outcome NoLines.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot open the trade file %1: %2")
                           .arg(path, QFileInfo::exists(path) ? file.errorString()
                                                              : QStringLiteral("the file does not exist"));
        return false;
    }
    char first = 0;
    if (file.read(&first, 1) != 1) {
        result.outcome = BulkTradeImportResult::Outcome::NoLines;
        return false;
    }
    return true;
}

}  // namespace

// Pairs field i with column i of the staging table, so that table's first 27 columns must stay in
// file order. The flag beside each name says whether the field is trimmed.
db::LoaderControl BulkTradeImporter::tradeFileControl() {
    db::LoaderControl control;
    control.table = schema::trfoTable();
    for (int i = 0; i < kFieldCount; ++i)
        control.fields.append({control.table.columns[i].name, !untrimmed(i)});
    return control;
}

// The refusing form checks the file before anything changes, and one rejected line drops the whole
// import.
BulkTradeImportResult BulkTradeImporter::FOImport_New(const TradeImportRequest& request, bool updateRate,
                                                      TradeImportStatus& status) {
    return run(BulkTradeForm::Refusing, request, updateRate, status);
}

// The lenient form has no check beforehand; it keeps the good lines and lists the rejected ones.
BulkTradeImportResult BulkTradeImporter::FOImport_New_new(const TradeImportRequest& request, bool updateRate,
                                                          TradeImportStatus& status) {
    return run(BulkTradeForm::Lenient, request, updateRate, status);
}

// Each way out sets an outcome: NoFile, NoLines, Refused, Failed or Imported. Errors from the file
// check and from the catch blocks meet in result.error and are reported in one place below them.
BulkTradeImportResult BulkTradeImporter::run(BulkTradeForm form, const TradeImportRequest& request,
                                             bool updateRate, TradeImportStatus& status) {
    BulkTradeImportResult result;
    if (request.tradeFile.isEmpty()) {
        result.report.addMessage(QStringLiteral("Specify the file to import."), QStringLiteral("Information"),
                                 msg::Icon::Information);
        result.outcome = BulkTradeImportResult::Outcome::NoFile;
        return result;
    }
    if (form == BulkTradeForm::Refusing && !readableFile(request.tradeFile, result)) {
        if (result.outcome == BulkTradeImportResult::Outcome::NoLines) return result;
    } else {
        result.fotable = daytable::name(request.businessDate);
        try {
            if (!Import(db_, form, request, updateRate, status, result).run()) {
                QStringList text{QStringLiteral("import Aborted")};
                text << rejectedLines(result.load);
                result.report.addMessage(text.join(QLatin1Char('\n')));
                result.outcome = BulkTradeImportResult::Outcome::Refused;
                status.showState(QStringLiteral("Idle"));
                status.showCount(QString());
                return result;
            }
        } catch (const TradeValidationError& e) {
            result.error = e.message();
        } catch (const db::DbError& e) {
            result.error = e.message();
        } catch (const std::exception& e) {
            result.error = QString::fromStdString(e.what());
        }
    }
    if (!result.error.isEmpty()) {
        result.report.addMessage(result.error, QStringLiteral("Error"), msg::Icon::Information);
        result.outcome = BulkTradeImportResult::Outcome::Failed;
        return result;
    }
    // Reached only after a commit, as refused and failed runs have returned above. The day table
    // may have new rows now, so TradeImporter is told to drop the trades it knows.
    TradeImporter::forgetKnownTrades();
    result.outcome = BulkTradeImportResult::Outcome::Imported;
    result.report.changed = true;
    result.report.records = result.inserted;
    status.showState(QStringLiteral("Idle"));
    status.showCount(QString());
    // Only the lenient form gets here with rejected lines; the refusing form has already returned
    // with Refused.
    if (result.load.rejected > 0) {
        QStringList text{
            result.load.rejected == 1
                ? QStringLiteral("1 line of the trade file was not imported:")
                : QStringLiteral("%1 lines of the trade file were not imported:").arg(result.load.rejected)};
        text << rejectedLines(result.load) << QStringLiteral("The other lines were imported.");
        result.report.addMessage(text.join(QLatin1Char('\n')), QStringLiteral("Alert"), msg::Icon::Warning);
    }
    return result;
}

}  // namespace monitor
