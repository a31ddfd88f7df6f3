#include "margin/span/livemargin.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

using core::Decimal;
using core::DecimalSum;
using core::nvl;

namespace span {

namespace {

const Decimal kZero;
const Decimal kThree(3);

// x / 100, exactly: the decimal point moved by two places (the same value the division gives,
// without its 38-digit long division).
Decimal hundredth(const Decimal& x) {
    static const Decimal kOneHundredth = Decimal::fromParts(1, 2);
    return x * kOneHundredth;
}

// SIGN(x): -1, 0 or 1; NULL for NULL.
Decimal signOf(const Decimal& x) {
    return x.isNull() ? x : Decimal(x.sign());
}

// The rows of one member of the other exposure, summed per expiry and price (GROUP BY puts two
// NULL prices together).
class ExpiryPriceGroups {
public:
    void add(Day expiry, const Decimal& price, const Decimal& quantity) {
        for (Group& g : groups_) {
            if (g.expiry == expiry && g.price.sameAs(price)) {
                g.quantity.add(quantity);
                return;
            }
        }
        groups_.push_back({expiry, price, {}});
        groups_.back().quantity.add(quantity);
    }
    bool empty() const { return groups_.empty(); }
    void clear() { groups_.clear(); }

    // Bought and sold quantities and values over the groups: sums of the positive quantities
    // and of the amounts of the negative ones (0 where a group has none).
    struct Totals {
        Decimal purchaseQuantity, saleQuantity, purchaseValue, saleValue;
    };
    Totals totals() const {
        DecimalSum pq, sq, pv, sv;
        for (const Group& g : groups_) {
            const Decimal q = g.quantity.value();
            pq.add(q > kZero ? q : kZero);
            sq.add(q < kZero ? q.abs() : kZero);
            if (q > kZero)
                pv.addProduct(q, g.price);
            else
                pv.add(kZero);
            if (q < kZero)
                sv.addProduct(q.abs(), g.price);
            else
                sv.add(kZero);
        }
        return {pq.value(), sq.value(), pv.value(), sv.value()};
    }

private:
    struct Group {
        Day expiry;
        Decimal price;
        DecimalSum quantity;
    };
    std::vector<Group> groups_;
};

// pct(x, d) of the exposure statements: d when the underlying's percentage is 0, else x (NULL
// included).
const Decimal& pct(const ExposureRate& rate, const Decimal& x, const Decimal& otherwise) {
    return rate.percent == kZero ? otherwise : x;
}

// Member C1, futures outside the near months: a third of the percentage on the spread value
// (rounded to 2 decimals half away from zero, the database's ROUND, after the exact division),
// the full percentage on the rest (not rounded).
Decimal otherFuturesExposure(const ExpiryPriceGroups::Totals& t, const ExposureRate& rate) {
    static const Decimal kDefault(3);
    const Decimal& p = pct(rate, rate.percent, kDefault);
    const Decimal& v = t.purchaseQuantity <= t.saleQuantity ? t.purchaseValue : t.saleValue;
    const Decimal spreadValue = (hundredth(v * p) / kThree).round(2);
    const Decimal nonSpreadValue =
        t.saleQuantity == t.purchaseQuantity ? kZero : hundredth((t.saleValue - t.purchaseValue).abs() * p);
    return spreadValue + nonSpreadValue;
}

// Members C2 and C3, sold options: the sold quantity at the underlying's price times the
// percentage (the out-of-the-money percentage for the listed series).
Decimal soldOptionsExposure(const ExpiryPriceGroups::Totals& t, const ExposureRate& rate, bool outOfMoney) {
    static const Decimal kDefault(3);
    static const Decimal kOutOfMoneyDefault(5);
    static const Decimal kSpreadPercent(5);
    const Decimal& p =
        outOfMoney ? pct(rate, rate.otmPercent, kOutOfMoneyDefault) : pct(rate, rate.percent, kDefault);
    const Decimal& w = t.purchaseQuantity < t.saleQuantity ? t.purchaseValue : t.saleValue;
    const Decimal spreadValue = hundredth(w * kSpreadPercent);
    const Decimal nonSpreadValue = hundredth((t.saleValue - t.purchaseValue).abs() * p);
    return spreadValue + nonSpreadValue;
}

Decimal firstPrice(const RiskParameters::Rows& rows) {
    return rows.empty() ? kZero : nvl(rows.front()->price, kZero);
}

class GroupCalculator {
public:
    explicit GroupCalculator(const LiveMarginInputs& inputs)
        : in_(inputs), fut_(inputs.risk.textId("FUT")), opt_(inputs.risk.textId("OPT")) {}

