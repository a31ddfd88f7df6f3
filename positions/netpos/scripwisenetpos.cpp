#include "positions/netpos/scripwisenetpos.h"

#include <QMap>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/base/textpool.h"
#include "core/dates.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "core/numbers.h"
#include "positions/netpos/dayprices.h"
#include "positions/netpos/traderows.h"

namespace positions {

using core::Decimal;
using core::DecimalSum;

namespace {

const Decimal kZero(0);

// What the rows of one contract (one set of the trade's contract columns as read) share: the
// position they count in and the closing rates they come with, once for each price row pair
// matching them.
struct Contract {
    int position = 0;  // index into the positions
    bool option = false;
    Decimal strike;
    // Each close (the business date's, else the previous one, else 0) and its id (equal ids for
    // equal values).
    std::vector<std::pair<Decimal, int>> closes;
};

// A position's contract: symbol, option type (a NULL one apart from every text), expiry and strike.
struct Position {
    int symbol = 0;
    int optionType = 0;  // -1 for NULL
    QDate expiry;
    int strike = 0;  // id of the strike's value
    QString expiryText;
};

// The groups of each client: its positions at a closing rate, as one number each, and the
// groups' indices. A client's rows come together, so its few groups are looked through while
// they are at hand; a client of many groups has them hashed as well.
class ClientGroups {
public:
    // The group of `client` under `key`, added as `next` when new; true when added.
    std::pair<int, bool> find(int client, std::uint64_t key, int next) {
        if (std::size_t(client) >= clients_.size()) clients_.resize(std::size_t(client) + 1);
        Groups& groups = clients_[std::size_t(client)];
        if (groups.hashed) {
            const auto [at, added] = groups.hashed->try_emplace(key, next);
            return {at->second, added};
        }
        for (const auto& [k, group] : groups.listed)
            if (k == key) return {group, false};
        groups.listed.emplace_back(key, next);
        if (groups.listed.size() > kListed) {
            groups.hashed = std::make_unique<std::unordered_map<std::uint64_t, int>>(groups.listed.begin(),
                                                                                     groups.listed.end());
            groups.listed.clear();
        }
        return {next, true};
    }

private:
    static constexpr std::size_t kListed = 48;
    struct Groups {
        std::vector<std::pair<std::uint64_t, int>> listed;
        std::unique_ptr<std::unordered_map<std::uint64_t, int>> hashed;
    };
    std::vector<Groups> clients_;
};

// The sums of one group. Its net quantity is what was brought forward and bought less what was
// sold (NULL when every quantity is); its MTM the value at the close less the cost, of everything
// but options (NULL when either sum is).
struct Sums {
    int client = 0;
    int position = 0;
    int close = 0;
    int contract = 0;    // of the group's first row: its strike is the group's
    int closeIndex = 0;  // of the group's first row among its contract's closes
    bool anyQty = false, closeValued = false, costed = false;
    DecimalSum bf, buy, sale, value;
    Decimal mtm;

