#include "monitor/tradeimport.h"

#include <sqlite3.h>

#include <QSet>
#include <QSqlDriver>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/messagesink.h"
#include "core/schema/daytable.h"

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

// The trades the day table holds, by the key of the duplicate test: trade number, order number
// (both by value), signed quantity and trade time. Held in memory for one import, so a line
// costs no query. Most keys pack into four machine words and live in a flat open-addressing
// table (a busy day has a million of them); the rest are kept spelled out.
class KnownTrades {
public:
    void reserve(qsizetype count) {
        std::size_t capacity = 64;
        while (capacity < static_cast<std::size_t>(count) * 2) capacity <<= 1;
        if (capacity > slots_.size()) rehash(capacity);
    }

    bool contains(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time) const {
        Packed key;
        if (!pack(trade, order, quantity, time, &key))
            return spelled_.contains(spell(trade, order, quantity, time));
        if (slots_.empty()) return false;
        for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].trade == kEmpty) return false;
            if (slots_[i] == key) return true;
        }
    }

    void add(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time) {
        Packed key;
        if (!pack(trade, order, quantity, time, &key)) {
            spelled_.insert(spell(trade, order, quantity, time));
            return;
        }
        if ((count_ + 1) * 2 > slots_.size()) rehash(qMax<std::size_t>(64, slots_.size() * 2));
        if (place(key)) ++count_;
    }

private:
    struct Packed {
        quint64 trade = 0;
        quint64 order = 0;
        qint64 quantity = 0;
        quint64 time = 0;
        friend bool operator==(const Packed&, const Packed&) = default;
    };
    // No trade number of up to 19 digits reaches it.
    static constexpr quint64 kEmpty = ~quint64(0);

    static std::size_t hash(const Packed& k) {
        quint64 h = k.trade * 0x9E3779B97F4A7C15ULL;
        h = (h ^ (h >> 29) ^ k.order) * 0xBF58476D1CE4E5B9ULL;
        h = (h ^ (h >> 31) ^ static_cast<quint64>(k.quantity)) * 0x94D049BB133111EBULL;
        h = (h ^ (h >> 32) ^ k.time) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    bool place(const Packed& key) {
        for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].trade == kEmpty) {
                slots_[i] = key;
                return true;
            }
            if (slots_[i] == key) return false;
        }
    }

    void rehash(std::size_t capacity) {
        std::vector<Packed> old(capacity, Packed{kEmpty, 0, 0, 0});
        old.swap(slots_);
        mask_ = capacity - 1;
        for (const Packed& key : old)
            if (key.trade != kEmpty) place(key);
    }

    // Up to 19 significant digits fit a 64-bit word.
    static bool packNumber(QByteArrayView digits, quint64* value) {
        const QByteArrayView significant = significantDigits(digits);
        if (significant.size() > 19) return false;
        quint64 v = 0;
        for (const char c : significant) v = v * 10 + static_cast<quint64>(c - '0');
        *value = v;
        return true;
    }

    // A time of up to eight bytes is its own bytes (text never holds a NUL byte).
    static bool pack(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time,
                     Packed* key) {
        if (time.size() > 8 || !packNumber(trade, &key->trade) || !packNumber(order, &key->order))
            return false;
        key->quantity = quantity;
        key->time = 0;
        std::memcpy(&key->time, time.data(), static_cast<std::size_t>(time.size()));
        return true;
    }

    static QByteArray spell(QByteArrayView trade, QByteArrayView order, qint64 quantity,
                            QByteArrayView time) {
        QByteArray key;
        key.append(significantDigits(trade)).append('|').append(significantDigits(order)).append('|');
        key.append(QByteArray::number(quantity)).append('|').append(time);
        return key;
    }

    std::vector<Packed> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
    QSet<QByteArray> spelled_;
};

