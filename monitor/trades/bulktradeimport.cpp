#include "monitor/trades/bulktradeimport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/messagesink.h"
#include "core/datarefresh.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/daytable.h"
#include "core/schema/programtables.h"
#include "core/tradeprices.h"
#include "monitor/tablestate.h"
#include "monitor/trades/tradefile.h"
#include "monitor/trades/tradekeys.h"

namespace monitor {

namespace {

// A load of at least this many rows makes PostgreSQL's planner need the day table's statistics
// before the validation looks modifications up.
constexpr qint64 kLargeLoad = 100000;

// The fields of the trade file, in file order (0-based), as the columns of sysadm.trfo.
enum Field {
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

// What makes a line known: the trade number and the order number as the day table holds their
// texts (an empty value equals an empty one) and the signed quantity by value. A key packs when
// both texts are digits only, up to 19 of them (a digit string is its value and its length, so
// "012" stays apart from "12"), and the quantity is a whole number; else it is spelled out: each
// text with its length, then the quantity's normalised coefficient and scale.
class LineKey {
public:
    void set(QStringView tradeNo, QStringView orderNo, const core::Decimal& quantity) {
        packed_ = pack(tradeNo, orderNo, quantity, &key_);
        if (!packed_) spell(tradeNo, orderNo, quantity);
    }

    bool in(const TradeKeys& keys) const { return packed_ ? keys.contains(key_) : keys.contains(spelled_); }

    void addTo(TradeKeys& keys) const {
        if (packed_)
            keys.add(key_);
        else
            keys.add(spelled_);
    }

    void removeFrom(TradeKeys& keys) const {
        if (packed_)
            keys.remove(key_);
        else
            keys.remove(spelled_);
    }

private:
    static bool packText(QStringView text, quint64* value) {
        if (text.size() > 19) return false;
        quint64 v = 0;
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
            v = v * 10 + static_cast<quint64>(c.unicode() - '0');
        }
        *value = v;
        return true;
    }

    static bool pack(QStringView tradeNo, QStringView orderNo, const core::Decimal& quantity,
                     TradeKeys::Packed* key) {
        if (quantity.isNull() || !packText(tradeNo, &key->first) || !packText(orderNo, &key->second))
            return false;
        const core::Decimal q = quantity.normalized();
        if (q.scale() != 0 || q.coefficient() != static_cast<qint64>(q.coefficient())) return false;
        key->third = static_cast<qint64>(q.coefficient());
        key->fourth = static_cast<quint64>(tradeNo.size()) | static_cast<quint64>(orderNo.size()) << 8;
        return true;
    }

    void appendText(QStringView text) {
        const auto size = static_cast<std::uint32_t>(text.size());
        spelled_.append(reinterpret_cast<const char*>(&size), sizeof size);
        spelled_.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

    void spell(QStringView tradeNo, QStringView orderNo, const core::Decimal& quantity) {
        spelled_.resize(0);
        appendText(tradeNo);
        appendText(orderNo);
        if (quantity.isNull()) {
            spelled_.append('\0');
            return;
        }
        const core::Decimal q = quantity.normalized();
        const core::Decimal::Int128 coefficient = q.coefficient();
        const int scale = q.scale();
        spelled_.append('\1');
        spelled_.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
        spelled_.append(reinterpret_cast<const char*>(&scale), sizeof scale);
    }

    bool packed_ = false;
    TradeKeys::Packed key_;
    QByteArray spelled_;
};

// The keys of the day table as the last bulk import in this process left it, with the state
// they describe (monitor/tablestate.h). An import takes them when the state still holds and
// gives them back only once it has committed: a failed import leaves none behind.
struct KeptKeys {
    TableState state;
    TradeKeys keys;
};

std::optional<KeptKeys>& keptKeys() {
    static std::optional<KeptKeys> kept;
    return kept;
}

// A data refresh that drops the day tables drops the keys kept of them too.
[[maybe_unused]] const int kForgetOnDataRefresh =
    core::datarefresh::onDayTablesDropped([] { keptKeys().reset(); });

class Import {
public:
    Import(db::Database& db, BulkTradeForm form, const TradeImportRequest& request, bool updateRate,
           TradeImportStatus& status, BulkTradeImportResult& result)
        : db_(db),
          form_(form),
          request_(request),
          updateRate_(updateRate),
          status_(status),
          result_(result),
          parser_(request.businessDate) {}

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
        if (created) {
            before_ = tableOutline(db_, QStringLiteral("sysadm"), daytable::name(day));
        } else {
            takeKnownTrades(table);
        }

