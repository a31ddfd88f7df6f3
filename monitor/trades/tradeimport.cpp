#include "monitor/trades/tradeimport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/appsettings.h"
#include "core/badlinelog.h"
#include "core/base/fieldreader.h"
#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/datarefresh.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/schema/daytable.h"
#include "monitor/tablestate.h"
#include "monitor/trades/tradekeys.h"

namespace monitor {

using namespace tradefile;

TradeImportRequest TradeImportRequest::fromSettings(bool userIdWise) {
    TradeImportRequest request;
    request.tradeFile = functions::gTradeFile;
    request.businessDate = dates::fromText(functions::gCurDate);
    request.userIdWise = userIdWise;
    request.ctclIdPara = functions::gCtclIdPara;
    request.proCode = functions::gProCode;
    return request;
}

TradeValidationRequest TradeImportRequest::validation() const {
    return TradeValidationRequest{businessDate, userIdWise, ctclIdPara, proCode};
}

namespace {

// A load of at least this many rows into a new day table makes PostgreSQL's planner need the
// table's statistics before the validation and the next imports look modifications up.
constexpr qint64 kLargeLoad = 100000;

// The keys of the day table as the last import in this process left it, with the state they
// describe (monitor/tablestate.h, the rows read in one statement). Other connections may change
// the table (a PostgreSQL database is shared); the program itself changes it only through the
// imports, which add and delete rows but never rewrite a key. An import takes the keys (when the
// state still holds) and gives them back only once it has committed: a failed import leaves
// none behind.
struct DayKeys {
    TableState state;
    KnownTrades keys;
};

std::unique_ptr<DayKeys>& keptKeys() {
    static std::unique_ptr<DayKeys> kept;
    return kept;
}

const QStringList kColumns = {
    QStringLiteral("TRADENO"),      QStringLiteral("TRADE_DATE"),   QStringLiteral("INSTRUMENT_TYPE"),
    QStringLiteral("SYMBOL"),       QStringLiteral("EXPIRYDATE"),   QStringLiteral("STRIKEPRICE"),
    QStringLiteral("OPTIONTYPE"),   QStringLiteral("TRADEPRICE"),   QStringLiteral("TRADE_TIME"),
    QStringLiteral("TRN_QTY"),      QStringLiteral("USERID"),       QStringLiteral("ORDERNO"),
    QStringLiteral("ORGCLIENTID"),  QStringLiteral("CLIENTCODE"),   QStringLiteral("SECURITYNAME"),
    QStringLiteral("BOOKTYPE"),     QStringLiteral("BOOKTYPENAME"), QStringLiteral("MKT_TYPE"),
    QStringLiteral("OPENCLOSFLAG"), QStringLiteral("NETPRICE"),     QStringLiteral("TRADESTATUS"),
    QStringLiteral("BROKFLAG"),     QStringLiteral("TMID"),         QStringLiteral("TRN_CTCLID")};
// The same and IMP_FLAG, for the rows of a new day table, written marked.
const QStringList kColumnsMarked = kColumns + QStringList{QStringLiteral("IMP_FLAG")};

const QString kRl = QStringLiteral("RL");
const QString kMarket = QStringLiteral("01");
const QString kOpen = QStringLiteral("OPEN");
const QString kBrokFlag = QStringLiteral("NN");
const QString kFuture = QStringLiteral("FX");
const QString kPosted = QStringLiteral("Y");

// Futures carry 'FX' once validated, whatever the file gave; the validation runs in the same
// transaction, so the row is written that way at once.
const QString& writtenOptionType(const Trade& t) {
    return t.instrumentType.startsWith(QLatin1String("FUT")) ? kFuture : t.optionType;
}

// The text a text column of kColumns gets from a trade; null for the other columns.
const QString* textOf(const Trade& t, int column) {
    switch (column) {
        case 0:
            return &t.tradeNo;
        case 2:
            return &t.instrumentType;
        case 3:
            return &t.symbol;
        case 6:
            return &writtenOptionType(t);
        case 8:
            return &t.tradeTime;
        case 10:
            return &t.userId;
        case 11:
            return &t.orderNo;
        case 12:
        case 13:
            return &t.clientCode;
        case 14:
            return &t.contractName;
        case 15:
        case 16:
            return &kRl;
        case 17:
            return &kMarket;
        case 18:
            return &kOpen;
        case 20:
            return &t.status;
        case 21:
            return &kBrokFlag;
        case 22:
            return &t.tmid;
        case 23:
            return &t.ctclId;
        default:
            return nullptr;
    }
}

// The day-table row of a trade, in the order of kColumns.
void writeRow(const Trade& t, db::BulkInserter& rows) {
    rows.text(t.tradeNo)
        .date(t.tradeDate)
        .text(t.instrumentType)
        .text(t.symbol)
        .date(t.expiry)
        .decimal(t.strikePrice)
        .text(writtenOptionType(t))
        .decimal(t.tradePrice)
        .text(t.tradeTime)
        .integer(t.quantity)
        .text(t.userId)
        .text(t.orderNo)
        .text(t.clientCode)
        .text(t.clientCode)
        .text(t.contractName)
        .text(kRl)
        .text(kRl)
        .text(kMarket)
        .text(kOpen)
        .decimal(t.tradePrice)
        .text(t.status)
        .text(kBrokFlag)
        .text(t.tmid)
        .text(t.ctclId);
}

// The file field a column's value comes from, for messages.
QString sourceOf(const QString& column) {
    if (column == QLatin1String("TRADE_TIME")) return fieldName(TRADETIME);
    if (column == QLatin1String("TRADESTATUS")) return fieldName(TRSTATUS);
    if (column == QLatin1String("ORGCLIENTID")) return fieldName(CLIENTCODE);
    if (column == QLatin1String("TRN_CTCLID")) return fieldName(CTCLID);
    if (column == QLatin1String("SECURITYNAME")) return QStringLiteral("the contract name");
    return column;
}

class Import {
public:
    Import(db::Database& db, const TradeImportRequest& request, TradeImportStatus& status,
           TradeImportResult& result)
        : db_(db),
          request_(request),
          status_(status),
          result_(result),
          bad_(request.tradeFile, request.logFolder, result),
          parser_(request.businessDate) {}

