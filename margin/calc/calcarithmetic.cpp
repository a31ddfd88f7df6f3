/*
 * Turns what-if positions and the exchange's risk rows into SPAN and exposure figures, one
 * underlying at a time. Calculator::calculate gathers positions and rows by symbol, then passes
 * each bundle to helpers for the scan part, the net option value, the calendar spread charge and
 * the exposure. The scan part has to run first: it sets the flag that decides whether a spread
 * charge is computed, and the Calculator carries that flag on to the next underlying. The spread
 * charge and the exposure take the first fitting risk row, so the stored order of the rows affects
 * the result.
 */
#include "margin/calc/calcarithmetic.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace margincalc {

using core::Decimal;
using core::DecimalSum;
using span::Day;
using span::kNoDay;
using span::RiskRow;

namespace {

// SUBSTR(insType, 1, 3) = indexType.
bool indexTypeOf(const std::string& insType, const std::string& indexType) {
    // "FUTURE" matches "FUT"; a type shorter than three letters is compared whole, so "FU" does
    // not.
    return insType.compare(0, 3, indexType) == 0;
}

// The first letter of NVL(text, 'F').
char letterOr(const std::string& text, char otherwise) {
    return text.empty() ? otherwise : text.front();
}

// Null counts like 0, so a missing price, spread or strike rules a row out just as a 0 does.
bool nonZero(const Decimal& x) {
    return !x.isNull() && !x.isZero();
}

bool isFuture(const Position& p) {
    return span::startsWith(p.insType, "FUT");
}
bool isOption(const Position& p) {
    return span::startsWith(p.insType, "OPT");
}

// The positions and risk rows of one underlying.
struct Underlying {
    // Borrowed pointers into the caller's Inputs, valid only while calculate runs; the rows keep
    // their stored order.
    std::vector<const Position*> positions;
    std::vector<const RiskRow*> rows;
};

// SPAN scan part: per expiry group ('1' the non-spread expiry, '2' the rest) the worst of the
// sixteen scenario sums against the group's short option minimum.
Decimal scanPart(const Underlying& u, Day nonSpread, bool& somFlag) {
    struct Group {
        span::ScenarioSums sums;
        // Set once a risk row contributes; a group can also be present through its short option
        // minimum alone.
        bool risk = false;
        DecimalSum som;
        bool present = false;
    };
    Group groups[2];
    // Without a non-spread expiry everything falls into index 1, the group that also decides
    // somFlag.
    const auto groupOf = [nonSpread](Day expiry) {
        return nonSpread != kNoDay && expiry == nonSpread ? 0 : 1;
    };

    // Risk arrays: the positions matching each risk row, netted per row.
    for (const RiskRow* r : u.rows) {
        if (!isRiskRow(*r) || r->expiry == kNoDay) continue;
        const bool futureRow = r->indexType == "FUT" && r->kind.empty();
        // An option row needs a price here even when it has no kind; isRiskRow asks for one only
        // with kind 'C'.
        const bool optionRow = r->indexType == "OPT" && nonZero(r->price);
        if (!futureRow && !optionRow) continue;
        const char flag = letterOr(r->callPut, 'F');
        DecimalSum net;
        for (const Position* c : u.positions) {
            if (c->expiry != r->expiry || !indexTypeOf(c->insType, r->indexType)) continue;
            if (optionRow && (!(c->strike == r->strike) || letterOr(c->optionType, 'F') != flag)) continue;
            net.add(c->netPos);
        }
        const Decimal n = net.value();
        // Positions that cancel out, such as +50 and -50, add nothing and do not make their group
        // present.
        if (!nonZero(n)) continue;
        Group& g = groups[groupOf(r->expiry)];
        g.sums.add(n, r->scenarios);
        g.risk = g.present = true;
    }

    // Short option minimum: the net short option series against every 'S' rate of the underlying.
    std::map<Decimal, int> rates;  // rate -> rows with that rate
    // Each occurrence of a rate weighs in. A net of -50 against rate 2 on two rows and rate 3 on
    // one row gives -50 * 2 * 2 + -50 * 1 * 3 = -350, taken as 350 further down.
    for (const RiskRow* r : u.rows)
        if (r->kind == "S" && r->indexType == "OPT" && !r->spread.isNull()) ++rates[r->spread];
    if (!rates.empty()) {
        std::map<std::tuple<int, Day, std::string, std::string>, DecimalSum> series;
        for (const Position* c : u.positions) {
            if (!isOption(*c)) continue;
            // The strike enters the key as normalized text, so 100 and 100.00 share a series and a
            // null strike becomes the empty text.
            series[{groupOf(c->expiry), c->expiry,
                    c->strike.isNull() ? std::string() : c->strike.normalized().toString(), c->optionType}]
                .add(c->netPos);
        }
        for (const auto& [key, sum] : series) {
            const Decimal n = sum.value();
            // Net long series are passed over, so they cannot offset a short one.
            if (n.isNull() || !(n < Decimal(0))) continue;
            Group& g = groups[std::get<0>(key)];
            for (const auto& [rate, count] : rates) g.som.add(n * Decimal(count) * rate);
            g.present = true;
        }
    }

    Decimal total(0);
    for (int flag = 0; flag < 2; ++flag) {
        Group& g = groups[flag];
        if (!g.present) continue;
        if (!g.risk) g.sums.addZeros();
        // The worst sum can be negative, but the minimum is an absolute value, so a group adds at
        // least 0 to the total.
        Decimal worst = g.sums.sum(0).valueOr(Decimal(0));
        for (int i = 1; i < span::kScenarios; ++i) {
            const Decimal x = g.sums.sum(i).valueOr(Decimal(0));
            if (x > worst) worst = x;
        }
        const Decimal minimum = g.som.value().valueOr(Decimal(0)).abs();
        total = total + (worst > minimum ? worst : minimum);
        // A worst sum of 900 against a minimum of 350 adds 900 and clears the flag; a tie clears
        // it as well.
        if (flag == 1) somFlag = minimum > worst;
    }
    return total;
}

// Net option value: net quantity times option price over the option positions.
Decimal netOptionValue(const Underlying& u) {
    // Each matching risk row contributes. A net of -50 at price 12 gives -600, and because
    // calculate subtracts this value, a short option raises the SPAN.
    DecimalSum nov;
    for (const Position* c : u.positions) {
        if (!isOption(*c) || c->optionType.empty()) continue;
        for (const RiskRow* r : u.rows) {
            if (!isRiskRow(*r) || r->indexType != "OPT" || r->callPut.empty() ||
                r->callPut.front() != c->optionType.front() || r->expiry != c->expiry ||
                !(r->strike == c->strike))
                continue;
            nov.add(c->netPos * r->price);
        }
    }
    return nov.value().valueOr(Decimal(0));
}

// Calendar spread charge: the smaller of the short and the long delta over the expiries (the
// non-spread expiry left out) times the underlying's spread rate, rounded half away from zero.
Decimal spreadCharge(const Underlying& u, Day nonSpread) {
    std::set<Day> expiries;
    for (const Position* c : u.positions)
        if (c->expiry != kNoDay && (nonSpread == kNoDay || c->expiry != nonSpread))
            expiries.insert(c->expiry);
    // A spread needs two different expiries; with fewer there is no charge.
    if (expiries.size() <= 1) return Decimal(0);

    Decimal rate = Decimal::null();
    for (const RiskRow* r : u.rows) {
        // A row without kind, or one a live refresh would leave without kind.
        if (r->indexType == "OPT" && isRiskRow(*r) && nonZero(r->spread)) {
            rate = r->spread;
            break;
        }
    }
    if (rate.isNull()) return Decimal(0);

    // Net quantity per (expiry, index type, delta), kept when not 0.
    std::map<std::tuple<Day, std::string, Decimal, bool>, DecimalSum> groups;
    // Positions are matched to risk rows only to learn their delta. Those sharing expiry, index
    // type and delta are netted together, whatever their strikes.
    for (const Position* c : u.positions) {
        if (c->expiry == kNoDay || (nonSpread != kNoDay && c->expiry == nonSpread)) continue;
        const bool future = isFuture(*c);
        for (const RiskRow* r : u.rows) {
            if (!isRiskRow(*r) || r->expiry != c->expiry || !(r->strike == c->strike) ||
                !indexTypeOf(c->insType, r->indexType) ||
                letterOr(c->optionType, 'F') != letterOr(r->callPut, 'F'))
                continue;
            if (!future && r->indexType != "OPT") continue;
            // The last key part keeps a null delta apart from a real delta of 0, since both have 0
            // in the third part.
            groups[{c->expiry, r->indexType, r->delta.valueOr(Decimal(0)), r->delta.isNull()}].add(c->netPos);
        }
    }
    std::map<Day, DecimalSum> perExpiry;
    bool any = false;
    for (const auto& [key, sum] : groups) {
        const Decimal n = sum.value();
        if (!nonZero(n)) continue;
        any = true;
        const auto& [expiry, indexType, delta, deltaNull] = key;
        // A future counts its quantity; an option its quantity times its delta.
        const bool futureGroup = indexType == "FUT";
        perExpiry[expiry].add(futureGroup ? n : (deltaNull ? Decimal::null() : n * delta));
    }
    if (!any) return Decimal(0);
    Decimal shortDelta(0);
    Decimal longDelta(0);
    // With rate 5, a net of +100 in one expiry and -60 in another gives long 100, short 60, and a
    // charge of 60 * 5 = 300.
    for (const auto& [expiry, sum] : perExpiry) {
        const Decimal q = sum.value();
        if (q.isNull()) continue;
        if (q < Decimal(0)) shortDelta = shortDelta + q.abs();
        if (q > Decimal(0)) longDelta = longDelta + q;
    }
    const Decimal netted = shortDelta < longDelta ? shortDelta : longDelta;
    return (netted * rate).round(0);
}

// Only kind 'C' rows with a price other than 0 qualify. Passing kNoDay as the expiry finds the row
// without one, which exposure uses for the underlying's price.
const RiskRow* firstPriceRow(const Underlying& u, const char* indexType, Day expiry) {
    for (const RiskRow* r : u.rows)
        if (r->kind == "C" && r->indexType == indexType && r->expiry == expiry && nonZero(r->price)) return r;
    return nullptr;
}

// Exposure margin: futures after calendar netting (a third of the rate on the netted quantity at
// the later leg's price, the full rate on the rest) and short options at the underlying's price.
Decimal exposure(const Underlying& u, const Decimal& rate, Day positionDate, bool nonSpreadGiven) {
    if (positionDate == kNoDay) return Decimal(0);
    const Decimal hundred(100);
    const Decimal threeHundred(300);

    // The map sorts the legs by expiry, the ascending order netCalendarLegs requires.
    std::map<Day, DecimalSum> futureLegs;
    for (const Position* c : u.positions)
        if (isFuture(*c) && c->expiry != kNoDay && c->expiry >= positionDate)
            futureLegs[c->expiry].add(c->netPos);
    std::vector<Day> days;
    std::vector<Decimal> legs;
    for (const auto& [day, sum] : futureLegs) {
        const Decimal q = sum.value();
        // Zero legs are dropped from both vectors together, so an index into legs also finds its
        // day in days.
        if (!nonZero(q)) continue;
        days.push_back(day);
        legs.push_back(q);
    }
    DecimalSum f;
    // With legs +100 and -60, rate 3 and a later price of 200, the netted 60 adds 60 * 3 * 200 /
    // 300 = 120. The remaining 40 is charged in the loop below: at its own price of 210 it adds 40
    // * 3 * 210 / 100 = 252.
    netCalendarLegs(legs, nonSpreadGiven ? 1 : 0, [&](std::size_t k, const Decimal& n) {
        if (const RiskRow* p = firstPriceRow(u, "FUT", days[k])) f.add(n * rate * p->price / threeHundred);
    });
    for (std::size_t i = 0; i < legs.size(); ++i) {
        if (legs[i].isZero()) continue;
        if (const RiskRow* p = firstPriceRow(u, "FUT", days[i]))
            f.add(legs[i].abs() * rate * p->price / hundred);
    }

    std::map<std::tuple<Day, std::string, std::string>, DecimalSum> series;
    for (const Position* c : u.positions) {
        if (!isOption(*c) || c->expiry == kNoDay || c->expiry < positionDate) continue;
        series[{c->expiry, c->optionType,
                c->strike.isNull() ? std::string() : c->strike.normalized().toString()}]
            .add(c->netPos);
    }
    // Only net short series count: -50 in one and +30 in another leave a short quantity of 50.
    Decimal shortQuantity(0);
    for (const auto& [key, sum] : series) {
        const Decimal q = sum.value();
        if (!q.isNull() && q < Decimal(0)) shortQuantity = shortQuantity + q.abs();
    }
    if (const RiskRow* p = firstPriceRow(u, "OPT", kNoDay); p != nullptr && !shortQuantity.isZero())
        f.add(shortQuantity * rate * p->price / hundred);
    return f.value().valueOr(Decimal(0));
}

}  // namespace

