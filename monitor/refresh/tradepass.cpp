#include "monitor/refresh/tradepass.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/db/prefetchedrows.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/tradechanges.h"
#include "monitor/tablestate.h"

using core::Decimal;
using core::DecimalSum;

namespace monitor {

bool keptAsNonZero(const Decimal& sum) {
    return !sum.isNull() && sum.round(6) != 0;
}

bool TradeFigures::computedFor(const ClientLiveMarginParams& p) const {
    return params == p;
}

namespace {

using Text = std::optional<std::string_view>;
using OwnedText = std::optional<std::string>;

OwnedText owned(const Text& t) {
    return t ? OwnedText(std::string(*t)) : std::nullopt;
}

// A value the program binds: empty text is NULL, as on the database.
OwnedText bound(const QString& value) {
    return value.isEmpty() ? std::nullopt : OwnedText(value.toStdString());
}

// SQL's = and <> on texts: false whenever a side is NULL.
bool sqlEquals(const Text& a, const OwnedText& b) {
    return a && b && *a == *b;
}
bool sqlDiffers(const Text& a, const OwnedText& b) {
    return a && b && *a != *b;
}

// SUBSTR(x, 1, n) = prefix.
bool startsWith(const Text& t, std::string_view prefix) {
    return t && t->starts_with(prefix);
}

// The bytes of a grouping key, built in place: NULL and every text told apart (a marker and the
// length before the bytes), texts by their bytes, numbers by their value (17000 and 17000.00
// alike, as GROUP BY has them).
class Key {
public:
    void clear() { size_ = 0; }

    Key& text(const Text& t) {
        if (!t) {
            room(1);
            bytes_[size_++] = 0;
            return *this;
        }
        const std::size_t n = t->size();
        room(n + 5);
        if (n < 254) {
            bytes_[size_++] = static_cast<char>(n + 1);
        } else {
            bytes_[size_++] = static_cast<char>(255);
            const auto size = static_cast<std::uint32_t>(n);
            std::memcpy(bytes_.data() + size_, &size, sizeof size);
            size_ += sizeof size;
        }
        std::memcpy(bytes_.data() + size_, t->data(), n);
        size_ += n;
        return *this;
    }

    Key& number(const Decimal& d) {
        room(1 + sizeof(Decimal::Int128) + sizeof(std::int16_t));
        if (d.isNull()) {
            bytes_[size_++] = 0;
            return *this;
        }
        bytes_[size_++] = 1;
        const Decimal n = d.normalized();
        const Decimal::Int128 coefficient = n.coefficient();
        const auto scale = static_cast<std::int16_t>(n.scale());
        std::memcpy(bytes_.data() + size_, &coefficient, sizeof coefficient);
        size_ += sizeof coefficient;
        std::memcpy(bytes_.data() + size_, &scale, sizeof scale);
        size_ += sizeof scale;
        return *this;
    }

    std::string_view view() const { return {bytes_.data(), size_}; }

private:
    void room(std::size_t more) {
        if (size_ + more > bytes_.size()) bytes_.resize(std::max(bytes_.size() * 2, size_ + more));
    }

    std::vector<char> bytes_ = std::vector<char>(256);
    std::size_t size_ = 0;
};

// A 64-bit hash of key bytes, eight at a time, for the tables below (their slots are chosen by the
// low bits, which the last mixing spreads).
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}
std::uint64_t hashBytes(std::string_view bytes) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ bytes.size();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
    }
    return mix(h);
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, at)) {
        out.append(text.substr(at, found - at)).append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

// Dense numbers for byte strings (client codes, contracts): open addressing with linear probing
// over one array of slots that hold each key's hash, so that a probe touches the key's bytes
// only when the hashes agree; the bytes are kept in one buffer. A day's million trades name some
// ten thousand clients and tens of thousands of contracts, looked up once a row each: node-based
// maps would spend the pass on cache misses.
class Interner {
public:
    Interner() : slots_(kInitialSlots) {}

    // The number of `key`: the next free one when it is new (then `added` is set).
    std::uint32_t id(std::string_view key, bool& added) {
        const std::uint64_t hash = hashBytes(key);
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        for (; slots_[i].id != 0; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.hash == hash && stored(slot.offset) == key) {
                added = false;
                return slot.id - 1;
            }
        }
        const auto id = ++count_;
        slots_[i] = {hash, id, static_cast<std::uint32_t>(bytes_.size())};
        // Each key's bytes follow its size.
        const auto size = static_cast<std::uint32_t>(key.size());
        bytes_.append(reinterpret_cast<const char*>(&size), sizeof size);
        bytes_.append(key);
        if (count_ * 2 > slots_.size()) grow();
        added = true;
        return id - 1;
    }

private:
    static constexpr std::size_t kInitialSlots = 4096;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t id = 0;      // the key's number + 1; 0 is free
        std::uint32_t offset = 0;  // of the key's size and bytes
    };

    std::string_view stored(std::uint32_t offset) const {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes_.data() + offset, sizeof size);
        return {bytes_.data() + offset + sizeof size, size};
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id == 0) continue;
            std::size_t i = slot.hash & mask;
            while (slots_[i].id != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::string bytes_;
    std::uint32_t count_ = 0;
};

// Dense numbers for pairs of numbers (a client and a contract), the pair kept in its slot.
class PairIndex {
public:
    PairIndex() : slots_(kInitialSlots) {}

    std::uint32_t id(std::uint32_t a, std::uint32_t b, bool& added) {
        const std::uint64_t key = (static_cast<std::uint64_t>(a) << 32) | b;
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = mix(key) & mask;
        for (; slots_[i].id != 0; i = (i + 1) & mask) {
            if (slots_[i].key == key) {
                added = false;
                return slots_[i].id - 1;
            }
        }
        const auto id = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(key);
        slots_[i] = {key, id + 1};
        if (keys_.size() * 2 > slots_.size()) grow();
        added = true;
        return id;
    }

    std::size_t size() const { return keys_.size(); }
    std::uint32_t first(std::uint32_t id) const { return static_cast<std::uint32_t>(keys_[id] >> 32); }
    std::uint32_t second(std::uint32_t id) const { return static_cast<std::uint32_t>(keys_[id]); }

private:
    static constexpr std::size_t kInitialSlots = 4096;
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t id = 0;  // the pair's number + 1; 0 is free
    };

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id == 0) continue;
            std::size_t i = mix(slot.key) & mask;
            while (slots_[i].id != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::uint64_t> keys_;  // by number
};

