#include "scenarios/valuation.h"

#include <memory>

namespace scenarios {

using core::Decimal;

namespace {

const Decimal kHundredth = Decimal::fromParts(1, 2);

// Steps of the percent ladder for price k (0-based): -8 .. -1, 0, +1 .. +9.
int percentSteps(int k) {
    return k - 8;
}

// The factor of the percent ladder's price k: 1 + steps x step / 100, exact.
Decimal percentFactor(const ValuationSettings& settings, int k) {
    return Decimal(1) + settings.percentStep * Decimal(percentSteps(k)) * kHundredth;
}

bool isEur(const QString& scrip) {
    return scrip.startsWith(QLatin1String("EUR"));
}

Decimal orZero(const Decimal& value) {
    return value.valueOr(Decimal(0));
}

// A call: P - strike above the strike, else 0; without a strike there is no sign to compare
// and the call is worth 0.
Decimal callValue(const Decimal& strike, const Decimal& price) {
    if (strike.isNull() || price.isNull()) return Decimal(0);
    return strike < price ? price - strike : Decimal(0);
}

// A put: strike - P up to the strike, else 0; NULL without a strike.
Decimal putValue(const Decimal& strike, const Decimal& price) {
    if (strike.isNull() || price.isNull()) return Decimal::null();
    return strike < price ? Decimal(0) : strike - price;
}

}  // namespace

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
        out.line = in;
        PositionLine& l = out.line;
        for (Decimal* field :
             {&l.strike, &l.buyQty, &l.buyAvg, &l.buyValue, &l.saleQty, &l.saleAvg, &l.saleValue, &l.netQty,
              &l.avg, &l.netValue, &l.purBrok, &l.saleBrok, &l.brok, &l.clos, &l.futRate})
            *field = orZero(*field);
        out.finalValue = Decimal(0);
        out.mtm = l.netValue + l.netQty * l.clos * multiplier_;
        scenarios(in, out.rates);
    }

private:
    enum class Kind { Call, Put, Underlying };

    // RATEk = NET_VALUE + NET_QTY x M x V(P_k), from the line's own figures, NULLs and all.
    void scenarios(const PositionLine& in, std::array<Decimal, kLadderSize>& rates) const {
        const Decimal units = in.netQty * multiplier_;
        if (in.netValue.isNull() || units.isNull()) {
            rates.fill(Decimal::null());
            return;
        }
        const Kind kind = in.exch == QLatin1String("CE")   ? Kind::Call
                          : in.exch == QLatin1String("PE") ? Kind::Put
                                                           : Kind::Underlying;
        const bool eur = isEur(in.scrip);
        if (kind == Kind::Underlying && !eur && settings_.percentLadder) {
            // The underlying at F x factor: one product per price.
            const Decimal unitsAtFuture = units * orZero(in.futRate).normalized();
            for (int k = 0; k < kLadderSize; ++k) rates[k] = in.netValue + unitsAtFuture * factors_[k];
            return;
        }
        const Decimal future = orZero(in.futRate).normalized();
        for (int k = 0; k < kLadderSize; ++k) {
            const Decimal price =
                eur ? eurPrices_[k] : (settings_.percentLadder ? future * factors_[k] : prices_[k]);
            Decimal v;
            switch (kind) {
                case Kind::Call:
                    v = callValue(in.strike, price);
                    break;
                case Kind::Put:
                    v = putValue(in.strike, price);
                    break;
                case Kind::Underlying:
                    v = price;
                    break;
            }
            rates[k] = in.netValue + units * v;
        }
    }

    const ValuationSettings& settings_;
    Decimal multiplier_;
    std::array<Decimal, kLadderSize> factors_;
    std::array<Decimal, kLadderSize> prices_;
    std::array<Decimal, kLadderSize> eurPrices_;
};

LineValuer::LineValuer(const ValuationSettings& settings)
    : settings_(settings), valuer_(std::make_unique<const Valuer>(settings_)) {}

LineValuer::~LineValuer() = default;

void LineValuer::value(const PositionLine& line, ValuedLine& out) const {
    valuer_->valueInto(line, out);
}

std::optional<ValuationSettings> readValuationSettings(const ValuationInputs& inputs, QString* error) {
    ValuationSettings settings;
    settings.multiplier = segmentMultiplier(inputs.segment);
    settings.percentLadder = inputs.percentLadder;
    if (inputs.percentLadder) {
        const std::optional<Decimal> step = plainDecimal(inputs.percentStep);
        if (!step) {
            if (error) *error = QStringLiteral("Rate Variations % (+/-) must be a number");
            return std::nullopt;
        }
        settings.percentStep = *step;
    }
    for (int k = 0; k < kLadderSize; ++k) {
        const QString text = inputs.prices.value(k);
        if (!inputs.percentLadder) {
            const std::optional<Decimal> price = plainDecimal(text);
            if (!price) {
                if (error) *error = QStringLiteral("Price %1 (RATE%1Text) must be a number").arg(k + 1);
                return std::nullopt;
            }
            settings.prices[k] = *price;
        }
        settings.eurPrices[k] = leadingDecimal(inputs.eurPrices.value(k));
    }
    return settings;
}

Decimal settlementPrice(const ValuationSettings& settings, const PositionLine& line, int k) {
    return Valuer(settings).price(line, k);
}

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
    const Valuer valuer(settings);
    std::vector<ValuedLine> valued(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) valuer.valueInto(lines[i], valued[i]);
    return valued;
}

}  // namespace scenarios
