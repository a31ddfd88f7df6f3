#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "scenarios/ladders.h"
#include "scenarios/positionsource.h"

// The valuation of position lines at expiry: the mark-to-market at the closing price and the
// profit or loss at eighteen settlement prices of the underlying.
namespace scenarios {

// The window's settings that the valuation reads.
struct ValuationSettings {
    core::Decimal multiplier = 1;                        // segmentMultiplier of Combo1
    bool percentLadder = true;                           // Check13 "Apply"
    core::Decimal percentStep = 1;                       // Text15: per cent per step of the percent ladder
    std::array<core::Decimal, kLadderSize> prices{};     // RATE1Text..RATE18Text
    std::array<core::Decimal, kLadderSize> eurPrices{};  // RT1Text..RT18Text: symbols beginning "EUR"
};

// The window's boxes as typed.
struct ValuationInputs {
    QString segment;            // Combo1
    bool percentLadder = true;  // Check13
    QString percentStep;        // Text15
    QStringList prices;         // RATE1Text..RATE18Text
    QStringList eurPrices;      // RT1Text..RT18Text
};

// Reads the boxes into `settings`: while the percent ladder is off every price box, while on
// Text15, must be a plain decimal. Changed when all were; otherwise the outcome holds one
// "Validate" message naming the box and `settings` is not to be used. The second ladder is read
// by its leading number (the window fills it).
core::Outcome readValuationSettings(const ValuationInputs& inputs, ValuationSettings& settings);

// A line as the report shows it: the fixed fields with NULL as 0 (the expiry and the texts as
// delivered), FINAL_VALUE 0, MTM, and RATE1..RATE18 (NULL where the line's NET_VALUE or
// NET_QTY is NULL, or a put's strike is).
struct ValuedLine {
    PositionLine line;
    core::Decimal finalValue;
    core::Decimal mtm;
    std::array<core::Decimal, kLadderSize> rates{};
};

// The settlement price k (0-based) of a line: the second ladder for a symbol beginning "EUR"
// (upper case), else the percent ladder around the line's FUT_RATE (NULL as 0), else price box k.
core::Decimal settlementPrice(const ValuationSettings& settings, const PositionLine& line, int k);
// The value at settlement of one unit: a call P - strike above the strike, a put strike - P
// below it, 0 otherwise; anything else the price itself. NULL for a put without a strike.
core::Decimal valueAtSettlement(const QString& exch, const core::Decimal& strike, const core::Decimal& price);

ValuedLine valueLine(const ValuationSettings& settings, const PositionLine& line);

// What the valuation reads of a line (NULLs as the line has them).
struct LineFigures {
    const QString& scrip;
    const QString& exch;
    const core::Decimal& strike;
    const core::Decimal& netQty;
    const core::Decimal& netValue;
    const core::Decimal& clos;
    const core::Decimal& futRate;
};

class Valuer;
// Values lines one at a time into a place the caller keeps: a grid fill values each line into
// one reused ValuedLine and turns it into its row, never holding every valued line at once.
class LineValuer {
public:
    explicit LineValuer(const ValuationSettings& settings);
    ~LineValuer();
    LineValuer(const LineValuer&) = delete;
    LineValuer& operator=(const LineValuer&) = delete;

    void value(const PositionLine& line, ValuedLine& out) const;
    // MTM and RATE1..RATE18 alone, as value() gives them, from the figures they read.
    void value(const LineFigures& line, core::Decimal& mtm,
               std::array<core::Decimal, kLadderSize>& rates) const;
    // MTM, and RATE k+1 (k 0-based), one at a time.
    core::Decimal mtm(const LineFigures& line) const;
    core::Decimal rate(const LineFigures& line, int k) const;

private:
    ValuationSettings settings_;
    std::unique_ptr<const Valuer> valuer_;
};

std::vector<ValuedLine> valueLines(const ValuationSettings& settings, const std::vector<PositionLine>& lines);

}  // namespace scenarios