    void add(bool option, bool opening, const Decimal& qty, const Decimal& price, const Decimal& rate) {
        const int sign = qty.isNull() ? 0 : qty.sign();
        bf.add(opening ? qty : kZero);
        buy.add(!opening && sign == 1 ? qty : kZero);
        sale.add(!opening && sign == -1 ? qty.abs() : kZero);
        anyQty = anyQty || !qty.isNull();
        value.addProduct(qty, price);
        if (option) {
            closeValued = costed = true;
        } else if (!qty.isNull()) {
            closeValued = true;
            mtm += qty * rate;
            if (!price.isNull()) {
                costed = true;
                mtm -= qty * price;
            }
        }
    }
    Decimal net() const { return anyQty ? bf.value() + buy.value() - sale.value() : Decimal::null(); }
    Decimal markToMarket() const { return closeValued && costed ? mtm : Decimal::null(); }
};

// The part of a group's order after its client, symbol and expiry: the ids of its strike, option
// type (-1 for NULL) and close.
struct TailKey {
    int strike, optionType, close;
    bool operator==(const TailKey&) const = default;
};

struct TailKeyHash {
    std::size_t operator()(const TailKey& k) const {
        std::size_t h = std::size_t(std::uint32_t(k.strike)) * 0x9e3779b97f4a7c15ULL;
        h = (h ^ (h >> 29)) + std::size_t(std::uint32_t(k.optionType)) * 0xbf58476d1ce4e5b9ULL;
        h = (h ^ (h >> 31)) + std::size_t(std::uint32_t(k.close)) * 0x94d049bb133111ebULL;
        return h ^ (h >> 32);
    }
};

// Interns values under small ids, equal values (whatever their scale) under one id.
class ValueIds {
public:
    int id(const Decimal& value) {
        return ids_.try_emplace(value.normalized(), int(ids_.size())).first->second;
    }

private:
    std::unordered_map<Decimal, int> ids_;
};

bool kept(const Decimal& net, PositionChoice choice) {
    switch (choice) {
        case PositionChoice::Outstanding:
            return !net.isNull() && !net.isZero();
        case PositionChoice::Complete:
            return !net.isNull() && net.isZero();
        case PositionChoice::All:
            break;
    }
    return true;
}

// The summary: one row per symbol and option type, summing the positions.
QList<ScripwiseRow> summarise(const QList<ScripwiseRow>& rows) {
    struct Total {
        ScripwiseRow row;
        DecimalSum bf, buy, sale, net, value, mtm;
    };
    QMap<QString, Total> totals;
    for (const ScripwiseRow& r : rows) {
        const QString key = r.symbol + QChar(0x1f) + r.optionType;
        auto at = totals.find(key);
        if (at == totals.end()) {
            at = totals.insert(key, Total{});
            at->row.symbol = r.symbol;
            at->row.optionType = r.optionType;
            at->row.strike = kZero;
            at->row.closeRate = kZero;
        }
        at->bf.add(r.bfQty);
        at->buy.add(r.buyQty);
        at->sale.add(r.saleQty);
        at->net.add(r.netQty);
        at->value.add(r.netValue);
        at->mtm.add(r.mtm);
    }
    QList<ScripwiseRow> result;
    result.reserve(totals.size());
    for (const Total& t : std::as_const(totals)) {
        ScripwiseRow r = t.row;
        r.bfQty = t.bf.value();
        r.buyQty = t.buy.value();
        r.saleQty = t.sale.value();
        r.netQty = t.net.value();
        r.netValue = t.value.value();
        r.mtm = t.mtm.value();
        result << r;
    }
    return result;
}

QString figure(const Decimal& value) {
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

}  // namespace

ScripwiseFilter ScripwiseFilter::fromGlobals() {
    ScripwiseFilter filter;
    filter.curDate = dates::fromText(functions::gCurDate);
    filter.pClosDate = dates::fromText(functions::gPClosDate);
    return filter;
}

void readScripwisePositions(db::Database& db, const ScripwiseFilter& filter,
                            const std::function<void(const ScripwiseRow&)>& each) {
    DayCloses dayCloses(db, filter.curDate, filter.pClosDate);

    // One fast read in a transaction of its own: on PostgreSQL, whose fast read takes no bound
    // values, each filter value is a setting of it (an empty text or invalid date the typed NULL
    // it is bound as).
    db::Transaction tx(db);
    db::Binds binds;
    const bool postgres = db.backend() == db::Backend::Postgres;
    auto value = [&](const QString& name, const QVariant& bound, const QString& text, const char* type) {
        if (postgres && text.isEmpty())
            return type ? QStringLiteral("CAST(NULL AS %1)").arg(QLatin1String(type))
                        : QStringLiteral("NULL");
        return db::readerValue(db, QStringLiteral("scripwise_") + name, bound, text, binds, type);
    };
    auto dateValue = [&](const QString& name, const QDate& date) {
        return value(name, dateBind(date), date.isValid() ? date.toString(Qt::ISODate) : QString(), "DATE");
    };
    const QString cur = dateValue(QStringLiteral("cur"), filter.curDate);
    QString where = QStringLiteral(" AND T.EXPIRYDATE >= %1 AND T.TRADE_DATE <= %1").arg(cur);
    auto text = [&](const QString& name, const QString& v) { return value(name, v, v, nullptr); };
    const QString all = QStringLiteral("ALL");
    if (!filter.symbol.isEmpty())
        where += QStringLiteral(" AND T.SYMBOL = ") + text(QStringLiteral("symbol"), filter.symbol);
    if (!filter.client.isEmpty())
        where += QStringLiteral(" AND T.CLIENTCODE = ") + text(QStringLiteral("client"), filter.client);
    if (filter.expiry.isValid())
        where += QStringLiteral(" AND T.EXPIRYDATE = ") + dateValue(QStringLiteral("expiry"), filter.expiry);
    if (filter.instrumentType != all)
        where +=
            QStringLiteral(" AND T.INSTRUMENT_TYPE = ") + text(QStringLiteral("ins"), filter.instrumentType);
    if (filter.optionType != all)
        where += QStringLiteral(" AND T.OPTIONTYPE = ") + text(QStringLiteral("opt"), filter.optionType);
    if (filter.strike)
        where += QStringLiteral(" AND T.STRIKEPRICE = ") +
                 value(QStringLiteral("strike"), core::decimalVariant(*filter.strike),
                       QString::fromStdString(filter.strike->toString()), "NUMERIC");
    if (filter.group != all)
        where += QStringLiteral(" AND P.GROUPCLIENT = ") + text(QStringLiteral("grp"), filter.group);
    if (filter.branch != all)
        where += QStringLiteral(" AND P.BRANCHIND = ") + text(QStringLiteral("branch"), filter.branch);
    if (!filter.ctclId.isEmpty())
        where += QStringLiteral(" AND T.TRN_CTCLID = ") + text(QStringLiteral("ctcl"), filter.ctclId);
    if (filter.ignoreBf) where += QStringLiteral(" AND T.TRADESTATUS <> '13'");

    // Only the trades of clients in the client master, once for each of its rows of their code.
    // Unless the master's columns narrow them, its names are read beforehand and the trades
    // joined with them here.
    core::TextPool codes, names, symbols, optionTypes;
    const bool joined = filter.group != all || filter.branch != all;
    std::unordered_map<std::string, std::vector<int>> masterNames;  // name ids by code
    if (!joined) {
        db::RowReader m(db, QStringLiteral("SELECT PAR_CODE, PAR_NAME FROM sysadm.partymst"
                                           " WHERE PAR_CODE IS NOT NULL"));
        while (m.next()) masterNames[std::string(m.text(0))].push_back(names.intern(m.text(1)));
    }
    db::RowReader q(
        db,
        QStringLiteral("SELECT T.CLIENTCODE, %1, T.INSTRUMENT_TYPE, T.SYMBOL, T.EXPIRYDATE,"
                       " T.OPTIONTYPE, T.STRIKEPRICE, T.TRADESTATUS, T.TRN_QTY, T.TRADEPRICE,"
                       " T.SECURITYNAME FROM sysadm.fotrnmast T%2 WHERE 1=1")
                .arg(joined ? QStringLiteral("P.PAR_NAME") : QStringLiteral("NULL"),
                     joined ? QStringLiteral(" JOIN sysadm.partymst P ON P.PAR_CODE = T.CLIENTCODE")
                            : QString()) +
            where,
        binds);

    // Clients: a code and name each (texts as read, NULL as empty), shown as the code, " - " and
    // the first 10 characters of the name.
    core::RepeatedText code, name;
    std::vector<QString> clientTexts;
    std::unordered_map<std::uint64_t, int> clientIds;
    auto clientOf = [&](int codeId, int nameId) {
        const auto [at, added] = clientIds.try_emplace(
            (std::uint64_t(std::uint32_t(codeId)) << 32) | std::uint32_t(nameId), int(clientTexts.size()));
        if (added)
            clientTexts.push_back(codes.text(codeId) + QStringLiteral(" - ") + names.text(nameId).left(10));
        return at->second;
    };
    int lastCode = -1, lastName = -1, client = -1;
    std::string lastCodeText;
    bool codeRead = false;
    std::vector<int> rowClients;  // the clients the current row counts for
    // Contracts by their columns as read; positions by symbol, option type, expiry and strike.
    std::unordered_map<std::string, int> contractIds;
    std::vector<Contract> contracts;
    std::vector<Position> positions;
    std::map<std::tuple<int, int, qint64, int>, int> positionIds;
    ValueIds strikeIds, closeIds;
    // One group per client, position (a NULL option type apart from 'FX', though both show as
    // FX) and closing rate.
    std::deque<Sums> groups;  // grows without moving the groups
    ClientGroups index;
    std::vector<Decimal> todayCloses, previousCloses;
    std::string key, lastKey;
    int contract = -1;
    int lastClient = -1;
    std::vector<int> lastGroups;  // of the last row's client and contract, one per close
    // Adds the current row to the groups of its client and contract (of the last row when those
    // are the same).
    auto addToGroups = [&] {
        const Contract& c = contracts[std::size_t(contract)];
        if (client != lastClient) lastGroups.clear();
        lastClient = client;
        if (lastGroups.empty()) {
            for (std::size_t k = 0; k < c.closes.size(); ++k) {
                const int closeId = c.closes[k].second;
                const auto [group, added] = index.find(
                    client, std::uint64_t(std::uint32_t(c.position)) << 32 | std::uint32_t(closeId),
                    int(groups.size()));
                if (added) {
                    Sums& g = groups.emplace_back();
                    g.client = client;
                    g.position = c.position;
                    g.close = closeId;
                    g.contract = contract;
                    g.closeIndex = int(k);
                }
                lastGroups.push_back(group);
            }
        }
        const bool opening = q.text(7) == "13";
        const Decimal qty = q.decimal(8);
        const Decimal price = q.decimal(9);
        for (std::size_t k = 0; k < c.closes.size(); ++k)
            groups[std::size_t(lastGroups[k])].add(c.option, opening, qty, price, c.closes[k].first);
    };
    // The contract of the current row under its columns' key, added when new.
    auto contractOf = [&](std::string_view instrument, std::string_view symbol,
                          std::optional<std::string_view> optionType, const Decimal& strike,
                          std::optional<std::string_view> contractName) {
        const auto found = contractIds.find(key);
        if (found != contractIds.end()) return found->second;
        Contract c;
        c.option = instrument.starts_with("OPT");
        c.strike = strike;
        const int symbolId = symbols.intern(symbol);
        const int optionTypeId = optionTypes.intern(optionType.value_or(std::string_view()));
        const QDate expiryDate = q.date(4);
        const auto [at, added] =
            positionIds.try_emplace(std::tuple{symbolId, optionType ? optionTypeId : -1,
                                               expiryDate.toJulianDay(), strikeIds.id(strike)},
                                    int(positions.size()));
        if (added)
            positions.push_back(Position{symbolId, optionType ? optionTypeId : -1, expiryDate,
                                         std::get<3>(at->first),
                                         expiryDate.toString(QStringLiteral("dd-MM-yyyy"))});
        c.position = at->second;
        // The closes of each pair of price rows of the two days matching the contract.
        dayCloses.match(contractName, strike, instrument.starts_with("FUT"), optionTypes.text(optionTypeId),
                        !optionType, todayCloses, previousCloses);
        for (const Decimal& today : todayCloses)
            for (const Decimal& previous : previousCloses) {
                const Decimal close = today.isNull() ? previous.valueOr(kZero) : today;
                c.closes.emplace_back(close, closeIds.id(close));
            }
        const int id = int(contracts.size());
        contractIds.emplace(key, id);
        contracts.push_back(std::move(c));
        return id;
    };
    while (q.next()) {
        if (joined) {
            const int codeId = code.intern(codes, q.text(0));
            const int nameId = name.intern(names, q.text(1));
            if (codeId != lastCode || nameId != lastName) {
                lastCode = codeId;
                lastName = nameId;
                rowClients.assign(1, clientOf(codeId, nameId));
            }
        } else {
            const std::optional<std::string_view> codeText = q.nullableText(0);
            if (!codeText) continue;  // matches no master row
            if (!codeRead || *codeText != lastCodeText) {
                codeRead = true;
                lastCodeText.assign(codeText->data(), codeText->size());
                rowClients.clear();
                const auto master = masterNames.find(lastCodeText);
                if (master != masterNames.end()) {
                    const int codeId = codes.intern(*codeText);
                    for (const int nameId : master->second) rowClients.push_back(clientOf(codeId, nameId));
                }
            }
            if (rowClients.empty()) continue;
        }
        const std::string_view instrument = q.text(2);
        const std::string_view symbol = q.text(3);
        const std::string_view expiry = q.text(4);
        const std::optional<std::string_view> optionType = q.nullableText(5);
        const Decimal strike = q.decimal(6).valueOr(kZero);
        const std::optional<std::string_view> contractName = q.nullableText(10);
        key.clear();
        appendKeyPart(key, instrument);
        appendKeyPart(key, symbol);
        appendKeyPart(key, expiry);
        appendKeyPart(key, optionType);
        appendKeyPart(key, contractName);
        appendKeyPart(key, strike);
        // A contract's rows often come one after another: the last one is tried first.
        if (key != lastKey) {
            lastKey = key;
            lastGroups.clear();
            contract = contractOf(instrument, symbol, optionType, strike, contractName);
        }
        for (const int rowClient : rowClients) {
            client = rowClient;
            addToGroups();
        }
    }

    // The order of the groups' texts: by symbol, client text and expiry text, then by client code,
    // name, symbol, expiry (yyyy-MM-dd), strike, stored option type (NULL first of all) and close,
    // compared as one text of those parts. The parts repeat over many groups: each distinct text
    // is ranked once.
    std::vector<QString> symbolTexts(std::size_t(symbols.size()));
    for (int i = 0; i < symbols.size(); ++i) symbolTexts[std::size_t(i)] = symbols.text(i);
    const std::vector<int> symbolRank = core::textRanks(symbolTexts);
    const std::vector<int> clientRank = core::textRanks(clientTexts);
    std::vector<QString> expiryTexts;
    expiryTexts.reserve(positions.size());
    for (const Position& p : positions) expiryTexts.push_back(p.expiryText);
    const std::vector<int> expiryRank = core::textRanks(expiryTexts);
    // The strike, option type and close part of each group.
    std::vector<int> tails(groups.size());
    std::vector<QString> tailTexts;
    {
        std::unordered_map<TailKey, int, TailKeyHash> tailIds;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const Sums& g = groups[i];
            const Position& p = positions[std::size_t(g.position)];
            const TailKey tail{p.strike, p.optionType, g.close};
            const auto [at, added] = tailIds.try_emplace(tail, int(tailTexts.size()));
            if (added) {
                const Contract& c = contracts[std::size_t(g.contract)];
                tailTexts.push_back(
                    QStringList{keyOf(c.strike),
                                p.optionType < 0 ? QStringLiteral("\x02") : optionTypes.text(p.optionType),
                                keyOf(c.closes[std::size_t(g.closeIndex)].first)}
                        .join(QChar(0x1f)));
            }
            tails[i] = at->second;
        }
    }
    const std::vector<int> tailRank = core::textRanks(tailTexts);
    std::vector<std::pair<int, int>> clientParts(clientIds.size());
    for (const auto& [parts, id] : clientIds)
        clientParts[std::size_t(id)] = {int(parts >> 32), int(parts & 0xffffffffU)};
    auto wholeText = [&](std::size_t i) {
        const Sums& g = groups[i];
        const Position& p = positions[std::size_t(g.position)];
        const auto [codeId, nameId] = clientParts[std::size_t(g.client)];
        return QStringList{codes.text(codeId), names.text(nameId), symbols.text(p.symbol),
                           p.expiry.toString(Qt::ISODate), tailTexts[std::size_t(tails[i])]}
            .join(QChar(0x1f));
    };
    // Each group's ranks side by side, sorted.
    struct Ranked {
        std::uint64_t symbolAndClient;
        int expiry, tail, client;
        std::uint32_t group;
    };
    std::vector<Ranked> order;
    order.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Sums& g = groups[i];
        const Position& p = positions[std::size_t(g.position)];
        order.push_back(Ranked{std::uint64_t(std::uint32_t(symbolRank[std::size_t(p.symbol)])) << 32 |
                                   std::uint32_t(clientRank[std::size_t(g.client)]),
                               expiryRank[std::size_t(g.position)], tailRank[std::size_t(tails[i])], g.client,
                               std::uint32_t(i)});
    }
    std::sort(order.begin(), order.end(), [&](const Ranked& x, const Ranked& y) {
        if (x.symbolAndClient != y.symbolAndClient) return x.symbolAndClient < y.symbolAndClient;
        if (x.expiry != y.expiry) return x.expiry < y.expiry;
        // The same symbol, client text and expiry: of one client the texts differ from the strike on.
        if (x.client == y.client) return x.tail < y.tail;
        return QString::compare(wholeText(x.group), wholeText(y.group)) < 0;
    });

