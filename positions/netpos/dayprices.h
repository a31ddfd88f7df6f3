#pragma once

#include <QDate>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/database.h"
#include "core/decimal.h"

// The closing prices of the business date and of the previous closing date, read once and looked
// up per contract by the reads of many trade rows: the price table has no index a join on the
// contract could use.
namespace positions {

class DayCloses {
public:
    // The price rows of both days (none for an invalid date). Throws db::DbError.
    DayCloses(db::Database& db, const QDate& curDate, const QDate& pClosDate);

    // The closes of the price rows of each day matching a trade's contract name (NULL matches
    // none) and strike (NULL as 0): for a future those of any option type, for other instruments
    // those of its own (a NULL one matches none). A single NULL for a day none matches, as the
    // outer join gives; several rows of one contract each count.
    void match(std::optional<std::string_view> name, const core::Decimal& strike, bool future,
               const QString& optionType, bool optionTypeNull, std::vector<core::Decimal>& today,
               std::vector<core::Decimal>& previous) const;

private:
    struct PriceRow {
        QString optionType;
        bool optionTypeNull = false;
        core::Decimal close;
    };
    struct Rows {
        std::vector<PriceRow> today;
        std::vector<PriceRow> previous;
    };
    void read(db::Database& db, const QDate& day, std::vector<PriceRow> Rows::*rowsOfDay);

    // Under the contract name and the strike's shortest text.
    std::map<std::pair<QString, std::string>, Rows> rows_;
};

}  // namespace positions