    ClientSymbolMargin compute(const std::vector<Position>& all, const std::uint32_t* first,
                               const std::uint32_t* last) {
        const Position& head = all[*first];
        ClientSymbolMargin m;
        m.client = head.client;
        m.symbol = head.symbol;
        const std::string& symbol = head.symbol;
        const RiskParameters::Underlying& risk = in_.risk.underlying(symbol);

        // ---- SPAN: scan risk and net option value over the risk rows (and, for short
        // positions, the 'S' rows); delta-netted quantities per expiry for the spread charge.
        ScenarioSums scenarios;
        DecimalSum nov;
        deltaByExpiry_.clear();
        bool soldOption = false;
        bool future = false;
        for (const std::uint32_t* it = first; it != last; ++it) {
            const Position& p = all[*it];
            const int indexType = indexTypeId(p.instrumentType);
            const bool isFuture = p.optionType == "FX";
            const bool isShort = p.quantity < kZero;  // false for NULL, as TRN_QTY < 0
            future = future || isFuture;
            soldOption = soldOption || (isShort && (p.optionType == "CE" || p.optionType == "PE"));
            const int letter = p.optionType.empty() ? -1 : in_.risk.textId(p.optionType.substr(0, 1));
            // NVL(STRIKEPRICE, 0) on both sides of the join.
            const auto& rows = risk.contract(indexType, p.expiry, nvl(p.strike, kZero), letter);
            if (rows.empty() && isFuture) nov.add(kZero);  // the outer join's empty row
            for (const RiskRow* r : rows) {
                scenarios.add(p.quantity, r->scenarios);
                if (isFuture)
                    nov.add(kZero);
                else
                    nov.addProduct(p.quantity, r->price);
                if (r->kind.empty()) deltaSum(p.expiry).addProduct(p.quantity, r->delta);
            }
            if (isShort) {
                for (const RiskRow* r : risk.shortOptionRows(indexType)) {
                    scenarios.add(p.quantity, r->scenarios);
                    nov.addProduct(p.quantity, r->price);
                }
            }
        }

        // Spread quantity: the smaller of the bought and the sold delta-netted quantities over
        // the expiries whose netted quantity is not 0 (an empty sum drops out too).
        DecimalSum bought, sold;
        bool anyExpiry = false;
        for (const auto& [expiry, sum] : deltaByExpiry_) {
            const Decimal q = sum.value();
            if (!(q != kZero)) continue;
            anyExpiry = true;
            bought.add(q > kZero ? q : kZero);
            sold.add(q < kZero ? q : kZero);
        }
        DecimalSum intra, intra1;
        intra.add(kZero);
        intra1.add(kZero);
        int spreadChargeRows = 0;
        if (anyExpiry) {
            const Decimal pur = bought.value();
            const Decimal sale = sold.value().abs();
            const Decimal& spreadQuantity = pur < sale ? pur : sale;
            if (spreadQuantity != kZero) {
                for (const RiskRow* r : risk.spreadRows()) {
                    intra.addProduct(spreadQuantity, r->spread);
                    ++spreadChargeRows;
                }
                for (const RiskRow* r : risk.calendarRateRows()) {
                    intra1.addProduct(spreadQuantity, r->spread);
                    ++spreadChargeRows;
                }
            }
        }
        if (spreadChargeRows > 0) {  // the spread charge rows carry 0 in the other columns
            scenarios.addZeros();
            nov.add(kZero);
        }
        m.scan = scenarios.scanRisk();
        m.intra = intra.value();
        m.intra1 = intra1.value();
        m.nov = nov.value();
        // The scan risk rounded to rupees half away from zero (the database's ROUND) on its
        // exact value.
        const Decimal t = m.scan.round(0) + nvl(m.intra, kZero);
        m.span = (t - m.som < kZero ? m.som : t) - m.nov;

        // ---- exposure
        DecimalSum exposure;
        exposure.add(kZero);
        int exposureRows = 0;
        const auto rates = in_.rates.find(symbol);
        static const std::vector<ExposureRate> kNoRates;
        const std::vector<ExposureRate>& symbolRates =
            symbol.empty() || rates == in_.rates.end() ? kNoRates : rates->second;

        // Futures of the three near months, netted: E1 to E3 are SUM(CASE WHEN EXPIRYDATE = d
        // THEN TRN_QTY ELSE 0 END) over the futures rows.
        bool anyFuture = false;
        DecimalSum e1, e2, e3;
        for (const std::uint32_t* it = first; it != last; ++it) {
            const Position& p = all[*it];
            if (!startsWith(p.instrumentType, "FUT")) continue;
            anyFuture = true;
            const bool known = p.expiry != kNoDay;
            e1.add(known && p.expiry == in_.near.first ? p.quantity : kZero);
            e2.add(known && p.expiry == in_.near.second ? p.quantity : kZero);
            e3.add(known && p.expiry == in_.near.third ? p.quantity : kZero);
        }
        if (anyFuture && !symbolRates.empty()) {
            const NearMonthNetting netting = netNearMonths(e1.value(), e2.value(), e3.value());
            const Decimal r1 = firstPrice(risk.futurePriceRows(in_.near.first));
            const Decimal r2 = firstPrice(risk.futurePriceRows(in_.near.second));
            const Decimal r3 = firstPrice(risk.futurePriceRows(in_.near.third));
            for (const ExposureRate& rate : symbolRates) {
                exposure.add(nearMonthExposure(netting, r1, r2, r3, nvl(rate.percent, kZero)));
                ++exposureRows;
            }
        }

        // Futures of other months and sold options, per expiry and price. Without an exposure
        // rate none of them gives a row.
        DecimalSum other;
        int otherRows = 0;
        if (!symbolRates.empty()) {
            const OutOfMoneySeries::Underlying& listedSeries = in_.outOfMoney.underlying(symbol);
            otherFutures_.clear();
            soldOptions_.clear();
            soldOutOfMoney_.clear();
            for (const std::uint32_t* it = first; it != last; ++it) {
                const Position& p = all[*it];
                if (startsWith(p.instrumentType, "FUT")) {
                    // An empty near month makes the test "none of the three" unknown: no rows.
                    if (!in_.near.complete() || in_.near.contains(p.expiry)) continue;
                    for (const RiskRow* r : risk.futurePriceRows(p.expiry))
                        otherFutures_.add(p.expiry, r->price, p.quantity);
                } else if (startsWith(p.instrumentType, "OPT") && p.quantity < kZero) {
                    // A series with an empty part is in neither list (NULL is never IN a list).
                    if (symbol.empty() || p.optionType.empty() || p.expiry == kNoDay || p.strike.isNull())
                        continue;
                    const bool listed = listedSeries.contains(p.expiry, p.strike, p.optionType);
                    for (const RiskRow* r : risk.underlyingPriceRows())
                        (listed ? soldOutOfMoney_ : soldOptions_).add(p.expiry, r->price, p.quantity);
                }
            }
            const auto addMember = [&](const ExpiryPriceGroups& groups, auto&& valueOf) {
                if (groups.empty()) return;
                const ExpiryPriceGroups::Totals totals = groups.totals();
                for (const ExposureRate& rate : symbolRates) {
                    other.add(valueOf(totals, rate));
                    ++otherRows;
                }
            };
            addMember(otherFutures_, otherFuturesExposure);
            addMember(soldOptions_, [](const ExpiryPriceGroups::Totals& totals, const ExposureRate& rate) {
                return soldOptionsExposure(totals, rate, false);
            });
            addMember(soldOutOfMoney_, [](const ExpiryPriceGroups::Totals& totals, const ExposureRate& rate) {
                return soldOptionsExposure(totals, rate, true);
            });
        }
        if (otherRows > 0) {
            exposure.add(other.value());
            ++exposureRows;
        }
        m.exposure = exposure.value();

        // The exposure rows carry 0 in the SPAN columns: with them an empty SPAN sums to 0.
        if (exposureRows > 0) {
            m.scan = nvl(m.scan, kZero);
            m.nov = nvl(m.nov, kZero);
            m.span = nvl(m.span, kZero);
        }

        // ---- bought options only: a positive SPAN is not charged; then INTRA1 replaces INTRA.
        m.boughtOptionsOnly = !m.client.empty() && !symbol.empty() && !soldOption && !future;
        m.spanNew = m.span;
        if (m.boughtOptionsOnly && m.spanNew > kZero) m.spanNew = kZero;
        m.span = m.span + m.intra1 - m.intra;
        m.spanNew = m.spanNew + m.intra1 - m.intra;
        return m;
    }

private:
    // SUBSTR(INSTRUMENT_TYPE, 1, 3) as a text id of the risk rows.
    int indexTypeId(const std::string& instrumentType) const {
        if (startsWith(instrumentType, "FUT") && instrumentType.size() >= 3) return fut_;
        if (startsWith(instrumentType, "OPT") && instrumentType.size() >= 3) return opt_;
        return in_.risk.textId(instrumentType.substr(0, 3));
    }

