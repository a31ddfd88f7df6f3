#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "margin/span/figures.h"

namespace span {

// One row of the exchange's SPAN risk parameters (system.repcat$_param_file). Its kind is given
// by `kind` (INSTRUMENT_TYPE) with the other keys:
//   risk row of a contract   kind empty, indexType FUT/OPT, the expiry, strike, callPut C/P
//   price row of a future    kind "C", indexType FUT, the expiry
//   price row of underlying  kind "C", indexType OPT, no expiry
//   spread row               kind empty, indexType OPT, no expiry (spread = INTRA rate)
//   'S' row                  kind "S", indexType OPT, no expiry (spread = INTRA1 rate)
struct RiskRow {
    std::string kind;                              // INSTRUMENT_TYPE
    std::string symbol;                            // SYMBOL
    std::string indexType;                         // INDEXTYPE
    Day expiry = kNoDay;                           // EXPDATE
    core::Decimal price = core::Decimal::null();   // PRICE
    RiskArray scenarios;                           // PARA01 to PARA16 (NULL unless given)
    core::Decimal spread = core::Decimal::null();  // SPREADVAL
    core::Decimal delta = core::Decimal::null();   // DELTA
    core::Decimal strike = core::Decimal::null();  // STRIKEPRICE
    std::string callPut;                           // CALLPUTFLAG
};

// The risk-parameter rows indexed by the ways the live margin refresh looks them up, by
// underlying first. Texts compare exactly (case included); an empty text matches nothing.
class RiskParameters {
public:
    using Rows = std::vector<const RiskRow*>;

    // The rows of one underlying.
    class Underlying {
    public:
        // Rows of any kind matching a contract: EXPDATE, NVL(STRIKEPRICE, 0), INDEXTYPE and
        // NVL(TRIM(CALLPUTFLAG), 'F') equal to the given values (text ids from textId()).
        const Rows& contract(int indexType, Day expiry, const core::Decimal& strike, int callPutLetter) const;
        // 'S' rows with the given INDEXTYPE, whatever their expiry.
        const Rows& shortOptionRows(int indexType) const;
        // Spread rows (kind empty, OPT, no expiry).
        const Rows& spreadRows() const { return spread_; }
        // 'S' rows with OPT and no expiry.
        const Rows& calendarRateRows() const { return calendarRate_; }
        // Price rows of the future of an expiry ('C', FUT).
        const Rows& futurePriceRows(Day expiry) const;
        // Price rows of the underlying ('C', OPT, no expiry).
        const Rows& underlyingPriceRows() const { return underlyingPrice_; }

        // The rows of one contract key.
        struct Contract {
            int indexType;
            int flag;
            Day expiry;
            core::Decimal strike;  // NVL(STRIKEPRICE, 0), never NULL
            Rows rows;
        };

    private:
        friend class RiskParameters;
        // Sorted by key and searched by halving: a few hundred contracts per underlying, looked
        // up once per position.
        std::vector<Contract> contracts_;
        std::unordered_map<int, Rows> shortOption_;
        std::unordered_map<Day, Rows> futurePrice_;
        Rows spread_;
        Rows calendarRate_;
        Rows underlyingPrice_;
    };

    RiskParameters() = default;
    explicit RiskParameters(std::vector<RiskRow> rows);
    RiskParameters(const RiskParameters&) = delete;
    RiskParameters& operator=(const RiskParameters&) = delete;
    RiskParameters(RiskParameters&&) = default;
    RiskParameters& operator=(RiskParameters&&) = default;

    // The rows of an underlying (none for an unknown or empty symbol).
    const Underlying& underlying(const std::string& symbol) const;
    // The id of an INDEXTYPE or call/put text of the rows; -1 for a text no row has.
    int textId(const std::string& text) const;

    std::size_t size() const { return rows_.size(); }

private:
    int internText(const std::string& text);

    std::vector<RiskRow> rows_;
    std::unordered_map<std::string, Underlying> underlyings_;
    std::unordered_map<std::string, int> texts_;
};

}  // namespace span
