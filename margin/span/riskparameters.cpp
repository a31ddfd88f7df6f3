/*
 * Indexes the risk-parameter rows once, in the constructor, and afterwards only reads that index.
 * A caller turns texts into ids with textId, picks an underlying by symbol, then asks it for rows
 * by contract key, index type or expiry. The answers are references to lists of pointers into the
 * one stored row vector, and a miss yields a shared empty object.
 */
#include "margin/span/riskparameters.h"

#include <algorithm>
#include <tuple>

namespace span {

namespace {

// Lookups return references, so a miss needs an object that outlives the call.
const RiskParameters::Rows kNoRows;
const RiskParameters::Underlying kNoUnderlying;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

template <class Map, class Key>
const RiskParameters::Rows& find(const Map& map, const Key& key) {
    const auto it = map.find(key);
    return it == map.end() ? kNoRows : it->second;
}

}  // namespace

namespace {
// By key; strikes by value (100 and 100.00 are one strike).
bool contractBefore(const RiskParameters::Underlying::Contract& a,
                    const RiskParameters::Underlying::Contract& b) {
    // Ids are numbered in order of first appearance, so this order is good for searching but not
    // alphabetical.
    if (const auto c = std::tie(a.indexType, a.flag, a.expiry) <=> std::tie(b.indexType, b.flag, b.expiry);
        c != 0)
        return c < 0;
    return a.strike < b.strike;
}
}  // namespace

const RiskParameters::Rows& RiskParameters::Underlying::contract(int indexType, Day expiry,
                                                                 const core::Decimal& strike,
                                                                 int callPutLetter) const {
    // textId gives -1 for an unknown text, which ends here as no rows. A NULL strike also matches
    // nothing, so a contract stored without a strike is found by passing 0.
    if (indexType < 0 || callPutLetter < 0 || expiry == kNoDay || strike.isNull()) return kNoRows;
    const Contract wanted{indexType, callPutLetter, expiry, strike, {}};
    const auto it = std::lower_bound(contracts_.begin(), contracts_.end(), wanted, contractBefore);
    // lower_bound gives the first contract not before the wanted one: with strikes 100 and 110,
    // asking for 105 lands on 110, which this second test rejects.
    if (it == contracts_.end() || contractBefore(wanted, *it)) return kNoRows;
    return it->rows;
}

const RiskParameters::Rows& RiskParameters::Underlying::shortOptionRows(int indexType) const {
    return indexType < 0 ? kNoRows : find(shortOption_, indexType);
}

const RiskParameters::Rows& RiskParameters::Underlying::futurePriceRows(Day expiry) const {
    return expiry == kNoDay ? kNoRows : find(futurePrice_, expiry);
}

// The indexes point into rows_, so it must not grow or be reallocated after this loop.
RiskParameters::RiskParameters(std::vector<RiskRow> rows) : rows_(std::move(rows)) {
    for (const RiskRow& row : rows_) {
        // A row with an empty symbol or index type meets no position (NULL equals nothing).
        if (row.symbol.empty() || row.indexType.empty()) continue;
        Underlying& u = underlyings_[row.symbol];
        const int indexType = internText(row.indexType);
        if (row.expiry != kNoDay) {
            std::string flag = trimmed(row.callPut);
            if (flag.empty()) flag = "F";
            u.contracts_.push_back(
                {indexType, internText(flag), row.expiry, core::nvl(row.strike, core::Decimal(0)), {&row}});
        }
        // No expiry test here, so an 'S' row with OPT and no expiry is listed both here and in
        // calendarRate_.
        if (row.kind == "S") u.shortOption_[indexType].push_back(&row);
        if (row.kind == "C" && row.indexType == "FUT" && row.expiry != kNoDay)
            u.futurePrice_[row.expiry].push_back(&row);
        if (row.indexType == "OPT" && row.expiry == kNoDay) {
            if (row.kind.empty()) u.spread_.push_back(&row);
            if (row.kind == "S") u.calendarRate_.push_back(&row);
            if (row.kind == "C") u.underlyingPrice_.push_back(&row);
        }
    }
    // Sorted by key, rows of one contract merged in the order read.
    for (auto& [symbol, u] : underlyings_) {
        std::stable_sort(u.contracts_.begin(), u.contracts_.end(), contractBefore);
        std::vector<Underlying::Contract> merged;
        for (Underlying::Contract& c : u.contracts_) {
            // Each unmerged contract holds exactly one row, so front() loses nothing. Strikes 100,
            // 100.00 and 105 under otherwise equal keys become two contracts, the first with two
            // rows.
            if (!merged.empty() && !contractBefore(merged.back(), c))
                merged.back().rows.push_back(c.rows.front());
            else
                merged.push_back(std::move(c));
        }
        u.contracts_ = std::move(merged);
    }
}

int RiskParameters::internText(const std::string& text) {
    // A text already present keeps its id; a new one gets the count before insertion, so ids run
    // 0, 1, 2.
    return texts_.try_emplace(text, static_cast<int>(texts_.size())).first->second;
}

int RiskParameters::textId(const std::string& text) const {
    if (text.empty()) return -1;
    const auto it = texts_.find(text);
    return it == texts_.end() ? -1 : it->second;
}

const RiskParameters::Underlying& RiskParameters::underlying(const std::string& symbol) const {
    if (symbol.empty()) return kNoUnderlying;
    const auto it = underlyings_.find(symbol);
    return it == underlyings_.end() ? kNoUnderlying : it->second;
}

}  // namespace span
