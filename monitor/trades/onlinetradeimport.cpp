/*
 * Takes trade files into the day tables and the trade tables, and closing prices into the price
 * tables. FOimport() streams its file through Run, which checks, filters and writes line by line
 * within one transaction, posts each trade with its contra row and then remakes the day's prices.
 * The commodity file and the price workbook are instead read and checked whole before a
 * transaction starts, so one bad line or row refuses everything. Two-sided deal lines are read by
 * TwoSidedDeal, and their sides are inserted one per call. Failures end up as a message in the
 * result or outcome handed back.
 */
#include "monitor/trades/onlinetradeimport.h"

#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/base/fieldreader.h"
#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/linecheck.h"
#include "core/schema/backofficetables.h"
#include "core/schema/daytable.h"
#include "core/sheetreader.h"
#include "monitor/trades/tradekeys.h"

namespace monitor {

using namespace tradefile;

// The one wording for an empty path, shared by the trade imports and the workbook import.
const QString OnlineTradeImport::kNoFile = QStringLiteral("Specify the file to import.");

namespace {

// The order is a contract with take(), which hands over one value per column by position. widths()
// looks up the same names, so a column added here needs a value there and, if it is text from the
// file, a fits() test.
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
// Built from the list above, which therefore has to be initialised first. post() puts this text
// into its INSERT while postPending() passes the list itself, so both ways of posting fill the
// same 26 columns. The SELECT in post() and the chain in writePosted() have to follow the same
// order.
const QString kPostedColumns = kPostedColumnList.join(QStringLiteral(", "));

// Goes into both BOOKTYPE and BOOKTYPENAME.
const QString kRl = QStringLiteral("RL");
const QString kMarket = QStringLiteral("01");
const QString kOpen = QStringLiteral("OPEN");
const QString kBrokFlag = QStringLiteral("NN");
// The option type stored for each row FOimport() and ncdexdirectimport() write, whatever the line
// itself says. Only the two-sided deals store the option type of their file.
const QString kEveryOption = QStringLiteral("FF");
// TRADESTATUS of the rows FOimport() writes; the commodity import stores the status of the line
// instead.
const QString kExchangeTrade = QStringLiteral("11");
// The IMP_FLAG of a row already posted. NULL means still to be posted, and that is what post()
// selects on.
const QString kPosted = QStringLiteral("Y");

// The trades of this import still to be posted, kept while the file is read: compactly, since a
// busy day brings hundreds of thousands. The texts that repeat (instrument, symbol, user id,
// client, contract) are the parser's shared copies, each kept once and named by a number; the
// trade numbers, order numbers and times sit one after the other in one text.
class PendingTrades {
public:
    // Indexes Entry::shared, last_ and lastId_, which are all sized by kSharedCount; a new kind
    // has to go before it.
    enum Shared { Instrument, Symbol, UserId, Client, Contract, kSharedCount };

    // The fixed part of one trade. Its three own texts lie back to back in texts_ from textsAt on,
    // and the sizes cut them apart: with textsAt 100 and sizes 3, 4 and 8, the trade number is at
    // 100 to 102, the order number at 103 to 106 and the time at 107 to 114.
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

    // `order` is passed apart from the trade because take() stores the order number in a form of
    // its own, and the posted row must carry the same text as the day table.
    void add(const Trade& t, const QString& order) {
        // A full chunk is left as it is and a new one opened with its whole room reserved, so
        // entries already stored are not copied as the import grows.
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
        // With room for 1000 characters and 1020 needed, 2000 are reserved. The maximum matters
        // for the first trade, when twice a capacity of 0 is still 0, and for a single addition
        // larger than the doubling.
        if (needed > texts_.capacity()) texts_.reserve(std::max(needed, 2 * texts_.capacity()));
        // tradeNo(), orderNo() and tradeTime() rely on exactly this order of the three texts.
        texts_ += t.tradeNo;
        texts_ += order;
        texts_ += t.tradeTime;
        ++size_;
    }

    qint64 size() const { return size_; }
    // Works because each chunk but the last holds exactly kChunk entries: entry 10000 is in chunk
    // 1 at place 1808. `i` has to lie between 0 and size() - 1, as nothing checks it.
    const Entry& operator[](qint64 i) const {
        return chunks_[static_cast<std::size_t>(i / kChunk)][static_cast<std::size_t>(i % kChunk)];
    }
    // The reference points into values_, which add() may move; use it only while nothing is being
    // added.
    const QString& shared(const Entry& e, Shared which) const {
        return values_[static_cast<std::size_t>(e.shared[which])];
    }
    // The number of the entry's text of the kind given: equal numbers, equal texts.
    int sharedId(const Entry& e, Shared which) const { return e.shared[which]; }
    // The views of this and the next two methods point into texts_, which moves when it grows.
    // They are for use after the file has been read, as postPending() and
    // replacePricesFromPending() do.
    QStringView tradeNo(const Entry& e) const { return QStringView(texts_).mid(e.textsAt, e.tradeNoSize); }
    QStringView orderNo(const Entry& e) const {
        return QStringView(texts_).mid(e.textsAt + e.tradeNoSize, e.orderSize);
    }
    QStringView tradeTime(const Entry& e) const {
        return QStringView(texts_).mid(e.textsAt + e.tradeNoSize + e.orderSize, e.timeSize);
    }

private:
    // Entries per chunk; add() and operator[] both depend on it.
    static constexpr qint64 kChunk = 8192;

    // Equal texts the parser hands out share their characters, so the characters' address
    // tells a text seen before. Every text looked up by its address is kept in values_, so no
    // address is freed and used again for another text meanwhile.
    int sharedId(Shared which, const QString& text) {
        // The reverse of "equal numbers, equal texts" does not hold: the same characters stored at
        // two addresses get two numbers. Whoever groups by number has to join such numbers by
        // text, as replacePricesFromPending() does with byName.
        const void* address = text.constData();
        if (address == last_[which]) return lastId_[which];
        auto found = ids_.constFind(address);
        if (found == ids_.cend()) {
            // The number is the index the text is about to get in values_, so the size is taken
            // before push_back(). The map is common to all kinds, hence one text used as symbol
            // and as client has a single number.
            found = ids_.insert(address, static_cast<int>(values_.size()));
            values_.push_back(text);
        }
        // Remembered per kind, since neighbouring lines often repeat a symbol or client while the
        // kinds alternate within each line; one common memory would be overwritten by each field.
        last_[which] = address;
        lastId_[which] = *found;
        return *found;
    }

    std::vector<std::vector<Entry>> chunks_;
    qint64 size_ = 0;
    QString texts_;
    // The texts by number. Holding them here is also what keeps their addresses taken for as long
    // as ids_ refers to them.
    std::vector<QString> values_;
    QHash<const void*, int> ids_;
    const void* last_[kSharedCount] = {};
    int lastId_[kSharedCount] = {};
};

// One pass of FOimport() over one day. The counters, known trades and pending trades build up
// during run(), so an object serves for a single import. It keeps references to the request,
// progress and result and must not outlive them.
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
        // Opened before the day table is made, so that the table, its rows, the posted trades and
        // the prices stand or fall together. Each way out other than the commits to come, an
        // exception included, leaves the work uncommitted.
        db::Transaction tx(db_);
        const QString table = daytable::qualifiedName(day_);
        // A day table made now holds nothing but this import's rows, and every one of them is
        // to be posted: they are written marked and go straight into the trade table from
        // memory, the same rows in the same order as copying them from the day table would
        // give. Into a day table of earlier imports, the rows not yet posted are copied.
        direct_ = daytable::createIfMissing(db_, day_);
        // A table made just now has no earlier trades to read. known_ then starts empty and still
        // catches a trade repeated within the file, because take() adds each row it writes.
        if (!direct_) known_.readFrom(db_, table);
        loadUserIds();
        widths(daytable::definition(day_));