    // False when the file holds lines and not one of them has the shape of a trade line (all of
    // them too long, with a control character or with the wrong number of fields): it is no
    // trade file, and nothing is kept.
    bool run(Reader& reader) {
        const QDate& day = request_.businessDate;
        db::Transaction tx(db_);
        // A day table made now holds nothing but this import's rows: they are written the way
        // the validation leaves them and already marked posted, so the validation posts them
        // without rewriting each row to mark it (the same end state), and the indexes are made
        // first (the file comes in time order, so each index grows at its end).
        const bool created = daytable::createIfMissing(db_, day);
        created_ = created;
        const QString table = daytable::qualifiedName(day);
        if (created) createIndexes();
        loadFilter(QStringLiteral("A"), &userIds_, &userFilter_);
        loadFilter(QStringLiteral("V"), &clients_, &clientFilter_);
        if (!created) takeKnownTrades(table);
        widths(daytable::definition(day));

        status_.showState(QStringLiteral("Importing"));
        {
            db::BulkInserter rows(db_, table, created ? kColumnsMarked : kColumns);
            while (reader.next()) take(reader.line(), rows);
            if (!reader.errorString().isEmpty()) throw std::runtime_error(reader.errorString().toStdString());
            rows.finish();
        }
        bad_.finish();
        result_.unfinished = reader.unfinishedLine() ? 1 : 0;
        if (result_.lines > result_.blank && tradeLines_ == 0) return false;
        status_.showCount(QString::number(result_.inserted));
        if (result_.nothingTaken()) {
            // No line is a trade of the day: nothing is committed, so a day table made for the
            // file goes with the transaction. The table kept is as its keys describe it.
            if (!created) keptKeys() = std::make_unique<DayKeys>(DayKeys{state_, std::move(known_)});
            return true;
        }
        if (created) {
            if (db_.backend() == db::Backend::Postgres && result_.inserted >= kLargeLoad)
                db_.exec(QStringLiteral("ANALYZE %1").arg(table));
            result_.validation =
                TradeValidator(db_).DoValidateNewTable(request_.validation(), result_.inserted);
        } else {
            createIndexes();
            result_.validation = TradeValidator(db_).DoValidate(request_.validation());
        }
        for (const RemovedDayRow& row : result_.validation.removed) forget(row);
        const bool keep = describesTable();
        tx.commit();
        if (keep) keptKeys() = std::make_unique<DayKeys>(DayKeys{state_, std::move(known_)});
        return true;
    }

private:
    // The day table's indexes; the status index and the IMP_FLAG index serve the validation.
    void createIndexes() {
        const QDate& day = request_.businessDate;
        if (created_) daytable::createKeyIndexIfMissing(db_, day);
        daytable::createFlagIndexIfMissing(db_, day);
        daytable::createStatusIndexIfMissing(db_, day);
        daytable::createClientIndexIfMissing(db_, day);
    }

