#pragma once

#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "margin/span/figures.h"
#include "margin/span/riskparameters.h"

// The SPAN and exposure margin of the live margin refresh, per client (or pseudo-client) and
// underlying, from the open positions and the exchange's risk parameters. The figures are those
// of the refresh's statements, NULLs and rounding included:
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
    double strike = 0;           // STRIKEPRICE
    std::string optionType;      // CE, PE, FX
    double quantity = 0;         // net signed quantity
};

// One row of SYSADM.FOMTMPER: the exposure-margin percentages of an underlying.
struct ExposureRate {
    double percent = kNull;     // MTMVALPER
    double otmPercent = kNull;  // OTM, for the listed out-of-the-money series
};
// By underlying (INSTRUMENT). The refresh expects one row per underlying; a second row counts
// the underlying's exposure a second time, as the database's join does.
using ExposureRates = std::unordered_map<std::string, std::vector<ExposureRate>>;

// The option series of SYSADM.OTM_POSITION (deep out of the money).
class OutOfMoneySeries {
public:
    // A series with an empty part is never matched.
    void add(const std::string& symbol, Day expiry, double strike, const std::string& optionType);
    bool contains(const std::string& symbol, Day expiry, double strike, const std::string& optionType) const;

    // The series of one underlying.
    class Underlying {
    public:
        bool contains(Day expiry, double strike, const std::string& optionType) const;

    private:
        friend class OutOfMoneySeries;
        std::vector<std::tuple<Day, double, std::string>> series_;  // sorted, each once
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

// One row of SYSADM.FOMARG. NULL figures are kNull.
struct ClientSymbolMargin {
    std::string client;
    std::string symbol;
    double scan = kNull;             // SCAN
    double som = 0;                  // SOM (always 0)
    double intra = 0;                // INTRA, spread charge at the spread rows' rate
    double intra1 = 0;               // INTRA1, spread charge at the 'S' rows' rate
    double nov = kNull;              // NOV, net option value
    double span = kNull;             // SPAN, with INTRA1 in place of INTRA
    double exposure = 0;             // EXPO_MGN
    double todayPremium = 0;         // TODAY_PREM_VALUE
    double deliveryMargin = 0;       // DELVMGN
    double cashMargin = 0;           // CASHMARGIN
    double spanNew = kNull;          // SPAN_NEW: SPAN, but 0 for a positive SPAN of bought options alone
    bool boughtOptionsOnly = false;  // FLAG '*'
};

// One row per distinct (client, symbol) of the positions, in no particular order.
std::vector<ClientSymbolMargin> computeLiveMargins(const std::vector<Position>& positions,
                                                   const LiveMarginInputs& inputs);

// The calendar-spread netting of the three near months' futures quantities E1, E2, E3: months 1
// and 2, then 2 and 3, then 1 and 3. Each netting takes the smaller quantity of two of opposite
// sign out of both.
struct NearMonthNetting {
    double n1 = 0, n2 = 0, n3 = 0;                       // the three nettings
    double unspread1 = 0, unspread2 = 0, unspread3 = 0;  // NS1, NS2, NS3
    double spread2 = 0, spread3 = 0;                     // S2 = N1, S3 = N2 + N3
};
NearMonthNetting netNearMonths(double e1, double e2, double e3);

// The exposure of the near-month futures with the months' prices and the percentage / 100: each
// unspread quantity at the full rate on its month's price, each spread quantity at a third of it
// on the later month's price, every term rounded to 2 decimals by itself.
double nearMonthExposure(const NearMonthNetting& n, double price1, double price2, double price3, double rate);

}  // namespace span