// The current price of every contract priced on the business date or the previous closing
// date: the business date's CLOSPRICE, else the previous closing date's, else 0; the highest
// where one date holds two rows. A contract is its name, its strike (none counting as 0) and
// its option type, a future's rows ('FUT' names) standing as 'FX' whatever they carry; each has
// a number (its id) that the trades' contracts are kept by.
//
// The rows of the two dates are kept as read, by their ROW_ID. A read again compares each row
// with the one kept (exactly: 2.5 and 2.50 alike, NULL as NULL), and works out again only the
// prices of the contracts whose rows changed, came or went, whoever wrote them; the highest is
// taken here (by exact comparison).
class PriceMap {
public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    // Reads the rows of the two dates. The ids whose rows changed, came or went go into `changed`
    // (each once): their prices are worked out again (moved or not).
    void read(db::Database& db, const QDate& businessDate, const QDate& previousClose,
              std::vector<std::uint32_t>& changed) {
        std::vector<bool> seen(rows_.size(), false);
        std::vector<Row> added;
        const auto change = [&](std::uint32_t id) {
            if (id == kNone || changed_[id]) return;
            changed_[id] = true;
            changed.push_back(id);
        };
        // Without a date no row matches it.
        if (businessDate.isValid() || previousClose.isValid()) {
            db::RowReader rows = prices(db, businessDate, previousClose);
            std::size_t next = 0;  // the rows mostly come as they came last time
            while (rows.next()) {
                const qint64 rowId = rows.integer(0);
                const Text name = rows.nullableText(1);
                const Decimal strike = rows.decimal(2);
                const Text optionType = rows.nullableText(3);
                const Decimal close = rows.decimal(4);
                const bool today = rows.boolean(5);
                const bool previous = rows.boolean(6);
                std::size_t at = next < rows_.size() && rows_[next].rowId == rowId ? next : kept(rowId);
                if (at < rows_.size() && seen[at]) at = rows_.size();  // a ROW_ID twice: a row of its own
                if (at < rows_.size()) {
                    seen[at] = true;
                    next = at + 1;
                    Row& row = rows_[at];
                    if (row.today == today && row.previous == previous && sameText(row.name, name) &&
                        sameText(row.optionType, optionType) && row.strike.sameAs(strike) &&
                        row.close.sameAs(close))
                        continue;
                    change(row.id);
                    row = {rowId, today, previous, owned(name), owned(optionType), strike, close, kNone};
                    row.id = rowKey(row);
                    change(row.id);
                } else {
                    Row& row = added.emplace_back(
                        Row{rowId, today, previous, owned(name), owned(optionType), strike, close, kNone});
                    row.id = rowKey(row);
                    change(row.id);
                }
            }
        }
        // The rows gone, and the rows come after those kept.
        const std::size_t keptRows = rows_.size();
        std::size_t to = 0;
        for (std::size_t from = 0; from < keptRows; ++from) {
            if (!seen[from]) {
                change(rows_[from].id);
                continue;
            }
            if (to != from) rows_[to] = std::move(rows_[from]);
            ++to;
        }
        rows_.resize(to);
        for (Row& row : added) rows_.push_back(std::move(row));
        if (to != keptRows || !added.empty()) {
            byRowId_.clear();
            byRowId_.reserve(rows_.size());
            for (std::size_t at = 0; at < rows_.size(); ++at) byRowId_.emplace(rows_[at].rowId, at);
        }
        if (changed.empty()) return;
        for (const std::uint32_t id : changed) closes_[id] = Closes();
        for (const Row& row : rows_) {
            if (row.id == kNone || !changed_[row.id]) continue;
            Closes& closes = closes_[row.id];
            if (row.today) keepHighest(closes.today, row.close);
            if (row.previous) keepHighest(closes.previous, row.close);
        }
        for (const std::uint32_t id : changed) changed_[id] = false;
    }

    // The id of a trade's contract among the prices (the same whether it is priced or not);
    // none when it can have no price.
    std::uint32_t idOf(const Text& name, const Decimal& strike0, const Text& optionType) {
        if (!name || !optionType) return kNone;
        key_.clear();
        key_.text(name).number(strike0).text(optionType);
        return id(key_.view());
    }

    // The price of a contract by its id; 0 when it has none.
    Decimal price(std::uint32_t id) const {
        if (id == kNone) return Decimal(0);
        const Closes& closes = closes_[id];
        return closes.today.isNull() ? closes.previous.valueOr(Decimal(0)) : closes.today;
    }

private:
    struct Closes {
        Decimal today = Decimal::null();     // the highest of the business date
        Decimal previous = Decimal::null();  // the highest of the previous closing date
    };
    // A row as read, whether it is of the business date and whether of the previous closing
    // date, and the id of its contract (none: it matches no trade).
    struct Row {
        qint64 rowId = 0;
        bool today = false;
        bool previous = false;
        OwnedText name, optionType;
        Decimal strike, close;
        std::uint32_t id = kNone;
    };

    static bool sameText(const OwnedText& a, const Text& b) { return a ? b && *a == *b : !b; }

    // The rows of the two dates, each with its ROW_ID first and whether it is of the business
    // date and whether of the previous closing date last.
    static db::RowReader prices(db::Database& db, const QDate& businessDate, const QDate& previousClose) {
        if (db.backend() == db::Backend::Sqlite)
            return db::RowReader(
                db,
                QStringLiteral("SELECT ROW_ID, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE,"
                               " WDATE = :today, WDATE = :previous FROM sysadm.fodailyprice"
                               " WHERE WDATE IN (:today, :previous)"),
                {{QStringLiteral(":today"), businessDate}, {QStringLiteral(":previous"), previousClose}});
        // COPY takes no bound values: the dates come from settings of the transaction.
        const bool today = businessDate.isValid();
        const bool previous = previousClose.isValid();
        const QString todayDate =
            QStringLiteral("(SELECT CAST(current_setting('brenit.business_date') AS DATE))");
        const QString previousDate =
            QStringLiteral("(SELECT CAST(current_setting('brenit.previous_close') AS DATE))");
        if (today)
            db::setTransactionSetting(db, QStringLiteral("brenit.business_date"),
                                      businessDate.toString(Qt::ISODate));
        if (previous)
            db::setTransactionSetting(db, QStringLiteral("brenit.previous_close"),
                                      previousClose.toString(Qt::ISODate));
        QStringList dates;
        if (today) dates << todayDate;
        if (previous) dates << previousDate;
        return db::RowReader(
            db, QStringLiteral("SELECT ROW_ID, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, %1, %2"
                               " FROM sysadm.fodailyprice WHERE WDATE IN (%3)")
                    .arg(today ? QStringLiteral("WDATE = ") + todayDate : QStringLiteral("FALSE"),
                         previous ? QStringLiteral("WDATE = ") + previousDate : QStringLiteral("FALSE"),
                         dates.join(QStringLiteral(", "))));
    }

    // The kept row of a ROW_ID; rows_.size() when none.
    std::size_t kept(qint64 rowId) const {
        const auto it = byRowId_.find(rowId);
        return it == byRowId_.end() ? rows_.size() : it->second;
    }

    // MAX: NULL passed over.
    static void keepHighest(Decimal& highest, const Decimal& close) {
        if (!close.isNull() && (highest.isNull() || close > highest)) highest = close;
    }

    // The id of a row's contract; none for a row without a name or an option type (it matches
    // no trade).
    std::uint32_t rowKey(const Row& row) {
        const Text name = row.name ? Text(*row.name) : Text();
        const Text type = startsWith(name, "FUT") ? Text("FX")
                          : row.optionType        ? Text(*row.optionType)
                                                  : Text();
        if (!name || !type) return kNone;
        key_.clear();
        key_.text(name).number(row.strike.valueOr(Decimal(0))).text(type);
        return id(key_.view());
    }

    std::uint32_t id(std::string_view key) {
        bool added = false;
        const std::uint32_t id = ids_.id(key, added);
        if (added) {
            closes_.emplace_back();
            changed_.push_back(false);
        }
        return id;
    }

    std::vector<Row> rows_;
    std::unordered_map<qint64, std::size_t> byRowId_;
    Interner ids_;
    std::vector<Closes> closes_;  // by id
    std::vector<bool> changed_;   // by id, while a read works out the prices again
    Key key_;
};

// The columns of the trade rows read, in this order.
enum TradeColumn {
    kInstrument,
    kClient,
    kSymbol,
    kExpiry,
    kName,
    kStrike,
    kOptionType,
    kQuantity,
    kTradePrice,
    kTradingCode,
    kStatus,
    kOpen,   // an open contract's trade: traded on or before the business date, expiring on or after it
    kDay,    // traded on the business date
    kRowId,  // in a read of the trades added since a ROW_ID only
    // A whole read that tallies the trades (SQLite) reads the dates as stored instead of kOpen
    // and kDay, and the pass compares them as SQLite would: the trade date, then the trade time
    // for the status boxes. The expiry, the status and these two come with their storage class.
    kTradeDate = kOpen,
    kTradeTime = kDay,
};
const QString kTradeColumns = QStringLiteral(
    "INSTRUMENT_TYPE, CLIENTCODE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE, TRN_QTY,"
    " TRADEPRICE, ORGCLIENTID, TRADESTATUS");

