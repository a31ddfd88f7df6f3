#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <vector>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "imports/market/missingratestore.h"

// "Missing Rates": the contracts traded on the business date without a usable closing price, or
// the price rows of contracts priced twice, listed for the desk to type rates into and save.
namespace market {

// A grid row as typed: contract name, option type, strike and rate, as texts.
struct RateCells {
    QString contractName;
    QString optionType;
    QString strike;
    QString rate;
};

class MissingRates {
public:
    enum class Listing { Missing, Double };

    explicit MissingRates(db::Database& db) : db_(db) {}

    // The rows of the listing for the business date `day`, unordered.
    std::vector<ContractRate> show(Listing listing, const QDate& day);

    // Saves every row with a contract name in one transaction: the rows of its key on the day
    // get the rate, or a row is added (its expiry from the last nine characters of the name,
    // DDMONYYYY). An empty rate is 0. A rate or strike that is no price, a name or option type
    // its column does not take (longer than it, or holding a control character), or a name
    // without an expiry refuses the save naming the row (counted from 1) and the column, and
    // nothing is saved. Throws db::DbError (rolled back).
    core::Outcome save(const QDate& day, const QList<RateCells>& rows);

    // Deletes the day's price rows of the row's contract with its rate (both of a pair priced
    // alike); nothing for a row without a contract name, or one whose figures do not read. No
    // message. Throws db::DbError (rolled back).
    core::Outcome remove(const QDate& day, const RateCells& row);

private:
    db::Database& db_;
};

}  // namespace market