bool isDigits(QByteArrayView bytes) {
    if (bytes.isEmpty()) return false;
    for (const char c : bytes)
        if (c < '0' || c > '9') return false;
    return true;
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

// The day-table row of a trade, in the order of kColumns.
void fillRow(const Trade& t, TradeParser& parser, QVariantList* row) {
    static const QString rl = QStringLiteral("RL");
    static const QString market = QStringLiteral("01");
    static const QString open = QStringLiteral("OPEN");
    static const QString brokFlag = QStringLiteral("NN");
    static const QString future = QStringLiteral("FX");
    // Futures carry 'FX' once validated, whatever the file gave; the validation runs in the
    // same transaction, so the row is written that way at once.
    const QString& optionType = t.instrumentType.startsWith(QLatin1String("FUT")) ? future : t.optionType;
    // Dates go as the binding helper sends them, made once per date.
    *row = {t.tradeNo,
            parser.isoDate(t.tradeDate),
            t.instrumentType,
            t.symbol,
            parser.isoDate(t.expiry),
            t.strikePrice,
            optionType,
            t.tradePrice,
            t.tradeTime,
            t.quantity,
            t.userId,
            t.orderNo,
            t.clientCode,
            t.clientCode,
            t.contractName,
            rl,
            rl,
            market,
            open,
            t.tradePrice,
            t.status,
            brokFlag,
            t.tmid,
            t.ctclId};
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
        : db_(db), request_(request), status_(status), result_(result) {}

    void run(Reader& reader) {
        db::Transaction tx(db_);
        const bool created = daytable::createIfMissing(db_, request_.businessDate);
        const QString table = daytable::qualifiedName(request_.businessDate);
        loadFilter(QStringLiteral("A"), &userIds_, &userFilter_);
        loadFilter(QStringLiteral("V"), &clients_, &clientFilter_);
        if (!created) loadKnownTrades(table);
        widths(daytable::definition(request_.businessDate));

        status_.showState(QStringLiteral("Importing"));
        {
            db::BulkInserter rows(db_, table, kColumns);
            while (reader.next()) take(reader.line(), rows);
            if (!reader.errorString().isEmpty()) throw std::runtime_error(reader.errorString().toStdString());
            rows.finish();
        }
        status_.showCount(QString::number(result_.inserted));
        // A table made by this import gets its indexes once its rows are in: one sort each
        // instead of an entry written per row (and, for IMP_FLAG, rewritten by the posting).
        if (!created) daytable::createFlagIndexIfMissing(db_, request_.businessDate);
        daytable::createStatusIndexIfMissing(db_, request_.businessDate);
        result_.validation = TradeValidator(db_).DoValidate(request_.validation());
        if (created) {
            daytable::createKeyIndexIfMissing(db_, request_.businessDate);
            daytable::createFlagIndexIfMissing(db_, request_.businessDate);
        }
        tx.commit();
    }

private:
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

    // The keys of the rows the day table holds. The only read of the whole table per import:
    // on SQLite it goes straight through the connection's handle (a busy day has a million
    // rows, and the generic query layer spends most of its time wrapping each value); the
    // index of the duplicate test covers the four columns.
    void loadKnownTrades(const QString& table) {
        // The highest ROW_ID bounds the number of rows, and costs one step down the table.
        known_.reserve(db_.scalar(QStringLiteral("SELECT MAX(ROW_ID) FROM %1").arg(table)).toLongLong());
        const QString statement =
            QStringLiteral("SELECT TRADENO, ORDERNO, TRN_QTY, TRADE_TIME FROM %1").arg(table);
        if (db_.backend() == db::Backend::Sqlite) {
            const QVariant handle = db_.sql().driver()->handle();
            sqlite3* raw = handle.isValid() ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
            if (raw == nullptr)
                throw db::DbError(QStringLiteral("The SQLite driver gave no connection handle."));
            const QByteArray sql = statement.toUtf8();
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(raw, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) !=
                SQLITE_OK)
                throw db::DbError(QString::fromUtf8(sqlite3_errmsg(raw)), statement);
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(stmt, &sqlite3_finalize);
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const auto column = [stmt](int i) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    return QByteArrayView(text, text != nullptr ? sqlite3_column_bytes(stmt, i) : 0);
                };
                addKnown(column(0), column(1),
                         sqlite3_column_type(stmt, 2) == SQLITE_NULL ? std::nan("")
                                                                     : sqlite3_column_double(stmt, 2),
                         column(3));
            }
            if (rc != SQLITE_DONE) throw db::DbError(QString::fromUtf8(sqlite3_errmsg(raw)), statement);
            return;
        }
        db::Query q(db_, statement);
        q.exec();
        while (q.next()) {
            const QByteArray trade = q.text(0).toUtf8();
            const QByteArray order = q.text(1).toUtf8();
            addKnown(trade, order, q.isNull(2) ? std::nan("") : q.number(2), q.text(3).toUtf8());
        }
    }

    // A row whose numbers are not whole numbers matches no line of the file; blanks around a
    // number do not count when it is compared by value.
    void addKnown(QByteArrayView trade, QByteArrayView order, double quantity, QByteArrayView time) {
        trade = trimBlanks(trade);
        order = trimBlanks(order);
        if (!isDigits(trade) || !isDigits(order) || !std::isfinite(quantity) ||
            quantity != std::trunc(quantity) || std::fabs(quantity) > 9007199254740992.0)
            return;
        known_.add(trade, order, static_cast<qint64>(quantity), time);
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
        if (line.fieldCount() < kMinimumFields) {
            ++result_.tooFewFields;
            return;
        }
        if (line.trimmed(USERID).isEmpty() ||
            (userFilter_ && !userIds_.contains(parser_.text(line, USERID))) ||
            (clientFilter_ && !clients_.contains(parser_.text(line, CLIENTCODE)))) {
            ++result_.filtered;
            return;
        }
        qint64 quantity = 0;
        std::optional<LineError> error = checkNumber(line, TRADENO);
        if (!error) error = checkNumber(line, ORDERNO);
        if (!error) error = signedQuantity(line, &quantity);
        if (error) {
            result_.rejected.append(*error);
            return;
        }
        // A modified trade ("12") is never taken for one already imported.
        const QByteArrayView tradeNo = line.trimmed(TRADENO);
        const QByteArrayView orderNo = line.trimmed(ORDERNO);
        QByteArray timeStorage;
        const QByteArrayView time = tradeTimeKey(line, &timeStorage);
        if (line.trimmed(TRSTATUS) != "12" && known_.contains(tradeNo, orderNo, quantity, time)) {
            ++result_.duplicates;
            return;
        }
        if ((error = parser_.read(line, &trade_))) {
            result_.rejected.append(*error);
            return;
        }
        fillRow(trade_, parser_, &row_);
        for (const auto& [index, limit] : limits_) {
            const QString value = row_[index].toString();
            if (value.size() > limit) {
                result_.rejected.append(
                    LineError{line.number(), LineProblem::TooLong, sourceOf(kColumns[index]), value, limit});
                return;
            }
        }
        rows.add(row_);
        known_.add(tradeNo, orderNo, quantity, time);
        if (++result_.inserted % 256 == 0) status_.showCount(QString::number(result_.inserted));
    }

    db::Database& db_;
    const TradeImportRequest& request_;
    TradeImportStatus& status_;
    TradeImportResult& result_;
    KnownTrades known_;
    TradeParser parser_;
    Trade trade_;
    QVariantList row_;
    QSet<QString> userIds_;
    QSet<QString> clients_;
    bool userFilter_ = false;
    bool clientFilter_ = false;
    QList<std::pair<int, int>> limits_;  // index in kColumns, width
};

}  // namespace