// How a whole read's rows are read ahead: the kinds of kInstrument to kDay, in that order; when
// it tallies, of kInstrument to kTradeTime.
std::vector<db::PrefetchedRows::Kind> wholeReadKinds(bool tally) {
    using Kind = db::PrefetchedRows::Kind;
    const Kind expiry = tally ? Kind::TypedText : Kind::Text;
    std::vector<Kind> kinds = {Kind::Text,
                               Kind::Text,
                               Kind::Text,
                               expiry,
                               Kind::Text,
                               Kind::Decimal,
                               Kind::Text,
                               Kind::Decimal,
                               Kind::Decimal,
                               Kind::Text,
                               tally ? Kind::TypedText : Kind::Text};
    if (tally)
        kinds.insert(kinds.end(), {Kind::TypedText, Kind::TypedText});
    else
        kinds.insert(kinds.end(), {Kind::Boolean, Kind::Boolean});
    return kinds;
}

// The trades. On SQLite the unary plus takes the dates' numeric column affinity off the
// comparisons: dates are ISO texts, compared as texts either way, but without it SQLite first
// tries every date of a million rows as a number. On PostgreSQL, streamed by COPY, which takes
// no bound values: the business date and the client box come from settings of the transaction,
// each read once (a sub-select).
//
// `upTo`, when given, leaves out the rows above that ROW_ID (those the kept sums count as added
// after this read).
//
// With `tally` (SQLite, every client, no `upTo`), every row of the table with its trade date
// and time as stored (kTradeDate, kTradeTime), for the status boxes' count of trades and their
// latest time: SQLite reads every row either way. The pass compares the dates itself
// (Pass::compareAsStored), on its own side of the read ahead: the reading side is the busier one, and
// SQLite would compare each trade date twice, once in the filter and once in the select list.
db::RowReader tradeRows(db::Database& db, bool dayTrades, bool clientBox, const QDate& day,
                        const QString& client, std::optional<qint64> upTo = std::nullopt,
                        bool tally = false) {
    if (db.backend() == db::Backend::Sqlite) {
        if (tally)
            return db::RowReader(
                db,
                QStringLiteral("SELECT %1, TRADE_DATE, TRADE_TIME FROM sysadm.fotrnmast").arg(kTradeColumns));
        db::Binds binds{{QStringLiteral(":day"), day}};
        if (clientBox) binds.append({QStringLiteral(":client"), client});
        if (upTo) binds.append({QStringLiteral(":upto"), *upTo});
        const QString filter = QStringLiteral(" WHERE (+TRADE_DATE <= :day AND +EXPIRYDATE >= :day%1)%2%3")
                                   .arg(dayTrades ? QStringLiteral(" OR +TRADE_DATE = :day") : QString(),
                                        clientBox ? QStringLiteral(" AND CLIENTCODE = :client") : QString(),
                                        upTo ? QStringLiteral(" AND ROW_ID <= :upto") : QString());
        return db::RowReader(db,
                             QStringLiteral("SELECT %1, +TRADE_DATE <= :day AND +EXPIRYDATE >= :day,"
                                            " +TRADE_DATE = :day FROM sysadm.fotrnmast%2")
                                 .arg(kTradeColumns, filter),
                             binds);
    }
    const QString daySetting =
        QStringLiteral("(SELECT CAST(current_setting('brenit.business_date') AS DATE))");
    const QString clientSetting = QStringLiteral("(SELECT current_setting('brenit.client_code'))");
    db::setTransactionSetting(db, QStringLiteral("brenit.business_date"), day.toString(Qt::ISODate));
    if (clientBox) db::setTransactionSetting(db, QStringLiteral("brenit.client_code"), client);
    if (upTo) db::setTransactionSetting(db, QStringLiteral("brenit.trades_up_to"), QString::number(*upTo));
    return db::RowReader(
        db,
        QStringLiteral("SELECT %1, TRADE_DATE <= %4 AND EXPIRYDATE >= %4, TRADE_DATE = %4"
                       " FROM sysadm.fotrnmast WHERE (TRADE_DATE <= %4 AND EXPIRYDATE >= %4%2)%3%5")
            .arg(kTradeColumns, dayTrades ? QStringLiteral(" OR TRADE_DATE = %1").arg(daySetting) : QString(),
                 clientBox ? QStringLiteral(" AND CLIENTCODE = %1").arg(clientSetting) : QString(),
                 daySetting,
                 upTo ? QStringLiteral(" AND ROW_ID <= (SELECT CAST(current_setting('brenit.trades_up_to')"
                                       " AS BIGINT))")
                      : QString()));
}

// Every trade above a ROW_ID, whatever its dates and client: the pass decides from the row's
// columns which count, and the caller counts the rows. Their ROW_ID comes last.
db::RowReader addedTradeRows(db::Database& db, const QDate& day, qint64 after) {
    if (db.backend() == db::Backend::Sqlite)
        return db::RowReader(db,
                             QStringLiteral("SELECT %1, +TRADE_DATE <= :day AND +EXPIRYDATE >= :day,"
                                            " +TRADE_DATE = :day, ROW_ID FROM sysadm.fotrnmast"
                                            " WHERE ROW_ID > :after")
                                 .arg(kTradeColumns),
                             {{QStringLiteral(":day"), day}, {QStringLiteral(":after"), after}});
    const QString daySetting =
        QStringLiteral("(SELECT CAST(current_setting('brenit.business_date') AS DATE))");
    db::setTransactionSetting(db, QStringLiteral("brenit.business_date"), day.toString(Qt::ISODate));
    db::setTransactionSetting(db, QStringLiteral("brenit.trades_after"), QString::number(after));
    return db::RowReader(
        db, QStringLiteral("SELECT %1, TRADE_DATE <= %2 AND EXPIRYDATE >= %2, TRADE_DATE = %2, ROW_ID"
                           " FROM sysadm.fotrnmast"
                           " WHERE ROW_ID > (SELECT CAST(current_setting('brenit.trades_after') AS BIGINT))")
                .arg(kTradeColumns, daySetting));
}

// The kinds of an open-contract row in the client live margin: futures, options of the
// member's own account, options of every other account (a trading code other than the member
// id, or none), and options of an account that is neither (with no member id, a trading code
// compares with nothing), which count only for the bought and sold option values.
enum class RowKind : std::uint8_t { None, Futures, OwnOptions, OtherOptions, NoAccountOptions };

// How the P/L of an account's options is reckoned.
enum class OptionPl : std::uint8_t { Premium, MarkToMarket, PerContract };

// One read of the trades and what it sums.
class Pass {
public:
    Pass(const PositionOptions* positions, const ClientLiveMarginParams* live)
        : positions_(positions), live_(live) {
        if (positions_) {
            positionsMember_ = bound(positions_->memberId);
            positionsClient_ = bound(positions_->clientCode);
        }
        if (live_) {
            liveMember_ = bound(live_->memberId);
            liveClient_ = bound(live_->clientCode);
            profitAndLoss_ = live_->scope != LiveMarginScope::MarginOnly;
            dayTrades_ = live_->calcOptionValue;
            const bool sameDay = live_->optPl == QLatin1String("SAMEDAY");
            const bool clientFlag = live_->optPlClient == QLatin1String("Y");
            ownRule_ = sameDay ? OptionPl::Premium : OptionPl::MarkToMarket;
            otherRule_ = sameDay && live_->optPlClient == QLatin1String("N") ? OptionPl::Premium
                         : clientFlag                                        ? OptionPl::PerContract
                                                                             : OptionPl::MarkToMarket;
            // The held sums the rules use, after the position.
            if (ownRule_ == OptionPl::MarkToMarket || otherRule_ == OptionPl::MarkToMarket)
                mtmSlot_ = heldStride_++;
            if (otherRule_ == OptionPl::PerContract) {
                contractSlot_ = heldStride_;
                heldStride_ += 3;
            }
        }
    }

    bool dayTrades() const { return dayTrades_; }

    void readPrices(db::Database& db) {
        std::vector<std::uint32_t> changed;
        if (live_ && profitAndLoss_) prices_.read(db, live_->businessDate, live_->previousCloseDate, changed);
    }