// A kind 'C' row for a future is no risk row; it serves only as a price source through
// firstPriceRow.
bool isRiskRow(const RiskRow& row) {
    if (row.kind.empty()) return true;
    return row.kind == "C" && row.indexType == "OPT" && nonZero(row.strike) && nonZero(row.price);
}

Result Calculator::calculate(const Inputs& in) {
    // Positions without an instrument are left out, and risk rows of symbols without a position
    // are ignored. The sorted map also fixes the order in which the flag passes between
    // underlyings.
    std::map<std::string, Underlying> underlyings;  // in symbol order
    for (const Position& p : in.positions)
        if (!p.instrument.empty()) underlyings[p.instrument].positions.push_back(&p);
    for (const RiskRow& r : in.riskRows) {
        auto it = underlyings.find(r.symbol);
        if (it != underlyings.end()) it->second.rows.push_back(&r);
    }

    Result result;
    DecimalSum spanTotal;
    DecimalSum exposureTotal;
    // Starting from 0 gives both totals a value even when there is no underlying.
    spanTotal.add(Decimal(0));
    exposureTotal.add(Decimal(0));
    for (const auto& [symbol, u] : underlyings) {
        InstrumentFigures figures;
        figures.instrument = symbol;
        // This call updates somFlag_, which the spread line below reads, so the two must not be
        // swapped.
        figures.scan = scanPart(u, in.nonSpreadExpiry, somFlag_);
        figures.nov = netOptionValue(u);
        figures.spread = somFlag_ ? Decimal(0) : spreadCharge(u, in.nonSpreadExpiry);
        figures.somGoverns = somFlag_;
        const auto rate = in.exposureRates.find(symbol);
        // A missing or null rate counts as 0, which leaves the underlying without exposure.
        const Decimal r = rate == in.exposureRates.end() ? Decimal(0) : rate->second.valueOr(Decimal(0));
        figures.exposure = exposure(u, r, in.positionDate, in.nonSpreadExpiry != kNoDay);
        // A scan of 900, a net option value of -600 and a spread of 300 add 900 + 600 + 300 =
        // 1800.
        spanTotal.add(figures.scan - figures.nov + figures.spread);
        exposureTotal.add(figures.exposure);
        result.instruments.push_back(std::move(figures));
    }
    result.span = spanTotal.value();
    result.exposure = exposureTotal.value();
    return result;
}

}  // namespace margincalc
