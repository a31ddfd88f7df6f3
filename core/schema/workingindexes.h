#pragma once

#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/db/tabledef.h"

namespace schema {

// The indexes a new database gets on `table` when it creates it (none for most tables): on the
// trade table for the lookups the trade import and validation repeat all day and for the trade
// editor's orders, on the daily prices for the live margin's closing prices of the business date
// and the previous close, and on the client master by code. The back office keeps its own
// indexes on its own database.
void createWorkingIndexes(db::SchemaEditor& editor, const db::TableDef& table);

// The trade editor's order indexes that an existing trade table `table` lacks.
void addTradeOrderIndexes(db::SchemaEditor& editor, db::Catalogue& catalogue, const db::TableDef& table);

}  // namespace schema