    // Reads the prices again. Where they moved, the contracts read take their price now, and the
    // clients holding a contract whose price moved go into `holders` (repeats allowed): their
    // figures are what changed, since the sums keep each contract's quantities and value them at
    // its current price only when the figures are asked for.
    void reprice(db::Database& db, std::vector<std::uint32_t>& holders) {
        if (!(live_ && profitAndLoss_)) return;
        std::vector<std::uint32_t> changed;
        prices_.read(db, live_->businessDate, live_->previousCloseDate, changed);
        if (changed.empty()) return;
        std::vector<bool> changedId(*std::max_element(changed.begin(), changed.end()) + 1, false);
        for (const std::uint32_t id : changed) changedId[id] = true;
        std::vector<bool> moved(contracts_.size(), false);
        bool anyMoved = false;
        for (std::size_t id = 0; id < contracts_.size(); ++id) {
            ContractInfo& contract = contracts_[id];
            if (contract.priceId >= changedId.size() || !changedId[contract.priceId]) continue;
            const Decimal price = prices_.price(contract.priceId);
            if (!price.sameAs(contract.price)) moved[id] = anyMoved = true;
            contract.price = price;
        }
        if (!anyMoved) return;
        for (std::uint32_t id = 0; id < held_.size(); ++id)
            if (moved[held_.second(id)]) holders.push_back(held_.first(id));
    }

    // The codes of `clients` (repeats allowed), each once: a moved price names every holder of
    // its contract.
    std::vector<ClientCode> clientCodes(const std::vector<std::uint32_t>& clients) const {
        std::vector<bool> named(clientCodes_.size(), false);
        std::vector<ClientCode> codes;
        for (const std::uint32_t client : clients) {
            if (named[client]) continue;
            named[client] = true;
            codes.push_back(clientCodes_[client]);
        }
        return codes;
    }

    // The rows read and the highest ROW_ID among them, counted by a read of the added trades,
    // and the clients and pseudo-clients whose sums the rows reached (repeats allowed).
    struct Span {
        qint64 rows = 0;
        qint64 maxRowId = 0;
        std::vector<std::uint32_t> clients, pseudoClients;
    };

    // The codes of the clients and pseudo-clients `span` reached.
    std::vector<ClientCode> codesReached(const Span& span) const {
        std::vector<ClientCode> codes;
        codes.reserve(span.clients.size() + span.pseudoClients.size());
        for (const std::uint32_t client : span.clients) codes.push_back(clientCodes_[client]);
        for (const std::uint32_t pseudo : span.pseudoClients) codes.emplace_back(pseudoCodes_[pseudo]);
        return codes;
    }

    // A whole read of every row with its dates as stored (a tallying read): the business date
    // the pass compares them with, and the status boxes' count of trades and their latest time.
    struct Tally {
        std::string day;  // "yyyy-mm-dd", as the reads bind the business date
        qint64 trades = 0;
        std::optional<std::string> latest;  // MAX(TRADE_TIME): texts by their bytes
        bool exact = true;                  // false: a counted time was no text
    };

    // `rows`: a db::RowReader, or the rows of one read ahead (db::PrefetchedRows). With `tally`,
    // the rows of a tallying read.
    template <class Rows>
    void consume(Rows& rows, Span* span = nullptr, Tally* tally = nullptr) {
        while (rows.next()) {
            if (span) {
                ++span->rows;
                span->maxRowId = std::max(span->maxRowId, rows.integer(kRowId));
            }
            bool open = false, day = false;
            if (tally) {
                count(rows, *tally);
                // +TRADE_DATE <= :day AND +EXPIRYDATE >= :day, and +TRADE_DATE = :day.
                const std::optional<int> traded = compareAsStored(rows, kTradeDate, tally->day);
                const std::optional<int> expiry = compareAsStored(rows, kExpiry, tally->day);
                open = traded && *traded <= 0 && expiry && *expiry >= 0;
                day = traded && *traded == 0;
            } else {
                open = rows.boolean(kOpen);
                day = rows.boolean(kDay);
            }
            const bool dayTrade = dayTrades_ && day;
            // A row of neither role (read by a tally, or among the added trades) reaches nobody.
            if (!open && !dayTrade) continue;
            const Text code = rows.nullableText(kClient);
            const std::uint32_t client = clientOf(code);
            ClientInfo& info = clients_[client];
            const bool forPositions = open && info.inPositionsBox;
            const bool forLive = info.inLiveBox && (open || dayTrade);
            if (!forPositions && !forLive) continue;
            if (span) span->clients.push_back(client);
            const std::uint32_t contractId = contractOf(rows);
            const ContractInfo& contract = contracts_[contractId];
            // Most trades carry their client's own code as trading code: its number is kept with
            // the client.
            const Text tradingCode = rows.nullableText(kTradingCode);
            std::uint32_t tradingCodeId = 0;
            if (tradingCode == code) {
                if (info.ownTradingCode == kNoTradingCode) info.ownTradingCode = tradingCodeOf(tradingCode);
                tradingCodeId = info.ownTradingCode;
            } else {
                tradingCodeId = tradingCodeOf(tradingCode);
            }
            const TradingCodeInfo& trading = tradingCodes_[tradingCodeId];
            const Decimal quantity = rows.decimal(kQuantity);
            if (span && forPositions && positions_->pseudoClients)
                span->pseudoClients.push_back(trading.pseudoCode);
            try {
                if (forPositions) {
                    if (trading.positionsSelected)
                        positionSum(clientPositions_, clientPositionSums_, client, contract.position)
                            .add(quantity);
                    if (positions_->pseudoClients)
                        positionSum(pseudoPositions_, pseudoPositionSums_, trading.pseudoCode,
                                    contract.position)
                            .add(quantity);
                }
                if (forLive) addLive(rows, client, contractId, trading, open, dayTrade, quantity);
            } catch (const std::overflow_error&) {
                // A sum or a product beyond 38 digits: the client (and its trading code's
                // pseudo-client, whose sum this row may have missed) is left out, the rest read on.
                clients_[client].beyondExactRange = true;
                if (forPositions && positions_->pseudoClients)
                    pseudoBeyondExactRange_[trading.pseudoCode] = true;
            }
        }
    }

    // SQLite's comparison of a value as stored with a text, neither side with an affinity (the
    // dates' unary plus), under the BINARY collation: none for NULL (the condition is not true);
    // a number is less than every text, a blob greater; texts by their bytes, as unsigned.
    template <class Rows>
    static std::optional<int> compareAsStored(const Rows& rows, int column, std::string_view text) {
        switch (rows.storageClass(column)) {
            case db::StorageClass::Null:
                return std::nullopt;
            case db::StorageClass::Integer:
            case db::StorageClass::Real:
                return -1;
            case db::StorageClass::Blob:
                return 1;
            case db::StorageClass::Text:
                break;
        }
        const int order = rows.nullableText(column)->compare(text);
        return (order > 0) - (order < 0);
    }

    // The status boxes' count: the rows whose TRADESTATUS <> '13' (a NULL is not; a number or a
    // blob is never that text), and the latest of their times (MAX(TRADE_TIME) over texts; a
    // time that is no text leaves the figures to a read of their own).
    template <class Rows>
    static void count(const Rows& rows, Tally& tally) {
        const db::StorageClass status = rows.storageClass(kStatus);
        if (status == db::StorageClass::Null ||
            (status == db::StorageClass::Text && *rows.nullableText(kStatus) == "13"))
            return;
        ++tally.trades;
        switch (rows.storageClass(kTradeTime)) {
            case db::StorageClass::Null:
                return;
            case db::StorageClass::Text:
                break;
            default:
                tally.exact = false;
                return;
        }
        // The bytes compared as unsigned, as SQLite's BINARY collation does.
        const std::string_view time = *rows.nullableText(kTradeTime);
        if (!tally.latest || time > std::string_view(*tally.latest)) tally.latest = std::string(time);
    }