    DecimalSum& deltaSum(Day expiry) {
        for (auto& [day, sum] : deltaByExpiry_)
            if (day == expiry) return sum;
        deltaByExpiry_.emplace_back(expiry, DecimalSum{});
        return deltaByExpiry_.back().second;
    }

    const LiveMarginInputs& in_;
    const int fut_;
    const int opt_;
    // Buffers reused from one client and symbol to the next.
    std::vector<std::pair<Day, DecimalSum>> deltaByExpiry_;
    ExpiryPriceGroups otherFutures_, soldOptions_, soldOutOfMoney_;
};

}  // namespace

bool OutOfMoneySeries::Underlying::before(const Series& a, const Series& b) {
    if (a.expiry != b.expiry) return a.expiry < b.expiry;
    if (a.strike != b.strike) return a.strike < b.strike;
    return a.optionType < b.optionType;
}

void OutOfMoneySeries::add(const std::string& symbol, Day expiry, const Decimal& strike,
                           const std::string& optionType) {
    if (symbol.empty() || expiry == kNoDay || strike.isNull() || optionType.empty()) return;
    auto& series = symbols_[symbol].series_;
    const Underlying::Series item{expiry, strike, optionType};
    const auto at = std::lower_bound(series.begin(), series.end(), item, Underlying::before);
    if (at == series.end() || Underlying::before(item, *at)) series.insert(at, item);
}

bool OutOfMoneySeries::Underlying::contains(Day expiry, const Decimal& strike,
                                            const std::string& optionType) const {
    if (expiry == kNoDay || strike.isNull() || optionType.empty()) return false;
    const Series item{expiry, strike, optionType};
    const auto at = std::lower_bound(series_.begin(), series_.end(), item, before);
    return at != series_.end() && !before(item, *at);
}

const OutOfMoneySeries::Underlying& OutOfMoneySeries::underlying(const std::string& symbol) const {
    static const Underlying kNone;
    const auto it = symbol.empty() ? symbols_.end() : symbols_.find(symbol);
    return it == symbols_.end() ? kNone : it->second;
}

bool OutOfMoneySeries::contains(const std::string& symbol, Day expiry, const Decimal& strike,
                                const std::string& optionType) const {
    return underlying(symbol).contains(expiry, strike, optionType);
}

NearMonthNetting netNearMonths(const Decimal& e1In, const Decimal& e2In, const Decimal& e3In) {
    NearMonthNetting n;
    // CASE WHEN SIGN(a) = SIGN(b) THEN 0 WHEN ABS(a) >= ABS(b) THEN -b ELSE a END
    const auto net = [](const Decimal& a, const Decimal& b) {
        if (signOf(a) == signOf(b)) return kZero;
        return a.abs() >= b.abs() ? -b : a;
    };
    Decimal e1 = e1In, e2 = e2In, e3 = e3In;
    n.n1 = net(e1, e2);
    e1 = e1 - n.n1;
    e2 = e2 + n.n1;
    n.n2 = net(e2, e3);
    e2 = e2 - n.n2;
    e3 = e3 + n.n2;
    n.n3 = net(e1, e3);
    n.unspread1 = e1 - n.n3;
    n.unspread2 = e2;
    n.unspread3 = e3 + n.n3;
    n.spread2 = n.n1;
    n.spread3 = n.n2 + n.n3;
    return n;
}

Decimal nearMonthExposure(const NearMonthNetting& n, const Decimal& price1, const Decimal& price2,
                          const Decimal& price3, const Decimal& percent) {
    const Decimal per = hundredth(percent);
    // ROUND(quantity x price x PER, 2), half away from zero (the database's ROUND).
    const auto term = [&per](const Decimal& quantity, const Decimal& price) {
        return (quantity * price * per).round(2);
    };
    return term(n.unspread1.abs(), price1) + term(n.unspread2.abs(), price2) +
           term(n.unspread3.abs(), price3) + term(n.spread2.abs() / kThree, price2) +
           term(n.spread3.abs() / kThree, price3);
}

std::vector<ClientSymbolMargin> computeLiveMargins(const std::vector<Position>& positions,
                                                   const LiveMarginInputs& inputs) {
    // The positions of one client and symbol together, by underlying first (one underlying's
    // risk rows then stay in the cache for all its clients). Each text gets a number in the
    // order first seen, equal texts the same one (two empty ones too, as GROUP BY puts NULLs
    // together), and the positions are sorted by those numbers: a sort of integers instead of
    // texts scattered over the positions.
    std::unordered_map<std::string_view, std::uint32_t> symbolIds, clientIds;
    const auto id = [](std::unordered_map<std::string_view, std::uint32_t>& ids, const std::string& text) {
        return ids.try_emplace(text, static_cast<std::uint32_t>(ids.size())).first->second;
    };
    struct Key {
        std::uint64_t group;  // symbol number, then client number
        std::uint32_t position;
    };
    std::vector<Key> keys(positions.size());
    for (std::uint32_t i = 0; i < positions.size(); ++i) {
        const Position& p = positions[i];
        keys[i] = {static_cast<std::uint64_t>(id(symbolIds, p.symbol)) << 32 | id(clientIds, p.client), i};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.group != b.group ? a.group < b.group : a.position < b.position;
    });
    std::vector<std::uint32_t> order(keys.size());
    // Where each client and symbol's positions begin in that order (and where the last ends), so
    // the rows get their room at once.
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        order[i] = keys[i].position;
        if (i == 0 || keys[i].group != keys[i - 1].group) bounds.push_back(i);
    }
    bounds.push_back(keys.size());
    std::vector<ClientSymbolMargin> result;
    result.reserve(bounds.size() - 1);
    GroupCalculator calculator(inputs);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::uint32_t* first = order.data() + bounds[i];
        try {
            result.push_back(calculator.compute(positions, first, order.data() + bounds[i + 1]));
        } catch (const std::overflow_error&) {
            ClientSymbolMargin& m = result.emplace_back();
            m.client = positions[*first].client;
            m.symbol = positions[*first].symbol;
            m.beyondExactRange = true;
        }
    }
    return result;
}

}  // namespace span