        status_.showState(QStringLiteral("Importing"));
        db::LoaderControl control = BulkTradeImporter::tradeFileControl();
        if (form_ == BulkTradeForm::Lenient) control.asBlank = "'";
        {
            db::BulkInserter rows(db_, table, kDayColumns);
            rows_ = &rows;
            control.check = [this](const db::LoaderRow& row) { return check(row); };
            control.sink = [this](const db::LoaderRow& row) { take(row); };
            result_.load = db::loadFile(db_, control, request_.tradeFile);
            rows.finish();
            rows_ = nullptr;
        }
        if (form_ == BulkTradeForm::Refusing && result_.load.rejected > 0) return false;
        status_.showCount(QString::number(result_.inserted));
        if (result_.nothingTaken()) {
            // No line is a trade of the day: nothing is committed, so a day table made for the
            // file goes with the transaction. The table kept is as its keys describe it.
            if (!created) keptKeys() = KeptKeys{before_, std::move(known_)};
            return true;
        }

        if (db_.backend() == db::Backend::Postgres && result_.inserted >= kLargeLoad)
            db_.exec(QStringLiteral("ANALYZE %1").arg(table));
        if (asPosted_) {
            result_.validation =
                TradeValidator(db_).DoValidateNewTable(request_.validation(), result_.inserted);
        } else {
            createWorkingIndexes();
            result_.validation = TradeValidator(db_).DoValidate(request_.validation());
        }
        if (updateRate_) result_.priceRows = core::addPriceRowsFromTrades(db_);
        const std::optional<TableState> after = keysAfterImport();
        tx.commit();
        if (after) keptKeys() = KeptKeys{*after, std::move(known_)};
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
        db::Query q(
            db_,
            QStringLiteral("SELECT DISTINCT %1 FROM sysadm.FOBRANCHFILE WHERE RECORDTYPE = :type").arg(code));
        q.bind(QStringLiteral(":type"), recordType).exec();
        while (q.next()) {
            *on = true;
            if (!q.text(0).isEmpty()) codes->insert(q.text(0));
        }
    }

    // The keys of the day table's rows, whatever their status: those the last bulk import in
    // this process left when the table is still as it left it, else read anew.
    void takeKnownTrades(const QString& table) {
        std::optional<KeptKeys> kept = std::move(keptKeys());
        keptKeys().reset();
        before_ = currentTableState(db_, QStringLiteral("sysadm"), daytable::name(request_.businessDate));
        if (kept && kept->state == before_) {
            known_ = std::move(kept->keys);
            return;
        }
        kept.reset();  // its memory goes before the table is read again
        // The rows read are counted and their highest ROW_ID kept: that is the state the keys
        // describe, whatever the count before them found.
        known_.reserve(before_.rows);
        qint64 rows = 0;
        qint64 maxRowId = 0;
        db::RowReader read(db_,
                           QStringLiteral("SELECT ROW_ID, TRADENO, ORDERNO, TRN_QTY FROM %1").arg(table));
        while (read.next()) {
            ++rows;
            maxRowId = qMax(maxRowId, read.integer(0));
            const std::string_view trade = read.text(1);
            const std::string_view order = read.text(2);
            key_.set(QString::fromUtf8(trade.data(), static_cast<qsizetype>(trade.size())),
                     QString::fromUtf8(order.data(), static_cast<qsizetype>(order.size())), read.decimal(3));
            key_.addTo(known_);
        }
        before_.rows = rows;
        before_.maxRowId = maxRowId;
    }

