#include "margin/span/livemargin.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/rounding.h"

namespace span {

namespace {

double sign(double x) {
    return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
}

// A quantity times a delta summed over contracts: a whole quantity times a delta of six decimals
// has six decimals, so the sum is settled to nine, which removes what binary arithmetic leaves
// behind (10 x 0.3 - 6 x 0.5 is 0, not 1e-16).
double settleDeltaQuantity(double x) {
    if (isNull(x) || std::fabs(x) >= 1e6) return roundHalfAway(x, 9);
    return std::nearbyint(x * 1e9) / 1e9;
}

// The rows of one member of the other exposure, summed per expiry and price.
class ExpiryPriceGroups {
public:
    void add(Day expiry, double price, double quantity) {
        for (Group& g : groups_) {
            if (g.expiry == expiry && sameGroup(g.price, price)) {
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
        double purchaseQuantity = 0, saleQuantity = 0, purchaseValue = 0, saleValue = 0;
    };
    Totals totals() const {
        Sum pq, sq, pv, sv;
        for (const Group& g : groups_) {
            const double q = g.quantity.value();
            pq.add(q > 0 ? q : 0.0);
            sq.add(q < 0 ? -q : 0.0);
            if (q > 0)
                pv.addProduct(q, g.price);
            else
                pv.add(0.0);
            if (q < 0)
                sv.addProduct(-q, g.price);
            else
                sv.add(0.0);
        }
        return {pq.value(), sq.value(), pv.value(), sv.value()};
    }

private:
    struct Group {
        Day expiry;
        double price;
        Sum quantity;
    };
    std::vector<Group> groups_;
};

// pct(x, d) of the exposure statements: d when the underlying's percentage is 0, else x.
double pct(const ExposureRate& rate, double x, double otherwise) {
    return rate.percent == 0 ? otherwise : x;
}

double percentOf(double value, double percent) {
    return settle(static_cast<long double>(value) * percent / 100);
}

// Member C1, futures outside the near months.
double otherFuturesExposure(const ExpiryPriceGroups::Totals& t, const ExposureRate& rate) {
    const double p = pct(rate, rate.percent, 3);
    const double v = t.purchaseQuantity <= t.saleQuantity ? t.purchaseValue : t.saleValue;
    const double spreadValue = roundHalfAway(settle(static_cast<long double>(v) * p / 100 / 3), 2);
    const double nonSpreadValue =
        t.saleQuantity == t.purchaseQuantity ? 0.0 : percentOf(std::fabs(t.saleValue - t.purchaseValue), p);
    return settle(static_cast<long double>(spreadValue) + nonSpreadValue);
}

// Members C2 and C3, sold options: the sold quantity at the underlying's price times the
// percentage (the out-of-the-money percentage for the listed series).
double soldOptionsExposure(const ExpiryPriceGroups::Totals& t, const ExposureRate& rate, bool outOfMoney) {
    const double p = outOfMoney ? pct(rate, rate.otmPercent, 5) : pct(rate, rate.percent, 3);
    const double w = t.purchaseQuantity < t.saleQuantity ? t.purchaseValue : t.saleValue;
    const double spreadValue = settle(static_cast<long double>(w) * 5 / 100);
    const double nonSpreadValue = percentOf(std::fabs(t.saleValue - t.purchaseValue), p);
    return settle(static_cast<long double>(spreadValue) + nonSpreadValue);
}

double firstPrice(const RiskParameters::Rows& rows) {
    return rows.empty() ? 0.0 : nvl(rows.front()->price, 0.0);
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
        Sum nov;
        deltaByExpiry_.clear();
        bool soldOption = false;
        bool future = false;
        for (const std::uint32_t* it = first; it != last; ++it) {
            const Position& p = all[*it];
            const int indexType = indexTypeId(p.instrumentType);
            const bool isFuture = p.optionType == "FX";
            future = future || isFuture;
            soldOption = soldOption || (p.quantity < 0 && (p.optionType == "CE" || p.optionType == "PE"));
            const int letter = p.optionType.empty() ? -1 : in_.risk.textId(p.optionType.substr(0, 1));
            // NVL(STRIKEPRICE, 0) on both sides of the join.
            const auto& rows = risk.contract(indexType, p.expiry, nvl(p.strike, 0.0), letter);
            if (rows.empty() && isFuture) nov.add(0.0);  // the outer join's empty row
            for (const RiskRow* r : rows) {
                scenarios.add(p.quantity, r->scenarios);
                if (isFuture)
                    nov.add(0.0);
                else
                    nov.addProduct(p.quantity, r->price);
                if (r->kind.empty()) deltaSum(p.expiry).addProduct(p.quantity, r->delta);
            }
            if (p.quantity < 0) {
                for (const RiskRow* r : risk.shortOptionRows(indexType)) {
                    scenarios.add(p.quantity, r->scenarios);
                    nov.addProduct(p.quantity, r->price);
                }
            }
        }

        // Spread quantity: the smaller of the bought and the sold delta-netted quantities over
        // the expiries whose netted quantity is not 0.
        Sum bought, sold;
        bool anyExpiry = false;
        for (const auto& [expiry, sum] : deltaByExpiry_) {
            const double q = settleDeltaQuantity(sum.value());
            if (isNull(q) || q == 0) continue;
            anyExpiry = true;
            bought.add(q > 0 ? q : 0.0);
            sold.add(q < 0 ? q : 0.0);
        }
        Sum intra, intra1;
        intra.add(0.0);
        intra1.add(0.0);
        int spreadChargeRows = 0;
        if (anyExpiry) {
            const double pur = bought.value();
            const double sale = std::fabs(sold.value());
            const double spreadQuantity = pur < sale ? pur : sale;
            if (spreadQuantity != 0) {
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
            nov.add(0.0);
        }
        m.scan = scenarios.scanRisk();
        m.intra = intra.value();
        m.intra1 = intra1.value();
        m.nov = nov.value();
        const double t = settle(static_cast<long double>(roundHalfAway(m.scan, 0)) + m.intra);
        m.span = settle(static_cast<long double>(t - m.som < 0 ? m.som : t) - m.nov);

        // ---- exposure
        Sum exposure;
        exposure.add(0.0);
        int exposureRows = 0;
        const auto rates = in_.rates.find(symbol);
        static const std::vector<ExposureRate> kNoRates;
        const std::vector<ExposureRate>& symbolRates =
            symbol.empty() || rates == in_.rates.end() ? kNoRates : rates->second;

        // Futures of the three near months, netted.
        bool anyFuture = false;
        double e1 = 0, e2 = 0, e3 = 0;
        for (const std::uint32_t* it = first; it != last; ++it) {
            const Position& p = all[*it];
            if (!startsWith(p.instrumentType, "FUT")) continue;
            anyFuture = true;
            if (p.expiry == kNoDay) continue;
            if (p.expiry == in_.near.first) e1 += p.quantity;
            if (p.expiry == in_.near.second) e2 += p.quantity;
            if (p.expiry == in_.near.third) e3 += p.quantity;
        }
        if (anyFuture && !symbolRates.empty()) {
            const NearMonthNetting netting = netNearMonths(e1, e2, e3);
            const double r1 = firstPrice(risk.futurePriceRows(in_.near.first));
            const double r2 = firstPrice(risk.futurePriceRows(in_.near.second));
            const double r3 = firstPrice(risk.futurePriceRows(in_.near.third));
            for (const ExposureRate& rate : symbolRates) {
                exposure.add(nearMonthExposure(netting, r1, r2, r3, nvl(rate.percent, 0)));
                ++exposureRows;
            }
        }

        // Futures of other months and sold options, per expiry and price. Without an exposure
        // rate none of them gives a row.
        Sum other;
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
                } else if (startsWith(p.instrumentType, "OPT") && p.quantity < 0) {
                    // A series with an empty part is in neither list (NULL is never IN a list).
                    if (symbol.empty() || p.optionType.empty() || p.expiry == kNoDay || isNull(p.strike))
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
            m.scan = nvl(m.scan, 0);
            m.nov = nvl(m.nov, 0);
            m.span = nvl(m.span, 0);
        }

        // ---- bought options only: a positive SPAN is not charged; then INTRA1 replaces INTRA.
        m.boughtOptionsOnly = !m.client.empty() && !symbol.empty() && !soldOption && !future;
        m.spanNew = m.span;
        if (m.boughtOptionsOnly && m.spanNew > 0) m.spanNew = 0;
        m.span = settle(static_cast<long double>(m.span) + m.intra1 - m.intra);
        m.spanNew = settle(static_cast<long double>(m.spanNew) + m.intra1 - m.intra);
        return m;
    }

private:
    // SUBSTR(INSTRUMENT_TYPE, 1, 3) as a text id of the risk rows.
    int indexTypeId(const std::string& instrumentType) const {
        if (startsWith(instrumentType, "FUT") && instrumentType.size() >= 3) return fut_;
        if (startsWith(instrumentType, "OPT") && instrumentType.size() >= 3) return opt_;
        return in_.risk.textId(instrumentType.substr(0, 3));
    }

    Sum& deltaSum(Day expiry) {
        for (auto& [day, sum] : deltaByExpiry_)
            if (day == expiry) return sum;
        deltaByExpiry_.emplace_back(expiry, Sum{});
        return deltaByExpiry_.back().second;
    }

    const LiveMarginInputs& in_;
    const int fut_;
    const int opt_;
    // Buffers reused from one client and symbol to the next.
    std::vector<std::pair<Day, Sum>> deltaByExpiry_;
    ExpiryPriceGroups otherFutures_, soldOptions_, soldOutOfMoney_;
};

}  // namespace

void OutOfMoneySeries::add(const std::string& symbol, Day expiry, double strike,
                           const std::string& optionType) {
    if (symbol.empty() || expiry == kNoDay || isNull(strike) || optionType.empty()) return;
    auto& series = symbols_[symbol].series_;
    const std::tuple<Day, double, std::string> item(expiry, strike == 0.0 ? 0.0 : strike, optionType);
    const auto at = std::lower_bound(series.begin(), series.end(), item);
    if (at == series.end() || *at != item) series.insert(at, item);
}

bool OutOfMoneySeries::Underlying::contains(Day expiry, double strike, const std::string& optionType) const {
    if (expiry == kNoDay || isNull(strike) || optionType.empty()) return false;
    const std::tuple<Day, double, const std::string&> item(expiry, strike == 0.0 ? 0.0 : strike, optionType);
    const auto at = std::lower_bound(series_.begin(), series_.end(), item);
    return at != series_.end() && std::get<0>(*at) == expiry && std::get<1>(*at) == std::get<1>(item) &&
           std::get<2>(*at) == optionType;
}

const OutOfMoneySeries::Underlying& OutOfMoneySeries::underlying(const std::string& symbol) const {
    static const Underlying kNone;
    const auto it = symbol.empty() ? symbols_.end() : symbols_.find(symbol);
    return it == symbols_.end() ? kNone : it->second;
}

bool OutOfMoneySeries::contains(const std::string& symbol, Day expiry, double strike,
                                const std::string& optionType) const {
    return underlying(symbol).contains(expiry, strike, optionType);
}

NearMonthNetting netNearMonths(double e1, double e2, double e3) {
    NearMonthNetting n;
    const auto net = [](double a, double b) {
        if (sign(a) == sign(b)) return 0.0;
        return std::fabs(a) >= std::fabs(b) ? -b : a;
    };
    n.n1 = net(e1, e2);
    e1 -= n.n1;
    e2 += n.n1;
    n.n2 = net(e2, e3);
    e2 -= n.n2;
    e3 += n.n2;
    n.n3 = net(e1, e3);
    n.unspread1 = e1 - n.n3;
    n.unspread2 = e2;
    n.unspread3 = e3 + n.n3;
    n.spread2 = n.n1;
    n.spread3 = n.n2 + n.n3;
    return n;
}

double nearMonthExposure(const NearMonthNetting& n, double price1, double price2, double price3,
                         double percent) {
    const auto term = [percent](long double quantity, double price) {
        return roundHalfAway(static_cast<double>(quantity * price * percent / 100), 2);
    };
    const long double total = static_cast<long double>(term(std::fabs(n.unspread1), price1)) +
                              term(std::fabs(n.unspread2), price2) + term(std::fabs(n.unspread3), price3) +
                              term(std::fabs(n.spread2) / 3.0L, price2) +
                              term(std::fabs(n.spread3) / 3.0L, price3);
    return settle(total);
}

std::vector<ClientSymbolMargin> computeLiveMargins(const std::vector<Position>& positions,
                                                   const LiveMarginInputs& inputs) {
    std::vector<std::uint32_t> order(positions.size());
    std::iota(order.begin(), order.end(), 0u);
    // By underlying first: one underlying's risk rows then stay in the cache for all its clients.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Position& x = positions[a];
        const Position& y = positions[b];
        if (const int c = x.symbol.compare(y.symbol); c != 0) return c < 0;
        return x.client < y.client;
    });
    std::vector<ClientSymbolMargin> result;
    GroupCalculator calculator(inputs);
    const std::uint32_t* begin = order.data();
    const std::uint32_t* end = begin + order.size();
    for (const std::uint32_t* first = begin; first != end;) {
        const Position& head = positions[*first];
        const std::uint32_t* last = first + 1;
        while (last != end && positions[*last].client == head.client &&
               positions[*last].symbol == head.symbol)
            ++last;
        result.push_back(calculator.compute(positions, first, last));
        first = last;
    }
    return result;
}

}  // namespace span