        progress_.setStatus(QStringLiteral("Importing From File"));
        {
            // The column list has to agree with direct_: take() gives one value more, the posted
            // mark, when it is set.
            db::BulkInserter rows(db_, table, direct_ ? kColumnsMarked : kColumns);
            while (reader.next()) {
                take(reader.line(), rows);
                if ((result_.lines & 0xfff) == 0 && progress_.isCancelled())
                    throw std::runtime_error("The import was stopped: nothing of it was kept.");
            }
            // The loop ends the same way at the end of the file and at a read error; without this
            // test a file read in part would be posted as if it were whole.
            if (!reader.errorString().isEmpty()) throw std::runtime_error(reader.errorString().toStdString());
            rows.finish();
        }
        // The key index of a new table is built once over its rows, which costs less than keeping
        // it in order through the load (the duplicate test of this run is kept in memory).
        if (direct_) daytable::createKeyIndexIfMissing(db_, day_);
        // Comes ahead of the early returns below, so the rejected lines are finished also when the
        // import commits nothing.
        bad_.finish();
        result_.unfinished = reader.unfinishedLine() ? 1 : 0;
        // With 10 lines of which 2 are blank and none shaped like a trade, the file is taken for
        // the wrong kind and FOimport() reports an error. A file of blank lines only, or an empty
        // one, does not count as such. The transaction is left uncommitted.
        if (result_.lines > result_.blank && tradeLines_ == 0) return false;
        progress_.setValue(result_.inserted);
        if (result_.nothingTaken()) {
            // No line is a trade of the day: nothing is committed (a day table made for the file
            // goes with the transaction) and the day's prices stay as they were.
            progress_.setStatus(QString());
            // True all the same: the file was read properly, so FOimport() reports an import
            // without a change instead of an error.
            return true;
        }

        // The flag index serves the searches for IMP_FLAG IS NULL below, and the client index
        // serves the update of differing client codes. They are made after the load, so a new
        // table does not have to keep them up row by row.
        daytable::createFlagIndexIfMissing(db_, day_);
        daytable::createClientIndexIfMissing(db_, day_);
        // Every row takes its client code from the file's again (the rows already posted too);
        // the rows whose codes differ are the ones the client index holds. A table made now
        // holds none: this run wrote each row's file code into both columns.
        progress_.setStatus(QStringLiteral("Updating Clients"));
        if (!direct_)
            db_.exec(QStringLiteral("UPDATE %1 SET CLIENTCODE = ORGCLIENTID WHERE %2")
                         .arg(table, daytable::clientCodeDiffers(db_.dialect())));

        // The day's prices come from the rows in memory when the trade table held nothing of the
        // day before this run and the database orders times as this program does.
        bool pricesFromMemory = false;
        // The trade table has to be asked before postPending() runs: afterwards it holds this
        // import's own rows of the day, and the test would find them. If either condition fails,
        // the prices are taken from the trade table by replaceDayPrices().
        if (direct_) {
            pricesFromMemory =
                db_.scalar(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM sysadm.fotrnmast"
                                          " WHERE TRADE_DATE = :day) THEN 0 ELSE 1 END"),
                           {{QStringLiteral(":day"), day_}})
                        .toInt() == 1 &&
                db::Catalogue(db_).ordersTextByCodePoint();
            postPending();
        } else {
            // Counted once for both copies below. post() does not touch IMP_FLAG, so the trades
            // and their contra rows are made from the same set of rows, and each copy needs that
            // many serials.
            const qint64 unposted =
                db_.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IMP_FLAG IS NULL").arg(table))
                    .toLongLong();
            progress_.setStatus(QStringLiteral("Transferring to Main"));
            // The trade itself: quantity and client code just as the day table has them.
            post(table, unposted, QStringLiteral("TRN_QTY"), QStringLiteral("CLIENTCODE"), {});
            // The contra row of each trade: the other side, booked to the exchange code.
            progress_.setStatus(QStringLiteral("Importing Exchange Trades"));
            // A purchase of 50 gives a contra row of -50, and a sale of -50 one of 50. The
            // exchange code is bound as a value, so its text never becomes part of the statement.
            post(table, unposted, QStringLiteral("0 - TRN_QTY"), QStringLiteral(":exchange"),
                 {{QStringLiteral(":exchange"), request_.exchangeCode}});
            // Marked only after both copies. Set any earlier, the mark would hide the rows from
            // the second copy; left out, the next import would post them again.
            db_.exec(QStringLiteral("UPDATE %1 SET IMP_FLAG = 'Y' WHERE IMP_FLAG IS NULL").arg(table));
        }

        progress_.setStatus(QStringLiteral("Importing Rates"));
        // Runs after the posting, since replaceDayPrices() reads the trade table. Both branches
        // are meant to leave the same prices.
        if (pricesFromMemory)
            replacePricesFromPending();
        else
            import.replaceDayPrices(day_);
        tx.commit();
        progress_.setStatus(QString());
        return true;
    }