    // The keys once the rows the validation deleted are taken out (this import's rows are in
    // already), with the state they describe; none when the day table holds other rows than
    // those.
    std::optional<TableState> keysAfterImport() {
        qint64 removedOld = 0;
        qint64 removedNew = 0;
        for (const RemovedDayRow& row : result_.validation.removed) {
            key_.set(row.tradeNo, row.orderNo,
                     row.quantity ? core::Decimal::fromDouble(*row.quantity) : core::Decimal::null());
            key_.removeFrom(known_);
            if (row.rowId > before_.maxRowId)
                ++removedNew;
            else
                ++removedOld;
        }
        return stateAfterImport(db_, before_, result_.inserted, removedOld, removedNew);
    }

    // The line's fields checked by the rules of the line-by-line import, after the lines it
    // drops without a word: a line with a figure or date it refuses is rejected with the same
    // words. A date that does not read at all fails the whole import.
    QString check(const db::LoaderRow& row) {
        const auto& t = row.texts;
        if (t[TRSTATUS] == QLatin1String("16")) {
            decision_ = Decision::Status16;
            return {};
        }
        if (t[USERID].isEmpty() || (userFilter_ && !userIds_.contains(t[USERID])) ||
            (clientFilter_ && !clients_.contains(t[CLIENTCODE]))) {
            decision_ = Decision::Filtered;
            return {};
        }
        tradefile::TradeFields fields;
        fields.line = row.line;
        for (const int field : tradefile::TradeFields::checked())
            fields.raw[static_cast<std::size_t>(field)] = row.fields[static_cast<std::size_t>(field - 1)];
        if (const std::optional<tradefile::LineError> error = parser_.check(fields, &checked_)) {
            if (error->problem == tradefile::LineProblem::NotADate)
                throw std::runtime_error(QStringLiteral("Line %1 of %2: %3.")
                                             .arg(row.line)
                                             .arg(request_.tradeFile, error->what())
                                             .toStdString());
            return error->what();
        }
        quantity_ =
            core::Decimal(t[BUYSELLIND] == QLatin1String("2") ? -checked_.quantity : checked_.quantity);
        key_.set(t[TRADENO], t[ORDERNO], quantity_);
        decision_ = key_.in(known_) ? Decision::Known : Decision::Insert;
        return {};
    }

    // SECURITYNAME: the instrument type, the symbol and the expiry text without blanks, in
    // capitals; the last one made is kept, as lines of one contract come together.
    QStringView securityName(const QString& type, const QString& symbol, const QString& expiry) {
        if (type == lastType_ && symbol == lastSymbol_ && expiry == lastExpiryText_) return lastSecurity_;
        lastType_ = type;
        lastSymbol_ = symbol;
        lastExpiryText_ = expiry;
        QString expiryText = expiry;
        expiryText.remove(QLatin1Char(' '));
        lastSecurity_ = type + symbol + expiryText.toUpper();
        return lastSecurity_;
    }

