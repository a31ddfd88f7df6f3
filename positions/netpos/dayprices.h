#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/hash.h"
#include "core/db/database.h"
#include "core/decimal.h"
#include "core/textpool.h"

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
    // outer join gives; several rows of one contract each count. Not const: the names asked for
    // are kept, so a name asked for again is not looked up as text.
    void match(std::optional<std::string_view> name, const core::Decimal& strike, bool future,
               const QString& optionType, bool optionTypeNull, std::vector<core::Decimal>& today,
               std::vector<core::Decimal>& previous);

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
    // A contract: the id of its name in names_, and its strike.
    struct Key {
        int name = 0;
        core::Decimal strike;
        bool operator==(const Key& other) const { return name == other.name && strike.sameAs(other.strike); }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return core::hashCombine(key.name, key.strike.hash());
        }
    };
    void read(db::Database& db, const QDate& day, std::vector<PriceRow> Rows::*rowsOfDay);

    core::TextPool names_;
    core::RepeatedText lastName_;
    std::unordered_map<Key, Rows, KeyHash> rows_;
};

}  // namespace positions
