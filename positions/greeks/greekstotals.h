#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "positions/greeks/greeksdetail.h"

// The totals of the option Greeks window: per branch, client group, client and symbol, the
// profit and loss, intrinsic value and delta, gamma, theta and vega values of the futures and
// options net positions (SYSADM.NETPOS) of member clients (PARTYMST.MEMBER 'Y'), with the Greeks
// of SYSADM.GREEKS where the contract has a row there.
//
// One read gives the positions (readTotalsPositions), their Greeks found in the table read once
// beside it; the four totals are computed from them in exact decimals with the database's NULL
// rules: a NULL contribution adds nothing, a total of NULLs only is NULL, and positions whose key
// is NULL make one row with an empty key.
namespace positions::greeks {

// An empty text is no filter; a filled one matches exactly, letter case included.
struct TotalsFilter {
    QString clientCode{};
    QString group{};
    QString branch{};
};

// One position of type CE, PE or FX with its client and, where present, its Greeks row (the
// same instrument type, symbol, expiry, option type and strike). Without a Greeks row the
// Greeks columns are NULL.
struct TotalsPosition {
    QString branch;  // PARTYMST.BRANCHIND
    QString group;   // PARTYMST.GROUPCLIENT
    QString code;
    QString symbol{};
    QString instrumentType;
    QString optionType;
    core::Decimal netQty = core::Decimal::null();
    core::Decimal avgRate = core::Decimal::null();
    core::Decimal mtm = core::Decimal::null();
    core::Decimal optMtm = core::Decimal::null();
    core::Decimal futRate = core::Decimal::null();       // GREEKS.FUT_RATE
    core::Decimal greeksStrike = core::Decimal::null();  // GREEKS.STRIKEPRICE
    core::Decimal delta = core::Decimal::null();
    core::Decimal gamma = core::Decimal::null();
    core::Decimal theta = core::Decimal::null();  // per year
    core::Decimal vega = core::Decimal::null();   // per 1.00 of volatility
};

enum class TotalsKey { Branch, Group, Client, Symbol };

// One row of a totals grid; NULL where every contribution was NULL.
struct GreeksTotal {
    QString key;  // empty for the positions whose key is NULL
    core::Decimal pnl = core::Decimal::null();
    core::Decimal intrinsic = core::Decimal::null();
    core::Decimal delta = core::Decimal::null();
    core::Decimal gamma = core::Decimal::null();
    core::Decimal theta = core::Decimal::null();  // per day
    core::Decimal vega = core::Decimal::null();   // per volatility point
};

// The positions of member clients that pass the filter, in no particular order. Throws
// db::DbError.
std::vector<TotalsPosition> readTotalsPositions(db::Database& db, const TotalsFilter& filter = {});
// The same positions handed one at a time to `take` as they are read (the object is reused).
void forEachTotalsPosition(db::Database& db, const TotalsFilter& filter,
                           const std::function<void(const TotalsPosition&)>& take);

// Totals by key. Within one key and symbol the positions are summed, the delta and gamma
// values as the absolute value of their sum (long and short net within a symbol, not across);
// the rows of a key are then summed. Per position: P & L is OPT_MTM; the intrinsic value of a
// future is MTM (OPT_MTM in the client totals), of a call (F - K) q - q avg when F > K else
// -(q avg), of a put (K - F) q - q avg when F < K else -(q avg), a NULL F or K being neither
// greater nor smaller; the delta value is q for an instrument type beginning "FUT", else
// delta q; gamma q; theta / 365 q; vega / 100 q; a missing figure counts as 0.
// Rows come in key order, the empty key last.
std::vector<GreeksTotal> greeksTotals(const std::vector<TotalsPosition>& positions, TotalsKey key);

// Room for the sums of readTotals, kept by a caller that reads again and again (the window's
// refresh): each read then reuses the memory of the last instead of taking megabytes afresh.
class TotalsWorkspace {
public:
    // The sums of one key and symbol.
    struct SymbolSums {
        core::DecimalSum pnl;
        core::DecimalSum intrinsic;
        core::DecimalSum delta;
        core::DecimalSum gamma;
        core::DecimalSum thetaPerYear;  // theta q, divided by 365 once summed
        core::DecimalSum vegaPerUnit;   // vega q, divided by 100 once summed
    };
    // One symbol of a key and where its sums are.
    struct Slot {
        int symbol;
        std::size_t sums;
    };
    // The sums of one key of a read.
    struct Storage {
        std::vector<std::vector<Slot>> keys;  // by the key's id in the read's texts
        std::vector<SymbolSums> sums;
        // A key of many symbols (a branch's) finds its slots by the symbol's number, not by a scan:
        // by the key's id, the place in `sums` by the symbol's number; empty for a key of few.
        std::vector<std::vector<int>> bySymbol;
        std::vector<int> symbolNumbers;  // by the symbol's id in the read's texts; -1 for none yet
        int symbols = 0;                 // the numbers given
    };

    TotalsWorkspace();
    ~TotalsWorkspace();
    TotalsWorkspace(const TotalsWorkspace&) = delete;
    TotalsWorkspace& operator=(const TotalsWorkspace&) = delete;

    // The storage of the n-th key of a read, made when first asked for.
    Storage& storage(std::size_t n);

private:
    std::vector<std::unique_ptr<Storage>> storages_;
};

// The totals of several keys from one read, without holding the positions: one list per key,
// in the order of `keys`. `workspace`, when given, lends its memory to the sums.
std::vector<std::vector<GreeksTotal>> readTotals(db::Database& db, const TotalsFilter& filter,
                                                 const std::vector<TotalsKey>& keys,
                                                 TotalsWorkspace* workspace = nullptr);

// The totals of several keys and the detail (uncombined, every symbol) of the same clients from
// one read of the positions: what readTotals and readDetailTable give with the filter's client,
// group and branch. `recycled`: see DetailTableBuilder.
struct TotalsAndDetail {
    std::vector<std::vector<GreeksTotal>> totals;
    DetailTable detail;
};
TotalsAndDetail readTotalsAndDetail(db::Database& db, const TotalsFilter& filter,
                                    const std::vector<TotalsKey>& keys, TotalsWorkspace* workspace = nullptr,
                                    DetailTable&& recycled = DetailTable());

}  // namespace positions::greeks
