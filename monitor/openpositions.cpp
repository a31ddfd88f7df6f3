#include "monitor/openpositions.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "monitor/refreshrows.h"

namespace {

const QString kMarginTrn = QStringLiteral("sysadm.MARGIN_TRN");
const QString kMarginTrnColumns = QStringLiteral(
    "TRADE_DATE, TRADESTATUS, INSTRUMENT_TYPE, CLIENTCODE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE,"
    " OPTIONTYPE, TRN_QTY");

// The insert of the open positions: the trades of the business date's open contracts summed
// per client and contract, after MINIFTY is folded into NIFTY. `groupCode` is the client column
// of the positions; `conditions` the further filters. Both are SQL the program chose, every
// value in them is bound.
QString positionsStatement(const QString& groupCode, const QString& conditions) {
    return QStringLiteral(
               "INSERT INTO sysadm.MARGIN_TRN (%3)"
               " SELECT :business, '11', INSTRUMENT_TYPE, GROUP_CODE, FOLDED_SYMBOL, EXPIRYDATE, FOLDED_NAME,"
               " STRIKE0, OPTIONTYPE, SUM(TRN_QTY)"
               " FROM (SELECT INSTRUMENT_TYPE, %1 AS GROUP_CODE,"
               " CASE WHEN SYMBOL = 'MINIFTY' THEN 'NIFTY' ELSE SYMBOL END AS FOLDED_SYMBOL, EXPIRYDATE,"
               " REPLACE(SECURITYNAME, 'MINIFTY', 'NIFTY') AS FOLDED_NAME, COALESCE(STRIKEPRICE, 0) AS "
               "STRIKE0,"
               " OPTIONTYPE, TRN_QTY"
               " FROM sysadm.fotrnmast WHERE EXPIRYDATE >= :open_from AND TRADE_DATE <= :traded_to%2) T"
               " GROUP BY INSTRUMENT_TYPE, GROUP_CODE, FOLDED_SYMBOL, EXPIRYDATE, FOLDED_NAME, STRIKE0, "
               "OPTIONTYPE"
               " HAVING SUM(TRN_QTY) <> 0")
        .arg(groupCode, conditions, kMarginTrnColumns);
}

// The own trading code conditions of "C" and "P". An empty member id is NULL: then neither
// selects a trade, and a trade without ORGCLIENTID never counts as "C".
QString selectionCondition(ClientSelection selection) {
    switch (selection) {
        case ClientSelection::Clients:
            return QStringLiteral(" AND ORGCLIENTID <> :member");
        case ClientSelection::Pro:
            return QStringLiteral(" AND ORGCLIENTID = :member");
        case ClientSelection::All:
            break;
    }
    return {};
}

// Quantities summed per grouping key: open addressing with linear probing over one array of
// entries, the keys' bytes kept in one buffer (a day's million trades make some 200,000 keys;
// node-based maps spend most of their time on cache misses).
class KeyedSums {
public:
    struct Entry {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        double quantity = 0;
        bool summed = false;  // some quantity was not NULL
        bool used = false;
    };

    void clear() {
        entries_.assign(1u << 16, Entry{});
        keys_.clear();
        count_ = 0;
    }

    // The entry of a key, added when new.
    Entry& at(std::string_view key) {
        if (entries_.empty()) clear();
        const std::uint64_t hash = std::hash<std::string_view>()(key);
        const std::size_t mask = entries_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Entry& e = entries_[i];
            if (!e.used) {
                if ((count_ + 1) * 2 > entries_.size()) {
                    grow();
                    return at(key);
                }
                e.used = true;
                e.hash = hash;
                e.offset = static_cast<std::uint32_t>(keys_.size());
                e.size = static_cast<std::uint32_t>(key.size());
                keys_.append(key);
                ++count_;
                return e;
            }
            if (e.hash == hash && this->key(e) == key) return e;
        }
    }

