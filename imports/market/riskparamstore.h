#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <vector>

#include "core/db/database.h"
#include "imports/market/riskparamfile.h"

namespace market::riskparam {

// The SQL of system.repcat$_param_file, the SPAN risk parameters of one day.
class RiskParamStore {
public:
    explicit RiskParamStore(db::Database& db) : db_(db) {}

    // Replaces every row of the table by `rows`, each dated `fileDate`, in one transaction (a
    // savepoint inside the caller's). Numbers are stored rounded to their column's decimals.
    // Throws db::DbError; the table then keeps the rows it had.
    void replaceAll(const QDate& fileDate, const std::vector<Row>& rows);

    // Empty when every value of the row fits its column; otherwise which value does not (a text
    // longer than its column, a number with too many whole digits).
    static QString misfit(const Row& row);
    // The row's PRICE as the table stores it.
    static double storedPrice(const Row& row);
    // Whether two risk arrays are stored as the same sixteen figures (PARA01 to PARA16, each
    // rounded to its column's decimals).
    static bool sameStoredRisk(const std::array<double, 16>& a, const std::array<double, 16>& b);

private:
    db::Database& db_;
};

}  // namespace market::riskparam
