#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "margin/span/figures.h"
#include "margin/span/riskparameters.h"

// The SPAN and exposure margin of the live margin refresh, per client (or pseudo-client) and
// underlying, from the open positions and the exchange's risk parameters. The figures are those
// of the refresh's statements, NULLs and rounding included, computed in exact decimals as the
// database computes them (a netted portfolio's scenario sum of 409.5 stays 409.5 and its ROUND
// is 410, where binary arithmetic lands on 409.49999... and loses a rupee):
//
//  SPAN      scan risk (the greatest of the sixteen scenario sums over the positions' risk
//            arrays), rounded to a whole number half away from zero, plus the calendar spread
//            charge INTRA at the spread rows' rate, less the net option value; the short option
//            minimum is carried as 0. The 'S' rows' risk arrays count for short options, and the
//            'S' rows' rate gives INTRA1, which finally replaces INTRA.
//  exposure  futures of the three near months after netting their calendar spreads (a third of
//            the percentage on spread quantities), futures of other months, and sold options
//            (the out-of-the-money percentage for the listed series).
//
// The live refresh reads the 'S' rows this way only; the what-if calculator has its own rules.
namespace span {

// One open position: a row of SYSADM.MARGIN_TRN. Empty texts are NULL.
struct Position {
    std::string client;          // CLIENTCODE
    std::string symbol;          // SYMBOL
    std::string instrumentType;  // FUTIDX, FUTSTK, OPTIDX, OPTSTK
    Day expiry = kNoDay;         // EXPIRYDATE
    core::Decimal strike;        // STRIKEPRICE (may be NULL)
    std::string optionType;      // CE, PE, FX
    core::Decimal quantity;      // TRN_QTY, the net signed quantity (may be NULL)
};

// One row of SYSADM.FOMTMPER: the exposure-margin percentages of an underlying.
struct ExposureRate {
    core::Decimal percent = core::Decimal::null();     // MTMVALPER
    core::Decimal otmPercent = core::Decimal::null();  // OTM, for the listed out-of-the-money series
};
// By underlying (INSTRUMENT). The refresh expects one row per underlying; a second row counts
// the underlying's exposure a second time, as the database's join does.
using ExposureRates = std::unordered_map<std::string, std::vector<ExposureRate>>;

// The option series of SYSADM.OTM_POSITION (deep out of the money).
class OutOfMoneySeries {
public:
    // A series with an empty part is never matched.
    void add(const std::string& symbol, Day expiry, const core::Decimal& strike,
             const std::string& optionType);
    bool contains(const std::string& symbol, Day expiry, const core::Decimal& strike,
                  const std::string& optionType) const;

    // The series of one underlying.
    class Underlying {
    public:
        bool contains(Day expiry, const core::Decimal& strike, const std::string& optionType) const;

    private:
        friend class OutOfMoneySeries;
        struct Series {
            Day expiry;
            core::Decimal strike;  // never NULL; compared by value
            std::string optionType;
        };
        static bool before(const Series& a, const Series& b);
        std::vector<Series> series_;  // sorted, each once
    };
    const Underlying& underlying(const std::string& symbol) const;

private:
    std::unordered_map<std::string, Underlying> symbols_;
};

// The three near expiries of the NIFTY futures (Text6, Text26, Text27); kNoDay when empty.
struct NearExpiries {
    Day first = kNoDay;
    Day second = kNoDay;
    Day third = kNoDay;
    bool complete() const { return first != kNoDay && second != kNoDay && third != kNoDay; }
    bool contains(Day day) const { return day != kNoDay && (day == first || day == second || day == third); }
};

struct LiveMarginInputs {
    const RiskParameters& risk;
    const ExposureRates& rates;
    const OutOfMoneySeries& outOfMoney;
    NearExpiries near;
};

// One row of SYSADM.FOMARG, its figures exact as the database's statement gives them (NULL where
// it gives NULL).
struct ClientSymbolMargin {
    std::string client;
    std::string symbol;
    core::Decimal scan = core::Decimal::null();  // SCAN
    core::Decimal som;                           // SOM (always 0)
    core::Decimal intra;                         // INTRA, spread charge at the spread rows' rate
    core::Decimal intra1;                        // INTRA1, spread charge at the 'S' rows' rate
    core::Decimal nov = core::Decimal::null();   // NOV, net option value
    core::Decimal span = core::Decimal::null();  // SPAN, with INTRA1 in place of INTRA
    core::Decimal exposure;                      // EXPO_MGN
    core::Decimal todayPremium;                  // TODAY_PREM_VALUE
    core::Decimal deliveryMargin;                // DELVMGN
    core::Decimal cashMargin;                    // CASHMARGIN
    core::Decimal spanNew =
        core::Decimal::null();       // SPAN_NEW: SPAN, but 0 for a positive SPAN of bought options alone
    bool boughtOptionsOnly = false;  // FLAG '*'
    // A sum or product of the figures went beyond the 38 digits of an exact decimal (an absurd
    // quantity or percentage): the row carries no figures, and the refresh leaves its client out.
    bool beyondExactRange = false;
};

// One row per distinct (client, symbol) of the positions, in no particular order. A row whose
// arithmetic goes beyond 38 digits is marked so; it never stops the other rows.
std::vector<ClientSymbolMargin> computeLiveMargins(const std::vector<Position>& positions,
                                                   const LiveMarginInputs& inputs);

// The calendar-spread netting of the three near months' futures quantities E1, E2, E3: months 1
// and 2, then 2 and 3, then 1 and 3. Each netting takes the smaller quantity of two of opposite
// sign out of both.
// The quantities are sums of TRN_QTY and may be NULL; the statement's CASE then takes its last
// branch, as the database does (a comparison with NULL is not true).
struct NearMonthNetting {
    core::Decimal n1, n2, n3;                       // the three nettings
    core::Decimal unspread1, unspread2, unspread3;  // NS1, NS2, NS3
    core::Decimal spread2, spread3;                 // S2 = N1, S3 = N2 + N3
};
NearMonthNetting netNearMonths(const core::Decimal& e1, const core::Decimal& e2, const core::Decimal& e3);

// The exposure of the near-month futures with the months' prices and the percentage (PER is
// percent / 100): each unspread quantity at the full rate on its month's price, each spread
// quantity at a third of it on the later month's price (the third an exact division to 38
// digits), every term rounded to 2 decimals by itself, half away from zero (the database's
// ROUND).
core::Decimal nearMonthExposure(const NearMonthNetting& n, const core::Decimal& price1,
                                const core::Decimal& price2, const core::Decimal& price3,
                                const core::Decimal& percent);

}  // namespace span
