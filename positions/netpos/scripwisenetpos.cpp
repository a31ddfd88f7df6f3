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
#include "core/base/hash.h"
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
        return core::hashCombine(k.strike, k.optionType, k.close);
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

namespace {

const QString kAll = QStringLiteral("ALL");

// The conditions of the trades the filter keeps, their values bound. The client master's columns
// (group, branch) narrow the read only when the trades join it (joinsMaster).
db::ReadFilter tradeConditions(const ScripwiseFilter& filter) {
    db::ReadFilter conditions;
    conditions.where = QStringLiteral(" AND T.EXPIRYDATE >= :cur AND T.TRADE_DATE <= :cur");
    conditions.bind(u"cur", dateBind(filter.curDate));
    conditions.equalIfGiven(u"T.SYMBOL", u"symbol", filter.symbol)
        .equalIfGiven(u"T.CLIENTCODE", u"client", filter.client)
        .equalIfGiven(u"T.EXPIRYDATE", u"expiry", filter.expiry);
    if (filter.instrumentType != kAll) conditions.equal(u"T.INSTRUMENT_TYPE", u"ins", filter.instrumentType);
    if (filter.optionType != kAll) conditions.equal(u"T.OPTIONTYPE", u"opt", filter.optionType);
    if (filter.strike) conditions.equal(u"T.STRIKEPRICE", u"strike", core::decimalVariant(*filter.strike));
    if (filter.group != kAll) conditions.equal(u"P.GROUPCLIENT", u"grp", filter.group);
    if (filter.branch != kAll) conditions.equal(u"P.BRANCHIND", u"branch", filter.branch);
    conditions.equalIfGiven(u"T.TRN_CTCLID", u"ctcl", filter.ctclId);
    if (filter.ignoreBf) conditions.where += QStringLiteral(" AND T.TRADESTATUS <> '13'");
    return conditions;
}

// Whether the client master's columns narrow the read: the trades then join the master in the
// query; else its names are read beforehand and the trades joined with them here.
bool joinsMaster(const ScripwiseFilter& filter) {
    return filter.group != kAll || filter.branch != kAll;
}

// The trade rows of the filter, with the master's name when the query joins it (else NULL):
// 0 code, 1 name, 2 instrument type, 3 symbol, 4 expiry, 5 option type, 6 strike, 7 status,
// 8 quantity, 9 price, 10 contract name.
QString tradesQuery(bool joined, const QString& where) {
    return QStringLiteral(
               "SELECT T.CLIENTCODE, %1, T.INSTRUMENT_TYPE, T.SYMBOL, T.EXPIRYDATE,"
               " T.OPTIONTYPE, T.STRIKEPRICE, T.TRADESTATUS, T.TRN_QTY, T.TRADEPRICE,"
               " T.SECURITYNAME FROM sysadm.fotrnmast T%2 WHERE 1=1")
               .arg(joined ? QStringLiteral("P.PAR_NAME") : QStringLiteral("NULL"),
                    joined ? QStringLiteral(" JOIN sysadm.partymst P ON P.PAR_CODE = T.CLIENTCODE")
                           : QString()) +
           where;
}

// The groups of the report: one per client, position (a NULL option type apart from 'FX', though
// both show as FX) and closing rate, with the sums of their trade rows. Only the trades of
// clients in the client master count, once for each of its rows of their code.
class ScripwiseGroups {
public:
    explicit ScripwiseGroups(DayCloses& dayCloses) : dayCloses_(dayCloses) {}

    // The names of the client master by code, for a read that does not join it.
    void readMasterNames(db::Database& db);
    // Counts each row of `q` (tradesQuery's columns) into its groups.
    void add(db::RowReader& q, bool joined);
    // The groups in the report's order.
    std::vector<std::uint32_t> order() const;
    // Hands the row of each group in `order` whose net quantity `choice` keeps to `each`.
    void emitRows(const std::vector<std::uint32_t>& order, PositionChoice choice,
                  const std::function<void(const ScripwiseRow&)>& each) const;

private:
    // The clients the current row counts for, in rowClients_; false when none.
    bool findRowClients(db::RowReader& q, bool joined);
    // The client of a code and a name: shown as the code, " - " and the first 10 characters of
    // the name.
    int clientOf(int codeId, int nameId);
    // The contract of the current row (under its columns' key in key_), added when new.
    int contractOf(db::RowReader& q, std::string_view instrument, std::string_view symbol,
                   std::optional<std::string_view> optionType, const Decimal& strike,
                   std::optional<std::string_view> contractName);
    // Adds the current row to the groups of `client` and the current contract (those of the last
    // row when they are the same).
    void addToGroups(db::RowReader& q, int client);

