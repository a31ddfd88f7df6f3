#pragma once

#include <QList>
#include <QStringList>

#include "core/db/database.h"
#include "core/db/tabledef.h"

// Tables of the broker's back office that the program reads and writes. On the back office's
// own database they exist already; on a new database the program creates them (empty).
//
// Each function gives the table as a new database has it once the upgrade and the start-up
// upkeep have run, so other code can create a copy with explicit DDL (the trade import's day
// table sysadm.FOddmmyyyy is an empty copy of fotrnmastTable() under another name). Tables
// whose rows a window or an import addresses one by one carry the identity column ROW_ID.
namespace schema {

// --- the trade table, the price table, the client master, the company row, the branch list
db::TableDef fotrnmastTable();       // sysadm.fotrnmast
db::TableDef fotrnmastFirstShape();  // sysadm.fotrnmast before the upgrade adds TRN_CTCLID, SMS_SEND, CPCODE
db::TableDef fodailypriceTable();    // sysadm.fodailyprice
db::TableDef partyMasterTable();     // SYSADM.PARTYMST
db::TableDef paraTable();            // sysadm.para
db::TableDef branchTable();          // sysadm.branchmst

// --- tables of the imports and the margin refresh that the back office keeps
db::TableDef fobranchfileTable();       // SYSADM.FOBRANCHFILE, the terminal user-id map
db::TableDef fomtmperTable();           // SYSADM.FOMTMPER, exposure-margin percentage per underlying
db::TableDef partytrnTable();           // sysadm.partytrn, the client ledger
db::TableDef contractsTable();          // SYSADM.CONTRACTS, the contract master
db::TableDef positionTable();           // sysadm.position, rows of the exchange's position file
db::TableDef impfilesTable();           // sysadm.impfiles, file settings of the online import windows
db::TableDef fomarginTable();           // SYSADM.FOMARGIN, the exchange's daily client margin (MG13)
db::TableDef netposTable();             // SYSADM.NETPOS
db::TableDef ratefileTable();           // sysadm.ratefile, cash-market closing rates
db::TableDef acgroupTable();            // SYSADM.ACGROUP
db::TableDef foinstrumentsTable();      // SYSADM.FOINSTRUMENTS
db::TableDef instrumentsTable();        // SYSADM.instruments
db::TableDef fosymbolclospriceTable();  // sysadm.fosymbolclosprice
db::TableDef foctrnmastTable();         // sysadm.FOCTRNMAST, custodian trades, laid out as fotrnmast
db::TableDef querytableTable();         // sysadm.querytable, saved queries of the query builder
db::TableDef mplTable();                // SYSADM.MPL, the market-wide position limit per symbol

// --- cash market (read only)
db::TableDef trnmastTable();   // SYSADM.TRNMAST
db::TableDef sharemstTable();  // SYSADM.SHAREMST
db::TableDef settfileTable();  // sysadm.settfile, settlements of the cash market
db::TableDef dematlgrTable();  // sysadm.DEMATLGR, the demat ledger
db::TableDef clgrateTable();   // sysadm.clgrate, clearing rates per settlement

// --- commodity segment (dormant windows)
db::TableDef cotrnmastTable();      // sysadm.cotrnmast
db::TableDef codailypriceTable();   // sysadm.codailyprice
db::TableDef cocontractsTable();    // sysadm.cocontracts
db::TableDef cobranchfileTable();   // SYSADM.COBRANCHFILE
db::TableDef cobrokslabTable();     // sysadm.COBROKSLAB
db::TableDef partymstFixesTable();  // SYSADM.PARTYMST_FIXES

// --- currency segment (read only)
db::TableDef cutrnmastTable();        // SYSADM.CUTRNMAST
db::TableDef cupartymstTable();       // SYSADM.cupartymst
db::TableDef cupartymstFixesTable();  // SYSADM.cupartymst_FIXES
db::TableDef cupartycontTable();      // SYSADM.CUPARTYCONT
db::TableDef cucontractsTable();      // SYSADM.cucontracts
db::TableDef cuparaTable();           // SYSADM.cupara

// Every back-office table the program creates on a database that lacks it, in the shape the
// back office gives it (before the upgrade's own columns), in creation order.
QList<db::TableDef> backOfficeTables();

// Columns of a table that the upgrade or the start-up upkeep add (not part of the back
// office's own shape).
QStringList upgradeAddedColumns(const db::TableDef& table);

// The table as the back office has it: `table` without upgradeAddedColumns(table).
db::TableDef backOfficeShape(const db::TableDef& table);

// Creates every back-office table that is missing (in the schema SYSADM), adds the columns of
// backOfficeShape() that an existing one lacks (ROW_ID included), and creates the sequence
// sysadm.sysdbsequence when missing, and the trade table's change stamp (core/schema/tradechanges.h)
// where missing. Runs inside the caller's transaction when one is open,
// else in its own.
void ensureBackOfficeTables(db::Database& db);

// The same; kept for the callers that predate the full set of tables.
void ensureFoundationTables(db::Database& db);

}  // namespace schema