    ScripwiseRow r;
    for (const Ranked& ranked : order) {
        const Sums& g = groups[ranked.group];
        r.netQty = g.net();
        if (!kept(r.netQty, filter.position)) continue;
        const Position& p = positions[std::size_t(g.position)];
        const Contract& c = contracts[std::size_t(g.contract)];
        r.client = clientTexts[std::size_t(g.client)];
        r.symbol = symbols.text(p.symbol);
        r.expiry = p.expiryText;
        r.strike = c.strike;
        r.optionType = p.optionType < 0 ? QStringLiteral("FX") : optionTypes.text(p.optionType);
        r.bfQty = g.bf.value();
        r.buyQty = g.buy.value();
        r.saleQty = g.sale.value();
        r.netValue = g.value.value();
        r.closeRate = c.closes[std::size_t(g.closeIndex)].first;
        r.mtm = g.markToMarket();
        each(r);
    }
}

QList<ScripwiseRow> readScripwiseNetPosition(db::Database& db, const ScripwiseFilter& filter) {
    QList<ScripwiseRow> rows;
    readScripwisePositions(db, filter, [&](const ScripwiseRow& r) { rows << r; });
    if (filter.symbolSummary) {
        rows = summarise(rows);
        // By symbol, client text and expiry text, each compared as text.
        std::stable_sort(rows.begin(), rows.end(), [](const ScripwiseRow& a, const ScripwiseRow& b) {
            if (const int c = QString::compare(a.symbol, b.symbol); c != 0) return c < 0;
            if (const int c = QString::compare(a.client, b.client); c != 0) return c < 0;
            return QString::compare(a.expiry, b.expiry) < 0;
        });
    }
    return rows;
}