    // The user-id ('A') or client ('V') filter is on as soon as the mapping has one row of its
    // kind; leading zeros of the listed codes do not count.
    void loadFilter(const QString& recordType, QSet<QString>* codes, bool* on) {
        db::Query q(db_, QStringLiteral("SELECT DISTINCT ltrim(BRANCHCODE, '0') FROM sysadm.FOBRANCHFILE"
                                        " WHERE RECORDTYPE = :type"));
        q.bind(QStringLiteral(":type"), recordType).exec();
        while (q.next()) {
            *on = true;
            if (!q.text(0).isEmpty()) codes->insert(q.text(0));
        }
    }

    // The state of the day table apart from its rows.
    TableState tableState() {
        return tableOutline(db_, QStringLiteral("sysadm"), daytable::name(request_.businessDate));
    }

    // The keys of the rows the day table holds: those the last import in this process left
    // when the table is still as it left it, else read anew. Reading them is the one pass over
    // the whole table an import may need.
    void takeKnownTrades(const QString& table) {
        std::unique_ptr<DayKeys> kept = std::move(keptKeys());
        state_ = tableState();
        {
            db::Query q(db_, QStringLiteral("SELECT COUNT(*), MAX(ROW_ID) FROM %1").arg(table));
            q.exec();
            q.next();
            state_.rows = q.integer(0);
            state_.maxRowId = q.integer(1);
        }
        if (kept && kept->state == state_) {
            known_ = std::move(kept->keys);
        } else {
            kept.reset();  // its memory goes before the table is read again
            loadKnownTrades(table);
        }
        startRows_ = state_.rows;
        startMaxRowId_ = state_.maxRowId;
    }

    // The keys of every row of the day table, with the rows read and their highest ROW_ID: that
    // is the state the keys describe, whatever the count read before them found.
    void loadKnownTrades(const QString& table) {
        known_.reserve(state_.rows);
        const KnownTrades::Read read = known_.readFrom(db_, table);
        state_.rows = read.rows;
        state_.maxRowId = read.maxRowId;
    }

    // A row the validation deleted: one row of its key fewer.
    void forget(const RemovedDayRow& row) {
        known_.removeRow(row.tradeNo, row.orderNo, row.quantity, row.tradeTime);
        if (row.rowId > startMaxRowId_)
            ++removedNew_;
        else
            ++removedOld_;
    }

    // True when the day table holds exactly the rows the keys describe: those there were when
    // they were read and this import's changes.
    bool describesTable() {
        TableState before = tableState();
        before.rows = startRows_;
        before.maxRowId = startMaxRowId_;
        const std::optional<TableState> after =
            stateAfterImport(db_, before, result_.inserted, removedOld_, removedNew_);
        if (!after) return false;
        state_ = *after;
        return true;
    }

