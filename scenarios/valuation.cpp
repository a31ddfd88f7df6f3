/*
 * Computes a position line's mark-to-market and its result at each price of a ladder. A Valuer
 * prepares the ladders once from the settings; for each line it then derives the terms that all
 * prices share and works out one rate per price from them. LineValuer and the free functions are
 * thin entries to it, so whole lines, single rates and bare figures go through the same
 * arithmetic. Report fields and MTM take NULL as 0, while the rates are made from the untouched
 * figures so that a NULL there can show. Settings are read from the window's texts beforehand.
 */
#include "scenarios/valuation.h"

#include <memory>

namespace scenarios {

using core::Decimal;

namespace {

// One with two decimals, 0.01, so that the percentage is applied by an exact product and no
// division.
const Decimal kHundredth = Decimal::fromParts(1, 2);

// Steps of the percent ladder for price k (0-based): -8 .. -1, 0, +1 .. +9.
int percentSteps(int k) {
    // With a step of 2.5, k = 0 gives the factor 1 - 8 x 0.025 = 0.8, k = 8 gives 1 and k = 17
    // gives 1.225.
    return k - 8;
}

// The factor of the percent ladder's price k: 1 + steps x step / 100, exact.
Decimal percentFactor(const ValuationSettings& settings, int k) {
    return Decimal(1) + settings.percentStep * Decimal(percentSteps(k)) * kHundredth;
}

// The comparison is case-sensitive and looks at the start only.
bool isEur(const QString& scrip) {
    return scrip.startsWith(QLatin1String("EUR"));
}

Decimal orZero(const Decimal& value) {
    return value.valueOr(Decimal(0));
}

// A call: P - strike above the strike, else 0; without a strike there is no sign to compare
// and the call is worth 0.
Decimal callValue(const Decimal& strike, const Decimal& price) {
    // The NULL test comes first so that a missing strike is not compared. With strike 100, a price
    // of 105 gives 5, and a price of 100 gives 0.
    if (strike.isNull() || price.isNull()) return Decimal(0);
    return strike < price ? price - strike : Decimal(0);
}

// A put: strike - P up to the strike, else 0; NULL without a strike.
Decimal putValue(const Decimal& strike, const Decimal& price) {
    // Unlike a call, a put with a NULL operand stays NULL, and this carries into the line's rate.
    if (strike.isNull() || price.isNull()) return Decimal::null();
    return strike < price ? Decimal(0) : strike - price;
}

}  // namespace

// Stands outside the unnamed namespace because the header forward-declares it for LineValuer. It
// keeps a reference to the settings, which must outlive it, while the ladders are its own
// normalized copies.
class Valuer {
public:
    // The prices and factors without trailing zeros, so that products keep few decimals.
    explicit Valuer(const ValuationSettings& settings)
        : settings_(settings), multiplier_(settings.multiplier.normalized()) {
        for (int k = 0; k < kLadderSize; ++k) {
            factors_[k] = percentFactor(settings, k).normalized();
            prices_[k] = settings.prices[k].normalized();
            eurPrices_[k] = settings.eurPrices[k].normalized();
        }
    }

    // The symbol test comes before the ladder choice, so an EUR symbol uses its own prices in
    // either mode. A NULL FUT_RATE makes every price of the percent ladder 0.
    Decimal price(const PositionLine& line, int k) const {
        if (isEur(line.scrip)) return eurPrices_[k];
        if (settings_.percentLadder) return orZero(line.futRate) * factors_[k];
        return prices_[k];
    }

    ValuedLine value(const PositionLine& in) const {
        ValuedLine out;
        valueInto(in, out);
        return out;
    }