QString TradeImporter::rejectedLinesMessage(const QList<LineError>& rejected) {
    constexpr int kListed = 20;
    QStringList lines;
    lines << (rejected.size() == 1
                  ? QStringLiteral("1 line of the trade file was not imported:")
                  : QStringLiteral("%1 lines of the trade file were not imported:").arg(rejected.size()));
    for (int i = 0; i < rejected.size() && i < kListed; ++i) lines << rejected[i].message();
    if (rejected.size() > kListed) lines << QStringLiteral("... and %1 more.").arg(rejected.size() - kListed);
    lines << QStringLiteral("The other lines were imported.");
    return lines.join(QLatin1Char('\n'));
}

TradeImportResult TradeImporter::FOimport(const TradeImportRequest& request, TradeImportStatus& status) {
    TradeImportResult result;
    if (request.tradeFile.isEmpty()) {
        msg::show(QStringLiteral("Trade File Path is Missing or Invalid!"), QStringLiteral("Information"),
                  msg::Icon::Information);
        result.outcome = TradeImportResult::Outcome::NoFile;
        return result;
    }
    try {
        Reader reader(request.tradeFile);
        if (!reader.open()) throw std::runtime_error(reader.errorString().toStdString());
        result.fotable = daytable::name(request.businessDate);
        Import(db_, request, status, result).run(reader);
    } catch (const TradeValidationError& e) {
        result.error = e.message();
    } catch (const db::DbError& e) {
        result.error = e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromStdString(e.what());
    }
    if (!result.error.isEmpty()) {
        // Nothing of this import stays; the status keeps showing where it stopped.
        functions::ShowError(result.error);
        result.outcome = TradeImportResult::Outcome::Failed;
        return result;
    }
    result.outcome = TradeImportResult::Outcome::Imported;
    status.showState(QStringLiteral("Idle"));
    status.showCount(QString());
    if (!result.rejected.isEmpty())
        msg::show(rejectedLinesMessage(result.rejected), QStringLiteral("Alert"), msg::Icon::Warning);
    return result;
}
