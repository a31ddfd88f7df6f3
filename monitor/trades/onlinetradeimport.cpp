#include "monitor/trades/onlinetradeimport.h"

#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <vector>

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
// The same and IMP_FLAG, for the rows of a day table made by this import: written marked.
const QStringList kColumnsMarked = kColumns + QStringList{QStringLiteral("IMP_FLAG")};

// The columns a row of the day table goes to the trade table with (BROKFLAG and TMID stay).
const QStringList kPostedColumnList = {
    QStringLiteral("TRADENO"),      QStringLiteral("TRADE_DATE"),   QStringLiteral("INSTRUMENT_TYPE"),
    QStringLiteral("SYMBOL"),       QStringLiteral("EXPIRYDATE"),   QStringLiteral("STRIKEPRICE"),
    QStringLiteral("OPTIONTYPE"),   QStringLiteral("TRADEPRICE"),   QStringLiteral("TRADE_TIME"),
    QStringLiteral("TRN_QTY"),      QStringLiteral("BRANCHID"),     QStringLiteral("USERID"),
    QStringLiteral("ORDERNO"),      QStringLiteral("ORGCLIENTID"),  QStringLiteral("CLIENTCODE"),
    QStringLiteral("SECURITYNAME"), QStringLiteral("BOOKTYPE"),     QStringLiteral("BOOKTYPENAME"),
    QStringLiteral("MKT_TYPE"),     QStringLiteral("OPENCLOSFLAG"), QStringLiteral("NETPRICE"),
    QStringLiteral("TRN_SLNO"),     QStringLiteral("IMP_FLAG"),     QStringLiteral("TRADESTATUS"),
    QStringLiteral("TRN_BROK"),     QStringLiteral("BROKROUND")};
const QString kPostedColumns = kPostedColumnList.join(QStringLiteral(", "));

const QString kRl = QStringLiteral("RL");
const QString kMarket = QStringLiteral("01");
const QString kOpen = QStringLiteral("OPEN");
const QString kBrokFlag = QStringLiteral("NN");
const QString kEveryOption = QStringLiteral("FF");
const QString kExchangeTrade = QStringLiteral("11");
const QString kPosted = QStringLiteral("Y");

// The trades of this import still to be posted, kept while the file is read: compactly, since a
// busy day brings hundreds of thousands. The texts that repeat (instrument, symbol, user id,
// client, contract) are the parser's shared copies, each kept once and named by a number; the
// trade numbers, order numbers and times sit one after the other in one text.
class PendingTrades {
public:
    enum Shared { Instrument, Symbol, UserId, Client, Contract, kSharedCount };

    struct Entry {
        core::Decimal strikePrice;
        core::Decimal tradePrice;
        QDate tradeDate;
        QDate expiry;
        qint64 quantity = 0;
        qsizetype textsAt = 0;
        int shared[kSharedCount] = {};
        int tradeNoSize = 0;
        int orderSize = 0;
        int timeSize = 0;
    };

    void add(const Trade& t, const QString& order) {
        if (chunks_.empty() || chunks_.back().size() == kChunk) {
            chunks_.emplace_back();
            chunks_.back().reserve(kChunk);
        }
        Entry& e = chunks_.back().emplace_back();
        e.strikePrice = t.strikePrice;
        e.tradePrice = t.tradePrice;
        e.tradeDate = t.tradeDate;
        e.expiry = t.expiry;
        e.quantity = t.quantity;
        e.shared[Instrument] = sharedId(Instrument, t.instrumentType);
        e.shared[Symbol] = sharedId(Symbol, t.symbol);
        e.shared[UserId] = sharedId(UserId, t.userId);
        e.shared[Client] = sharedId(Client, t.clientCode);
        e.shared[Contract] = sharedId(Contract, t.contractName);
        e.textsAt = texts_.size();
        e.tradeNoSize = static_cast<int>(t.tradeNo.size());
        e.orderSize = static_cast<int>(order.size());
        e.timeSize = static_cast<int>(t.tradeTime.size());
        // Room ahead by doubling, so that the texts are moved a few times in all.
        const qsizetype needed = texts_.size() + t.tradeNo.size() + order.size() + t.tradeTime.size();
        if (needed > texts_.capacity()) texts_.reserve(std::max(needed, 2 * texts_.capacity()));
        texts_ += t.tradeNo;
        texts_ += order;
        texts_ += t.tradeTime;
        ++size_;
    }

    qint64 size() const { return size_; }
    const Entry& operator[](qint64 i) const {
        return chunks_[static_cast<std::size_t>(i / kChunk)][static_cast<std::size_t>(i % kChunk)];
    }
    const QString& shared(const Entry& e, Shared which) const {
        return values_[static_cast<std::size_t>(e.shared[which])];
    }
    QStringView tradeNo(const Entry& e) const { return QStringView(texts_).mid(e.textsAt, e.tradeNoSize); }
    QStringView orderNo(const Entry& e) const {
        return QStringView(texts_).mid(e.textsAt + e.tradeNoSize, e.orderSize);
    }
    QStringView tradeTime(const Entry& e) const {
        return QStringView(texts_).mid(e.textsAt + e.tradeNoSize + e.orderSize, e.timeSize);
    }

private:
    static constexpr qint64 kChunk = 8192;

