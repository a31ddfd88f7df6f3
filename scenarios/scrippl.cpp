#include "scenarios/scrippl.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/base/internedkeys.h"
#include "core/db/database.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"

namespace scenarios {

using core::keyNumber;
using core::keyText;

using core::Decimal;
using core::DecimalSum;

namespace {

// The trade columns read, in this order.
enum Column { kName, kInstrument, kSymbol, kExpiry, kStrike, kOptionType, kQuantity, kPrice };

struct Closes {
    std::vector<Decimal> values;
};

// The closes of the price date by contract (name, strike NULL as 0, option type NULL as 'FX').
// Several rows of one contract each count, as an outer join counts them.
std::unordered_map<std::string, Closes> readCloses(db::Database& db, const QDate& date) {
    std::unordered_map<std::string, Closes> closes;
    if (!date.isValid()) return closes;
    db::RowReader rows(db,
                       QStringLiteral("SELECT CONTNAME, COALESCE(STRIKEPRICE, 0), COALESCE(OPTIONTYPE, 'FX'),"
                                      " CLOSPRICE FROM sysadm.fodailyprice WHERE WDATE = :price_date"),
                       {{QStringLiteral(":price_date"), date}});
    std::string key;
    while (rows.next()) {
        if (rows.isNull(0)) continue;  // a NULL name matches no trade
        key.clear();
        keyText(key, rows.text(0), false);
        keyNumber(key, rows.decimal(1));
        keyText(key, rows.text(2), false);
        closes[key].values.push_back(rows.decimal(3));
    }
    return closes;
}

struct Group {
    ScripPlRow row;
    DecimalSum value;   // VAL: sum of quantity x trade price
    DecimalSum netQty;  // sum of quantity
    Decimal close;      // NVL(CLOSPRICE, 0)
    std::size_t first = 0;

