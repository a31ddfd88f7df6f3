#include "positions/greeks/greeksstore.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include "core/base/hash.h"
#include "core/base/indextable.h"
#include "core/base/internedkeys.h"
#include "core/base/textpool.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"

namespace positions::greeks {

namespace {

// A read of many rows whose statement names days as %1, %2, ... COPY on PostgreSQL takes no
// bound values, so there the days come from settings of the transaction.
db::RowReader readForDays(db::Database& db, QString select, const QList<QDate>& days) {
    const bool sqlite = db.backend() == db::Backend::Sqlite;
    db::Binds binds;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QString name = QStringLiteral("brenit.greeks_day%1").arg(i);
        const QString placeholder = QStringLiteral(":day%1").arg(i);
        if (sqlite) {
            binds.append({placeholder, days[i]});
            select = select.arg(placeholder);
        } else {
            db::setTransactionSetting(db, name, days[i].toString(Qt::ISODate));
            select = select.arg(QStringLiteral("(SELECT CAST(current_setting('%1') AS DATE))").arg(name));
        }
    }
    return db::RowReader(db, select, binds);
}

}  // namespace

std::optional<QDate> GreeksStore::previousClosingDate() {
    db::Query q(db_, QStringLiteral("SELECT PCLOSDATE FROM sysadm.parameter"));
    q.exec();
    if (!q.next()) return std::nullopt;
    const QDate day = q.date(0);
    if (!day.isValid()) return std::nullopt;
    return day;
}

std::vector<TradedContract> GreeksStore::contractsExpiringFrom(const QDate& from) {
    // A trade table of half a million rows holds some tens of thousands of contracts. SQLite
    // would make them distinct with a sorted tree, which costs more than a hash of each row's
    // values here; PostgreSQL hashes them itself and sends only the distinct rows. Either way
    // the rows are made distinct here by their stored values first (the same value reads the
    // same), then by their exact values: PostgreSQL may hold one strike as 100 and as 100.00, which
    // its DISTINCT puts together as this does.
    //
    // A row's stored values are a few small ids: its texts by their pools (NULL reads as the
    // empty text, as the contract shows it; a column's value mostly repeats from one row to the
    // next, which skips the pool) and the strike by its binary value on SQLite (which would write
    // each REAL out as text), by its text on PostgreSQL. A row then costs one hash of integers and
    // one look-up; only a row of new values is read further.
    struct StoredKey {
        int instrumentType;
        int symbol;
        int expiry;
        int optionType;
        std::uint64_t strike;
        bool operator==(const StoredKey&) const = default;
        std::size_t hash() const {
            return core::hashCombine(instrumentType, symbol, expiry, optionType, strike);
        }
    };
    struct Seen {
        StoredKey key;
        core::Decimal strike;
    };
    const bool distinctThere = db_.backend() == db::Backend::Postgres;
    core::TextPool texts[5];  // per column; the strike's on PostgreSQL only
    core::RepeatedText lastTexts[5];
    std::vector<Seen> seen;
    std::vector<StoredKey> seenKeys;  // seen's keys alone, which the look-ups compare
    core::IndexTable seenTable;
    {
        db::RowReader reader(readForDays(
            db_,
            QStringLiteral("SELECT %1INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE"
                           " FROM sysadm.fotrnmast WHERE EXPIRYDATE >= %2")
                .arg(distinctThere ? QStringLiteral("DISTINCT ") : QString(), QStringLiteral("%1")),
            {from}));
        const auto idOf = [&](int column) {
            return lastTexts[column].intern(texts[column], reader.text(column));
        };
        // A look-up in a table of tens of thousands of contracts waits twice on memory: for the
        // row's place in the table and for the key found there. So each row is looked up a few
        // rows after it is read: its place is fetched when it is read, the key found there
        // halfway. Rows are still looked up in the order read, so a contract's first row gives its
        // strike. The row is gone by then, so its strike is read as an exact decimal at once (cheap:
        // most are whole numbers); a strike that is no number fails only when its row turns out
        // to be a contract's first, as when it was read then.
        struct Pending {
            StoredKey key;
            std::size_t hash = 0;
            core::Decimal strike;
            std::exception_ptr unreadable;
        };
        constexpr std::size_t kAhead = 8;
        std::array<Pending, kAhead> pending;
        std::size_t read = 0;
        std::size_t lookedUp = 0;
        const auto lookUp = [&] {
            Pending& row = pending[lookedUp++ % kAhead];
            const bool added = seenTable
                                   .find(
                                       row.hash, std::uint32_t(seenKeys.size()),
                                       [&](std::uint32_t id) { return seenKeys[id] == row.key; },
                                       [&](std::uint32_t id) { return seenKeys[id].hash(); })
                                   .second;
            if (!added) return;
            if (row.unreadable) std::rethrow_exception(row.unreadable);
            seenKeys.push_back(row.key);
            seen.push_back({row.key, row.strike});
        };
        while (reader.next()) {
            Pending& row = pending[read++ % kAhead];
            row.key = StoredKey{idOf(0), idOf(1), idOf(2), idOf(4), 0};
            if (distinctThere) {
                row.key.strike = std::uint64_t(idOf(3));
            } else {
                const double strike = reader.number(3);
                std::memcpy(&row.key.strike, &strike, sizeof strike);
            }
            row.hash = row.key.hash();
            try {
                row.strike = reader.decimal(3);
                row.unreadable = nullptr;
            } catch (const db::DbError&) {
                row.unreadable = std::current_exception();
            }
            seenTable.prefetch(row.hash);
            if (read > kAhead / 2) {
                const std::int64_t first = seenTable.first(pending[(read - 1 - kAhead / 2) % kAhead].hash);
                if (first >= 0 && std::size_t(first) < seenKeys.size())
                    __builtin_prefetch(&seenKeys[std::size_t(first)]);
            }
            if (read == lookedUp + kAhead) lookUp();
        }
        while (lookedUp < read) lookUp();
    }

    // The exact values: the same texts, the expiry's day (any text of no day as one) and the
    // strike by its value.
    std::vector<QDate> expiries;
    expiries.reserve(std::size_t(texts[2].size()));
    for (int id = 0; id < texts[2].size(); ++id) expiries.push_back(db::dateOfIsoText(texts[2].bytes(id)));
    const auto sameValues = [&](const Seen& a, const Seen& b) {
        const QDate& expiryA = expiries[std::size_t(a.key.expiry)];
        const QDate& expiryB = expiries[std::size_t(b.key.expiry)];
        return a.key.instrumentType == b.key.instrumentType && a.key.symbol == b.key.symbol &&
               a.key.optionType == b.key.optionType && expiryA.isValid() == expiryB.isValid() &&
               (!expiryA.isValid() || expiryA == expiryB) && a.strike.sameAs(b.strike);
    };
    const auto valueHash = [&](const Seen& row) {
        const QDate& expiry = expiries[std::size_t(row.key.expiry)];
        return core::hashCombine(row.key.instrumentType, row.key.symbol, row.key.optionType,
                                 expiry.isValid() ? expiry.toJulianDay() : std::numeric_limits<qint64>::min(),
                                 row.strike.hash());
    };
    std::vector<std::uint32_t> first;  // per contract, its row in seen
    core::IndexTable valueTable;
    for (std::uint32_t at = 0; at < seen.size(); ++at) {
        const bool added = valueTable
                               .find(
                                   valueHash(seen[at]), std::uint32_t(first.size()),
                                   [&](std::uint32_t id) { return sameValues(seen[first[id]], seen[at]); },
                                   [&](std::uint32_t id) { return valueHash(seen[first[id]]); })
                               .second;
        if (added) first.push_back(at);
    }
    std::vector<TradedContract> contracts;
    contracts.reserve(first.size());
    for (const std::uint32_t at : first) {
        const Seen& row = seen[at];
        contracts.push_back({texts[0].text(row.key.instrumentType), texts[1].text(row.key.symbol),
                             expiries[std::size_t(row.key.expiry)], row.strike,
                             texts[4].text(row.key.optionType)});
    }
    return contracts;
}