    DayCloses& dayCloses_;
    core::TextPool codes_, names_, symbols_, optionTypes_;
    std::unordered_map<std::string, std::vector<int>> masterNames_;  // name ids by code

    // Clients: a code and name each (texts as read, NULL as empty).
    std::vector<QString> clientTexts_;
    std::unordered_map<std::uint64_t, int> clientIds_;
    core::RepeatedText code_, name_;
    int lastCode_ = -1, lastName_ = -1;
    std::string lastCodeText_;
    bool codeRead_ = false;
    std::vector<int> rowClients_;

    // Contracts by their columns as read; positions by symbol, option type, expiry and strike.
    std::unordered_map<std::string, int> contractIds_;
    std::vector<Contract> contracts_;
    std::vector<Position> positions_;
    std::map<std::tuple<int, int, qint64, int>, int> positionIds_;
    ValueIds strikeIds_, closeIds_;
    std::vector<Decimal> todayCloses_, previousCloses_;
    std::string key_, lastKey_;
    int contract_ = -1;

    std::deque<Sums> groups_;  // grows without moving the groups
    ClientGroups index_;
    int lastClient_ = -1;
    std::vector<int> lastGroups_;  // of the last row's client and contract, one per close
};

void ScripwiseGroups::readMasterNames(db::Database& db) {
    db::RowReader m(db, QStringLiteral("SELECT PAR_CODE, PAR_NAME FROM sysadm.partymst"
                                       " WHERE PAR_CODE IS NOT NULL"));
    while (m.next()) masterNames_[std::string(m.text(0))].push_back(names_.intern(m.text(1)));
}

void ScripwiseGroups::add(db::RowReader& q, bool joined) {
    while (q.next()) {
        if (!findRowClients(q, joined)) continue;
        const std::string_view instrument = q.text(2);
        const std::string_view symbol = q.text(3);
        const std::string_view expiry = q.text(4);
        const std::optional<std::string_view> optionType = q.nullableText(5);
        const Decimal strike = q.decimal(6).valueOr(kZero);
        const std::optional<std::string_view> contractName = q.nullableText(10);
        key_.clear();
        appendKeyPart(key_, instrument);
        appendKeyPart(key_, symbol);
        appendKeyPart(key_, expiry);
        appendKeyPart(key_, optionType);
        appendKeyPart(key_, contractName);
        appendKeyPart(key_, strike);
        // A contract's rows often come one after another: the last one is tried first.
        if (key_ != lastKey_) {
            lastKey_ = key_;
            lastGroups_.clear();
            contract_ = contractOf(q, instrument, symbol, optionType, strike, contractName);
        }
        for (const int client : rowClients_) addToGroups(q, client);
    }
}

bool ScripwiseGroups::findRowClients(db::RowReader& q, bool joined) {
    if (joined) {
        const int codeId = code_.intern(codes_, q.text(0));
        const int nameId = name_.intern(names_, q.text(1));
        if (codeId != lastCode_ || nameId != lastName_) {
            lastCode_ = codeId;
            lastName_ = nameId;
            rowClients_.assign(1, clientOf(codeId, nameId));
        }
        return true;
    }
    const std::optional<std::string_view> codeText = q.nullableText(0);
    if (!codeText) return false;  // matches no master row
    if (!codeRead_ || *codeText != lastCodeText_) {
        codeRead_ = true;
        lastCodeText_.assign(codeText->data(), codeText->size());
        rowClients_.clear();
        const auto master = masterNames_.find(lastCodeText_);
        if (master != masterNames_.end()) {
            const int codeId = codes_.intern(*codeText);
            for (const int nameId : master->second) rowClients_.push_back(clientOf(codeId, nameId));
        }
    }
    return !rowClients_.empty();
}

int ScripwiseGroups::clientOf(int codeId, int nameId) {
    const auto [at, added] = clientIds_.try_emplace(
        (std::uint64_t(std::uint32_t(codeId)) << 32) | std::uint32_t(nameId), int(clientTexts_.size()));
    if (added)
        clientTexts_.push_back(codes_.text(codeId) + QStringLiteral(" - ") + names_.text(nameId).left(10));
    return at->second;
}

int ScripwiseGroups::contractOf(db::RowReader& q, std::string_view instrument, std::string_view symbol,
                                std::optional<std::string_view> optionType, const Decimal& strike,
                                std::optional<std::string_view> contractName) {
    const auto found = contractIds_.find(key_);
    if (found != contractIds_.end()) return found->second;
    Contract c;
    c.option = instrument.starts_with("OPT");
    c.strike = strike;
    const int symbolId = symbols_.intern(symbol);
    const int optionTypeId = optionTypes_.intern(optionType.value_or(std::string_view()));
    const QDate expiryDate = q.date(4);
    const auto [at, added] = positionIds_.try_emplace(
        std::tuple{symbolId, optionType ? optionTypeId : -1, expiryDate.toJulianDay(), strikeIds_.id(strike)},
        int(positions_.size()));
    if (added)
        positions_.push_back(Position{symbolId, optionType ? optionTypeId : -1, expiryDate,
                                      std::get<3>(at->first),
                                      expiryDate.toString(QStringLiteral("dd-MM-yyyy"))});
    c.position = at->second;
    // The closes of each pair of price rows of the two days matching the contract.
    dayCloses_.match(contractName, strike, instrument.starts_with("FUT"), optionTypes_.text(optionTypeId),
                     !optionType, todayCloses_, previousCloses_);
    for (const Decimal& today : todayCloses_)
        for (const Decimal& previous : previousCloses_) {
            const Decimal close = today.isNull() ? previous.valueOr(kZero) : today;
            c.closes.emplace_back(close, closeIds_.id(close));
        }
    const int id = int(contracts_.size());
    contractIds_.emplace(key_, id);
    contracts_.push_back(std::move(c));
    return id;
}

void ScripwiseGroups::addToGroups(db::RowReader& q, int client) {
    const Contract& c = contracts_[std::size_t(contract_)];
    if (client != lastClient_) lastGroups_.clear();
    lastClient_ = client;
    if (lastGroups_.empty()) {
        for (std::size_t k = 0; k < c.closes.size(); ++k) {
            const int closeId = c.closes[k].second;
            const auto [group, added] =
                index_.find(client, std::uint64_t(std::uint32_t(c.position)) << 32 | std::uint32_t(closeId),
                            int(groups_.size()));
            if (added) {
                Sums& g = groups_.emplace_back();
                g.client = client;
                g.position = c.position;
                g.close = closeId;
                g.contract = contract_;
                g.closeIndex = int(k);
            }
            lastGroups_.push_back(group);
        }
    }
    const bool opening = q.text(7) == "13";
    const Decimal qty = q.decimal(8);
    const Decimal price = q.decimal(9);
    for (std::size_t k = 0; k < c.closes.size(); ++k)
        groups_[std::size_t(lastGroups_[k])].add(c.option, opening, qty, price, c.closes[k].first);
}

std::vector<std::uint32_t> ScripwiseGroups::order() const {
    // By symbol, client text and expiry text, then by client code, name, symbol, expiry
    // (yyyy-MM-dd), strike, stored option type (NULL first of all) and close, compared as one
    // text of those parts. The parts repeat over many groups: each distinct text is ranked once.
    std::vector<QString> symbolTexts(std::size_t(symbols_.size()));
    for (int i = 0; i < symbols_.size(); ++i) symbolTexts[std::size_t(i)] = symbols_.text(i);
    const std::vector<int> symbolRank = core::textRanks(symbolTexts);
    const std::vector<int> clientRank = core::textRanks(clientTexts_);
    std::vector<QString> expiryTexts;
    expiryTexts.reserve(positions_.size());
    for (const Position& p : positions_) expiryTexts.push_back(p.expiryText);
    const std::vector<int> expiryRank = core::textRanks(expiryTexts);
    // The strike, option type and close part of each group.
    std::vector<int> tails(groups_.size());
    std::vector<QString> tailTexts;
    {
        std::unordered_map<TailKey, int, TailKeyHash> tailIds;
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            const Sums& g = groups_[i];
            const Position& p = positions_[std::size_t(g.position)];
            const TailKey tail{p.strike, p.optionType, g.close};
            const auto [at, added] = tailIds.try_emplace(tail, int(tailTexts.size()));
            if (added) {
                const Contract& c = contracts_[std::size_t(g.contract)];
                tailTexts.push_back(
                    QStringList{keyOf(c.strike),
                                p.optionType < 0 ? QStringLiteral("\x02") : optionTypes_.text(p.optionType),
                                keyOf(c.closes[std::size_t(g.closeIndex)].first)}
                        .join(QChar(0x1f)));
            }
            tails[i] = at->second;
        }
    }
    const std::vector<int> tailRank = core::textRanks(tailTexts);
    std::vector<std::pair<int, int>> clientParts(clientIds_.size());
    for (const auto& [parts, id] : clientIds_)
        clientParts[std::size_t(id)] = {int(parts >> 32), int(parts & 0xffffffffU)};
    const auto wholeText = [&](std::size_t i) {
        const Sums& g = groups_[i];
        const Position& p = positions_[std::size_t(g.position)];
        const auto [codeId, nameId] = clientParts[std::size_t(g.client)];
        return QStringList{codes_.text(codeId), names_.text(nameId), symbols_.text(p.symbol),
                           p.expiry.toString(Qt::ISODate), tailTexts[std::size_t(tails[i])]}
            .join(QChar(0x1f));
    };
    // Each group's ranks side by side, sorted.
    struct Ranked {
        std::uint64_t symbolAndClient;
        int expiry, tail, client;
        std::uint32_t group;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(groups_.size());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const Sums& g = groups_[i];
        const Position& p = positions_[std::size_t(g.position)];
        ranked.push_back(Ranked{std::uint64_t(std::uint32_t(symbolRank[std::size_t(p.symbol)])) << 32 |
                                    std::uint32_t(clientRank[std::size_t(g.client)]),
                                expiryRank[std::size_t(g.position)], tailRank[std::size_t(tails[i])],
                                g.client, std::uint32_t(i)});
    }
    std::sort(ranked.begin(), ranked.end(), [&](const Ranked& x, const Ranked& y) {
        if (x.symbolAndClient != y.symbolAndClient) return x.symbolAndClient < y.symbolAndClient;
        if (x.expiry != y.expiry) return x.expiry < y.expiry;
        // The same symbol, client text and expiry: of one client the texts differ from the strike on.
        if (x.client == y.client) return x.tail < y.tail;
        return QString::compare(wholeText(x.group), wholeText(y.group)) < 0;
    });
    std::vector<std::uint32_t> order;
    order.reserve(ranked.size());
    for (const Ranked& r : ranked) order.push_back(r.group);
    return order;
}