QStringList scripwiseColumnCaptions() {
    return {"Client",  "Symbol",   "Expiry Date", "Strikeprice", "Option Type", "Open Pos",
            "Buy Qty", "Sale Qty", "Net Qty",     "Net Value",   "Clos Rate",   "MTM"};
}

QString scripwiseViewerCaption() {
    return QStringLiteral("Scripwise Net Position");
}

core::report::Report scripwiseNetPositionReport(const QList<ScripwiseRow>& rows,
                                                const ScripwiseFilter& filter) {
    using core::report::amountText;
    core::report::Report report;
    report.title = QStringLiteral("Scripwise Net Position as on %1")
                       .arg(filter.curDate.toString(QStringLiteral("dd-MM-yyyy")));
    const QStringList captions = scripwiseColumnCaptions();
    for (int i = 0; i < captions.size(); ++i)
        report.columns << core::report::Column{captions[i], i >= 3 && i != 4};
    DecimalSum bf, buy, sale, net, value, mtm;
    for (const ScripwiseRow& r : rows) {
        report.rows << core::report::Row{{r.client, r.symbol, r.expiry, figure(r.strike), r.optionType,
                                          figure(r.bfQty), figure(r.buyQty), figure(r.saleQty),
                                          figure(r.netQty), amountText(r.netValue), amountText(r.closeRate),
                                          amountText(r.mtm)}};
        bf.add(r.bfQty);
        buy.add(r.buyQty);
        sale.add(r.saleQty);
        net.add(r.netQty);
        value.add(r.netValue);
        mtm.add(r.mtm);
    }
    report.rows << core::report::Row{
        {QStringLiteral("Total"), "", "", "", "", figure(bf.valueOr(kZero)), figure(buy.valueOr(kZero)),
         figure(sale.valueOr(kZero)), figure(net.valueOr(kZero)), amountText(value.valueOr(kZero)), "",
         amountText(mtm.valueOr(kZero))},
        core::report::RowKind::Total};
    return report;
}

Decimal leadingNumber(const QString& text) {
    return functions::LeadingDecimal(text.trimmed());
}

}  // namespace positions