    void widths(const db::TableDef& table) {
        for (int i = 0; i < kColumns.size(); ++i) {
            const db::Column* column = table.column(kColumns[i]);
            if (column != nullptr && column->kind == db::Column::Kind::Varchar && column->length > 0)
                limits_.append({i, column->length});
        }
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
        if (line.trimmed(USERID).isEmpty() ||
            (userFilter_ && !userIds_.contains(parser_.text(line, USERID))) ||
            (clientFilter_ && !clients_.contains(parser_.text(line, CLIENTCODE)))) {
            ++result_.filtered;
            return;
        }
        qint64 quantity = 0;
        error = checkNumber(line, TRADENO);
        if (!error) error = checkNumber(line, ORDERNO);
        if (!error) error = signedQuantity(line, &quantity);
        if (error) {
            bad_.add(*error);
            return;
        }
        // A modified trade ("12") is never taken for one already imported. A line already
        // imported is recognised by these few fields, before anything else of it is read.
        const QByteArrayView tradeNo = line.trimmed(TRADENO);
        const QByteArrayView orderNo = line.trimmed(ORDERNO);
        QByteArray timeStorage;
        const QByteArrayView time = tradeTimeKey(line, &timeStorage);
        if (line.trimmed(TRSTATUS) != "12" && known_.contains(tradeNo, orderNo, quantity, time)) {
            ++result_.duplicates;
            return;
        }
        if ((error = parser_.read(line, &trade_))) {
            bad_.add(*error);
            return;
        }
        for (const auto& [index, limit] : limits_) {
            const QString* value = textOf(trade_, index);
            if (value != nullptr && value->size() > limit) {
                bad_.add(LineError{line.number(),
                                   LineProblem::TooLong,
                                   sourceOf(kColumns[index]),
                                   LineError::shown(*value),
                                   limit,
                                   {}});
                return;
            }
        }
        writeRow(trade_, rows);
        if (created_) rows.text(kPosted);
        rows.endRow();
        known_.add(tradeNo, orderNo, quantity, time);
        if (++result_.inserted % 256 == 0) status_.showCount(QString::number(result_.inserted));
    }

    db::Database& db_;
    const TradeImportRequest& request_;
    TradeImportStatus& status_;
    TradeImportResult& result_;
    RejectedTradeLines bad_;
    qint64 tradeLines_ = 0;  // lines of the shape of a trade line, whatever their values
    bool created_ = false;
    KnownTrades known_;
    TableState state_;  // what known_ describes
    qint64 startRows_ = 0;
    qint64 startMaxRowId_ = 0;
    qint64 removedOld_ = 0;  // rows the validation deleted that were there before this import
    qint64 removedNew_ = 0;  // and that this import wrote
    TradeParser parser_;
    Trade trade_;
    QSet<QString> userIds_;
    QSet<QString> clients_;
    bool userFilter_ = false;
    bool clientFilter_ = false;
    QList<std::pair<int, int>> limits_;  // index in kColumns, width
};

}  // namespace

RejectedTradeLines::RejectedTradeLines(const QString& tradeFile, const QString& logFolder,
                                       TradeImportResult& result)
    : tradeFile_(tradeFile),
      result_(result),
      log_(std::make_unique<core::BadLineLog>(
          QStringLiteral("tradeimport"), logFolder,
          QStringLiteral("Lines of the trade file %1 that were not imported (%2):")
              .arg(tradeFile,
                   core::Clock::current().now().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))))) {}

RejectedTradeLines::~RejectedTradeLines() = default;

void RejectedTradeLines::add(const LineError& error) {
    ++result_.rejectedCount;
    if (result_.rejected.size() < TradeImportResult::kListedLines) {
        result_.rejected.append(error);
        return;
    }
    // The log starts with the lines already kept.
    if (!log_->isOpen() && log_->fileName().isEmpty())
        for (const LineError& kept : std::as_const(result_.rejected)) log_->write(kept.message());
    log_->write(error.message());
}