private:
    // The accepted user ids (record type 'A'): any row of that kind turns the filter on.
    void loadUserIds() {
        // A row with a NULL code still turns the filter on but admits nobody. If the mapping holds
        // nothing but such rows of this kind, each trade line that gets as far as the filter is
        // dropped.
        db::Query q(db_, QStringLiteral(
                             "SELECT DISTINCT BRANCHCODE FROM sysadm.FOBRANCHFILE WHERE RECORDTYPE = 'A'"));
        q.exec();
        while (q.next()) {
            userFilter_ = true;
            if (!q.isNull(0)) userIds_.insert(q.text(0));
        }
    }

    // Collects limits only for text columns with a declared length. A column without an entry
    // reads as 0 in fits(), which means no limit.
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
        // Nothing to copy, so no block of serials is drawn from the sequence either.
        if (rows == 0) return;
        // `rows` has to be the number of rows the SELECT below finds, as it sets how many serials
        // are reserved; run() counts them with the same condition.
        const functions::SequenceColumn serial =
            functions::NextSequenceColumn(db_, rows, QStringLiteral("ROW_ID"));
        // The serial expression brings values of its own. `binds` is a copy, so adding them leaves
        // the caller's list alone.
        binds.append(serial.binds);
        // %3 and %4 are the only columns in which the trade and its contra row differ, apart from
        // the serial. They are put in as SQL text, so callers pass an expression or a placeholder
        // there, not a raw value.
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
        // Expects the file to be read to its end, since it uses views into the pending texts.
        progress_.setStatus(QStringLiteral("Transferring to Main"));
        const qint64 count = pending_.size();
        // Reached when, for instance, each line was a duplicate within the file or left out by the
        // filter. Both states are still shown, as on the other path, and no serials are asked for.
        if (count == 0) {
            progress_.setStatus(QStringLiteral("Importing Exchange Trades"));
            return;
        }
        // One block for both halves. With 3 trades, serials 0 to 2 go to the trades and 3 to 5 to
        // the contra rows, so the contra row of trade 1 takes serials[4].
        const std::vector<qint64> serials = functions::NextSequenceValues(db_, 2 * count);
        db::BulkInserter rows(db_, QStringLiteral("sysadm.fotrnmast"), kPostedColumnList);
        for (qint64 i = 0; i < count; ++i) {
            const PendingTrades::Entry& t = pending_[i];
            writePosted(rows, t, t.quantity, pending_.shared(t, PendingTrades::Client),
                        serials[static_cast<std::size_t>(i)]);
        }
        // The contra row of each trade: the other side, booked to the exchange code.
        progress_.setStatus(QStringLiteral("Importing Exchange Trades"));
        // A second pass rather than two rows at a time: the contra rows have to follow all the
        // trades, as two INSERT statements one after the other would place them.
        for (qint64 i = 0; i < count; ++i) {
            const PendingTrades::Entry& t = pending_[i];
            writePosted(rows, t, -t.quantity, request_.exchangeCode,
                        serials[static_cast<std::size_t>(count + i)]);
        }
        rows.finish();
    }

    // What replaceDayPrices() makes of the trade table when the rows of the day there are the
    // rows postPending() wrote (each trade and its contra row, which has the same contract, time
    // and price): per contract the latest time, NULL (empty) times aside, and the highest price
    // at that time, NULL prices aside. A row without a contract name, or of another date, plays
    // no part; a contract without a time gets no price. Times are compared by code point, as
    // the database does (ordersTextByCodePoint()).
    void replacePricesFromPending() {
        // The leading trade of one contract so far. `time` is a view into the pending texts, which
        // do not grow any more at this stage.
        struct Last {
            QString contract;
            QStringView time;
            core::Decimal price = core::Decimal::null();
        };
        std::vector<Last> last;
        QHash<QString, int> byName;
        // byId is the quick way from a shared text's number to its group, without hashing the name
        // for each trade. byName is asked once per number and joins different numbers that stand
        // for the same name.
        std::vector<int> byId;  // the group of a shared text's number, -1 when not seen yet
        for (qint64 i = 0; i < pending_.size(); ++i) {
            const PendingTrades::Entry& t = pending_[i];
            // A line may carry another date than the day imported for. It was posted with its own
            // date, and the SQL form leaves it out by its TRADE_DATE condition.
            if (t.tradeDate != day_) continue;
            const QStringView time = pending_.tradeTime(t);
            const QString& contract = pending_.shared(t, PendingTrades::Contract);
            // An empty text stands for NULL here, which MAX() and the join of the SQL form pass
            // over.
            if (time.isEmpty() || contract.isEmpty()) continue;
            const auto id = static_cast<std::size_t>(pending_.sharedId(t, PendingTrades::Contract));
            if (id >= byId.size()) byId.resize(id + 1, -1);
            if (byId[id] < 0) {
                // If numbers 7 and 12 both stand for the same contract name, 12 finds the group 7
                // opened and is compared with it below. Only a name not met before opens a group,
                // with this trade as its first leader.
                auto found = byName.constFind(contract);
                if (found == byName.cend()) {
                    found = byName.insert(contract, static_cast<int>(last.size()));
                    last.push_back({contract, time, t.tradePrice});
                    byId[id] = *found;
                    continue;
                }
                byId[id] = *found;
            }
            Last& l = last[static_cast<std::size_t>(byId[id])];
            const int order = compareByCodePoint(time, l.time);
            // A later time takes over together with its price, even an empty one, since an earlier
            // price must not count for a later time. At equal times the higher price stays: 100 at
            // 10:00:00, then 101 and 99 at 10:05:00, gives 101.
            if (order > 0) {
                l.time = time;
                l.price = t.tradePrice;
            } else if (order == 0 && !t.tradePrice.isNull() && (l.price.isNull() || t.tradePrice > l.price)) {
                l.price = t.tradePrice;
            }
        }
        // The names are distinct by now, so the rows are written in the same order however the
        // trades were mixed in the file.
        std::sort(last.begin(), last.end(), [](const Last& a, const Last& b) {
            return compareByCodePoint(a.contract, b.contract) < 0;
        });
        // The trade table held nothing of the day, but the price table still may, so the day is
        // emptied here as well.
        db_.exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE WDATE = :day"),
                 {{QStringLiteral(":day"), day_}});
        db::BulkInserter rows(
            db_, QStringLiteral("sysadm.fodailyprice"),
            {QStringLiteral("CONTNAME"), QStringLiteral("WDATE"), QStringLiteral("CLOSPRICE")});
        for (const Last& l : last) rows.text(l.contract).date(day_).decimal(l.price).endRow();
        rows.finish();
    }

    // -1, 0 or 1 as `a` comes before, with or after `b` in the order of their code points
    // (UTF-16 units order the same but for surrogates, which come after U+E000..U+FFFF).
    static int compareByCodePoint(QStringView a, QStringView b) {
        const qsizetype n = std::min(a.size(), b.size());
        // The first unit that differs decides, and only then is the ranking needed.
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t x = a[i].unicode();
            const char16_t y = b[i].unicode();
            if (x == y) continue;
            // Moves the surrogates behind the rest: 0xE000 to 0xFFFF become 0xD800 to 0xF7FF, and
            // 0xD800 to 0xDFFF become 0xF800 to 0xFFFF. So U+FF21 ranks as 0xF721, before 0xF83D,
            // the rank of a character that begins with the surrogate 0xD83D.
            const auto rank = [](char16_t u) {
                return u >= 0xE000 ? u - 0x800 : (u >= 0xD800 ? u + 0x2000 : static_cast<int>(u));
            };
            return rank(x) < rank(y) ? -1 : 1;
        }
        // With all shared units equal the shorter text comes first, so "10:15" is earlier than
        // "10:15:00".
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    // One row of the trade table, in the order of kPostedColumnList: what post() copies of the
    // day table's row (BRANCHID, IMP_FLAG, TRN_BROK and BROKROUND are empty there).
    void writePosted(db::BulkInserter& rows, const PendingTrades::Entry& t, qint64 quantity,
                     const QString& client, qint64 serial) {
        // ORGCLIENTID keeps the client of the file in both rows; only CLIENTCODE takes `client`,
        // which is the exchange code for a contra row. IMP_FLAG stays empty although the day
        // table's row is marked, because post() also copies its rows before they are marked.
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
        // With a width of 10, a value of 10 characters passes and one of 11 is reported. A false
        // result means the line has already been reported, so the caller just leaves.
        const int limit = widths_.value(column, 0);
        if (limit <= 0 || value.size() <= limit) return true;
        bad_.add(LineError{line.number(), LineProblem::TooLong, field, LineError::shown(value), limit, {}});
        return false;
    }

    // The order of the tests decides where a line is counted. The cheap ones on the raw bytes come
    // before the full read, so on a repeated import the known lines are dropped without being
    // parsed. A known trade counts as a duplicate even if its user id is no longer accepted.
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
        // Counts each line that looks like a trade, including those dropped or rejected further
        // down; run() needs it to tell a wrong file from one with nothing new.
        ++tradeLines_;
        // Dropped without an entry among duplicates, filtered or rejected lines; only the line
        // totals show it.
        if (line.trimmed(BRANCHID) == "9") return;
        qint64 quantity = 0;
        // These three values form the key of the duplicate test, so they have to read properly
        // first. The first failure is the one reported.
        error = checkNumber(line, TRADENO);
        if (!error) error = checkNumber(line, ORDERNO);
        if (!error) error = signedQuantity(line, &quantity);
        if (error) {
            bad_.add(*error);
            return;
        }
        const QByteArrayView tradeNo = line.trimmed(TRADENO);
        const QByteArrayView orderNo = line.trimmed(ORDERNO);
        // May hold the bytes `time` looks at, so it has to live until known_.add() at the end of
        // the method.
        QByteArray timeStorage;
        const QByteArrayView time = tradeTimeKey(line, &timeStorage);
        // known_ covers both the rows of earlier imports and the lines already taken from this
        // file.
        if (known_.contains(tradeNo, orderNo, quantity, time)) {
            ++result_.duplicates;
            return;
        }
        if (userFilter_ && !userIds_.contains(parser_.text(line, USERID))) {
            ++result_.filtered;
            return;
        }
        // Fills trade_, which is reused from line to line; its content is of use only when no
        // error comes back.
        if ((error = parser_.read(line, &trade_))) {
            bad_.add(*error);
            return;
        }
        // Made once, so that the width test, the day table and the pending trade all use the same
        // text.
        const QString order = decode(significantDigits(orderNo));
        // Tested before the first value goes to the inserter, so a rejected line leaves no
        // half-filled row behind. The chain stops at the first value too wide, giving one report
        // per line.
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
        // The 23 values of kColumns in their order. The client goes in twice, as ORGCLIENTID and
        // CLIENTCODE, which is why a new table needs no client update afterwards. The price is
        // also the first NETPRICE.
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
        // The 24th value exists only in kColumnsMarked. A row written as posted is not picked up
        // by a later import, so it has to be in pending_, from where postPending() takes it to the
        // trade table.
        if (direct_) {
            rows.text(kPosted);
            pending_.add(trade_, order);
        }
        rows.endRow();
        // Added only for a line really written: after a rejected line, a good one with the same
        // key can still come in.
        known_.add(tradeNo, orderNo, quantity, time);
        // Shown at each 256th row to keep the display cheap; run() sets the final number after the
        // loop.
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
    // Trades already held, by trade number, order number, signed quantity and time.
    KnownTrades known_;
    QSet<QString> userIds_;
    bool userFilter_ = false;
    // Lines that passed the shape test.
    qint64 tradeLines_ = 0;
    QHash<QString, int> widths_;
    bool direct_ = false;  // the day table is new: its rows are posted from pending_
    PendingTrades pending_;
};

}  // namespace