    // Writes straight into its place: a valued line is large, and a copy of each would cost
    // more than the valuation itself.
    void valueInto(const PositionLine& in, ValuedLine& out) const {
        // `in` must not be out.line itself: the fields are zeroed in the copy below, and the rates
        // still need the NULLs of `in`.
        out.line = in;
        PositionLine& l = out.line;
        for (Decimal* field :
             {&l.strike, &l.buyQty, &l.buyAvg, &l.buyValue, &l.saleQty, &l.saleAvg, &l.saleValue, &l.netQty,
              &l.avg, &l.netValue, &l.purBrok, &l.saleBrok, &l.brok, &l.clos, &l.futRate})
            *field = orZero(*field);
        out.finalValue = Decimal(0);
        // With NET_VALUE -1000, NET_QTY 10, CLOS 105 and multiplier 1, MTM is -1000 + 1050 = 50.
        out.mtm = l.netValue + l.netQty * l.clos * multiplier_;
        scenarios(figuresOf(in), out.rates);
    }

    void value(const LineFigures& in, Decimal& mtm, std::array<Decimal, kLadderSize>& rates) const {
        mtm = mtmOf(in);
        scenarios(in, rates);
    }

    // Replaces NULLs as it reads, so it gives the same MTM as valueInto() without needing a copy
    // of the line.
    Decimal mtmOf(const LineFigures& in) const {
        return orZero(in.netValue) + orZero(in.netQty) * orZero(in.clos) * multiplier_;
    }

    // Derives the terms anew on each call, which suits a single cell; scenarios() derives them
    // once for a whole ladder.
    Decimal rateOf(const LineFigures& in, int k) const { return rate(in, terms(in), k); }

private:
    enum class Kind { Call, Put, Underlying };

    // What every price of a line's ladder uses.
    struct Terms {
        bool null;          // NET_VALUE or NET_QTY NULL: every rate NULL
        bool futureLadder;  // the underlying on the percent ladder: one product per price
        Kind kind;
        bool eur;
        Decimal units;          // NET_QTY x M
        Decimal unitsAtFuture;  // units x F (futureLadder)
        Decimal future;         // F, NULL as 0
    };

    // The result holds references into the line, so it is good only while that line lives.
    static LineFigures figuresOf(const PositionLine& l) {
        return {l.scrip, l.exch, l.strike, l.netQty, l.netValue, l.clos, l.futRate};
    }

    Terms terms(const LineFigures& in) const {
        Terms t{};
        // A NULL NET_QTY carries through the product, so testing the units below covers it.
        t.units = in.netQty * multiplier_;
        t.null = in.netValue.isNull() || t.units.isNull();
        // The remaining terms keep their initial values here, so rate() must test `null` before it
        // reads them.
        if (t.null) return t;
        t.kind = in.exch == QLatin1String("CE")   ? Kind::Call
                 : in.exch == QLatin1String("PE") ? Kind::Put
                                                  : Kind::Underlying;
        t.eur = isEur(in.scrip);
        t.future = orZero(in.futRate).normalized();
        // EUR symbols are left out because their prices do not derive from FUT_RATE.
        t.futureLadder = t.kind == Kind::Underlying && !t.eur && settings_.percentLadder;
        if (t.futureLadder) t.unitsAtFuture = t.units * t.future;
        return t;
    }

    // RATEk = NET_VALUE + NET_QTY x M x V(P_k), from the line's own figures, NULLs and all.
    Decimal rate(const LineFigures& in, const Terms& t, int k) const {
        if (t.null) return Decimal::null();
        // Units x future is already made, leaving one product per price: NET_VALUE -1000, 10
        // units, future 100 and factor 1.09 give -1000 + 1000 x 1.09 = 90.
        if (t.futureLadder) return in.netValue + t.unitsAtFuture * factors_[k];
        const Decimal price =
            t.eur ? eurPrices_[k] : (settings_.percentLadder ? t.future * factors_[k] : prices_[k]);
        // A call without a strike adds 0 and its rate is NET_VALUE; a put without one gives a NULL
        // rate. Ten units of a call with strike 100 at price 105 and NET_VALUE -30 give -30 + 50 =
        // 20.
        switch (t.kind) {
            case Kind::Call:
                return in.netValue + t.units * callValue(in.strike, price);
            case Kind::Put:
                return in.netValue + t.units * putValue(in.strike, price);
            case Kind::Underlying:
                break;
        }
        return in.netValue + t.units * price;
    }

    void scenarios(const LineFigures& in, std::array<Decimal, kLadderSize>& rates) const {
        const Terms t = terms(in);
        for (int k = 0; k < kLadderSize; ++k) rates[k] = rate(in, t, k);
    }