    // Equal texts the parser hands out share their characters, so the characters' address
    // tells a text seen before. Every text looked up by its address is kept in values_, so no
    // address is freed and used again for another text meanwhile.
    int sharedId(Shared which, const QString& text) {
        const void* address = text.constData();
        if (address == last_[which]) return lastId_[which];
        auto found = ids_.constFind(address);
        if (found == ids_.cend()) {
            found = ids_.insert(address, static_cast<int>(values_.size()));
            values_.push_back(text);
        }
        last_[which] = address;
        lastId_[which] = *found;
        return *found;
    }

    std::vector<std::vector<Entry>> chunks_;
    qint64 size_ = 0;
    QString texts_;
    std::vector<QString> values_;
    QHash<const void*, int> ids_;
    const void* last_[kSharedCount] = {};
    int lastId_[kSharedCount] = {};
};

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
        // A day table made now holds nothing but this import's rows, and every one of them is
        // to be posted: they are written marked and go straight into the trade table from
        // memory, the same rows in the same order as copying them from the day table would
        // give. Into a day table of earlier imports, the rows not yet posted are copied.
        direct_ = daytable::createIfMissing(db_, day_);
        if (direct_)
            daytable::createKeyIndexIfMissing(db_, day_);
        else
            known_.readFrom(db_, table);
        loadUserIds();
        widths(daytable::definition(day_));

        progress_.setStatus(QStringLiteral("Importing From File"));
        {
            db::BulkInserter rows(db_, table, direct_ ? kColumnsMarked : kColumns);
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

        if (direct_) {
            postPending();
        } else {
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
        }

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

    // The trades of a new day table into the trade table: each trade in the order of the file,
    // then each trade's contra row, with serials from one block of the sequence in that order
    // (as the copies of post() give them).
    void postPending() {
        progress_.setStatus(QStringLiteral("Transferring to Main"));
        const qint64 count = pending_.size();
        if (count == 0) {
            progress_.setStatus(QStringLiteral("Importing Exchange Trades"));
            return;
        }
        const std::vector<qint64> serials = functions::NextSequenceValues(db_, 2 * count);
        db::BulkInserter rows(db_, QStringLiteral("sysadm.fotrnmast"), kPostedColumnList);
        for (qint64 i = 0; i < count; ++i) {
            const PendingTrades::Entry& t = pending_[i];
            writePosted(rows, t, t.quantity, pending_.shared(t, PendingTrades::Client),
                        serials[static_cast<std::size_t>(i)]);
        }
        // The contra row of each trade: the other side, booked to the exchange code.
        progress_.setStatus(QStringLiteral("Importing Exchange Trades"));
        for (qint64 i = 0; i < count; ++i) {
            const PendingTrades::Entry& t = pending_[i];
            writePosted(rows, t, -t.quantity, request_.exchangeCode,
                        serials[static_cast<std::size_t>(count + i)]);
        }
        rows.finish();
    }

    // One row of the trade table, in the order of kPostedColumnList: what post() copies of the
    // day table's row (BRANCHID, IMP_FLAG, TRN_BROK and BROKROUND are empty there).
    void writePosted(db::BulkInserter& rows, const PendingTrades::Entry& t, qint64 quantity,
                     const QString& client, qint64 serial) {
        rows.text(pending_.tradeNo(t))
            .date(t.tradeDate)
            .text(pending_.shared(t, PendingTrades::Instrument))
            .text(pending_.shared(t, PendingTrades::Symbol))
            .date(t.expiry)
            .decimal(t.strikePrice)
            .text(kEveryOption)
            .decimal(t.tradePrice)
            .text(pending_.tradeTime(t))
            .integer(quantity)
            .null()
            .text(pending_.shared(t, PendingTrades::UserId))
            .text(pending_.orderNo(t))
            .text(pending_.shared(t, PendingTrades::Client))
            .text(client)
            .text(pending_.shared(t, PendingTrades::Contract))
            .text(kRl)
            .text(kRl)
            .text(kMarket)
            .text(kOpen)
            .decimal(t.tradePrice)
            .integer(serial)
            .null()
            .text(kExchangeTrade)
            .null()
            .null()
            .endRow();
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
            .text(trade_.tmid);
        if (direct_) {
            rows.text(kPosted);
            pending_.add(trade_, order);
        }
        rows.endRow();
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
    bool direct_ = false;  // the day table is new: its rows are posted from pending_
    PendingTrades pending_;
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
    db_.exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (CONTNAME, WDATE, CLOSPRICE)"
                            " SELECT T.SECURITYNAME, T.TRADE_DATE, MAX(T.TRADEPRICE) FROM sysadm.fotrnmast T"
                            " JOIN (SELECT SECURITYNAME, MAX(TRADE_TIME) AS LAST_TIME FROM sysadm.fotrnmast"
                            " WHERE TRADE_DATE = :day GROUP BY SECURITYNAME) L"
                            " ON L.SECURITYNAME = T.SECURITYNAME AND L.LAST_TIME = T.TRADE_TIME"
                            " WHERE T.TRADE_DATE = :day GROUP BY T.SECURITYNAME, T.TRADE_DATE"),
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