// Looks only for empty boxes and names the first one found; with several empty, the user meets
// them one at a time. No value means the import may start. Whether the date reads is tested by the
// import itself.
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

// Errors thrown on the way are gathered in result.error and turned into one message at the end, so
// the caller gets a result and does not need to catch those exceptions. An import with rejected
// lines still counts as imported and carries a warning.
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
        // Opened before Run begins its transaction, so a file that cannot be opened leaves the
        // database untouched.
        Reader reader(request.tradeFile);
        if (!reader.open()) throw std::runtime_error(reader.errorString().toStdString());
        result.fotable = daytable::name(day);
        tradeLines = Run(db_, request, day, progress, result).run(reader, *this);
        // Blank lines are taken off the number shown: 12 lines with 2 blank ones give "none of its
        // 10 lines".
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
    // Set before the error is looked at, so a failed result can carry the note too.
    if (result.unfinished > 0) result.note = QStringLiteral("1 unfinished line left for the next import");
    if (!result.error.isEmpty()) {
        result.report.addMessage(result.error, QStringLiteral("Error"), msg::Icon::Information);
        result.outcome = TradeImportResult::Outcome::Failed;
        return result;
    }
    result.outcome = TradeImportResult::Outcome::Imported;
    result.report.changed = !result.nothingTaken();
    if (result.rejectedCount > 0)
        result.report.addMessage(TradeImporter::rejectedLinesMessage(result), QStringLiteral("Alert"),
                                 msg::Icon::Warning);
    return result;
}

// Takes for each contract the highest price at its latest time. A contract whose times are all
// NULL gets NULL from MAX(), joins nothing and so has no price. The contra rows repeat time and
// price and change nothing. No transaction is opened here, so a caller that wants the delete and
// the insert kept together has to hold one, as Run does.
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

// ---------------------------------------------------------------- the commodity files

namespace {

const QString kNcdex = QStringLiteral("NCDEX");
// Added to refusals and errors. It holds because refusals come before anything is written and an
// error leaves the transaction uncommitted.
const QString kUnchanged = QStringLiteral("Nothing has been imported.");

// Prices and strikes of the commodity files: up to 18 whole digits and 6 decimals.
core::NumberBound priceBound() {
    core::NumberBound bound;
    // The precision counts all digits: 24 less the 6 decimals leaves the 18 whole ones.
    bound.precision = 24;
    bound.scale = 6;
    return bound;
}

// The width of a text column of sysadm.cotrnmast (the day table has the same).
int tradeWidth(const char* column) {
    // The definition is built once, at the first call. An unknown column gives 0, and
    // checkMadeWidth() then fails any text that is not empty, unlike fits(), where 0 means no
    // limit.
    static const db::TableDef table = schema::cotrnmastTable();
    const db::Column* c = table.column(QString::fromLatin1(column));
    return c != nullptr ? c->length : 0;
}

// False for an empty text, and for signs, blanks and points as well, so callers pass the trimmed
// field.
bool allDigits(QByteArrayView bytes) {
    if (bytes.isEmpty()) return false;
    for (char c : bytes)
        if (c < '0' || c > '9') return false;
    return true;
}

// A line too long, with a control character or too few fields, named; nothing when the line
// has the shape the reader wants.
std::optional<QString> lineShapeProblem(const core::TextLine& line, const core::LineFormat& format,
                                        int fields, const QString& what) {
    // Goes first, so that an overlong line is named as such and not for its fields.
    if (line.isTooLong())
        return QStringLiteral("Line %1 is longer than %2 characters.")
            .arg(line.number())
            .arg(format.maxLength);
    // controlField() counts from 1 and gives 0 for none, while the messages count from 0: a
    // control character in the third field comes back as 3 and is shown as field 2.
    if (line.controlField() != 0)
        return QStringLiteral("Line %1, field %2 holds a control character.")
            .arg(line.number())
            .arg(line.controlField() - 1);
    // More fields than needed are accepted. For 26 required fields the message reads "at least 26
    // (fields 0 to 25)".
    if (line.fieldCount() < fields)
        return QStringLiteral("Line %1 has %2 fields; %3 has at least %4 (fields 0 to %5).")
            .arg(line.number())
            .arg(line.fieldCount())
            .arg(what)
            .arg(fields)
            .arg(fields - 1);
    return std::nullopt;
}

core::LineFormat commodityFileFormat(const QString& kind) {
    core::LineFormat format;
    format.kind = kind;
    // A last line without its line end is read like the others here and not left for a later
    // import.
    format.lastLine = core::LineFormat::LastLine::Read;
    return format;
}

// A text no wider than the column, checked on a value made from the line.
void checkMadeWidth(core::LineCheck& check, int field, const QString& what, const QString& value, int width) {
    // For values cut out of a field or put together from several, which c.text() cannot measure.
    // The failure is booked on the field the value mainly comes from.
    if (value.size() > width)
        check.fail(field, QStringLiteral("%1 \"%2\" is longer than %3 characters")
                              .arg(what, core::shownField(value))
                              .arg(width));
}

// A whole number written in digits (trade and order numbers), as its significant digits.
QString orderNumber(core::LineCheck& check, int field, const QString& what) {
    // A failure is noted in `check` and an empty text returned, so the caller can read on and ask
    // check.failed() once at the end.
    const QByteArrayView digits = check.trimmed(field);
    if (!allDigits(digits)) {
        check.fail(field,
                   QStringLiteral("%1 \"%2\" is not a whole number").arg(what, core::shownField(digits)));
        return {};
    }
    const QString value = tradefile::decode(tradefile::significantDigits(digits));
    checkMadeWidth(check, field, what, value, tradeWidth("ORDERNO"));
    return value;
}

// The size of the trade without its side; callers add the sign. Failures go into `check` like
// those of the other readers.
qint64 quantityOf(core::LineCheck& check, int field) {
    qint64 quantity = 0;
    if (const auto error = core::readWhole(check.trimmed(field), QStringLiteral("quantity"), 9, 1, &quantity))
        check.fail(field, *error);
    return quantity;
}

// A line of the NCDEX trade file, read and checked.
struct NcdexTrade {
    // The highest field read() uses is 25.
    static constexpr int kFields = 26;