    void take(const db::LoaderRow& row) {
        const auto& t = row.texts;
        switch (decision_) {
            case Decision::Status16:
                ++result_.status16;
                return;
            case Decision::Filtered:
                ++result_.filtered;
                return;
            case Decision::Known:
                ++result_.known;
                return;
            case Decision::Insert:
                break;
        }
        const QString& tradeDate = t[TRADEDATE];
        const QDate& date = checked_.tradeDate;
        const QDate& expiry = checked_.expiry;
        const QStringView time = QStringView(tradeDate).mid(qMin<qsizetype>(12, tradeDate.size()));
        const core::Decimal& strike = checked_.strike;
        const core::Decimal& price = checked_.price;
        const core::Decimal& quantity = quantity_;

        db::BulkInserter& rows = *rows_;
        rows.text(t[TRADENO]).date(date).text(t[INSTRUMENT_TYPE]).text(t[SYMBOL]).date(expiry);
        rows.decimal(strike);
        const bool future = asPosted_ && t[INSTRUMENT_TYPE].startsWith(QLatin1String("FUT"));
        rows.text(future || t[OPTIONTYPE] == QLatin1String("XX") ? kFuture : t[OPTIONTYPE]);
        rows.decimal(price).text(time).decimal(quantity).text(t[USERID]).text(t[ORDERNO]).text(t[CLIENTCODE]);
        rows.text(securityName(t[INSTRUMENT_TYPE], t[SYMBOL], t[EXPIRYDATE]));
        rows.text(kRl).text(kRl).text(kMarket).text(kOpen);
        rows.decimal(price).text(t[TRSTATUS]).text(t[TMID]).text(t[BUYSELLIND]).integer(0).text(time);
        rows.text(QStringView(t[CTCLID]).trimmed() == QLatin1String("0") ? QStringView()
                                                                         : QStringView(t[CTCLID]));
        if (asPosted_)
            rows.text(t[CLIENTCODE]).text(kPosted);
        else
            rows.null().null();
        rows.endRow();
        // The day table holds the row from now on: a later line of this file with the same key is
        // known as a line of an earlier import would be.
        key_.addTo(known_);
        ++result_.inserted;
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
    bool asPosted_ = false;
    // What check() decided for the line the sink gets next (a line it rejected never comes).
    enum class Decision { Status16, Filtered, Known, Insert };
    Decision decision_ = Decision::Insert;
    tradefile::TradeParser parser_;
    tradefile::CheckedTrade checked_;
    core::Decimal quantity_;  // the checked quantity with the sign of BUYSELLIND
    QString lastType_;
    QString lastSymbol_;
    QString lastExpiryText_;
    QString lastSecurity_;
    TradeKeys known_;
    TableState before_;  // the day table as known_ describes it before this import
    LineKey key_;        // the key of the line at hand
    QSet<QString> userIds_;
    QSet<QString> clients_;
    bool userFilter_ = false;
    bool clientFilter_ = false;
};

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

db::LoaderControl BulkTradeImporter::tradeFileControl() {
    db::LoaderControl control;
    control.table = schema::trfoTable();
    for (int i = 0; i < kFieldCount; ++i)
        control.fields.append({control.table.columns[i].name, !untrimmed(i)});
    control.minFields = tradefile::kMinimumFields;
    control.maxFields = tradefile::kFieldCount;
    // The terminal appends to the file during the day: its last line may be half written.
    control.lastLine = core::LineFormat::LastLine::Waits;
    return control;
}

BulkTradeImportResult BulkTradeImporter::FOImport_New(const TradeImportRequest& request, bool updateRate,
                                                      TradeImportStatus& status) {
    return run(BulkTradeForm::Refusing, request, updateRate, status);
}

BulkTradeImportResult BulkTradeImporter::FOImport_New_new(const TradeImportRequest& request, bool updateRate,
                                                          TradeImportStatus& status) {
    return run(BulkTradeForm::Lenient, request, updateRate, status);
}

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
    result.unfinished = result.load.unfinished ? 1 : 0;
    if (result.unfinished > 0) result.note = QStringLiteral("1 unfinished line left for the next import");
    status.showNote(result.note);
    if (!result.error.isEmpty()) {
        result.report.addMessage(result.error, QStringLiteral("Error"), msg::Icon::Information);
        result.outcome = BulkTradeImportResult::Outcome::Failed;
        return result;
    }
    TradeImporter::forgetKnownTrades();
    result.outcome = BulkTradeImportResult::Outcome::Imported;
    result.report.changed = !result.nothingTaken();
    result.report.records = result.inserted;
    status.showState(QStringLiteral("Idle"));
    status.showCount(QString());
    if (result.load.rejected > 0) {
        QStringList text{
            result.load.rejected == 1
                ? QStringLiteral("1 line of the trade file was not imported:")
                : QStringLiteral("%1 lines of the trade file were not imported:").arg(result.load.rejected)};
        text << rejectedLines(result.load) << TradeImporter::otherLines(!result.nothingTaken());
        result.report.addMessage(text.join(QLatin1Char('\n')), QStringLiteral("Alert"), msg::Icon::Warning);
    }
    return result;
}

}  // namespace monitor
