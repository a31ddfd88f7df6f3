#include "positions/greeks/greeksdetail.h"

#include <QHash>
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/base/textpool.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "positions/greeks/greekslookup.h"

namespace positions::greeks {

using core::Decimal;
using core::RepeatedText;
using core::TextPool;

namespace {

// The filter's values, bound to the reads' :names (a statement passes over the names it does
// not hold).
db::Binds filterBinds(const DetailFilter& filter) {
    return {{QStringLiteral(":greeks_code"), filter.clientCode},
            {QStringLiteral(":greeks_grp"), filter.group},
            {QStringLiteral(":greeks_branch"), filter.branch},
            {QStringLiteral(":greeks_symbol"), filter.symbol}};
}

// The positions, one row each (or one per contract when combined), under the names the outer
// query reads. Uncombined, the clients are read apart (see clientsQuery): branch, group and name
// are then NULL here.
QString positionsQuery(const DetailFilter& filter, bool combined) {
    QString sql;
    if (combined) {
        sql = QStringLiteral(
            "SELECT 'xx' AS BRANCH, 'xx' AS GRP, 'xx' AS CODE, 'xx' AS NAME, B.SYMBOL, B.EXPIRYDATE,"
            " B.STRIKEPRICE, B.OPTIONTYPE, SUM(B.NET_QTY) AS NET_QTY, 0 AS AVGRATE, B.CLOSE_RATE,"
            " SUM(B.OPT_MTM) AS OPT_MTM, B.INSTRUMENT_TYPE"
            " FROM SYSADM.NETPOS B CROSS JOIN SYSADM.PARTYMST A WHERE A.PAR_CODE = B.CODE AND A.MEMBER = "
            "'Y'");
        if (!filter.group.isEmpty()) sql += QStringLiteral(" AND A.GROUPCLIENT = :greeks_grp");
        // Combined, a client without a branch counts as the head office's.
        if (!filter.branch.isEmpty())
            sql += QStringLiteral(" AND COALESCE(A.BRANCHIND, 'HO') = :greeks_branch");
    } else {
        sql = QStringLiteral(
            "SELECT NULL AS BRANCH, NULL AS GRP, B.CODE, NULL AS NAME, B.SYMBOL, B.EXPIRYDATE, B.STRIKEPRICE,"
            " B.OPTIONTYPE, B.NET_QTY, B.OPT_NET_AVG AS AVGRATE, B.CLOSE_RATE, B.OPT_MTM, B.INSTRUMENT_TYPE"
            " FROM SYSADM.NETPOS B WHERE B.CODE IS NOT NULL");
    }
    if (!filter.clientCode.isEmpty()) sql += QStringLiteral(" AND B.CODE = :greeks_code");
    if (!filter.symbol.isEmpty()) sql += QStringLiteral(" AND B.SYMBOL = :greeks_symbol");
    if (combined) {
        sql += QStringLiteral(
            " GROUP BY B.INSTRUMENT_TYPE, B.SYMBOL, B.EXPIRYDATE, B.OPTIONTYPE, B.STRIKEPRICE, B.CLOSE_RATE");
    }
    return sql;
}

// The member clients that pass the filter, for the uncombined detail: code, branch and group (a
// missing one as "HO") and name.
QString clientsQuery(const DetailFilter& filter) {
    QString sql = QStringLiteral(
        "SELECT PAR_CODE, BRANCHIND, GROUPCLIENT, PAR_NAME, COALESCE(BRANCHIND, 'HO'),"
        " COALESCE(GROUPCLIENT, 'HO') FROM SYSADM.PARTYMST"
        " WHERE MEMBER = 'Y'");
    if (!filter.clientCode.isEmpty()) sql += QStringLiteral(" AND PAR_CODE = :greeks_code");
    if (!filter.group.isEmpty()) sql += QStringLiteral(" AND GROUPCLIENT = :greeks_grp");
    if (!filter.branch.isEmpty()) sql += QStringLiteral(" AND BRANCHIND = :greeks_branch");
    return sql;
}

// The one Greeks row of a position among those of its contract (symbol, expiry, strike and option
// type): the row of the position's own instrument type, as the totals match it; where the contract
// has none of that type, the one whose instrument type comes first in text order, so that a
// position never goes without the Greeks its contract has. Null when the contract has no row.
const GreeksFigures* greeksOf(std::span<const GreeksFigures> rows, int instrumentType, const TextPool& pool) {
    const GreeksFigures* picked = nullptr;
    for (const GreeksFigures& g : rows) {
        if (g.instrumentType == instrumentType) return &g;
        if (picked == nullptr || pool.text(g.instrumentType) < pool.text(picked->instrumentType)) picked = &g;
    }
    return picked;
}

}  // namespace

DetailTable::DetailTable() = default;
DetailTable::~DetailTable() = default;
DetailTable::DetailTable(DetailTable&&) noexcept = default;
DetailTable& DetailTable::operator=(DetailTable&&) noexcept = default;

Decimal DetailTable::figure(int row, Figure figure) const {
    const Entry& e = at(row);
    switch (figure) {
        case Strike:
            return e.strike;
        case NetQty:
            return e.netQty;
        case AvgRate:
            return e.avgRate;
        case CloseRate:
            return e.closeRate;
        case Mtm:
            return e.mtm;
        default:
            break;
    }
    if (e.kind == Kind::Future) {
        switch (figure) {
            case Intrinsic:
                return e.mtm;
            case Delta:
                return Decimal(1);
            case DeltaValue:
                return e.netQty;
            default:
                return Decimal::null();
        }
    }
    if (e.kind == Kind::NoGreeks) return Decimal::null();
    const Greeks& g = greeks_[static_cast<std::size_t>(e.greeks)];
    const Decimal& q = e.netQty;
    switch (figure) {
        case Intrinsic: {
            // F the future's rate, K the position's strike; a NULL gap is neither above nor below.
            const Decimal cost = q * e.avgRate;
            const Decimal gap = g.futRate - e.strike;
            if (e.kind == Kind::Call) return !gap.isNull() && gap.sign() > 0 ? gap * q - cost : -cost;
            return !gap.isNull() && gap.sign() < 0 ? (-gap) * q - cost : -cost;
        }
        case Sigma:
            return g.sigma;
        case Delta:
            return g.delta;
        case DeltaValue:
            return g.delta * q;
        case Gamma:
            return g.gamma;
        case GammaValue:
            return g.gamma * q;
        case Theta:
            return g.theta;
        case ThetaValue:
            return g.theta * q;
        case Vega:
            return g.vega;
        case VegaValue:
            return g.vega * q;
        default:
            return Decimal::null();
    }
}

DetailRow DetailTable::row(int row) const {
    DetailRow r;
    r.code = code(row);
    r.name = name(row);
    r.symbol = symbol(row);
    r.expiry = expiry(row);
    r.optionType = optionType(row);
    Decimal* const figures[] = {&r.strike,     &r.netQty, &r.avgRate,    &r.closeRate,  &r.mtm,
                                &r.intrinsic,  &r.sigma,  &r.delta,      &r.deltaValue, &r.gamma,
                                &r.gammaValue, &r.theta,  &r.thetaValue, &r.vega,       &r.vegaValue};
    static_assert(std::size(figures) == FigureCount);
    for (int f = 0; f < FigureCount; ++f) *figures[f] = figure(row, static_cast<Figure>(f));
    return r;
}

std::vector<DetailRow> readDetail(db::Database& db, const DetailFilter& filter, bool combined) {
    const DetailTable table = readDetailTable(db, filter, combined);
    std::vector<DetailRow> rows;
    rows.reserve(static_cast<std::size_t>(table.size()));
    for (int i = 0; i < table.size(); ++i) rows.push_back(table.row(i));
    return rows;
}

DetailTableBuilder::DetailTableBuilder(DetailTable&& recycled) : table_(std::move(recycled)) {
    table_.read_.clear();
    table_.order_.clear();
    table_.keys_.clear();
    table_.greeks_.clear();
    table_.pool_ = std::make_unique<TextPool>();
    call_ = pool().intern(std::string_view("CE"));
    future_ = pool().intern(std::string_view("FX"));
}

DetailTableBuilder::~DetailTableBuilder() = default;

int DetailTableBuilder::greeksIndex(const GreeksLookup& greeks, const GreeksFigures& g) {
    const auto row = static_cast<std::size_t>(&g - greeks.rows().data());
    if (taken_.size() < greeks.rows().size()) taken_.resize(greeks.rows().size(), -1);
    if (taken_[row] >= 0) return taken_[row];
    static const Decimal kDaysPerYear(365);
    static const Decimal kPointsPerUnit(100);
    const Decimal zero(0);
    const int at = static_cast<int>(table_.greeks_.size());
    table_.greeks_.push_back({g.futRate, g.sigma.valueOr(zero), g.delta.valueOr(zero), g.gamma.valueOr(zero),
                              g.theta.valueOr(zero) / kDaysPerYear, g.vega.valueOr(zero) / kPointsPerUnit});
    taken_[row] = at;
    return at;
}

void DetailTableBuilder::push(const DetailTable::Entry& e, DetailTable::Key& key) {
    key.row = static_cast<int>(table_.read_.size());
    table_.keys_.push_back(key);
    table_.read_.push_back(e);
}

void DetailTableBuilder::add(const db::RowReader& q, const Columns& columns, int code,
                             const GreeksLookup& greeks, const MemberClients* clients, int firstClient) {
    TextPool& texts = pool();
    const int symbol = texts.intern(q.text(columns.symbol));
    const int optionType = texts.intern(q.text(columns.optionType));
    const int instrumentType =
        q.isNull(columns.instrumentType) ? -1 : texts.intern(q.text(columns.instrumentType));
    const GreeksLookup::Columns contractColumns{.symbol = columns.symbol,
                                                .expiry = columns.expiry,
                                                .optionType = columns.optionType,
                                                .strike = columns.strike};
    const GreeksLookup::Contract contract = greeks.contract(q, contractColumns, symbol, optionType);
    add(q, columns, code, greeks, clients, firstClient, Known{symbol, optionType, instrumentType, &contract});
}

void DetailTableBuilder::add(const db::RowReader& q, const Columns& columns, int code,
                             const GreeksLookup& greeks, const MemberClients* clients, int firstClient,
                             const Known& known) {
    TextPool& texts = pool();
    DetailTable::Entry e;
    DetailTable::Key key{};
    e.code = key.code = code;
    e.symbol = key.symbol = known.symbol;
    e.expiry = q.date(columns.expiry);
    e.strike = known.contract->complete ? known.contract->strike : q.decimal(columns.strike);
    e.optionType = key.optionType = known.optionType;
    key.expiry =
        e.expiry.isValid() ? static_cast<int>(e.expiry.toJulianDay()) : std::numeric_limits<int>::max();
    e.netQty = known.netQty != nullptr ? *known.netQty : q.decimal(columns.netQty);
    e.avgRate = q.decimal(columns.avgRate);
    e.closeRate = q.decimal(columns.closeRate);
    e.mtm = known.mtm != nullptr ? *known.mtm : q.decimal(columns.mtm);
    e.greeks = -1;
    e.kind = DetailTable::Kind::NoGreeks;
    const bool typed = !q.isNull(columns.optionType);
    if (typed && e.optionType == future_) {
        e.kind = DetailTable::Kind::Future;
    } else if (typed) {
        // An option takes one row of its contract (see greeksOf), looked up rather than joined.
        const GreeksFigures* matched =
            greeksOf(greeks.find(*known.contract, -1), known.instrumentType, texts);
        if (matched != nullptr) {
            e.greeks = greeksIndex(greeks, *matched);
            e.kind = e.optionType == call_ ? DetailTable::Kind::Call : DetailTable::Kind::OtherOption;
        }
    }
    if (clients == nullptr) {
        e.name = name_.intern(texts, q.text(columns.name));
        key.branch = branch_.intern(texts, q.text(columns.branch));
        key.group = group_.intern(texts, q.text(columns.group));
        push(e, key);
        return;
    }
    for (int c = firstClient; c >= 0; c = clients->at(c).next) {
        const MemberClients::Client& client = clients->at(c);
        e.name = client.name;
        key.branch = client.shownBranch;
        key.group = client.shownGroup;
        push(e, key);
    }
}

DetailTable DetailTableBuilder::finish() {
    // Branch, group, client, symbol, expiry and strike (a missing one after the others), option
    // type; rows alike stay in the order read.
    const std::vector<int> rank = pool().ranks();
    std::vector<DetailTable::Key>& keys = table_.keys_;
    for (DetailTable::Key& k : keys) {
        k.branch = rank[std::size_t(k.branch)];
        k.group = rank[std::size_t(k.group)];
        k.code = rank[std::size_t(k.code)];
        k.symbol = rank[std::size_t(k.symbol)];
        k.optionType = rank[std::size_t(k.optionType)];
    }
    const std::vector<DetailTable::Entry>& read = table_.read_;
    std::sort(keys.begin(), keys.end(), [&read](const DetailTable::Key& a, const DetailTable::Key& b) {
        if (a.branch != b.branch) return a.branch < b.branch;
        if (a.group != b.group) return a.group < b.group;
        if (a.code != b.code) return a.code < b.code;
        if (a.symbol != b.symbol) return a.symbol < b.symbol;
        if (a.expiry != b.expiry) return a.expiry < b.expiry;
        const Decimal& strikeA = read[static_cast<std::size_t>(a.row)].strike;
        const Decimal& strikeB = read[static_cast<std::size_t>(b.row)].strike;
        if (strikeA.isNull() != strikeB.isNull()) return !strikeA.isNull();
        if (!strikeA.isNull() && strikeA != strikeB) return strikeA < strikeB;
        if (a.optionType != b.optionType) return a.optionType < b.optionType;
        return a.row < b.row;
    });
    table_.order_.reserve(keys.size());
    for (const DetailTable::Key& k : keys) table_.order_.push_back(k.row);
    keys.clear();  // its memory kept for a table that takes this one's over
    return std::move(table_);
}

DetailTable readDetailTable(db::Database& db, const DetailFilter& filter, bool combined,
                            DetailTable&& recycled) {
    DetailTableBuilder builder(std::move(recycled));
    TextPool& pool = builder.pool();
    // One fast read in a transaction of its own.
    db::Transaction tx(db);
    const db::Binds binds = filterBinds(filter);
    // The positions' columns: 0 branch, 1 group, 2 code, 3 name, 4 symbol, 5 expiry, 6 strike, 7
    // option type, 8 net quantity, 9 average rate, 10 closing rate, 11 profit and loss, 12
    // instrument type. The order is worked out by the builder from small keys rather than by the
    // database, whose sort of every whole row costs more than the read itself.
    {
        // Uncombined, a position's clients (every member row of its code) are read once and
        // looked up rather than joined, as the totals do.
        std::optional<MemberClients> clients;
        if (!combined) clients.emplace(db, clientsQuery(filter), binds, pool, true);
        const GreeksLookup greeks(db, pool);
        DetailTableBuilder::Columns columns{.code = 2,
                                            .symbol = 4,
                                            .expiry = 5,
                                            .strike = 6,
                                            .optionType = 7,
                                            .netQty = 8,
                                            .avgRate = 9,
                                            .closeRate = 10,
                                            .mtm = 11,
                                            .instrumentType = 12};
        if (combined) {
            columns.branch = 0;
            columns.group = 1;
            columns.name = 3;
        }
        db::RowReader q(db, positionsQuery(filter, combined), binds);
        // The client's code comes in runs over its positions.
        RepeatedText code;
        while (q.next()) {
            const int codeId = code.intern(pool, q.text(2));
            int firstClient = -1;
            if (clients) {
                firstClient = clients->first(codeId);
                if (firstClient < 0) continue;
            }
            builder.add(q, columns, codeId, greeks, clients ? &*clients : nullptr, firstClient);
        }
    }
    tx.commit();
    return builder.finish();
}

}  // namespace positions::greeks