    QString tradeNo;
    QString status;
    QString instrumentType;
    QString symbol;
    QDate expiry;
    QString contractName;
    QString userId;
    core::Decimal strike = core::Decimal::null();
    qint64 quantity = 0;  // negative for a sale (field 14 "1")
    core::Decimal price;
    QString client;
    QDate day;  // the date of field 23
    QString tradeTime;
    QString orderNo;

    // `tradeDate`: the day the trades are imported for, which the expiries are checked against.
    void read(core::LineCheck& c, const QDate& tradeDate) {
        // Reads each field even after a failure, so the values are of use only once the caller has
        // seen that c.failed() is false.
        tradeNo = c.text(0, QStringLiteral("trade number"), tradeWidth("TRADENO"));
        // Tested only while nothing has failed, so a width problem of the same field is not
        // followed by a second complaint.
        if (!c.failed() && !allDigits(c.trimmed(0)))
            c.fail(0, QStringLiteral("trade number \"%1\" is not a whole number")
                          .arg(core::shownField(c.trimmed(0))));
        status = c.text(1, QStringLiteral("trade status"), tradeWidth("TRADESTATUS"));
        instrumentType = c.text(3, QStringLiteral("instrument type"), tradeWidth("INSTRUMENT_TYPE"));
        symbol = c.text(4, QStringLiteral("symbol"), tradeWidth("SYMBOL"));
        expiry = c.expiry(5, QStringLiteral("expiry date"), tradeDate);
        userId = c.text(12, QStringLiteral("user id"), tradeWidth("USERID"));
        strike = c.optionalFigure(13, QStringLiteral("strike price"), priceBound());
        const qint64 traded = quantityOf(c, 15);
        // "1" turns 5 into -5; any other text in field 14 leaves the quantity positive.
        quantity = c.trimmed(14) == "1" ? -traded : traded;
        price = c.figure(16, QStringLiteral("price"), priceBound());
        client = c.text(18, QStringLiteral("client"), tradeWidth("CLIENTCODE"));
        // Date and time share one field: in "05-JAN-2024 10:15:30" the first 11 characters are the
        // date, place 11 is the blank, and the time starts at 12.
        const QString stamp = c.value(23);
        day = c.dateIn(23, QStringLiteral("trade date"), stamp.left(11));
        tradeTime = stamp.mid(12).trimmed();
        checkMadeWidth(c, 23, QStringLiteral("trade time"), tradeTime, tradeWidth("TRADE_TIME"));
        orderNo = orderNumber(c, 25, QStringLiteral("order number"));
        // Uses the expiry as the file spells it, not the parsed date: "FUTCOM", "ABC" and
        // "20JAN2024" give "FUTCOMABC20JAN2024". The multiplier is later looked up by this name.
        contractName = instrumentType + symbol + c.value(5);
        checkMadeWidth(c, 5, QStringLiteral("the contract name"), contractName, tradeWidth("SECURITYNAME"));
    }
};

// Has to match the chain of values in ncdexdirectimport() one for one. IMP_FLAG is not among them,
// so the rows start unposted, and MULTIPLIER is filled by an update before the posting.
const QStringList kNcdexDayColumns = {
    QStringLiteral("TRADENO"),      QStringLiteral("TRADE_DATE"),   QStringLiteral("INSTRUMENT_TYPE"),
    QStringLiteral("SYMBOL"),       QStringLiteral("EXPIRYDATE"),   QStringLiteral("STRIKEPRICE"),
    QStringLiteral("OPTIONTYPE"),   QStringLiteral("TRADEPRICE"),   QStringLiteral("TRADE_TIME"),
    QStringLiteral("TRN_QTY"),      QStringLiteral("BRANCHID"),     QStringLiteral("USERID"),
    QStringLiteral("ORDERNO"),      QStringLiteral("ORGCLIENTID"),  QStringLiteral("CLIENTCODE"),
    QStringLiteral("SECURITYNAME"), QStringLiteral("BOOKTYPE"),     QStringLiteral("BOOKTYPENAME"),
    QStringLiteral("MKT_TYPE"),     QStringLiteral("OPENCLOSFLAG"), QStringLiteral("EXCHANGE"),
    QStringLiteral("NETPRICE"),     QStringLiteral("TRADESTATUS"),  QStringLiteral("BROKFLAG")};

// The rows of the commodity day table not yet copied, into sysadm.cotrnmast in the order they
// came, with the quantity and client code given (the contra rows: the other side, booked to the
// exchange code).
void postCommodityRows(db::Database& db, const QString& table, qint64 rows, const QString& quantity,
                       const QString& client, db::Binds binds) {
    if (rows == 0) return;
    // The caller counts `rows` with the same IMP_FLAG condition as the SELECT below, so the
    // serials reserved match the rows copied.
    const functions::SequenceColumn serial =
        functions::NextSequenceColumn(db, rows, QStringLiteral("ROW_ID"));
    binds.append(serial.binds);
    db.exec(QStringLiteral("INSERT INTO sysadm.cotrnmast (TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL,"
                           " EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADEPRICE, TRADE_TIME, TRN_QTY, BRANCHID,"
                           " USERID, ORDERNO, ORGCLIENTID, CLIENTCODE, SECURITYNAME, BOOKTYPE, BOOKTYPENAME,"
                           " MKT_TYPE, OPENCLOSFLAG, EXCHANGE, NETPRICE, TRN_SLNO, IMP_FLAG, TRADESTATUS,"
                           " MULTIPLIER, TRN_BROK, BROKROUND)"
                           " SELECT TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                           " OPTIONTYPE, TRADEPRICE, TRADE_TIME, %2, BRANCHID, USERID, ORDERNO, ORGCLIENTID,"
                           " %3, SECURITYNAME, BOOKTYPE, BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, EXCHANGE,"
                           " NETPRICE, %4, IMP_FLAG, TRADESTATUS, MULTIPLIER, TRN_BROK, BROKROUND FROM %1"
                           " WHERE IMP_FLAG IS NULL ORDER BY ROW_ID")
                .arg(table, quantity, client, serial.expression),
            binds);
}

}  // namespace

