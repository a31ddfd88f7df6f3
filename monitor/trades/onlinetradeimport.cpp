#include "monitor/trades/onlinetradeimport.h"

#include <QSet>
#include <stdexcept>

#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/schema/daytable.h"
#include "monitor/trades/tradekeys.h"

namespace monitor {

using namespace tradefile;

const QString OnlineTradeImport::kNoFile = QStringLiteral("Specify the file to import.");

namespace {

const QStringList kColumns = {
    QStringLiteral("TRADENO"),      QStringLiteral("TRADE_DATE"),   QStringLiteral("INSTRUMENT_TYPE"),
    QStringLiteral("SYMBOL"),       QStringLiteral("EXPIRYDATE"),   QStringLiteral("STRIKEPRICE"),
    QStringLiteral("OPTIONTYPE"),   QStringLiteral("TRADEPRICE"),   QStringLiteral("TRADE_TIME"),
    QStringLiteral("TRN_QTY"),      QStringLiteral("USERID"),       QStringLiteral("ORDERNO"),
    QStringLiteral("ORGCLIENTID"),  QStringLiteral("CLIENTCODE"),   QStringLiteral("SECURITYNAME"),
    QStringLiteral("BOOKTYPE"),     QStringLiteral("BOOKTYPENAME"), QStringLiteral("MKT_TYPE"),
    QStringLiteral("OPENCLOSFLAG"), QStringLiteral("NETPRICE"),     QStringLiteral("TRADESTATUS"),
    QStringLiteral("BROKFLAG"),     QStringLiteral("TMID")};

// The columns a row of the day table goes to the trade table with (BROKFLAG and TMID stay).
const QString kPostedColumns = QStringLiteral(
    "TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADEPRICE,"
    " TRADE_TIME, TRN_QTY, BRANCHID, USERID, ORDERNO, ORGCLIENTID, CLIENTCODE, SECURITYNAME, BOOKTYPE,"
    " BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, NETPRICE, TRN_SLNO, IMP_FLAG, TRADESTATUS, TRN_BROK, BROKROUND");

const QString kRl = QStringLiteral("RL");
const QString kMarket = QStringLiteral("01");
const QString kOpen = QStringLiteral("OPEN");
const QString kBrokFlag = QStringLiteral("NN");
const QString kEveryOption = QStringLiteral("FF");
const QString kExchangeTrade = QStringLiteral("11");

class Run {
public:
    Run(db::Database& db, const OnlineTradeImportRequest& request, const QDate& day, core::Progress& progress,
        TradeImportResult& result)
        : db_(db),
          request_(request),
          day_(day),
          progress_(progress),
          result_(result),
          bad_(request.tradeFile, request.logFolder, result),
          parser_(day) {}

    // False when the file holds lines and none of them has the shape of a trade line.
    bool run(Reader& reader, OnlineTradeImport& import) {
        db::Transaction tx(db_);
        const QString table = daytable::qualifiedName(day_);
        if (daytable::createIfMissing(db_, day_))
            daytable::createKeyIndexIfMissing(db_, day_);
        else
            known_.readFrom(db_, table);
        loadUserIds();
        widths(daytable::definition(day_));

        progress_.setStatus(QStringLiteral("Importing From File"));
        {
            db::BulkInserter rows(db_, table, kColumns);
            while (reader.next()) {
                take(reader.line(), rows);
                if ((result_.lines & 0xfff) == 0 && progress_.isCancelled())
                    throw std::runtime_error("The import was stopped: nothing of it was kept.");
            }
            if (!reader.errorString().isEmpty()) throw std::runtime_error(reader.errorString().toStdString());
            rows.finish();
        }
        bad_.finish();
        result_.unfinished = reader.unfinishedLine() ? 1 : 0;
        if (result_.lines > result_.blank && tradeLines_ == 0) return false;
        progress_.setValue(result_.inserted);

        daytable::createFlagIndexIfMissing(db_, day_);
        daytable::createClientIndexIfMissing(db_, day_);
        // Every row takes its client code from the file's again (the rows already posted too);
        // the rows whose codes differ are the ones the client index holds.
        progress_.setStatus(QStringLiteral("Updating Clients"));
        db_.exec(QStringLiteral("UPDATE %1 SET CLIENTCODE = ORGCLIENTID WHERE %2")
                     .arg(table, daytable::clientCodeDiffers(db_.dialect())));

        const qint64 unposted =
            db_.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IMP_FLAG IS NULL").arg(table))
                .toLongLong();
        progress_.setStatus(QStringLiteral("Transferring to Main"));
        post(table, unposted, QStringLiteral("TRN_QTY"), QStringLiteral("CLIENTCODE"), {});
        // The contra row of each trade: the other side, booked to the exchange code.
        progress_.setStatus(QStringLiteral("Importing Exchange Trades"));
        post(table, unposted, QStringLiteral("0 - TRN_QTY"), QStringLiteral(":exchange"),
             {{QStringLiteral(":exchange"), request_.exchangeCode}});
        db_.exec(QStringLiteral("UPDATE %1 SET IMP_FLAG = 'Y' WHERE IMP_FLAG IS NULL").arg(table));

        progress_.setStatus(QStringLiteral("Importing Rates"));
        import.replaceDayPrices(day_);
        tx.commit();
        progress_.setStatus(QString());
        return true;
    }

private:
    // The accepted user ids (record type 'A'): any row of that kind turns the filter on.
    void loadUserIds() {
        db::Query q(db_, QStringLiteral(
                             "SELECT DISTINCT BRANCHCODE FROM sysadm.FOBRANCHFILE WHERE RECORDTYPE = 'A'"));
        q.exec();
        while (q.next()) {
            userFilter_ = true;
            if (!q.isNull(0)) userIds_.insert(q.text(0));
        }
    }

