#pragma once

#include "core/db/tabledef.h"

// The program's own tables, each as a new database has it once the upgrade and the start-up
// upkeep have run: the columns of the table's CREATE statement first, then the columns later
// upgrade steps add, in step order. Client-code columns are 15 characters wide everywhere.
//
// Use these definitions to create a table with explicit DDL (never CREATE TABLE ... AS
// SELECT, which loses the declared widths and the rounding of NUMBER(p,s) columns on SQLite).
namespace schema {

// Width of the client column of the refresh's position and margin tables: a pseudo-client code
// is "*#", a trading code of up to 15 characters and "#*".
constexpr int kPseudoClientCode = 19;

// --- live margin tables, rebuilt by every refresh
db::TableDef livemarginTable();  // sysadm.livemargin
// An amount column of the live margin tables (NUMBER(14,2)). Every figure the refresh forms from
// one trade or position (quantity x price, position x price, and the exposure margin's value x
// percentage) lands in one of them, so a reader refuses a row whose product the column cannot
// hold: db::NumberBound(schema::liveMarginAmount()).holdsProduct(quantity, price).
db::Column liveMarginAmount();
db::TableDef livemargin1Table();      // SYSADM.LIVEMARGIN1: same columns, same order as livemargin
db::TableDef symbolmarginTable();     // sysadm.symbolmargin
db::TableDef symbolmarginBenTable();  // SYSADM.SYMBOLMARGIN_BEN
db::TableDef marginTrnTable();        // SYSADM.MARGIN_TRN: the columns of sysadm.fotrnmast + CLIENTCODE_OLD
db::TableDef livemarginlogTable();    // SYSADM.LIVEMARGINLOG
db::TableDef marginMaxTable();        // SYSADM.MARGIN_MAX
db::TableDef performanceTable();      // sysadm.performance

// --- risk parameters, prices and lists
db::TableDef repcatParamFileTable();  // system.repcat$_param_file
db::TableDef otmPositionTable();      // SYSADM.OTM_POSITION
db::TableDef crossmarginTable();      // sysadm.crossmargin
db::TableDef symbolBanTable();        // SYSADM.SYMBOL_BAN
db::TableDef foTokensTable();         // SYSADM.FO_TOKENS
db::TableDef closImpTable();          // SYSADM.CLOS_IMP (IMP_DATE, IMP_TIME in that order)
db::TableDef holdingTable();          // sysadm.holding
db::TableDef greeksTable();           // SYSADM.GREEKS
db::TableDef margincalTable();        // sysadm.margincal
db::TableDef msgsettingTable();       // SYSADM.MSGSETTING

// --- settings
db::TableDef parameterTable();  // sysadm.parameter

// --- staging tables of the bulk loader
db::TableDef trfoTable();          // sysadm.trfo
db::TableDef loaderForateTable();  // sysadm.loader_forate
db::TableDef cnLoaderTable();      // sysadm.CN_Loader

// --- the live-rate feed (the broadcast receiver writes them)
db::TableDef secufnoTable();     // SYSADM.SECUFNO: 82 columns, security master with live rates
db::TableDef secuidxTable();     // SYSADM.SECUIDX: 12 columns, index rates
db::TableDef dbRoutinesTable();  // sysadm.db_routines: on SQLite, the stored routines installed

}  // namespace schema