// Works in two stages: the file is read into memory and checked to its end, then everything is
// written in one transaction. The refusals of the first stage therefore have nothing to undo.
TradeImportResult OnlineTradeImport::ncdexdirectimport(const OnlineTradeImportRequest& request,
                                                       core::Progress& progress) {
    TradeImportResult result;
    if (request.tradeFile.isEmpty()) {
        result.report.addMessage(kNoFile, QStringLiteral("Information"), msg::Icon::Information);
        result.outcome = TradeImportResult::Outcome::NoFile;
        return result;
    }
    // Fills the result and returns a copy of it, so that each refusal is a single return
    // statement.
    const auto refuse = [&result](const QString& why) {
        result.error = why;
        result.report.addMessage(why + QLatin1Char('\n') + kUnchanged, QStringLiteral("Validate"),
                                 msg::Icon::Warning);
        result.outcome = TradeImportResult::Outcome::Failed;
        return result;
    };
    const QDate day = dates::fromText(request.tradeDate);
    // The name of the day table comes back empty for a date that does not read, which makes this
    // the date test as well.
    if (daytable::commodityName(day).isEmpty())
        return refuse(QStringLiteral("The trade date %1 is not a date (dd-mm-yyyy).").arg(request.tradeDate));

    // The whole file first: nothing is written unless every line reads.
    const core::LineFormat format = commodityFileFormat(QStringLiteral("trade file"));
    core::LineSource source(request.tradeFile, format);
    if (!source.open()) return refuse(source.errorString());
    std::vector<NcdexTrade> trades;
    while (source.next()) {
        const core::TextLine& line = source.line();
        ++result.lines;
        if (line.isBlank()) {
            ++result.blank;
            continue;
        }
        if (const auto problem =
                lineShapeProblem(line, format, NcdexTrade::kFields, QStringLiteral("a trade line")))
            return refuse(*problem);
        core::LineCheck check(line);
        NcdexTrade trade;
        trade.read(check, day);
        if (check.failed()) return refuse(check.text());
        // The file's first trade tells its day; the later lines are not compared.
        if (trades.empty() && trade.day != day) {
            result.report.addMessage(QStringLiteral("File Doesn't belong to given date"),
                                     QStringLiteral("Message"), msg::Icon::Information);
            result.outcome = TradeImportResult::Outcome::Failed;
            return result;
        }
        trades.push_back(std::move(trade));
    }
    // Has to be asked before the writing starts, since a read error also just ends the loop.
    if (!source.errorString().isEmpty()) return refuse(source.errorString());

    try {
        db::Transaction tx(db_);
        const QString table = daytable::commodityQualifiedName(day);
        result.fotable = daytable::commodityName(day);
        KnownTrades known;
        // As in Run, only a table that was there before can hold earlier trades.
        if (!daytable::createCommodityIfMissing(db_, day)) known.readFrom(db_, table);

        bool userFilter = false;
        QSet<QString> userIds;
        // The same rule as Run::loadUserIds(), for this exchange: one row turns the filter on, and
        // a NULL code admits nobody.
        db::Query ids(db_, QStringLiteral("SELECT DISTINCT BRANCHCODE FROM sysadm.COBRANCHFILE"
                                          " WHERE RECORDTYPE = 'A' AND EXCHANGE = :exchange"));
        ids.bind(QStringLiteral(":exchange"), kNcdex).exec();
        while (ids.next()) {
            userFilter = true;
            if (!ids.isNull(0)) userIds.insert(ids.text(0));
        }

        progress.setStatus(QStringLiteral("Importing From File"));
        {
            db::BulkInserter rows(db_, table, kNcdexDayColumns);
            for (const NcdexTrade& t : trades) {
                // Both numbers were checked to be digits only, so Latin-1 loses nothing. The time
                // is free text and goes as UTF-8.
                const QByteArray tradeNo = t.tradeNo.toLatin1();
                const QByteArray orderNo = t.orderNo.toLatin1();
                const QByteArray time = t.tradeTime.toUtf8();
                if (known.contains(tradeNo, orderNo, t.quantity, time)) {
                    ++result.duplicates;
                    continue;
                }
                if (userFilter && !userIds.contains(t.userId)) {
                    ++result.filtered;
                    continue;
                }
                // TRADE_DATE is the day asked for, not the date on the line. The client of the
                // file fills both ORGCLIENTID and CLIENTCODE; the updates below look for 'C' and
                // 'P' in the latter and replace them, while ORGCLIENTID keeps the file's text.
                rows.text(t.tradeNo)
                    .date(day)
                    .text(t.instrumentType)
                    .text(t.symbol)
                    .date(t.expiry)
                    .decimal(t.strike)
                    .text(kEveryOption)
                    .decimal(t.price)
                    .text(t.tradeTime)
                    .integer(t.quantity)
                    .text(QStringLiteral("1"))
                    .text(t.userId)
                    .text(t.orderNo)
                    .text(t.client)
                    .text(t.client)
                    .text(t.contractName)
                    .text(kRl)
                    .text(kRl)
                    .text(kMarket)
                    .text(kOpen)
                    .text(kNcdex)
                    .decimal(t.price)
                    .text(t.status)
                    .text(kBrokFlag)
                    .endRow();
                // Lets a repetition later in the same file count as a duplicate.
                known.add(tradeNo, orderNo, t.quantity, time);
                ++result.inserted;
            }
            rows.finish();
        }
        progress.setValue(result.inserted);

        // Ends in an open comparison, to which each update adds its own 'C' or 'P'. Limiting it to
        // unposted rows leaves the codes of earlier imports alone.
        const QString unposted =
            QStringLiteral(" WHERE IMP_FLAG IS NULL AND EXCHANGE = :exchange AND CLIENTCODE = ");
        const db::Binds exchange{{QStringLiteral(":exchange"), kNcdex}};
        // A client trade: the user id's mapping, else the client as the chosen basis knows it
        // (NULL when it does not).
        progress.setStatus(QStringLiteral("Updating Clients"));
        // MIN() makes the subquery yield exactly one value: the lowest code when several rows
        // match, and NULL when none does.
        const QString knownClient =
            request.shortBasis
                ? QStringLiteral(
                      "(SELECT MIN(F.PARTY_CD) FROM sysadm.PARTYMST_FIXES F"
                      " WHERE F.SHORTCODE = ORGCLIENTID AND F.EXCHANGE = :exchange)")
                : QStringLiteral(
                      "(SELECT MIN(P.PAR_CODE) FROM sysadm.PARTYMST P WHERE P.PAR_CODE = ORGCLIENTID)");
        db_.exec(QStringLiteral("UPDATE %1 SET CLIENTCODE = COALESCE((SELECT MIN(B.CLIENTID) FROM"
                                " sysadm.COBRANCHFILE B WHERE B.RECORDTYPE IS NULL AND B.BRANCHCODE = USERID"
                                " AND B.EXCHANGE = :exchange AND B.CLIENTID IS NOT NULL), %2)%3'C'")
                     .arg(table, knownClient, unposted),
                 exchange);
        // A pro trade: the mapping's pro client, else the pro code.
        progress.setStatus(QStringLiteral("Updating Pro Client"));
        // Used twice in the statement below, once to see whether a mapping exists and once to read
        // it, so the two cannot drift apart.
        const QString mapping = QStringLiteral(
            "FROM sysadm.COBRANCHFILE B WHERE B.RECORDTYPE IS NULL"
            " AND B.BRANCHCODE = USERID AND B.EXCHANGE = :exchange");
        // A mapping row without a pro client gives NULL, while no mapping row at all gives the pro
        // code. A plain COALESCE would treat the two alike.
        db_.exec(QStringLiteral("UPDATE %1 SET CLIENTCODE = CASE WHEN EXISTS (SELECT 1 %2) THEN"
                                " (SELECT MIN(B.PROCLIENT) %2) ELSE :pro END%3'P'")
                     .arg(table, mapping, unposted),
                 {{QStringLiteral(":exchange"), kNcdex}, {QStringLiteral(":pro"), request.proCode}});
        // The multiplier of the contract, the exchange's own first (NULL for a contract unknown).
        db_.exec(QStringLiteral("UPDATE %1 SET MULTIPLIER = (SELECT C.COMULTIPLIER FROM sysadm.cocontracts C"
                                " WHERE C.CONTNAME = SECURITYNAME ORDER BY CASE WHEN C.EXCHANGE = :exchange"
                                " THEN 0 ELSE 1 END LIMIT 1) WHERE TRADE_DATE = :day")
                     .arg(table),
                 {{QStringLiteral(":exchange"), kNcdex}, {QStringLiteral(":day"), day}});

        // One count for both copies, taken while all new rows are still unmarked.
        const qint64 rows =
            db_.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IMP_FLAG IS NULL").arg(table))
                .toLongLong();
        progress.setStatus(QStringLiteral("Transferring to Main"));
        postCommodityRows(db_, table, rows, QStringLiteral("TRN_QTY"), QStringLiteral("CLIENTCODE"), {});
        progress.setStatus(QStringLiteral("Importing Exchange Trades"));
        postCommodityRows(db_, table, rows, QStringLiteral("0 - TRN_QTY"), QStringLiteral(":exchangecode"),
                          {{QStringLiteral(":exchangecode"), request.exchangeCode}});
        // Only after both copies, for the same reason as in Run: the mark takes the rows out of
        // their condition.
        db_.exec(QStringLiteral("UPDATE %1 SET IMP_FLAG = 'Y' WHERE IMP_FLAG IS NULL").arg(table));
        tx.commit();
        progress.setStatus(QString());
    } catch (const db::DbError& e) {
        result.error = e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromStdString(e.what());
    }
    if (!result.error.isEmpty()) {
        result.report.addMessage(result.error + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"),
                                 msg::Icon::Critical);
        result.outcome = TradeImportResult::Outcome::Failed;
        return result;
    }
    result.outcome = TradeImportResult::Outcome::Imported;
    result.report.changed = true;
    result.report.addMessage(QStringLiteral("Trade Imported Successfully"), QStringLiteral("Information"),
                             msg::Icon::Information);
    return result;
}