    std::string_view key(const Entry& e) const { return std::string_view(keys_).substr(e.offset, e.size); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    void grow() {
        std::vector<Entry> old(entries_.size() * 2);
        old.swap(entries_);
        const std::size_t mask = entries_.size() - 1;
        for (const Entry& e : old) {
            if (!e.used) continue;
            std::size_t i = e.hash & mask;
            while (entries_[i].used) i = (i + 1) & mask;
            entries_[i] = e;
        }
    }

    std::vector<Entry> entries_;
    std::string keys_;
    std::size_t count_ = 0;
};

// On SQLite the same rows are summed in the program: SQLite groups by sorting, which for a day's
// million trades costs twice what reading them once and summing them in a hash table does.
// The trades are selected by the same conditions in SQL; the grouping keys, the folding of
// MINIFTY and the sums follow SQLite's GROUP BY: NULL is a key of its own, texts compare byte
// by byte, SUM passes over NULL and a group whose sum is NULL or 0 gives no row.
class SqliteAggregation {
public:
    explicit SqliteAggregation(db::Database& db) : db_(db) {}

    // Positions of the trades read by `statement` (the columns of kReadColumns), the code of each
    // from the trade's client code or, for pseudo-clients, from its trading code.
    int insert(const QString& statement, const QList<std::pair<QString, QVariant>>& binds, bool pseudoClients,
               const QString& memberId, const QDate& businessDate) {
        groups_.clear();
        SqliteStatement read(db_, statement);
        for (const auto& [name, value] : binds) read.bind(name, value);
        const std::string member = memberId.toStdString();
        std::string key;
        std::string codeBuffer;
        std::string nameBuffer;
        View fields[7];  // INSTRUMENT_TYPE, code, SYMBOL, EXPIRYDATE, SECURITYNAME, (strike), OPTIONTYPE
        while (read.step()) {
            fields[0] = view(read, 0);
            if (pseudoClients) {
                const View trading = view(read, 8);
                codeBuffer.assign("*#")
                    .append(trading.null ? std::string_view(member) : trading.value)
                    .append("#*");
                fields[1] = {codeBuffer, false};
            } else {
                fields[1] = view(read, 1);
            }
            fields[2] = view(read, 2);
            if (!fields[2].null && fields[2].value == "MINIFTY") fields[2].value = "NIFTY";
            fields[3] = view(read, 3);
            fields[4] = view(read, 4);
            if (!fields[4].null && fields[4].value.find("MINIFTY") != std::string_view::npos) {
                nameBuffer.assign(fields[4].value);
                replaceAll(nameBuffer, "MINIFTY", "NIFTY");
                fields[4].value = nameBuffer;
            }
            const double strike = read.isNull(5) || read.number(5) == 0.0 ? 0.0 : read.number(5);
            fields[6] = view(read, 6);

            key.clear();
            for (int i = 0; i < 7; ++i) {
                if (i == 5)
                    key.append(reinterpret_cast<const char*>(&strike), sizeof strike);
                else
                    appendField(key, fields[i]);
            }
            KeyedSums::Entry& group = groups_.at(key);
            if (!read.isNull(7)) {
                group.quantity += read.number(7);
                group.summed = true;
            }
        }

        SqliteStatement write(
            db_, QStringLiteral("INSERT INTO sysadm.MARGIN_TRN (%1) VALUES (?, '11', ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(kMarginTrnColumns));
        const std::string day = businessDate.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        int rows = 0;
        for (const KeyedSums::Entry& group : groups_.entries()) {
            if (!group.used || !group.summed || group.quantity == 0) continue;
            // The key holds the group's values: five texts, the strike, the option type.
            const std::string_view k = groups_.key(group);
            std::size_t at = 0;
            write.reset();
            write.bindText(1, day);
            for (int column = 2; column <= 8; ++column) {
                if (column == 7) {
                    double strike = 0;
                    std::memcpy(&strike, k.data() + at, sizeof strike);
                    at += sizeof strike;
                    write.bindNumber(column, strike);
                } else {
                    const View field = readField(k, at);
                    write.bindText(column, field.value, field.null);
                }
            }
            write.bindNumber(9, group.quantity);
            write.step();
            ++rows;
        }
        return rows;
    }

private:
    struct View {
        std::string_view value;
        bool null = true;
    };

    static View view(const SqliteStatement& statement, int column) {
        const std::optional<std::string_view> text = statement.nullableText(column);
        if (!text) return {};
        return {*text, false};
    }

    static void appendField(std::string& key, const View& f) {
        // A NULL and every text are told apart: a marker, then the length and the bytes.
        key.push_back(f.null ? '\0' : '\1');
        if (f.null) return;
        const auto size = static_cast<std::uint32_t>(f.value.size());
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
        key.append(f.value);
    }

    static View readField(std::string_view key, std::size_t& at) {
        if (key[at++] == '\0') return {};
        std::uint32_t size = 0;
        std::memcpy(&size, key.data() + at, sizeof size);
        at += sizeof size;
        const View field{std::string_view(key.data() + at, size), false};
        at += size;
        return field;
    }

    static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    db::Database& db_;
    KeyedSums groups_;
};

// The trades of the open positions on SQLite. The unary plus takes the dates' numeric column
// affinity off the comparison: dates are ISO texts, compared as texts either way, but without it
// SQLite first tries every date of a million rows as a number.
const QString kReadColumns = QStringLiteral(
    "SELECT INSTRUMENT_TYPE, CLIENTCODE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE, TRN_QTY,"
    " ORGCLIENTID FROM sysadm.fotrnmast WHERE +EXPIRYDATE >= :open_from AND +TRADE_DATE <= :traded_to");

}  // namespace

int OpenPositions::rebuild(const RefreshRequest& request, const QDate& businessDate) {
    db_.exec(db_.dialect().truncateSql(kMarginTrn));
    // Wide enough for a pseudo-client: "*#", a trading code of up to 15 characters, "#*".
    db::SchemaEditor(db_).widenVarchar(QStringLiteral("sysadm"), QStringLiteral("MARGIN_TRN"),
                                       QStringLiteral("CLIENTCODE"), schema::kPseudoClientCode);
    performancelog::write(db_, QStringLiteral("MARGINTRN_START"));
    int rows = insertClientPositions(request, businessDate);
    if (request.tradingCodeBasis) rows += insertPseudoClientPositions(request, businessDate);
    performancelog::write(db_, QStringLiteral("MARGINTRN_END"));
    performancelog::write(db_, QStringLiteral("MARGINTRNUPD_START"));
    return rows;
}

int OpenPositions::insertClientPositions(const RefreshRequest& request, const QDate& businessDate) {
    QString conditions;
    db::Binds binds = {{QStringLiteral(":business"), businessDate},
                       {QStringLiteral(":open_from"), businessDate},
                       {QStringLiteral(":traded_to"), businessDate}};
    if (!request.clientCode.isEmpty()) {
        conditions += QStringLiteral(" AND CLIENTCODE = :client");
        binds.append({QStringLiteral(":client"), request.clientCode});
    }
    if (request.selection != ClientSelection::All) {
        conditions += selectionCondition(request.selection);
        binds.append({QStringLiteral(":member"), request.memberId});
    }
    if (db_.backend() == db::Backend::Sqlite)
        return SqliteAggregation(db_).insert(kReadColumns + conditions, binds, false, request.memberId,
                                             businessDate);
    db::Query q(db_, positionsStatement(QStringLiteral("CLIENTCODE"), conditions));
    q.bind(binds).exec();
    return q.rowsAffected();
}

int OpenPositions::insertPseudoClientPositions(const RefreshRequest& request, const QDate& businessDate) {
    // The trading code: ORGCLIENTID, or the member id where it is empty; with "Compulsory
    // Consider all Code as PRO" the member id for every trade. An empty member id leaves the
    // bare "*##*".
    const QString tradingCode = request.allCodesAsPro ? QStringLiteral("COALESCE(:pro, '')")
                                                      : QStringLiteral("COALESCE(ORGCLIENTID, :pro, '')");
    QString conditions;
    db::Binds binds = {{QStringLiteral(":business"), businessDate},
                       {QStringLiteral(":open_from"), businessDate},
                       {QStringLiteral(":traded_to"), businessDate},
                       {QStringLiteral(":pro"), request.memberId}};
    if (!request.clientCode.isEmpty()) {
        conditions += QStringLiteral(" AND CLIENTCODE = :client");
        binds.append({QStringLiteral(":client"), request.clientCode});
    }
    if (db_.backend() == db::Backend::Sqlite) {
        // With every code as PRO the trading code read is the member id itself.
        const QString read = request.allCodesAsPro ? QString(kReadColumns)
                                                         .replace(QStringLiteral("ORGCLIENTID FROM"),
                                                                  QStringLiteral("NULL FROM"))
                                                   : kReadColumns;
        return SqliteAggregation(db_).insert(read + conditions, binds, true, request.memberId, businessDate);
    }
    db::Query q(db_, positionsStatement(QStringLiteral("'*#' || %1 || '#*'").arg(tradingCode), conditions));
    q.bind(binds).exec();
    return q.rowsAffected();
}