    // The positions and figures: every code's, or with `positionsOf` and `figuresOf` naming
    // some codes, theirs alone.
    TradePassResult result(const ChangedClients* positionsOf = nullptr,
                           const ChangedClients* figuresOf = nullptr) const {
        TradePassResult result;
        if (positions_) writePositions(result.positions, select(positionsOf));
        if (live_) result.figures = figures(select(figuresOf));
        return result;
    }

    // Every client's figures.
    std::optional<TradeFigures> everyonesFigures() const {
        if (!live_) return std::nullopt;
        return figures(Selection{});
    }

private:
    // The clients and pseudo-clients (by number) a result holds.
    struct Selection {
        bool everyone = true;
        std::vector<bool> clients, pseudoClients;  // when not everyone

        bool client(std::uint32_t client) const { return everyone || clients[client]; }
        bool pseudoClient(std::uint32_t pseudo) const { return everyone || pseudoClients[pseudo]; }
    };

    // The codes of `only`, matched as the tables store them (the empty code is NULL, so a
    // client of either names both): a stage that computes a code takes all its table rows.
    Selection select(const ChangedClients* only) const {
        Selection selection;
        if (only == nullptr || only->everyone()) return selection;
        const auto stored = [](const ClientCode& code) {
            return code && !code->empty() ? code : std::nullopt;
        };
        std::vector<ClientCode> codes;
        codes.reserve(only->codes().size());
        for (const ClientCode& code : only->codes()) codes.push_back(stored(code));
        const ChangedClients named = ChangedClients::only(std::move(codes));
        selection.everyone = false;
        selection.clients.resize(clientCodes_.size());
        for (std::uint32_t client = 0; client < clientCodes_.size(); ++client)
            selection.clients[client] = named.contains(stored(clientCodes_[client]));
        selection.pseudoClients.resize(pseudoCodes_.size());
        for (std::uint32_t pseudo = 0; pseudo < pseudoCodes_.size(); ++pseudo)
            selection.pseudoClients[pseudo] = named.contains(pseudoCodes_[pseudo]);
        return selection;
    }