// The sheet is read and checked to its end before the transaction starts, so a refusal names the
// cell and leaves the prices as they were. Rows are futures prices for one day and one exchange.
core::Outcome OnlineTradeImport::excelimport(const QString& date, const QString& workbook,
                                             const QString& exchange) {
    core::Outcome outcome;
    const auto refuse = [&outcome](const QString& why) {
        outcome.addMessage(why + QLatin1Char('\n') + kUnchanged, QStringLiteral("Validate"),
                           msg::Icon::Warning);
        return outcome;
    };
    const QDate day = dates::fromText(date);
    if (!day.isValid())
        return refuse(QStringLiteral("The price date %1 is not a date (dd-mm-yyyy).").arg(date));
    if (workbook.isEmpty()) return refuse(kNoFile);
    core::SheetReader sheet(workbook);
    if (!sheet.open()) return refuse(sheet.errorString());
    const QString first = sheet.firstSheetByName();
    if (first.isEmpty()) return refuse(QStringLiteral("The workbook %1 has no sheet.").arg(workbook));
    if (!sheet.selectSheet(first)) return refuse(sheet.errorString());

    struct Price {
        QString name;
        QDate expiry;
        core::Decimal close;
    };
    // Read from the table's definition once, at the first call.
    static const int nameWidth = schema::codailypriceTable().column(QStringLiteral("CONTNAME"))->length;
    const auto where = [](int row, int column) {
        return core::sheetPlace(row, column) + QStringLiteral(": ");
    };
    std::vector<Price> prices;
    sheet.nextRow();  // the headings
    while (sheet.nextRow()) {
        const int row = sheet.rowNumber();
        // A cell read is taken whole: one holding a NUL or another control character is refused,
        // never read up to it.
        const QString type = sheet.cell(0).text;
        if (const auto error = core::checkText(type, QStringLiteral("the row type")))
            return refuse(where(row, 0) + error->message());
        // Rows of another type are passed over before their other cells are looked at, so a fault
        // in those does not refuse the workbook.
        if (type.trimmed() != QLatin1String("F")) continue;
        const QString symbol = sheet.cell(1).text.trimmed();
        if (const auto error = core::checkText(symbol, QStringLiteral("the symbol")))
            return refuse(where(row, 1) + error->message());
        if (symbol.isEmpty()) return refuse(where(row, 1) + QStringLiteral("the symbol is empty"));
        const core::SheetCell expiryCell = sheet.cell(2);
        if (const auto error = core::checkText(expiryCell.text, QStringLiteral("the expiry date")))
            return refuse(where(row, 2) + error->message());
        // The cell may hold a real date or a text. A text that does not parse becomes an invalid
        // date and meets the same refusal as an empty cell.
        QDate expiry = expiryCell.date;
        if (expiryCell.kind == core::SheetCell::Kind::Text)
            expiry = dates::parseFileDate(expiryCell.text.trimmed()).value_or(QDate());
        if (!expiry.isValid())
            return refuse(where(row, 2) + QStringLiteral("the expiry date \"%1\" is not a date")
                                              .arg(core::shownField(expiryCell.text)));
        // A price as the file readers take one; an empty cell is NULL.
        core::Decimal close;
        if (const auto error =
                core::readSheetFigure(sheet.cell(9), QStringLiteral("the close"), core::kPriceBound, &close))
            return refuse(where(row, 9) + error->message());
        // Only futures come this far, hence the fixed instrument type in the name.
        const QString name = dates::contractName(QStringLiteral("FUTCOM"), symbol, expiry);
        if (name.size() > nameWidth)
            return refuse(
                where(row, 1) +
                QStringLiteral("the contract name %1 is longer than %2 characters").arg(name).arg(nameWidth));
        prices.push_back({name, expiry, close});
    }

    try {
        db::Transaction tx(db_);
        const db::Binds key{{QStringLiteral(":day"), day}, {QStringLiteral(":exchange"), exchange}};
        // Asked once, before the first insert. On a day without prices for the exchange each row
        // is simply inserted, which saves an update bound to find nothing.
        const bool priced = db_.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.codailyprice"
                                                      " WHERE WDATE = :day AND EXCHANGE = :exchange"),
                                       key)
                                .toLongLong() > 0;
        const QString insert = QStringLiteral(
            "INSERT INTO sysadm.codailyprice (WDATE, CONTNAME, CLOSPRICE, EXPIRYDATE, OPTIONTYPE, EXCHANGE,"
            " STRIKEPRICE) VALUES (:day, :name, :close, :expiry, 'FF', :exchange, 0)");
        for (const Price& p : prices) {
            // Starts from the day and exchange common to all rows; the insert and the update take
            // their values from the same set by name.
            db::Binds binds = key;
            binds.append({QStringLiteral(":name"), p.name});
            binds.append({QStringLiteral(":close"), core::decimalVariant(p.close)});
            binds.append({QStringLiteral(":expiry"), p.expiry});
            // On a day without prices an empty close is stored too, as NULL.
            if (!priced) {
                db_.exec(insert, binds);
                continue;
            }
            // A price already there is replaced, never by an empty close.
            if (p.close.isNull()) continue;
            // exec() tells how many rows were changed; 0 means the contract has no price yet and
            // is inserted instead.
            if (db_.exec(
                    QStringLiteral("UPDATE sysadm.codailyprice SET OPTIONTYPE = 'FF', EXPIRYDATE = :expiry,"
                                   " CLOSPRICE = :close, STRIKEPRICE = 0 WHERE WDATE = :day AND"
                                   " CONTNAME = :name AND EXCHANGE = :exchange"),
                    binds) == 0)
                db_.exec(insert, binds);
        }
        tx.commit();
    } catch (const db::DbError& e) {
        core::Outcome failed;
        failed.addMessage(e.message() + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"),
                          msg::Icon::Critical);
        return failed;
    }
    outcome.changed = true;
    return outcome;
}

