#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The SQL of the missing-rate window over sysadm.fodailyprice, the trades of sysadm.fotrnmast and
// the previous closing date PCLOSDATE of sysadm.parameter, which each statement reads itself.
// Every function throws db::DbError.
namespace market {

// A row of the window's grid: a contract's key and its rate.
struct ContractRate {
    QString contractName;
    QString optionType;
    core::Decimal strike;
    core::Decimal rate;
};

class MissingRateStore {
public:
    explicit MissingRateStore(db::Database& db) : db_(db) {}

    // The contracts traded on the day (any trade status, any client) with a non-zero price
    // neither on the day nor on the previous closing date, each with rate 0 (a null strike as 0).
    std::vector<ContractRate> missingRates(const QDate& day);
    // The day's price rows of the contracts (name, strike as stored, option type) priced more than
    // once on the previous closing date, each with its own price.
    std::vector<ContractRate> doubleRates(const QDate& day);

    // Sets the price of the day's rows of the contract (an empty option type matches an empty
    // one; a null strike counts as 0); returns the rows updated.
    int updateRate(const QDate& day, const ContractRate& rate);
    // A new price row of the day; FLAG and the other columns stay empty.
    void insertRate(const QDate& day, const ContractRate& rate, const QDate& expiry);
    // Deletes the day's rows of the contract with that price; returns the rows deleted.
    int deleteRate(const QDate& day, const ContractRate& rate);

private:
    db::Database& db_;
};

}  // namespace market
