#include "core/schema/workingindexes.h"

#include <QList>
#include <QStringList>
#include <utility>

namespace schema {

using db::TableDef;

namespace {

// The trade editor lists at most a few thousand trades of one instrument type and day in one of
// three orders; with an index in the order the read walks it and stops at the limit instead of
// sorting the whole day. The order by symbol and expiry walks the symbol-and-time index and sorts
// each symbol's trades alone: an index of its own bought little and cost every trade import as
// much as another. The instrument type comes first so that the many reads of a day's trades that
// do not name one keep their plans (a day-first index would be walked, row by row, over the
// whole day).
const QList<std::pair<QString, QStringList>>& tradeOrderIndexes() {
    static const QList<std::pair<QString, QStringList>> indexes = {
        {QStringLiteral("FOTRNMAST_IDX_SYMTIME"),
         {QStringLiteral("INSTRUMENT_TYPE"), QStringLiteral("TRADE_DATE"), QStringLiteral("SYMBOL"),
          QStringLiteral("TRADE_TIME")}},
        {QStringLiteral("FOTRNMAST_IDX_TIME"),
         {QStringLiteral("INSTRUMENT_TYPE"), QStringLiteral("TRADE_DATE"), QStringLiteral("TRADE_TIME")}},
    };
    return indexes;
}

}  // namespace

void addTradeOrderIndexes(db::SchemaEditor& editor, db::Catalogue& catalogue, const TableDef& table) {
    for (const auto& [index, columns] : tradeOrderIndexes())
        if (!catalogue.indexExists(table.schema, index))
            editor.createIndex(table.schema, index, table.name, columns);
}

void createWorkingIndexes(db::SchemaEditor& editor, const TableDef& table) {
    const QString name = table.name.toUpper();
    if (name == QLatin1String("FOTRNMAST")) {
        editor.createIndex(table.schema, QStringLiteral("FOTRNMAST_IDX_TRADE"), table.name,
                           {QStringLiteral("TRADESTATUS"), QStringLiteral("TRADENO"),
                            QStringLiteral("ORDERNO"), QStringLiteral("USERID")});
        editor.createIndex(table.schema, QStringLiteral("FOTRNMAST_IDX_CLIENT"), table.name,
                           {QStringLiteral("CLIENTCODE")});
        for (const auto& [index, columns] : tradeOrderIndexes())
            editor.createIndex(table.schema, index, table.name, columns);
    } else if (name == QLatin1String("FODAILYPRICE")) {
        editor.createIndex(table.schema, QStringLiteral("FODAILYPRICE_IDX_DATE"), table.name,
                           {QStringLiteral("WDATE")});
    } else if (name == QLatin1String("PARTYMST")) {
        editor.createIndex(table.schema, QStringLiteral("PARTYMST_IDX_CODE"), table.name,
                           {QStringLiteral("PAR_CODE")});
    }
}

}  // namespace schema