    static constexpr std::uint32_t kNoTradingCode = ~std::uint32_t{0};
    static constexpr std::uint32_t kNoPair = ~std::uint32_t{0};
    struct ClientInfo {
        bool inPositionsBox = false;
        bool inLiveBox = false;
        std::uint32_t ownTradingCode = kNoTradingCode;  // the trading code that is the client code itself
        bool beyondExactRange = false;                  // a sum of the client's went beyond 38 digits
    };
    struct TradingCodeInfo {
        bool positionsSelected = false;  // "C" / "P" / "All" of the positions
        std::uint32_t pseudoCode = 0;
        bool liveSelected = false;  // "C" / "P" / "All" of the live margin
        RowKind optionKind = RowKind::None;
    };
    struct ContractInfo {
        std::uint32_t position = 0;               // the contract of the positions, MINIFTY folded
        std::uint32_t perContract = 0;            // name, option type and strike, for the client flag "Y"
        std::uint32_t priceId = PriceMap::kNone;  // among the prices; none: it has no price
        Decimal price;                            // the current price, 0 when none
        bool future = false;                      // SECURITYNAME begins with FUT
        bool option = false;                      // SECURITYNAME begins with OPT
        bool optionInstrument = false;            // INSTRUMENT_TYPE begins with OPT
    };
    // A client's sums of the rows the live margin's trade figures come from. A row's
    // mark-to-market is its value less its trade amount (none counting 0), so the values and the
    // amounts are summed apart and set against each other once.
    struct LiveSums {
        bool read = false;
        std::uint32_t openRows = 0;           // futures and options with an account (the first three kinds)
        std::uint32_t dayRows = 0;            // the day's option trades
        DecimalSum soldAmount, boughtAmount;  // options sold (amounts negative) and bought
        DecimalSum futuresAmount;             // futures
        DecimalSum mtmAmount;                 // options reckoned by their mark-to-market
        DecimalSum premiumAmount;             // options reckoned by premium: rows but opening ones
        DecimalSum dayAmount;                 // the day's option trades but opening ones
    };
    // A client's quantities of one contract whose value at the current price the figures take
    // are `heldStride_` sums in heldSums_, only those the options use: first the position, futures
    // or options of an account (the open value; a contract is either a future or an option),
    // then at mtmSlot_ the options reckoned by their mark-to-market, then from contractSlot_ the
    // options reckoned per contract (all rows, the rows other than opening ones, the opening
    // ones). The value of a sum of quantities is the sum of the rows' values, exactly; kept as
    // quantities, a moved price revalues them without a read of the trades.
    static constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};
    static constexpr std::uint32_t kContract = 0, kContractOthers = 1, kContractOpening = 2;
    // The other accounts' options of one client and contract (client flag "Y"): the quantities,
    // and the amounts of all rows, of the rows other than opening ones and of the opening ones
    // (their values come from the held quantities).
    struct ContractSums {
        DecimalSum net, openingQuantity;
        DecimalSum amount, amountOthers, amountOpening;
        bool openingRow = false;
        bool otherRow = false;
    };

    std::uint32_t clientOf(const Text& code) {
        key_.clear();
        key_.text(code);
        bool added = false;
        const std::uint32_t id = clientIds_.id(key_.view(), added);
        if (added) {
            ClientInfo info;
            info.inPositionsBox = positions_ && (!positionsClient_ || sqlEquals(code, positionsClient_));
            info.inLiveBox = live_ && (!liveClient_ || sqlEquals(code, liveClient_));
            clients_.push_back(info);
            clientCodes_.push_back(owned(code));
            liveSums_.emplace_back();
        }
        return id;
    }

    std::uint32_t tradingCodeOf(const Text& code) {
        key_.clear();
        key_.text(code);
        bool added = false;
        const std::uint32_t id = tradingCodeIds_.id(key_.view(), added);
        if (!added) return id;
        TradingCodeInfo info;
        if (positions_) {
            info.positionsSelected = positions_->selection == ClientSelection::All ? true
                                     : positions_->selection == ClientSelection::Clients
                                         ? sqlDiffers(code, positionsMember_)
                                         : sqlEquals(code, positionsMember_);
            if (positions_->pseudoClients) {
                // "*#" || COALESCE(trading code, member id, '') || "#*".
                const std::string member = positionsMember_.value_or(std::string());
                const std::string pseudo =
                    "*#" + (positions_->allCodesAsPro || !code ? member : std::string(*code)) + "#*";
                bool newCode = false;
                info.pseudoCode = pseudoIds_.id(pseudo, newCode);
                if (newCode) {
                    pseudoCodes_.push_back(pseudo);
                    pseudoBeyondExactRange_.push_back(false);
                }
            }
        }
        if (live_) {
            info.liveSelected = live_->accounts == AccountSelection::All       ? true
                                : live_->accounts == AccountSelection::Clients ? sqlDiffers(code, liveMember_)
                                                                               : sqlEquals(code, liveMember_);
            info.optionKind = sqlEquals(code, liveMember_)             ? RowKind::OwnOptions
                              : sqlDiffers(code, liveMember_) || !code ? RowKind::OtherOptions
                                                                       : RowKind::NoAccountOptions;
        }
        tradingCodes_.push_back(info);
        return id;
    }

    template <class Rows>
    std::uint32_t contractOf(const Rows& rows) {
        const Text instrument = rows.nullableText(kInstrument);
        const Text symbol = rows.nullableText(kSymbol);
        const Text expiry = rows.nullableText(kExpiry);
        const Text name = rows.nullableText(kName);
        const Decimal strike = rows.decimal(kStrike);
        const Text optionType = rows.nullableText(kOptionType);
        key_.clear();
        key_.text(instrument).text(symbol).text(expiry).text(name).number(strike).text(optionType);
        bool added = false;
        const std::uint32_t id = contractIds_.id(key_.view(), added);
        if (!added) return id;

        ContractInfo info;
        const Decimal strike0 = strike.valueOr(Decimal(0));
        if (positions_) {
            // MINIFTY folds into NIFTY: the symbol when it is MINIFTY, the name wherever it holds it.
            const OwnedText foldedSymbol =
                symbol && *symbol == "MINIFTY" ? OwnedText("NIFTY") : owned(symbol);
            const OwnedText foldedName =
                name ? OwnedText(replaceAll(*name, "MINIFTY", "NIFTY")) : OwnedText(std::nullopt);
            key_.clear();
            key_.text(foldedSymbol ? Text(*foldedSymbol) : Text())
                .text(foldedName ? Text(*foldedName) : Text())
                .text(instrument)
                .text(expiry)
                .number(strike0)
                .text(optionType);
            bool newPosition = false;
            info.position = positionIds_.id(key_.view(), newPosition);
            if (newPosition)
                positionContracts_.push_back(
                    {owned(instrument), foldedSymbol, owned(expiry), foldedName, owned(optionType), strike0});
        }
        if (live_) {
            key_.clear();
            key_.text(name).text(optionType).number(strike);
            bool unused = false;
            info.perContract = perContractIds_.id(key_.view(), unused);
            if (profitAndLoss_) {
                const Text priceType = startsWith(instrument, "FUT") ? Text("FX") : optionType;
                info.priceId = prices_.idOf(name, strike0, priceType);
                info.price = prices_.price(info.priceId);
            }
        }
        info.future = startsWith(name, "FUT");
        info.option = startsWith(name, "OPT");
        info.optionInstrument = startsWith(instrument, "OPT");
        contracts_.push_back(info);
        return id;
    }

    static DecimalSum& positionSum(PairIndex& index, std::vector<DecimalSum>& sums, std::uint32_t code,
                                   std::uint32_t contract) {
        bool added = false;
        const std::uint32_t id = index.id(code, contract, added);
        if (added) sums.emplace_back();
        return sums[id];
    }

    // One row of the client live margin's trade rows: its kind, its trade amount (quantity x
    // trade price), and its quantity where its value at the current price (quantity x price)
    // counts; its mark-to-market is that value less the trade amount (a row without a trade
    // price counts its value alone).
    template <class Rows>
    void addLive(const Rows& rows, std::uint32_t client, std::uint32_t contractId,
                 const TradingCodeInfo& trading, bool open, bool dayTrade, const Decimal& quantity) {
        const ContractInfo& contract = contracts_[contractId];
        LiveSums& s = liveSums_[client];
        s.read = true;
        RowKind kind = RowKind::None;
        if (open && trading.liveSelected)
            kind = contract.future ? RowKind::Futures : contract.option ? trading.optionKind : RowKind::None;
        const bool dayRow = dayTrade && contract.optionInstrument;
        if (kind == RowKind::None && !dayRow) return;

        const Decimal amount = quantity * rows.decimal(kTradePrice);
        const bool opening = rows.nullableText(kStatus) == Text("13");
        if (kind >= RowKind::OwnOptions) {
            if (quantity > 0)
                s.boughtAmount.add(amount);
            else if (quantity < 0)
                s.soldAmount.add(amount);
        }
        if (profitAndLoss_ && kind != RowKind::None && kind != RowKind::NoAccountOptions) {
            ++s.openRows;
            bool newPair = false;
            const std::uint32_t heldId = held_.id(client, contractId, newPair);
            if (newPair) {
                heldSums_.resize(heldSums_.size() + heldStride_);
                if (contractSlot_ != kNoSlot) heldPerContract_.push_back(kNoPair);
            }
            DecimalSum* held = &heldSums_[std::size_t{heldId} * heldStride_];
            held[0].add(quantity);  // the position
            if (kind == RowKind::Futures) {
                s.futuresAmount.add(amount);
            } else {
                switch (kind == RowKind::OwnOptions ? ownRule_ : otherRule_) {
                    case OptionPl::Premium:  // paid negative, received positive; nothing for opening rows
                        if (!opening) s.premiumAmount.add(amount);
                        break;
                    case OptionPl::MarkToMarket:
                        held[mtmSlot_].add(quantity);
                        s.mtmAmount.add(amount);
                        break;
                    case OptionPl::PerContract: {
                        bool added = false;
                        const std::uint32_t id = perContract_.id(client, contract.perContract, added);
                        if (added) contractSums_.emplace_back();
                        heldPerContract_[heldId] = id;
                        ContractSums& c = contractSums_[id];
                        DecimalSum* perContract = held + contractSlot_;
                        c.net.add(quantity);
                        perContract[kContract].add(quantity);
                        c.amount.add(amount);
                        if (opening) {
                            c.openingRow = true;
                            c.openingQuantity.add(quantity);
                            perContract[kContractOpening].add(quantity);
                            c.amountOpening.add(amount);
                        } else {
                            c.otherRow = true;
                            perContract[kContractOthers].add(quantity);
                            c.amountOthers.add(amount);
                        }
                        break;
                    }
                }
            }
        }
        if (dayRow) {
            ++s.dayRows;
            if (!opening) s.dayAmount.add(amount);
        }
    }

    void writePositions(OpenPositionRows& out, const Selection& selection) const {
        const auto pseudoBase = static_cast<std::uint32_t>(clientCodes_.size());
        const auto codeCount = static_cast<std::uint32_t>(pseudoBase + pseudoCodes_.size());
        const auto codeOf = [&](std::uint32_t code) {
            return code < pseudoBase ? clientCodes_[code] : ClientCode(pseudoCodes_[code - pseudoBase]);
        };
        // A code whose sums went beyond 38 digits has no row.
        std::vector<bool> beyond(codeCount, false);
        for (std::uint32_t code = 0; code < codeCount; ++code) {
            beyond[code] = code < pseudoBase ? clients_[code].beyondExactRange
                                             : pseudoBeyondExactRange_[code - pseudoBase];
            if (beyond[code]) out.beyondExactRange.push_back(codeOf(code).value_or(std::string()));
        }
        // Every code and contract by its number; for some codes only, the codes and contracts of
        // their rows, numbered as they come.
        constexpr std::uint32_t kNone = ~std::uint32_t{0};
        std::vector<std::uint32_t> codeAt, contractAt;
        if (selection.everyone) {
            out.contracts = positionContracts_;
            out.codes.reserve(codeCount);
            for (std::uint32_t code = 0; code < codeCount; ++code) out.codes.push_back(codeOf(code));
        } else {
            out.everyone = false;
            codeAt.assign(codeCount, kNone);
            contractAt.assign(positionContracts_.size(), kNone);
        }
        // A position whose quantities are all NULL or net to 0 has no row.
        const auto add = [&](const PairIndex& index, const std::vector<DecimalSum>& sums, bool pseudo) {
            const std::uint32_t base = pseudo ? pseudoBase : 0;
            for (std::uint32_t id = 0; id < index.size(); ++id) {
                const std::uint32_t owner = index.first(id);
                if (beyond[base + owner]) continue;
                if (!(pseudo ? selection.pseudoClient(owner) : selection.client(owner))) continue;
                const Decimal quantity = sums[id].value();
                if (quantity.isNull() || quantity == 0) continue;
                std::uint32_t code = base + owner;
                std::uint32_t contract = index.second(id);
                if (!selection.everyone) {
                    if (codeAt[code] == kNone) {
                        codeAt[code] = static_cast<std::uint32_t>(out.codes.size());
                        out.codes.push_back(codeOf(code));
                    }
                    if (contractAt[contract] == kNone) {
                        contractAt[contract] = static_cast<std::uint32_t>(out.contracts.size());
                        out.contracts.push_back(positionContracts_[contract]);
                    }
                    code = codeAt[code];
                    contract = contractAt[contract];
                }
                out.rows.push_back({code, contract, quantity});
            }
        };
        add(clientPositions_, clientPositionSums_, false);
        add(pseudoPositions_, pseudoPositionSums_, true);
    }

    TradeFigures figures(const Selection& selection) const {
        TradeFigures result;
        result.params = *live_;
        result.everyone = selection.everyone;
        // The clients whose sums went beyond 38 digits, here or while the trades were read.
        std::vector<bool> beyond(clients_.size(), false);
        for (std::uint32_t client = 0; client < clients_.size(); ++client)
            beyond[client] = clients_[client].beyondExactRange;
        // The values at the current prices: per client, and per client and contract of the
        // client flag "Y" (a NULL quantity has no value, as a NULL row in SQL's SUM).
        std::vector<DecimalSum> futuresValue(clients_.size()), openValue(clients_.size()),
            mtmValue(clients_.size());
        struct ContractValues {
            DecimalSum value, valueOthers, valueOpening;
        };
        std::vector<ContractValues> contractValues(contractSums_.size());
        for (std::uint32_t id = 0; id < held_.size(); ++id) {
            const std::uint32_t client = held_.first(id);
            if (beyond[client] || !selection.client(client)) continue;
            const ContractInfo& contract = contracts_[held_.second(id)];
            const Decimal& price = contract.price;
            const DecimalSum* h = &heldSums_[std::size_t{id} * heldStride_];
            try {
                (contract.future ? futuresValue : openValue)[client].add(price * h[0].value());
                if (mtmSlot_ != kNoSlot) mtmValue[client].add(price * h[mtmSlot_].value());
                if (contractSlot_ != kNoSlot && heldPerContract_[id] != kNoPair) {
                    const DecimalSum* perContract = h + contractSlot_;
                    ContractValues& c = contractValues[heldPerContract_[id]];
                    c.value.add(price * perContract[kContract].value());
                    c.valueOthers.add(price * perContract[kContractOthers].value());
                    c.valueOpening.add(price * perContract[kContractOpening].value());
                }
            } catch (const std::overflow_error&) {
                beyond[client] = true;
            }
        }
        std::vector<std::int64_t> row(clients_.size(), -1);  // each client's entry in result.clients
        const auto entry = [&](std::uint32_t client) -> ClientTradeFigures& {
            if (row[client] < 0) {
                row[client] = static_cast<std::int64_t>(result.clients.size());
                result.clients.push_back({});
                result.clients.back().client = clientCodes_[client];
            }
            return result.clients[static_cast<std::size_t>(row[client])];
        };
        for (std::uint32_t client = 0; client < liveSums_.size(); ++client) {
            const LiveSums& s = liveSums_[client];
            if (!s.read || beyond[client] || !selection.client(client)) continue;
            // A client has the trade row when it sold options for a value not 0, or (with the
            // P/L) has futures or options of an account or bought options for a value not 0, or
            // (with "Calc Option Value") traded options on the day.
            const Decimal sold = -s.soldAmount.value();
            const Decimal bought = s.boughtAmount.value();
            if (!keptAsNonZero(sold) && !(profitAndLoss_ && (s.openRows > 0 || keptAsNonZero(bought))) &&
                !(dayTrades_ && s.dayRows > 0))
                continue;
            ClientTradeFigures f;
            f.client = clientCodes_[client];
            f.hasTradeRow = true;
            f.sellOpt = sold.valueOr(Decimal(0));
            try {
                if (profitAndLoss_) {
                    // Mark-to-market: the value at the current price less the trade amount;
                    // premium: received positive, paid negative.
                    const Decimal optionPl =
                        mtmValue[client].valueOr(0) - s.mtmAmount.valueOr(0) - s.premiumAmount.valueOr(0);
                    f.pl = futuresValue[client].valueOr(0) - s.futuresAmount.valueOr(0) + optionPl;
                    f.optPremMtm = optionPl;
                    f.optOpenVal = openValue[client].valueOr(0);
                    f.buyOpt = bought.valueOr(Decimal(0));
                }
                if (dayTrades_) {
                    // Received positive, paid negative; the premium margin is what was paid.
                    f.optPrem = -s.dayAmount.valueOr(0);
                    f.optPremMgn = f.optPrem < 0 ? f.optPrem.abs() : Decimal(0);
                }
            } catch (const std::overflow_error&) {
                beyond[client] = true;
                continue;
            }
            entry(client) = std::move(f);
        }
        // Client flag "Y": per contract of the other accounts' options, a contract with a long
        // opening quantity whose opening rows show a loss counts only the P/L of its other rows;
        // OPTPREM_MTM keeps only a gain of a net long position and only a loss of a net short
        // one, all of a closed one. NULL as SQL has it: a sum over no value (an opening row
        // counts 0 in the other rows' P/L and the other way round).
        std::vector<DecimalSum> pl(clients_.size());
        std::vector<DecimalSum> premium(clients_.size());
        std::vector<bool> has(clients_.size(), false);
        for (std::uint32_t id = 0; id < perContract_.size(); ++id) {
            const ContractSums& c = contractSums_[id];
            const ContractValues& v = contractValues[id];
            const std::uint32_t client = perContract_.first(id);
            if (beyond[client] || !selection.client(client)) continue;
            try {
                const Decimal opening = c.otherRow ? c.openingQuantity.valueOr(0) : c.openingQuantity.value();
                const Decimal contractPl =
                    v.value.empty() ? Decimal::null() : v.value.valueOr(0) - c.amount.valueOr(0);
                const Decimal plOthers = v.valueOthers.empty() && !c.openingRow
                                             ? Decimal::null()
                                             : v.valueOthers.valueOr(0) - c.amountOthers.valueOr(0);
                const Decimal plOpening = v.valueOpening.empty() && !c.otherRow
                                              ? Decimal::null()
                                              : v.valueOpening.valueOr(0) - c.amountOpening.valueOr(0);
                pl[client].add(opening <= 0 ? contractPl : plOpening < 0 ? plOthers : contractPl);
                const Decimal net = c.net.value();
                premium[client].add(net > 0    ? (contractPl > 0 ? contractPl : Decimal(0))
                                    : net < 0  ? (contractPl < 0 ? contractPl : Decimal(0))
                                    : net == 0 ? contractPl
                                               : Decimal::null());
                has[client] = true;
            } catch (const std::overflow_error&) {
                beyond[client] = true;
            }
        }
        for (std::uint32_t client = 0; client < clients_.size(); ++client) {
            if (!has[client] || beyond[client]) continue;
            ClientTradeFigures& f = entry(client);
            f.hasContractRow = true;
            f.contractPl = pl[client].value();
            f.contractPremMtm = premium[client].value();
        }
        // A client found beyond the range only by its contracts' sums loses its trade row too.
        bool any = false;
        for (std::uint32_t client = 0; client < clients_.size(); ++client) {
            if (!beyond[client] || !selection.client(client)) continue;
            any = true;
            result.beyondExactRange.push_back(clientCodes_[client]);
        }
        if (any)
            std::erase_if(result.clients, [&](const ClientTradeFigures& f) {
                for (const ClientCode& code : result.beyondExactRange)
                    if (code == f.client) return true;
                return false;
            });
        return result;
    }

    const PositionOptions* positions_;
    const ClientLiveMarginParams* live_;
    OwnedText positionsMember_, positionsClient_, liveMember_, liveClient_;
    bool profitAndLoss_ = false;
    bool dayTrades_ = false;
    OptionPl ownRule_ = OptionPl::MarkToMarket;
    OptionPl otherRule_ = OptionPl::MarkToMarket;
    PriceMap prices_;
    Key key_;

    Interner clientIds_;
    std::vector<ClientInfo> clients_;
    std::vector<ClientCode> clientCodes_;
    std::vector<LiveSums> liveSums_;
    Interner tradingCodeIds_;
    std::vector<TradingCodeInfo> tradingCodes_;
    Interner contractIds_;
    std::vector<ContractInfo> contracts_;

    Interner positionIds_;
    std::vector<OpenPositionRows::Contract> positionContracts_;
    Interner pseudoIds_;
    std::vector<std::string> pseudoCodes_;
    std::vector<bool> pseudoBeyondExactRange_;  // by pseudo-client
    PairIndex clientPositions_, pseudoPositions_;
    std::vector<DecimalSum> clientPositionSums_, pseudoPositionSums_;

    Interner perContractIds_;
    PairIndex perContract_;
    std::vector<ContractSums> contractSums_;
    PairIndex held_;                // a client and a contract (in contracts_) of the rows valued at its price
    std::uint32_t heldStride_ = 1;  // the sums of a pair in heldSums_
    std::uint32_t mtmSlot_ = kNoSlot;
    std::uint32_t contractSlot_ = kNoSlot;
    std::vector<DecimalSum> heldSums_;  // by pair of held_, heldStride_ each
    std::vector<std::uint32_t>
        heldPerContract_;  // by pair: its entry in perContract_; with contractSlot_ only
};

}  // namespace