void RejectedTradeLines::finish() {
    log_->finish(tradeFile_);
    result_.logFile = log_->fileName();
    result_.logError = log_->error();
}

void TradeImporter::forgetKnownTrades() {
    keptKeys().reset();
}

namespace {
// A data refresh that drops the day tables drops the keys kept of them too.
[[maybe_unused]] const int kForgetOnDataRefresh =
    core::datarefresh::onDayTablesDropped([] { TradeImporter::forgetKnownTrades(); });
}  // namespace

namespace {

// The listed lines, the count of the others, and where they all are.
QStringList listedLines(const TradeImportResult& result) {
    QStringList messages;
    for (int i = 0; i < result.rejected.size() && i < TradeImportResult::kListedLines; ++i)
        messages << result.rejected[i].message();
    QStringList lines = core::ProblemList::lines(messages, result.rejectedCount);
    if (!result.logFile.isEmpty())
        lines
            << QStringLiteral("All of them are listed in %1.").arg(QDir::toNativeSeparators(result.logFile));
    if (!result.logError.isEmpty())
        lines << QStringLiteral("The full list could not be written (%1).").arg(result.logError);
    return lines;
}

}  // namespace

QString TradeImporter::rejectedLinesMessage(const TradeImportResult& result) {
    QStringList lines;
    lines
        << (result.rejectedCount == 1
                ? QStringLiteral("1 line of the trade file was not imported:")
                : QStringLiteral("%1 lines of the trade file were not imported:").arg(result.rejectedCount));
    lines << listedLines(result);
    lines << otherLines(!result.nothingTaken());
    return lines.join(QLatin1Char('\n'));
}

QString TradeImporter::otherLines(bool anyTaken) {
    return anyTaken ? QStringLiteral("The other lines were imported.")
                    : QStringLiteral("No line was imported: the trades are as they were.");
}

TradeImportResult TradeImporter::FOimport(const TradeImportRequest& request, TradeImportStatus& status) {
    TradeImportResult result;
    if (request.tradeFile.isEmpty()) {
        result.report.addMessage(QStringLiteral("Trade File Path is Missing or Invalid!"),
                                 QStringLiteral("Information"), msg::Icon::Information);
        result.outcome = TradeImportResult::Outcome::NoFile;
        return result;
    }
    bool tradeLines = true;
    try {
        Reader reader(request.tradeFile);
        if (!reader.open()) throw std::runtime_error(reader.errorString().toStdString());
        result.fotable = daytable::name(request.businessDate);
        tradeLines = Import(db_, request, status, result).run(reader);
        if (!tradeLines)
            result.error =
                QStringLiteral("The trade file %1 holds no trade line: none of its %2 lines was imported.")
                    .arg(request.tradeFile)
                    .arg(result.lines - result.blank);
    } catch (const TradeValidationError& e) {
        result.error = e.message();
    } catch (const db::DbError& e) {
        result.error = e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromStdString(e.what());
    }
    if (result.unfinished > 0) result.note = QStringLiteral("1 unfinished line left for the next import");
    status.showNote(result.note);
    if (!result.error.isEmpty()) {
        // Nothing of this import stays; the status keeps showing where it stopped.
        QStringList text{result.error};
        if (!tradeLines) text << listedLines(result);
        result.report.addMessage(text.join(QLatin1Char('\n')), QStringLiteral("Error"),
                                 msg::Icon::Information);
        result.outcome = TradeImportResult::Outcome::Failed;
        return result;
    }
    result.outcome = TradeImportResult::Outcome::Imported;
    result.report.changed = !result.nothingTaken();
    status.showState(QStringLiteral("Idle"));
    status.showCount(QString());
    if (result.rejectedCount > 0)
        result.report.addMessage(rejectedLinesMessage(result), QStringLiteral("Alert"), msg::Icon::Warning);
    return result;
}

}  // namespace monitor