// Reads the line to its end even after a failure, so `deal` is overwritten either way and holds a
// usable deal only when the result is true. `problem` is written only on failure.
bool TwoSidedDeal::read(const core::TextLine& line, TwoSidedDeal* deal, QString* problem) {
    core::LineCheck c(line);
    // The first eight characters are not part of the number: "ABCDEFGH12345" gives "12345". A
    // shorter field gives an empty number.
    deal->tradeNo = c.value(0).mid(8).trimmed();
    checkMadeWidth(c, 0, QStringLiteral("trade number"), deal->tradeNo, tradeWidth("TRADENO"));
    deal->tradeDate = c.date(1, QStringLiteral("trade date"));
    deal->instrumentType = c.text(4, QStringLiteral("instrument type"), tradeWidth("INSTRUMENT_TYPE"));
    deal->symbol = c.text(5, QStringLiteral("symbol"), tradeWidth("SYMBOL"));
    deal->expiry = c.date(6, QStringLiteral("expiry date"));
    const QString expiry = c.value(6);
    // Picks day, month and year by position and skips the separators: "20-JAN-2024" gives
    // "20JAN2024". The raw text is used, so the month keeps the file's spelling.
    deal->contractName =
        deal->instrumentType + deal->symbol + expiry.mid(0, 2) + expiry.mid(3, 3) + expiry.mid(7, 4);
    checkMadeWidth(c, 6, QStringLiteral("the contract name"), deal->contractName, tradeWidth("SECURITYNAME"));
    deal->strike = c.optionalFigure(7, QStringLiteral("strike price"), priceBound());
    deal->optionType = c.text(8, QStringLiteral("option type"), tradeWidth("OPTIONTYPE"));
    // Each side is flagged by its own field being filled. ncdex_buy() and ncdex_sale() do not look
    // at the flags, so the choice of sides to insert lies with their caller.
    deal->buy.present = !c.trimmed(10).isEmpty();
    deal->sale.present = !c.trimmed(11).isEmpty();
    deal->price = c.figure(12, QStringLiteral("price"), priceBound());
    // In "20-JAN-2024 10:15:00" the cut at 11 leaves the blank in front, which trimmed() takes
    // off.
    deal->tradeTime = c.value(13).mid(11).trimmed();
    checkMadeWidth(c, 13, QStringLiteral("trade time"), deal->tradeTime, tradeWidth("TRADE_TIME"));
    deal->quantity = quantityOf(c, 14);
    const auto side = [&c](Side& s, int branch, int user, int order, int client, const QString& which) {
        s.branchId = c.text(branch, which + QStringLiteral(" branch id"), tradeWidth("BRANCHID"));
        s.userId = c.text(user, which + QStringLiteral(" user id"), tradeWidth("USERID"));
        s.orderNo = c.text(order, which + QStringLiteral(" order number"), tradeWidth("ORDERNO"));
        s.client = c.text(client, which + QStringLiteral(" client"), tradeWidth("ORGCLIENTID"));
    };
    // The two sides share the reading but not a regular layout of fields, so the four numbers are
    // given for each.
    side(deal->buy, 16, 30, 32, 34, QStringLiteral("buy"));
    side(deal->sale, 19, 31, 33, 35, QStringLiteral("sale"));
    if (c.failed()) *problem = c.text();
    return !c.failed();
}

namespace {

// One statement without a transaction of its own; the two sides of a deal are kept together only
// if the caller holds one. The price fills TRADEPRICE and NETPRICE alike. The client of the file
// goes to ORGCLIENTID, and the code the caller found goes to CLIENTCODE.
void insertDealSide(db::Database& db, const TwoSidedDeal& deal, const TwoSidedDeal::Side& side,
                    qint64 quantity, const QString& clientCode) {
    db.exec(
        QStringLiteral("INSERT INTO sysadm.cotrnmast (TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL,"
                       " EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADEPRICE, NETPRICE, TRADE_TIME, TRN_QTY,"
                       " BRANCHID, USERID, ORDERNO, ORGCLIENTID, CLIENTCODE, SECURITYNAME, BOOKTYPE,"
                       " BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, EXCHANGE) VALUES (:trade, :day,"
                       " :instrument, :symbol, :expiry, :strike, :option, :price, :price, :time, :qty,"
                       " :branch, :user, :order, :org, :client, :name, 'RL', 'RL', '01', 'OPEN', :exchange)"),
        {{QStringLiteral(":trade"), deal.tradeNo},
         {QStringLiteral(":day"), deal.tradeDate},
         {QStringLiteral(":instrument"), deal.instrumentType},
         {QStringLiteral(":symbol"), deal.symbol},
         {QStringLiteral(":expiry"), deal.expiry},
         {QStringLiteral(":strike"), core::decimalVariant(deal.strike)},
         {QStringLiteral(":option"), deal.optionType},
         {QStringLiteral(":price"), core::decimalVariant(deal.price)},
         {QStringLiteral(":time"), deal.tradeTime},
         {QStringLiteral(":qty"), quantity},
         {QStringLiteral(":branch"), side.branchId},
         {QStringLiteral(":user"), side.userId},
         {QStringLiteral(":order"), side.orderNo},
         {QStringLiteral(":org"), side.client},
         {QStringLiteral(":client"), clientCode},
         {QStringLiteral(":name"), deal.contractName},
         {QStringLiteral(":exchange"), kNcdex}});
}

}  // namespace

void OnlineTradeImport::ncdex_buy(const TwoSidedDeal& deal, const QString& clientCode) {
    insertDealSide(db_, deal, deal.buy, deal.quantity, clientCode);
}

// The sale is stored with a negative quantity: a deal of 10 gives -10 here and 10 in ncdex_buy().
void OnlineTradeImport::ncdex_sale(const TwoSidedDeal& deal, const QString& clientCode) {
    insertDealSide(db_, deal, deal.sale, -deal.quantity, clientCode);
}

core::Outcome OnlineTradeImport::ncdeximport(const OnlineTradeImportRequest& request) {
    core::Outcome outcome;
    if (request.tradeFile.isEmpty()) {
        outcome.addMessage(kNoFile, QStringLiteral("Information"), msg::Icon::Information);
        return outcome;
    }
    const auto refuse = [&outcome](const QString& why) {
        outcome.addMessage(why + QLatin1Char('\n') + kUnchanged, QStringLiteral("Validate"),
                           msg::Icon::Warning);
        return outcome;
    };
    const core::LineFormat format = commodityFileFormat(QStringLiteral("trade file"));
    core::LineSource source(request.tradeFile, format);
    if (!source.open()) return refuse(source.errorString());
    TwoSidedDeal deal;
    QString problem;
    while (source.next()) {
        const core::TextLine& line = source.line();
        if (line.isBlank()) continue;
        // The shape is tested first because TwoSidedDeal::read() picks its fields by number.
        if (const auto shape =
                lineShapeProblem(line, format, TwoSidedDeal::kFields, QStringLiteral("a deal line")))
            return refuse(*shape);
        if (!TwoSidedDeal::read(line, &deal, &problem)) return refuse(problem);
    }
    if (!source.errorString().isEmpty()) return refuse(source.errorString());
    outcome.addMessage(QStringLiteral("File Successfully Imported"));
    return outcome;
}

// Minutes to seconds: "10" gives 600. Without a setting, or with an empty one, it is five minutes.
// A text that toInt() cannot read counts as 0.
int ImportCountdown::intervalFor(const std::optional<core::importsettings::Setting>& setting) {
    if (!setting || setting->minutes.isEmpty()) return 300;
    return setting->minutes.toInt() * 60;
}

// Counts one step per call and is true on the step that reaches 0, then starts over: with 3 left,
// the third call returns true. Only an exact 0 fires, so the interval has to be at least 1.
bool ImportCountdown::tick() {
    --left_;
    if (left_ != 0) return false;
    left_ = interval_;
    return true;
}

}  // namespace monitor