// The sums a refresh keeps, with what they were read for and where the trade table stood.
struct KeptTradeSums::State {
    State(const PositionOptions* p, const ClientLiveMarginParams* l)
        : positions(p ? std::optional(*p) : std::nullopt),
          live(l ? std::optional(*l) : std::nullopt),
          pass(positions ? &*positions : nullptr, live ? &*live : nullptr) {}

    bool readFor(const PositionOptions* p, const ClientLiveMarginParams* l) const {
        return (p ? positions && *positions == *p : !positions) && (l ? live && *live == *l : !live);
    }

    const std::optional<PositionOptions> positions;
    const std::optional<ClientLiveMarginParams> live;
    Pass pass;  // reads through the options above
    QString connection;
    std::optional<qint64> stamp;            // the trade table's change stamp, read before the trades
    schema::tradechanges::ReadPoint point;  // the rows up to maxRowId, each summed once
    qint64 maxRowId = 0;                    // the highest ROW_ID read
    PositionRowIds positionRowIds;          // of the positions written from these sums
};

KeptTradeSums::KeptTradeSums() = default;
KeptTradeSums::~KeptTradeSums() = default;

void KeptTradeSums::commit() {
    if (pending_) kept_ = std::move(pending_);
}

void KeptTradeSums::clear() {
    kept_.reset();
    pending_.reset();
}