void ScripwiseGroups::emitRows(const std::vector<std::uint32_t>& order, PositionChoice choice,
                               const std::function<void(const ScripwiseRow&)>& each) const {
    ScripwiseRow r;
    for (const std::uint32_t group : order) {
        const Sums& g = groups_[group];
        r.netQty = g.net();
        if (!kept(r.netQty, choice)) continue;
        const Position& p = positions_[std::size_t(g.position)];
        const Contract& c = contracts_[std::size_t(g.contract)];
        r.client = clientTexts_[std::size_t(g.client)];
        r.symbol = symbols_.text(p.symbol);
        r.expiry = p.expiryText;
        r.strike = c.strike;
        r.optionType = p.optionType < 0 ? QStringLiteral("FX") : optionTypes_.text(p.optionType);
        r.bfQty = g.bf.value();
        r.buyQty = g.buy.value();
        r.saleQty = g.sale.value();
        r.netValue = g.value.value();
        r.closeRate = c.closes[std::size_t(g.closeIndex)].first;
        r.mtm = g.markToMarket();
        each(r);
    }
}

}  // namespace

void readScripwisePositions(db::Database& db, const ScripwiseFilter& filter,
                            const std::function<void(const ScripwiseRow&)>& each) {
    DayCloses dayCloses(db, filter.curDate, filter.pClosDate);
    ScripwiseGroups groups(dayCloses);
    {
        // One fast read in a transaction of its own (its values are bound on both backends).
        db::Transaction tx(db);
        const db::ReadFilter conditions = tradeConditions(filter);
        const bool joined = joinsMaster(filter);
        if (!joined) groups.readMasterNames(db);
        db::RowReader trades(db, tradesQuery(joined, conditions.where), conditions.binds);
        groups.add(trades, joined);
    }
    groups.emitRows(groups.order(), filter.position, each);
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
        report.columns << core::report::Column{captions[i], i >= 3 && i != 4,
                                               i == 9 || i == 11};  // Net Value, MTM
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