    void widths(const db::TableDef& table) {
        for (int i = 0; i < kColumns.size(); ++i) {
            const db::Column* column = table.column(kColumns[i]);
            if (column != nullptr && column->kind == db::Column::Kind::Varchar && column->length > 0)
                widths_.insert(kColumns[i], column->length);
        }
    }

    // The rows of the day table not yet posted into the trade table, in the order they came.
    void post(const QString& table, qint64 rows, const QString& quantity, const QString& client,
              db::Binds binds) {
        if (rows == 0) return;
        const functions::SequenceColumn serial =
            functions::NextSequenceColumn(db_, rows, QStringLiteral("ROW_ID"));
        binds.append(serial.binds);
        db_.exec(
            QStringLiteral("INSERT INTO sysadm.fotrnmast (%1)"
                           " SELECT TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                           " OPTIONTYPE, TRADEPRICE, TRADE_TIME, %3, BRANCHID, USERID, ORDERNO, ORGCLIENTID,"
                           " %4, SECURITYNAME, BOOKTYPE, BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, NETPRICE, %5,"
                           " IMP_FLAG, TRADESTATUS, TRN_BROK, BROKROUND FROM %2 WHERE IMP_FLAG IS NULL"
                           " ORDER BY ROW_ID")
                .arg(kPostedColumns, table, quantity, client, serial.expression),
            binds);
    }

    // A value wider than its column: the line is reported, naming the file's field.
    bool fits(const Line& line, const QString& column, const QString& value, const QString& field) {
        const int limit = widths_.value(column, 0);
        if (limit <= 0 || value.size() <= limit) return true;
        bad_.add(LineError{line.number(), LineProblem::TooLong, field, LineError::shown(value), limit, {}});
        return false;
    }

    void take(const Line& line, db::BulkInserter& rows) {
        ++result_.lines;
        if (line.isBlank()) {
            ++result_.blank;
            return;
        }
        std::optional<LineError> error = shapeProblem(line);
        if (error) {
            bad_.add(*error);
            return;
        }
        ++tradeLines_;
        if (line.trimmed(BRANCHID) == "9") return;
        qint64 quantity = 0;
        error = checkNumber(line, TRADENO);
        if (!error) error = checkNumber(line, ORDERNO);
        if (!error) error = signedQuantity(line, &quantity);
        if (error) {
            bad_.add(*error);
            return;
        }
        const QByteArrayView tradeNo = line.trimmed(TRADENO);
        const QByteArrayView orderNo = line.trimmed(ORDERNO);
        QByteArray timeStorage;
        const QByteArrayView time = tradeTimeKey(line, &timeStorage);
        if (known_.contains(tradeNo, orderNo, quantity, time)) {
            ++result_.duplicates;
            return;
        }
        if (userFilter_ && !userIds_.contains(parser_.text(line, USERID))) {
            ++result_.filtered;
            return;
        }
        if ((error = parser_.read(line, &trade_))) {
            bad_.add(*error);
            return;
        }
        const QString order = decode(significantDigits(orderNo));
        if (!fits(line, QStringLiteral("TRADENO"), trade_.tradeNo, fieldName(TRADENO)) ||
            !fits(line, QStringLiteral("INSTRUMENT_TYPE"), trade_.instrumentType,
                  fieldName(INSTRUMENT_TYPE)) ||
            !fits(line, QStringLiteral("SYMBOL"), trade_.symbol, fieldName(SYMBOL)) ||
            !fits(line, QStringLiteral("TRADE_TIME"), trade_.tradeTime, fieldName(TRADETIME)) ||
            !fits(line, QStringLiteral("USERID"), trade_.userId, fieldName(USERID)) ||
            !fits(line, QStringLiteral("ORDERNO"), order, fieldName(ORDERNO)) ||
            !fits(line, QStringLiteral("CLIENTCODE"), trade_.clientCode, fieldName(CLIENTCODE)) ||
            !fits(line, QStringLiteral("SECURITYNAME"), trade_.contractName,
                  QStringLiteral("the contract name")) ||
            !fits(line, QStringLiteral("TMID"), trade_.tmid, fieldName(TMID)))
            return;
        rows.text(trade_.tradeNo)
            .date(trade_.tradeDate)
            .text(trade_.instrumentType)
            .text(trade_.symbol)
            .date(trade_.expiry)
            .decimal(trade_.strikePrice)
            .text(kEveryOption)
            .decimal(trade_.tradePrice)
            .text(trade_.tradeTime)
            .integer(trade_.quantity)
            .text(trade_.userId)
            .text(order)
            .text(trade_.clientCode)
            .text(trade_.clientCode)
            .text(trade_.contractName)
            .text(kRl)
            .text(kRl)
            .text(kMarket)
            .text(kOpen)
            .decimal(trade_.tradePrice)
            .text(kExchangeTrade)
            .text(kBrokFlag)
            .text(trade_.tmid)
            .endRow();
        known_.add(tradeNo, orderNo, quantity, time);
        if (++result_.inserted % 256 == 0) progress_.setValue(result_.inserted);
    }