PositionRowIds* KeptTradeSums::positionRowIds() {
    State* state = pending_ ? pending_.get() : kept_.get();
    return state != nullptr ? &state->positionRowIds : nullptr;
}

std::optional<TradeFigures> KeptTradeSums::everyonesFigures() const {
    const State* state = pending_ ? pending_.get() : kept_.get();
    if (state == nullptr) return std::nullopt;
    return state->pass.everyonesFigures();
}

TradePassResult KeptTradeSums::read(db::Database& db, const PositionOptions* positions,
                                    const ClientLiveMarginParams* live, HandOn handOn,
                                    const PositionsAlsoOf* also) {
    // Taken out: a run that fails or rolls back leaves nothing kept.
    pending_.reset();
    std::unique_ptr<State> state = std::move(kept_);
    db::Transaction tx(db);
    const QDate day = positions ? positions->businessDate : live->businessDate;
    const QString connection =
        tableOutline(db, QStringLiteral("sysadm"), QStringLiteral("fotrnmast")).connection;
    // Read before the trades: a change committed after it shows at the next run. Without the
    // table or its triggers (the start-up makes them) nothing shows a change: every run reads
    // every trade.
    const std::optional<qint64> stamp = schema::tradechanges::stamp(db);
    if (stamp) schema::tradechanges::markRead(db);
    ChangedClients changed, positionsChanged;
    bool added = state && day.isValid() && stamp && state->stamp == stamp &&
                 state->connection == connection && state->readFor(positions, live);
    if (added) {
        // Prices first: the contracts of the added trades are valued at the prices now.
        std::vector<std::uint32_t> holders;
        state->pass.reprice(db, holders);
        Pass::Span span;
        db::RowReader rows = addedTradeRows(db, day, state->maxRowId);
        state->pass.consume(rows, &span);
        const qint64 upTo = span.rows > 0 ? span.maxRowId : state->maxRowId;
        added = schema::tradechanges::noneUnseen(db, state->point, span.rows, upTo);
        if (added) {
            state->maxRowId = upTo;
            std::vector<ClientCode> traded = state->pass.codesReached(span);
            std::vector<ClientCode> reached = state->pass.clientCodes(holders);
            reached.insert(reached.end(), traded.begin(), traded.end());
            positionsChanged = ChangedClients::only(std::move(traded));
            changed = ChangedClients::only(std::move(reached));
            ++addedReads_;
        }
    }
    if (!added) {
        state = std::make_unique<State>(positions, live);
        state->connection = connection;
        state->stamp = stamp;
        // Before the rows are counted: see noneUnseen().
        state->point.inserted = schema::tradechanges::insertedCount(db);
        db::Query q(db, QStringLiteral("SELECT COUNT(*), MAX(ROW_ID) FROM sysadm.fotrnmast"));
        q.exec();
        q.next();
        state->point.rows = q.integer(0);
        state->maxRowId = q.integer(1);
        if (day.isValid()) {
            const QString client = positions ? positions->clientCode : live->clientCode;
            state->pass.readPrices(db);
            db::RowReader rows =
                tradeRows(db, state->pass.dayTrades(), !client.isEmpty(), day, client, state->maxRowId);
            db::PrefetchedRows ahead(rows, wholeReadKinds(false));
            state->pass.consume(ahead);
        }
        ++wholeReads_;
    }
    tx.commit();
    // A whole read changed everyone: it hands on everyone's.
    std::optional<ChangedClients> positionsOf;
    if (handOn == HandOn::Changed && !changed.everyone() && also != nullptr && *also) {
        std::vector<ClientCode> codes = positionsChanged.codes();
        for (const ClientCode& code : changed.codes())
            if ((*also)(code && !code->empty() ? code : std::nullopt)) codes.push_back(code);
        positionsOf = ChangedClients::only(std::move(codes));
    }
    const ChangedClients* figuresOf = handOn == HandOn::Changed ? &changed : nullptr;
    TradePassResult result = state->pass.result(positionsOf ? &*positionsOf : figuresOf, figuresOf);
    result.changed = std::move(changed);
    result.positionsChanged = std::move(positionsChanged);
    pending_ = std::move(state);
    return result;
}

TradePassResult readTrades(db::Database& db, const PositionOptions* positions,
                           const ClientLiveMarginParams* liveMargin, KeptTradeSums* kept, HandOn handOn,
                           const PositionsAlsoOf* positionsAlsoOf, bool tallyTrades) {
    if (positions && liveMargin &&
        (positions->businessDate != liveMargin->businessDate ||
         positions->clientCode != liveMargin->clientCode)) {
        if (kept) kept->clear();
        TradePassResult result = readTrades(db, positions, nullptr);
        result.figures = readTrades(db, nullptr, liveMargin).figures;
        return result;
    }
    if (kept && (positions || liveMargin))
        return kept->read(db, positions, liveMargin, handOn, positionsAlsoOf);
    Pass pass(positions, liveMargin);
    // In a transaction of its own when the caller has none: PostgreSQL's settings for COPY last
    // as long as the transaction they are set in.
    db::Transaction tx(db);
    std::optional<TradeTally> tally;
    if (positions || liveMargin) {
        const QDate day = positions ? positions->businessDate : liveMargin->businessDate;
        const QString client = positions ? positions->clientCode : liveMargin->clientCode;
        // Without a business date no trade is open (every comparison with it is NULL).
        if (day.isValid()) {
            const bool tallying = tallyTrades && db.backend() == db::Backend::Sqlite && client.isEmpty();
            pass.readPrices(db);
            db::RowReader rows =
                tradeRows(db, pass.dayTrades(), !client.isEmpty(), day, client, std::nullopt, tallying);
            db::PrefetchedRows ahead(rows, wholeReadKinds(tallying));
            Pass::Tally counted;
            counted.day = day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
            pass.consume(ahead, nullptr, tallying ? &counted : nullptr);
            if (tallying && counted.exact)
                tally = TradeTally{counted.trades,
                                   counted.latest ? QString::fromStdString(*counted.latest) : QString()};
        }
    }
    tx.commit();
    TradePassResult result = pass.result();
    result.tally = std::move(tally);
    return result;
}

}  // namespace monitor
