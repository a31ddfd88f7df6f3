#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <vector>

#include "core/base/decimal.h"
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

    // The figure columns a row fills.
    enum class Figure { Price, Risk, Spread, Delta, Strike };

    // Empty when every value of the row fits its column; otherwise which value does not (a text
    // longer than its column, a number with too many whole digits).
    static QString misfit(const Row& row);
    // Empty when the column holds `value` once rounded to its decimals (half away from zero);
    // otherwise the column and its type ("STRIKEPRICE NUMBER(8,2)"). NULL fits.
    static QString figureMisfit(Figure column, const core::Decimal& value);
    // The value as the column stores it: rounded half away from zero to the column's decimals.
    static core::Decimal stored(Figure column, const core::Decimal& value);
    // Whether two risk arrays are stored as the same sixteen figures (PARA01 to PARA16, each
    // rounded to its column's decimals).
    static bool sameStoredRisk(const std::array<core::Decimal, 16>& a,
                               const std::array<core::Decimal, 16>& b);

private:
    db::Database& db_;
};

}  // namespace market::riskparam