void GreeksStore::prices(const QDate& day, const QDate& otherDay,
                         const std::function<void(const PriceRow&)>& take) {
    QList<QDate> days;
    for (const QDate& d : {day, otherDay})
        if (d.isValid() && !days.contains(d)) days << d;
    if (days.isEmpty()) return;
    const QString select =
        days.size() == 1 ? QStringLiteral(" WHERE WDATE = %1") : QStringLiteral(" WHERE WDATE IN (%1, %2)");
    db::RowReader reader(readForDays(db_,
                                     QStringLiteral("SELECT WDATE, CONTNAME, EXPIRYDATE, STRIKEPRICE, "
                                                    "OPTIONTYPE, CLOSPRICE FROM sysadm.fodailyprice") +
                                         select,
                                     days));
    while (reader.next())
        take({reader.date(0), reader.text(1), reader.date(2), reader.decimal(3), reader.text(4),
              reader.decimal(5)});
}

QHash<QString, core::Decimal> GreeksStore::cashCloses() {
    QHash<QString, core::Decimal> closes;
    db::Query q(db_, QStringLiteral("SELECT RATE_SYMBOL, COALESCE(CLOS, 0) FROM sysadm.ratefile"));
    q.exactNumbers().exec();
    while (q.next()) {
        const QString symbol = q.text(0);
        const core::Decimal close = q.decimal(1);
        auto it = closes.find(symbol);
        if (it == closes.end())
            closes.insert(symbol, close);
        else if (close > *it)
            *it = close;
    }
    return closes;
}

qint64 GreeksStore::replace(const std::function<bool(GreeksRow&)>& next) {
    db_.exec(QStringLiteral("DELETE FROM SYSADM.GREEKS"));
    db::BulkInserter insert(db_, QStringLiteral("SYSADM.GREEKS"),
                            {"INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE", "RATE",
                             "FUT_RATE", "SIGMA", "DELTA", "GAMMA", "THETA", "VEGA"});
    qint64 written = 0;
    for (GreeksRow row; next(row); ++written)
        insert.text(row.instrumentType)
            .text(row.symbol)
            .date(row.expiry)
            .decimal(row.strike)
            .text(row.optionType)
            .decimal(row.rate)
            .decimal(row.futureRate)
            .decimal(row.sigma)
            .decimal(row.delta)
            .decimal(row.gamma)
            .decimal(row.theta)
            .decimal(row.vega)
            .endRow();
    insert.finish();
    return written;
}

}  // namespace positions::greeks