    Decimal closeValue() const { return netQty.value() * close; }
    Decimal pl() const { return closeValue() - value.value(); }
};

}  // namespace

ScripPlReport scripPl(db::Database& db, const ScripPlRequest& request) {
    db::Transaction transaction(db);
    const std::unordered_map<std::string, Closes> closes = readCloses(db, request.priceDate);

    db::ReadFilter where;
    if (request.segment == QLatin1String("FUT") || request.segment == QLatin1String("OPT"))
        where.equal(u"SUBSTR(F.INSTRUMENT_TYPE, 1, 3)", u"instrument", request.segment);
    where.equalIfGiven(u"F.CLIENTCODE", u"client", request.client)
        .equalIfGiven(u"P.BRANCHIND", u"branch", request.branch)
        .equalIfGiven(u"P.GROUPCLIENT", u"client_group", request.group)
        .equalIfGiven(u"F.SYMBOL", u"symbol", request.symbol);
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Group> groups;
    {
        db::RowReader trades(
            db,
            QStringLiteral("SELECT F.SECURITYNAME, SUBSTR(F.INSTRUMENT_TYPE, 1, 3), F.SYMBOL,"
                           " F.EXPIRYDATE, F.STRIKEPRICE, F.OPTIONTYPE, F.TRN_QTY, F.TRADEPRICE"
                           " FROM sysadm.fotrnmast F JOIN sysadm.PARTYMST P"
                           " ON F.CLIENTCODE = P.PAR_CODE WHERE 1 = 1%1")
                .arg(where.where),
            where.binds);

        // Contracts as the database groups them: name, instrument, symbol, expiry, strike, option
        // type and close; NULLs group together. The rows of one contract repeat its values, so the
        // groups a row feeds are found by one look-up of the values as read; the contract's own key
        // and its closes are worked out only for values not seen before.
        const bool sqlite = db.backend() == db::Backend::Sqlite;
        std::unordered_map<std::string, std::vector<std::size_t>> seen;
        std::string raw;
        std::string contract;
        std::string key;
        const std::vector<Decimal> noClose{Decimal::null()};
        auto rawText = [&](int column) {
            const std::optional<std::string_view> text = trades.nullableText(column);
            keyText(raw, text.value_or(std::string_view()), !text);
        };
        while (trades.next()) {
            raw.clear();
            rawText(kName);
            rawText(kInstrument);
            rawText(kSymbol);
            rawText(kExpiry);
            rawText(kOptionType);
            if (sqlite) {
                // The exact value as read (5200 and 5200.0 apart: the look-up below joins them);
                // converting SQLite's number costs less than its text would.
                const Decimal strike = trades.decimal(kStrike);
                if (strike.isNull()) {
                    keyText(raw, {}, true);
                } else {
                    const Decimal::Int128 coefficient = strike.coefficient();
                    const int scale = strike.scale();
                    raw.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
                    raw.append(reinterpret_cast<const char*>(&scale), sizeof scale);
                }
            } else {
                rawText(kStrike);
            }
            auto [found, fresh] = seen.try_emplace(raw);
            if (fresh) {
                const Decimal strike = trades.decimal(kStrike);
                contract.clear();
                keyText(contract, trades.text(kName), trades.isNull(kName));
                keyText(contract, trades.text(kInstrument), trades.isNull(kInstrument));
                keyText(contract, trades.text(kSymbol), trades.isNull(kSymbol));
                keyText(contract, trades.text(kExpiry), trades.isNull(kExpiry));
                keyNumber(contract, strike);
                keyText(contract, trades.text(kOptionType), trades.isNull(kOptionType));

                const std::vector<Decimal>* matches = &noClose;
                if (!trades.isNull(kName) && !closes.empty()) {
                    key.clear();
                    keyText(key, trades.text(kName), false);
                    keyNumber(key, strike.valueOr(Decimal(0)));
                    keyText(key,
                            trades.isNull(kOptionType) ? std::string_view("FX") : trades.text(kOptionType),
                            false);
                    const auto close = closes.find(key);
                    if (close != closes.end()) matches = &close->second.values;
                }
                for (const Decimal& close : *matches) {
                    const Decimal nvlClose = close.valueOr(Decimal(0));
                    key = contract;
                    keyNumber(key, nvlClose);
                    auto [at, added] = index.try_emplace(key, groups.size());
                    if (added) {
                        Group g;
                        g.row.instrument = QString::fromUtf8(trades.text(kInstrument));
                        g.row.symbol = QString::fromUtf8(trades.text(kSymbol));
                        g.row.expiry = trades.date(kExpiry);
                        g.row.strike = strike;
                        g.row.optionType = QString::fromUtf8(trades.text(kOptionType));
                        g.close = nvlClose;
                        g.first = groups.size();
                        groups.push_back(std::move(g));
                    }
                    found->second.push_back(at->second);
                }
            }
            const Decimal quantity = trades.decimal(kQuantity);
            const Decimal price = trades.decimal(kPrice);
            const Decimal value = quantity.isNull() || price.isNull() ? Decimal::null() : quantity * price;
            for (const std::size_t at : found->second) {
                Group& g = groups[at];
                g.value.add(value);
                g.netQty.add(quantity);
            }
        }
    }
    transaction.commit();

    ScripPlReport report;
    if (request.summary) {
        // Symbols: SUM(CLOSEVAL) - SUM(VAL) and the sum of the net quantities.
        struct Symbol {
            QString name;
            DecimalSum closeValue;
            DecimalSum value;
            DecimalSum netQty;
        };
        std::vector<Symbol> symbols;
        QHash<QString, std::size_t> bySymbol;
        for (const Group& g : groups) {
            // A NULL symbol and an empty one are the same (empty text is NULL).
            std::size_t at;
            const auto found = bySymbol.find(g.row.symbol);
            if (found != bySymbol.end()) {
                at = found.value();
            } else {
                at = symbols.size();
                bySymbol.emplace(g.row.symbol, at);
                symbols.push_back({g.row.symbol, {}, {}, {}});
            }
            symbols[at].closeValue.add(g.closeValue());
            symbols[at].value.add(g.value.value());
            symbols[at].netQty.add(g.netQty.value());
        }
        for (const Symbol& s : symbols) {
            ScripPlRow row;
            row.symbol = s.name;
            row.pl = s.closeValue.value() - s.value.value();
            row.netQty = s.netQty.value();
            report.rows.push_back(row);
        }
        // From the largest profit down; NULL first, as the database sorts descending.
        std::stable_sort(report.rows.begin(), report.rows.end(),
                         [](const ScripPlRow& a, const ScripPlRow& b) {
                             if (a.pl.isNull() || b.pl.isNull()) return a.pl.isNull() && !b.pl.isNull();
                             return a.pl > b.pl;
                         });
    } else {
        for (const Group& g : groups) {
            ScripPlRow row = g.row;
            row.pl = g.pl();
            row.netQty = g.netQty.value();
            report.rows.push_back(row);
        }
        // By VAL - CLOSEVAL descending: from the largest loss up; NULL first.
        std::stable_sort(report.rows.begin(), report.rows.end(),
                         [](const ScripPlRow& a, const ScripPlRow& b) {
                             if (a.pl.isNull() || b.pl.isNull()) return a.pl.isNull() && !b.pl.isNull();
                             return a.pl < b.pl;
                         });
    }
    DecimalSum total;
    for (const ScripPlRow& row : report.rows) total.add(row.pl);
    report.total = total.value();
    return report;
}

}  // namespace scenarios