    const ValuationSettings& settings_;
    Decimal multiplier_;
    std::array<Decimal, kLadderSize> factors_;
    std::array<Decimal, kLadderSize> prices_;
    std::array<Decimal, kLadderSize> eurPrices_;
};

// The Valuer is built on the member copy, not on the parameter, because it keeps a reference. This
// relies on settings_ being declared before valuer_.
LineValuer::LineValuer(const ValuationSettings& settings)
    : settings_(settings), valuer_(std::make_unique<const Valuer>(settings_)) {}

// Defined here because unique_ptr needs the complete Valuer to delete it, and the header only
// declares the name.
LineValuer::~LineValuer() = default;

void LineValuer::value(const PositionLine& line, ValuedLine& out) const {
    valuer_->valueInto(line, out);
}

void LineValuer::value(const LineFigures& line, Decimal& mtm, std::array<Decimal, kLadderSize>& rates) const {
    valuer_->value(line, mtm, rates);
}

Decimal LineValuer::mtm(const LineFigures& line) const {
    return valuer_->mtmOf(line);
}

Decimal LineValuer::rate(const LineFigures& line, int k) const {
    return valuer_->rateOf(line, k);
}

core::Outcome readValuationSettings(const ValuationInputs& inputs, ValuationSettings& settings) {
    core::Outcome outcome;
    // Returns the outcome with `changed` not set by this function, which is how a refusal differs
    // from the end of the function.
    const auto refuse = [&outcome](const QString& message) {
        outcome.addMessage(message, QStringLiteral("Validate"), msg::Icon::Information);
        return outcome;
    };
    // Starts from defaults, so values of an earlier reading do not linger in boxes that the
    // current mode skips.
    settings = ValuationSettings();
    settings.multiplier = segmentMultiplier(inputs.segment);
    settings.percentLadder = inputs.percentLadder;
    if (inputs.percentLadder) {
        const std::optional<Decimal> step = plainDecimal(inputs.percentStep);
        if (!step) return refuse(QStringLiteral("Rate Variations % (+/-) must be a number"));
        settings.percentStep = *step;
    }
    for (int k = 0; k < kLadderSize; ++k) {
        // value(k) gives an empty string past the end of a short list, where indexing would be out
        // of range.
        const QString text = inputs.prices.value(k);
        if (!inputs.percentLadder) {
            const std::optional<Decimal> price = plainDecimal(text);
            // Both %1 markers take the same number, counted from 1: k = 0 names Price 1 and
            // RATE1Text.
            if (!price) return refuse(QStringLiteral("Price %1 (RATE%1Text) must be a number").arg(k + 1));
            settings.prices[k] = *price;
        }
        // Read in both modes, since EUR symbols use this ladder whichever mode is on.
        settings.eurPrices[k] = leadingDecimal(inputs.eurPrices.value(k));
    }
    outcome.changed = true;
    return outcome;
}

// Prepares every ladder for a single price, so a loop over many lines is better served by one
// shared Valuer.
Decimal settlementPrice(const ValuationSettings& settings, const PositionLine& line, int k) {
    return Valuer(settings).price(line, k);
}

// Makes the same choice by `exch` as Valuer's rates do, but for one unit, without quantity or
// multiplier.
Decimal valueAtSettlement(const QString& exch, const Decimal& strike, const Decimal& price) {
    if (exch == QLatin1String("CE")) return callValue(strike, price);
    if (exch == QLatin1String("PE")) return putValue(strike, price);
    return price;
}

ValuedLine valueLine(const ValuationSettings& settings, const PositionLine& line) {
    return Valuer(settings).value(line);
}

std::vector<ValuedLine> valueLines(const ValuationSettings& settings,
                                   const std::vector<PositionLine>& lines) {
    // One Valuer serves all lines, and the results are sized beforehand so that each is written in
    // place at its line's index.
    const Valuer valuer(settings);
    std::vector<ValuedLine> valued(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) valuer.valueInto(lines[i], valued[i]);
    return valued;
}

}  // namespace scenarios