    db::Database& db_;
    const OnlineTradeImportRequest& request_;
    const QDate day_;
    core::Progress& progress_;
    TradeImportResult& result_;
    RejectedTradeLines bad_;
    TradeParser parser_;
    Trade trade_;
    KnownTrades known_;
    QSet<QString> userIds_;
    bool userFilter_ = false;
    qint64 tradeLines_ = 0;
    QHash<QString, int> widths_;
};

}  // namespace

std::optional<core::Outcome> OnlineTradeImport::refusal(const OnlineTradeImportRequest& request) {
    const std::pair<const QString*, const char*> checks[] = {
        {&request.tradeDate, "Trade Date is Missing!"},
        {&request.proCode, "Pro Code is Missing!"},
        {&request.exchangeCode, "Exchange Code is Missing!"}};
    for (const auto& [box, message] : checks) {
        if (!box->isEmpty()) continue;
        core::Outcome outcome;
        outcome.addMessage(QString::fromLatin1(message), QStringLiteral("Validate"), msg::Icon::Information);
        return outcome;
    }
    return std::nullopt;
}

TradeImportResult OnlineTradeImport::FOimport(const OnlineTradeImportRequest& request,
                                              core::Progress& progress) {
    TradeImportResult result;
    if (request.tradeFile.isEmpty()) {
        result.report.addMessage(kNoFile, QStringLiteral("Information"), msg::Icon::Information);
        result.outcome = TradeImportResult::Outcome::NoFile;
        return result;
    }
    bool tradeLines = true;
    try {
        const QDate day = dates::fromText(request.tradeDate);
        if (!day.isValid())
            throw std::runtime_error(QStringLiteral("The trade date %1 is not a date (dd-mm-yyyy).")
                                         .arg(request.tradeDate)
                                         .toStdString());
        Reader reader(request.tradeFile);
        if (!reader.open()) throw std::runtime_error(reader.errorString().toStdString());
        result.fotable = daytable::name(day);
        tradeLines = Run(db_, request, day, progress, result).run(reader, *this);
        if (!tradeLines)
            result.error =
                QStringLiteral("The trade file %1 holds no trade line: none of its %2 lines was imported.")
                    .arg(request.tradeFile)
                    .arg(result.lines - result.blank);
    } catch (const db::DbError& e) {
        result.error = e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromStdString(e.what());
    }
    if (result.unfinished > 0) result.note = QStringLiteral("1 unfinished line left for the next import");
    if (!result.error.isEmpty()) {
        result.report.addMessage(result.error, QStringLiteral("Error"), msg::Icon::Information);
        result.outcome = TradeImportResult::Outcome::Failed;
        return result;
    }
    result.outcome = TradeImportResult::Outcome::Imported;
    result.report.changed = true;
    if (result.rejectedCount > 0)
        result.report.addMessage(TradeImporter::rejectedLinesMessage(result), QStringLiteral("Alert"),
                                 msg::Icon::Warning);
    return result;
}

void OnlineTradeImport::replaceDayPrices(const QDate& tradeDate) {
    const db::Binds day{{QStringLiteral(":day"), tradeDate}};
    db_.exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE WDATE = :day"), day);
    // Grouped by the contract alone (every row is of the one day): a grouping by the trade date
    // too would let SQLite, planning without statistics, walk a date-holding index of the trade
    // table row by row instead of reading the table through.
    db_.exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (CONTNAME, WDATE, CLOSPRICE)"
                       " SELECT T.SECURITYNAME, MAX(T.TRADE_DATE), MAX(T.TRADEPRICE) FROM sysadm.fotrnmast T"
                       " JOIN (SELECT SECURITYNAME, MAX(TRADE_TIME) AS LAST_TIME FROM sysadm.fotrnmast"
                       " WHERE TRADE_DATE = :day GROUP BY SECURITYNAME) L"
                       " ON L.SECURITYNAME = T.SECURITYNAME AND L.LAST_TIME = T.TRADE_TIME"
                       " WHERE T.TRADE_DATE = :day GROUP BY T.SECURITYNAME"),
        day);
}

int ImportCountdown::intervalFor(const std::optional<core::importsettings::Setting>& setting) {
    if (!setting || setting->minutes.isEmpty()) return 300;
    return setting->minutes.toInt() * 60;
}

bool ImportCountdown::tick() {
    --left_;
    if (left_ != 0) return false;
    left_ = interval_;
    return true;
}

}  // namespace monitor
