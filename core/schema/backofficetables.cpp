/*
 * Describes the tables of the sysadm schema as TableDef values and brings a database up to them.
 * The table functions give the full shape of a table, including columns that upgrade and upkeep
 * steps bring; backOfficeTables() gathers them and passes each through backOfficeShape(), which
 * takes those step columns out again by the list in addedColumns(). ensureBackOfficeTables() then
 * creates the absent tables with their indexes and adds absent columns to the present ones, all
 * before one commit. Several shapes are built from others (the trade tables above all), so a
 * change to one definition can reach up to four tables.
 */
#include "core/schema/backofficetables.h"

#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/schematools.h"
#include "core/schema/tradechanges.h"
#include "core/schema/workingindexes.h"

namespace schema {

using db::Column;
using db::TableDef;

namespace {

// One width for client codes in trades, clients, positions and margins, so a code that fits one of
// these tables fits the others. A change here reaches new tables and newly added columns:
// ensureBackOfficeTables() compares names, so a column already present keeps its old width.
constexpr int kClientCode = 15;
// The width of SECURITYNAME in the trade tables and of CONTNAME in the price, contract and
// position tables. They share it so that a contract name is held at the same length in all of
// them.
constexpr int kContractName = 50;

// Takes the table by value, so the caller's definition stays as it was; schema, columns and their
// order carry over and just the name differs.
TableDef renamed(TableDef table, const char* name) {
    table.name = QString::fromLatin1(name);
    return table;
}

// The trade columns the back office gives sysadm.fotrnmast and its siblings (custodian and
// commodity trades), in the order a new database gets them; widths where the system fixes
// none are wide enough for every value the imports write.
QList<Column> tradeColumns() {
    // Shared by four tables: fotrnmast and cotrnmast take the list directly, FOCTRNMAST and
    // CUTRNMAST through them. A column added here therefore turns up in all four, also in existing
    // databases, where ensureBackOfficeTables() adds it. There is no row number in the list;
    // fotrnmastFirstShape() puts one in front, and cotrnmastTable() goes without.
    return {Column::varchar("TRADENO", 20),
            Column::varchar("ORDERNO", 20),
            Column::date("TRADE_DATE"),
            Column::varchar("TRADE_TIME", 25),
            Column::varchar("ORDER_TIME", 25),
            Column::varchar("INSTRUMENT_TYPE", 10),
            Column::varchar("SYMBOL", 20),
            Column::date("EXPIRYDATE"),
            Column::number("STRIKEPRICE"),
            Column::varchar("OPTIONTYPE", 5),
            Column::varchar("SECURITYNAME", kContractName),
            Column::number("TRN_QTY"),
            Column::varchar("BUYSELLIND", 2),
            Column::number("TRADEPRICE"),
            Column::number("NETPRICE"),
            Column::number("TRN_BROK"),
            Column::number("BROKROUND"),
            Column::number("BROKRECAL"),
            Column::number("TRN_BROKOLD"),
            Column::varchar("BROKFLAG", 2),
            Column::varchar("CLIENTCODE", kClientCode),
            Column::varchar("ORGCLIENTID", kClientCode),
            Column::varchar("TMID", 15),
            Column::varchar("USERID", 15),
            Column::varchar("BRANCHID", 15),
            Column::number("TRN_SLNO"),
            Column::varchar("IMP_FLAG", 1),
            Column::varchar("TRADESTATUS", 2),
            Column::varchar("BOOKTYPE", 5),
            Column::varchar("BOOKTYPENAME", 20),
            Column::varchar("MKT_TYPE", 5),
            Column::varchar("OPENCLOSFLAG", 10),
            Column::varchar("POSTINGFLAG", 5)};
}

// Columns that upgrade and upkeep steps add to back-office tables, by table name.
const QList<std::pair<QString, QStringList>>& addedColumns() {
    // Built once, on the first call, and handed out by reference. A column named here is left out
    // when ensureBackOfficeTables() creates or completes the table, so it comes from its step
    // instead. PREFIX of FOBRANCHFILE and SMS_ENABLE of PARTYMST are not listed and are therefore
    // created at once. The names must match those in the table functions, apart from upper and
    // lower case.
    static const QList<std::pair<QString, QStringList>> added = {
        {QStringLiteral("FOTRNMAST"), {"TRN_CTCLID", "SMS_SEND", "CPCODE"}},
        {QStringLiteral("FODAILYPRICE"),
         {"FLAG", "VOLTRADEDTODAY", "CLOSPRICE1", "CODE", "LOTSIZE", "CONTRACTS", "OPEN_INT"}},
        {QStringLiteral("PARTYMST"), {"CLLIMIT", "FO_ACTIVE"}},
        {QStringLiteral("FOBRANCHFILE"), {"CTCLID", "IDNAME"}},
        {QStringLiteral("FOMTMPER"), {"OTM"}},
    };
    return added;
}

}  // namespace

// ---------------------------------------------------------------- trades, prices, clients, company, branches

TableDef fotrnmastTable() {
    // The first shape and three step columns: 34 columns become 37. The three are also listed in
    // addedColumns(), so backOfficeShape() of this table gives the columns of
    // fotrnmastFirstShape() again. A further step column needs an entry in both places.
    TableDef table = fotrnmastFirstShape();
    table.columns << Column::varchar("TRN_CTCLID", 25)  // upgrade step 44
                  << Column::varchar("SMS_SEND", 1)     // step 53
                  << Column::varchar("CPCODE", 15);     // upkeep U5
    return table;
}

TableDef fotrnmastFirstShape() {
    // ROW_ID: the trade editor addresses rows one by one, and of several modifications of one
    // trade the newest row (highest ROW_ID) wins.
    TableDef table{"sysadm", "fotrnmast", {Column::identity()}};
    // Appends the whole shared list after the row number, so ROW_ID stands first in a new table.
    table.columns << tradeColumns();
    return table;
}

// The columns from FLAG onwards are the seven listed in addedColumns(). Trimmed by
// backOfficeShape(), the table goes from 14 columns to 7, ending with EXPIRYDATE.
TableDef fodailypriceTable() {
    // ROW_ID: the rate import keeps the newest of several rows of one contract.
    return {"sysadm",
            "fodailyprice",
            {Column::identity(), Column::date("WDATE"), Column::varchar("CONTNAME", kContractName),
             Column::number("STRIKEPRICE"), Column::varchar("OPTIONTYPE", 5), Column::number("CLOSPRICE"),
             Column::date("EXPIRYDATE"), Column::varchar("FLAG", 1),  // upgrade step 1
             Column::number("VOLTRADEDTODAY", 14),                    // 13
             Column::number("CLOSPRICE1"),                            // 14
             Column::number("CODE", 10),                              // 15
             Column::number("LOTSIZE", 6),                            // 24
             Column::number("CONTRACTS", 14, 2),                      // 25
             Column::number("OPEN_INT", 14, 2)}};                     // 26
}

// The two defaults carry their own single quotes because they are SQL literals, not plain texts.
// In SQL a default serves an insert that leaves the column out; an explicit NULL still goes in as
// NULL. SMS_ENABLE is part of a newly created table, while CLLIMIT and FO_ACTIVE are left to their
// steps.
TableDef partyMasterTable() {
    return {
        "sysadm",
        "PARTYMST",
        {Column::varchar("PAR_CODE", kClientCode), Column::varchar("PAR_NAME", 100),
         Column::varchar("PAR_ADD1", 100), Column::varchar("PAR_ADD2", 100), Column::varchar("PAR_ADD3", 100),
         Column::varchar("PAR_ADD4", 100), Column::varchar("PHNOS", 50), Column::varchar("MOBILENOS", 50),
         Column::varchar("EMAILNO", 100), Column::varchar("GROUPCLIENT", 30),
         Column::varchar("GROUPCODE", 50), Column::varchar("GROUPLEVEL1", 50),
         Column::varchar("BRANCHIND", 15), Column::varchar("SUBBRANCHIND", 15),
         Column::varchar("SHORTNM", kClientCode), Column::varchar("MEMBER", 1),
         Column::varchar("SMS_ENABLE", 1).withDefault("'N'"),   // the client master adds it where missing
         Column::number("CLLIMIT"),                             // upgrade step 60
         Column::varchar("FO_ACTIVE", 1).withDefault("'Y'")}};  // upkeep U11
}

TableDef paraTable() {
    return {
        "sysadm",
        "para",
        {Column::varchar("COMPANY", 100), Column::varchar("ADD1", 100), Column::varchar("ADD2", 100),
         Column::varchar("ADD3", 100), Column::varchar("ADD4", 100), Column::date("FINYRFROM"),
         Column::date("FINYRTO"), Column::varchar("FOCMID", kClientCode), Column::varchar("NSETRDID", 15),
         Column::varchar("NSECODE", 15), Column::varchar("EXCHANGE", 10), Column::varchar("FOLDERS", 200)}};
}

TableDef branchTable() {
    return {"sysadm",
            "branchmst",
            {Column::varchar("CODE", 15), Column::varchar("NAME", 100), Column::varchar("ACTIVE", 1)}};
}

// ---------------------------------------------------------------- imports and margin refresh

TableDef fobranchfileTable() {
    // ROW_ID: the user-id maintenance window updates and deletes rows one by one. BRANCHCODE
    // holds a client code in 'V' rows, so it is as wide as a client code.
    return {"sysadm",
            "FOBRANCHFILE",
            {Column::identity(), Column::varchar("BRANCHCODE", kClientCode),
             Column::varchar("CLIENTID", kClientCode), Column::varchar("STATION", 10),
             Column::varchar("PROCLIENT", kClientCode), Column::varchar("BROKERCODE", 15),
             Column::varchar("RECORDTYPE", 1),
             Column::varchar("PREFIX", 10),    // the user-id maintenance window adds it where missing
             Column::varchar("CTCLID", 15),    // upgrade step 45
             Column::varchar("IDNAME", 25)}};  // 46
}

// OTM is listed in addedColumns(), so a new table starts with the four columns up to MTMVALPER.
TableDef fomtmperTable() {
    // ROW_ID: the exposure-margin editor deletes rows one by one.
    return {"sysadm",
            "FOMTMPER",
            {Column::identity(), Column::varchar("INSTRUMENT", 20), Column::number("LOTSIZE"),
             Column::number("MTMVALPER"), Column::number("OTM", 14, 2)}};  // upkeep U12
}

// There is no row number here, so two entries with equal values cannot be told apart by any
// column. Code that has to change or delete a single entry would need an identity column, as
// FOMTMPER has.
TableDef partytrnTable() {
    return {"sysadm",
            "partytrn",
            {Column::varchar("PARTY_CD", kClientCode), Column::date("WDATE"), Column::number("CREDIT"),
             Column::number("DEBIT"), Column::varchar("TRN_TYPE", 2), Column::date("VALUE_DATE"),
             Column::varchar("SCRIPCD", 20), Column::varchar("NARR", 200)}};
}

TableDef contractsTable() {
    return {
        "sysadm",
        "CONTRACTS",
        {Column::varchar("INSTRUMENT_TYPE", 10), Column::varchar("SYMBOL", 20), Column::date("EXPIRYDATE"),
         Column::varchar("CONTNAME", kContractName), Column::number("LOTSIZE")}};
}

// Fifteen describing columns, then 23 figures, 38 in all. The expiry and strike are spelled
// EXPIRY_DATE and STRIKE_PRICE here but EXPIRYDATE and STRIKEPRICE in the trade and price tables,
// which matters in a query that joins them.
TableDef positionTable() {
    TableDef table{
        "sysadm",
        "position",
        {Column::date("PDATE"), Column::varchar("SEG_IND", 10), Column::varchar("SETT_TYPE", 10),
         Column::varchar("CMCODE", 15), Column::varchar("MEMTYPE", 10), Column::varchar("TMCODE", 15),
         Column::varchar("ACTYPE", 10), Column::varchar("CLIENTCD", kClientCode),
         Column::varchar("INSTRUMENT_TYPE", 10), Column::varchar("SYMBOL", 20), Column::date("EXPIRY_DATE"),
         Column::varchar("CONTNAME", kContractName), Column::number("STRIKE_PRICE"),
         Column::varchar("OPTIONTYPE", 5), Column::number("CALEVEL")}};
    // The figures are all plain numbers, so a list of names is enough; its order is the order of
    // the columns in a new table. A figure that needs a fixed precision has to be added outside
    // this loop.
    for (const char* name : {"BFLONGQTY",
                             "BFLONGVAL",
                             "BFSHORTQTY",
                             "BFSHORTVAL",
                             "BOPEN_QTY",
                             "BOPEN_VAL",
                             "SOPEN_QTY",
                             "SOPEN_VAL",
                             "PREEXAS_LONGQTY",
                             "PREEXAS_LONGVAL",
                             "PREEXAS_SHORTQTY",
                             "PREEXAS_SHORTVAL",
                             "EXQTY",
                             "ASQTY",
                             "POSTEXAS_LONGQTY",
                             "POSTEXAS_LONGVAL",
                             "POSTEXAS_SHORTQTY",
                             "POSTEXAS_SHORTVAL",
                             "SETTPRICE",
                             "NETPREM",
                             "MTMSETT_VAL",
                             "FUTFINSETT_VAL",
                             "EXASVAL"})
        table.columns << Column::number(QString::fromLatin1(name));
    return table;
}

TableDef impfilesTable() {
    return {"sysadm",
            "impfiles",
            {Column::varchar("filetype", 10), Column::varchar("path", 100), Column::number("time", 1)}};
}

TableDef fomarginTable() {
    return {"sysadm",
            "FOMARGIN",
            {Column::date("WDATE"), Column::varchar("CLIENTCD", kClientCode),
             Column::varchar("ACTUALCODE", kClientCode), Column::number("MARGIN"),
             Column::number("INITMARGIN"), Column::number("MTMVALUE"), Column::number("SLNO"),
             Column::varchar("RECORDMIRROR", 500), Column::varchar("FILETYPE", 10)}};
}

// The one date is the contract's expiry. No column says for which day a position stands, so the
// positions of two days kept side by side could not be told apart.
TableDef netposTable() {
    return {"sysadm",
            "NETPOS",
            {Column::varchar("CODE", kClientCode), Column::varchar("INSTRUMENT_TYPE", 10),
             Column::varchar("SYMBOL", 20), Column::date("EXPIRYDATE"), Column::varchar("OPTIONTYPE", 5),
             Column::number("STRIKEPRICE"), Column::number("PURQTY"), Column::number("PUR_VALUE"),
             Column::number("SALEQTY"), Column::number("SALE_VALUE"), Column::number("NET_QTY"),
             Column::number("NET_VALUE"), Column::number("AVGRATE"), Column::number("OPT_NET_AVG"),
             Column::number("CLOSE_RATE"), Column::number("MTM"), Column::number("OPT_MTM")}};
}

TableDef ratefileTable() {
    return {"sysadm",
            "ratefile",
            {Column::varchar("RATE_CODE", 20), Column::varchar("RATE_SETTNO", 20),
             Column::varchar("RATE_SYMBOL", 20), Column::number("CLOS"), Column::number("RATE_VAR")}};
}

TableDef acgroupTable() {
    return {"sysadm", "ACGROUP", {Column::varchar("GROUPID", 30), Column::varchar("CLIENTCD", kClientCode)}};
}

// Easily mixed up with instrumentsTable(), whose table holds the instrument type alone; this one
// pairs the type with an instrument.
TableDef foinstrumentsTable() {
    return {"sysadm",
            "FOINSTRUMENTS",
            {Column::varchar("INSTRUMENT_TYPE", 10), Column::varchar("INSTRUMENT", 20)}};
}

TableDef instrumentsTable() {
    return {"sysadm", "instruments", {Column::varchar("INSTRUMENT_TYPE", 10)}};
}

TableDef fosymbolclospriceTable() {
    return {"sysadm",
            "fosymbolclosprice",
            {Column::date("WDATE"), Column::varchar("SYMBOL", 20), Column::number("CLOSPRICE"),
             Column::varchar("EXCHANGE", 10)}};
}

// Starts from the full shape, step columns included. FOCTRNMAST has no entry in addedColumns(), so
// backOfficeShape() leaves TRN_CTCLID, SMS_SEND and CPCODE in: this table is created with 37
// columns, where fotrnmast itself begins with 34.
TableDef foctrnmastTable() {
    // Custodian trades, laid out as sysadm.fotrnmast and edited by the same trade editor.
    return renamed(fotrnmastTable(), "FOCTRNMAST");
}

// QUERY is a text column and not a varchar, so no greatest length has to be chosen for a stored
// query.
TableDef querytableTable() {
    return {"sysadm", "querytable", {Column::varchar("NAME", 100), Column::text("QUERY")}};
}

TableDef mplTable() {
    // Filled by the position-limit import; the position-limit tracker reads it.
    return {"sysadm", "MPL", {Column::varchar("SYMBOL", 20), Column::number("AMT", 14, 2)}};
}

// ---------------------------------------------------------------- cash market

TableDef trnmastTable() {
    // Scrip codes and settlement numbers are 20 wide here and in ratefile, settfile, DEMATLGR and
    // clgrate. The width is written out in each definition, so a change has to be made in all of
    // them.
    return {"sysadm",
            "TRNMAST",
            {Column::varchar("TRN_CLIENTCD", kClientCode), Column::varchar("TRN_SCRIP", 20),
             Column::date("TRN_DATE"), Column::varchar("TRN_DELVSETTNO", 20), Column::number("TRN_QTY"),
             Column::number("TRN_MKTRATE"), Column::number("TRN_NETRATE"),
             // What the ban-period window lists of a symbol's cash trades.
             Column::varchar("TRN_SYMBOL", 20), Column::varchar("TRN_USERID", 15),
             Column::varchar("TRN_TRDNO", 20), Column::varchar("TRN_ORDNO", 20),
             Column::varchar("TRN_TIME", 25)}};
}

TableDef sharemstTable() {
    return {
        "sysadm",
        "SHAREMST",
        {Column::varchar("SH_CODE", 20), Column::varchar("SH_SYMBOL", 20), Column::varchar("SH_SERIES", 5)}};
}

// The stock-holding valuation reads these three (with ratefile, SHAREMST and PARTYMST) on the
// back office's database over the link; a new database has them empty, so a link profile that
// names the desk's own database finds no holdings rather than missing tables.
TableDef settfileTable() {
    return {"sysadm", "settfile", {Column::varchar("SETTNO", 20), Column::date("PERIODFROM")}};
}

TableDef dematlgrTable() {
    return {"sysadm",
            "DEMATLGR",
            {Column::varchar("CLIENTCD", kClientCode), Column::varchar("CLIENTTO", kClientCode),
             Column::varchar("SCRIPCD", 20), Column::date("DDATE"), Column::varchar("TRXTYPE", 2),
             Column::number("CREDIT"), Column::number("DEBIT")}};
}

TableDef clgrateTable() {
    return {"sysadm",
            "clgrate",
            {Column::varchar("CLG_SCRIPCD", 20), Column::varchar("CLG_SETTNO", 20),
             Column::number("CLG_RATE"), Column::number("RATE_VAR")}};
}

// ---------------------------------------------------------------- commodity segment

TableDef cotrnmastTable() {
    // The 33 shared trade columns and two of its own. Unlike fotrnmast it has neither ROW_ID nor
    // the three step columns, so code that addresses trades by ROW_ID cannot be used on it as it
    // stands.
    TableDef table{"sysadm", "cotrnmast", tradeColumns()};
    table.columns << Column::varchar("EXCHANGE", 10) << Column::number("MULTIPLIER");
    return table;
}

// Without the ROW_ID that fodailyprice has, nothing in a row tells which of two prices for one day
// and contract came later. EXCHANGE keeps apart contracts of the same name on different exchanges.
TableDef codailypriceTable() {
    return {"sysadm",
            "codailyprice",
            {Column::date("WDATE"), Column::varchar("CONTNAME", kContractName), Column::number("STRIKEPRICE"),
             Column::varchar("OPTIONTYPE", 5), Column::number("CLOSPRICE"), Column::date("EXPIRYDATE"),
             Column::varchar("EXCHANGE", 10)}};
}

// Holds an OPTIONTYPE but no strike price, although the commodity trades and prices have
// STRIKEPRICE; a match on the strike has to use those tables.
TableDef cocontractsTable() {
    return {"sysadm",
            "cocontracts",
            {Column::varchar("INSTRUMENT_TYPE", 10),
             Column::varchar("SYMBOL", 20),
             Column::date("EXPIRYDATE"),
             Column::varchar("CONTNAME", kContractName),
             Column::varchar("OPTIONTYPE", 5),
             Column::number("MULTINUM"),
             Column::number("MULTIDENO"),
             Column::varchar("PRICEUNIT", 20),
             Column::number("QTY"),
             Column::number("DELVLOT"),
             Column::varchar("DELVUNIT", 20),
             Column::number("MKTLOT"),
             Column::date("CONTINTRODATE"),
             Column::date("CONTMATDATE"),
             Column::varchar("CONTEXPFLAG", 5),
             Column::varchar("MKTTYPE", 10),
             Column::number("CONTOPENPRICE"),
             Column::number("CONTHIGHPRICE"),
             Column::number("CONTLOWPRICE"),
             Column::number("CONTCLOSPRICE"),
             Column::varchar("CONTUNDERCOMMODITY", 50),
             Column::varchar("CONTUNDERSERIES", 50),
             Column::varchar("EXCHANGE", 10),
             Column::number("COMULTIPLIER"),
             Column::date("STARTDATE"),
             Column::number("CONTSETTLEPRICE"),
             Column::number("CONTUNDERPRICE")}};
}

// A smaller relative of FOBRANCHFILE: no ROW_ID, STATION, BROKERCODE or PREFIX, but an EXCHANGE.
// Statements written for one do not fit the other unchanged.
TableDef cobranchfileTable() {
    return {"sysadm",
            "COBRANCHFILE",
            {Column::varchar("BRANCHCODE", kClientCode), Column::varchar("CLIENTID", kClientCode),
             Column::varchar("PROCLIENT", kClientCode), Column::varchar("RECORDTYPE", 1),
             Column::varchar("EXCHANGE", 10)}};
}

TableDef cobrokslabTable() {
    // ROW_ID: the brokerage slab window updates and deletes rows one by one.
    return {"sysadm",
            "COBROKSLAB",
            {Column::identity(), Column::date("SLBFROM"), Column::date("SLBTO"),
             Column::varchar("SLB_CLIENTCD", kClientCode), Column::varchar("SLB_BROKTYPE", 2),
             Column::varchar("SLB_SIDEFLAG", 1), Column::number("FIXEDBROK"), Column::number("FIXMIN"),
             Column::varchar("SLB_SYMBOL", 20), Column::number("OPTIONEXPIRY"),
             Column::varchar("EXCHANGE", 10), Column::varchar("SLB_INSTRUMENT", 10),
             Column::varchar("BROKTYPE", 30), Column::varchar("SLABIDFLAG", 1)}};
}

TableDef partymstFixesTable() {
    return {"sysadm",
            "PARTYMST_FIXES",
            {Column::varchar("PARTY_CD", kClientCode), Column::varchar("EXCHANGE", 10),
             Column::varchar("SHORTCODE", kClientCode)}};
}

// ---------------------------------------------------------------- currency segment

TableDef cutrnmastTable() {
    // Takes over EXCHANGE and MULTIPLIER along with the trade columns, so a change to
    // cotrnmastTable() changes the currency trades too.
    return renamed(cotrnmastTable(), "CUTRNMAST");
}

TableDef cupartymstTable() {
    return {
        "sysadm", "cupartymst", {Column::varchar("PAR_CODE", kClientCode), Column::varchar("PAR_NAME", 100)}};
}

TableDef cupartymstFixesTable() {
    // Follows partymstFixesTable() column for column; a column meant for the commodity segment
    // alone must not simply be added there.
    return renamed(partymstFixesTable(), "cupartymst_FIXES");
}

TableDef cupartycontTable() {
    return {"sysadm",
            "CUPARTYCONT",
            {Column::varchar("PARTY_CD", kClientCode), Column::date("PDATE"), Column::varchar("EXCHANGE", 10),
             Column::varchar("CONTNO", 20)}};
}

TableDef cucontractsTable() {
    return {"sysadm",
            "cucontracts",
            {Column::varchar("CONTNAME", kContractName), Column::varchar("EXCHANGE", 10),
             Column::number("MKTLOT")}};
}

TableDef cuparaTable() {
    return {"sysadm", "cupara", {Column::varchar("EXCHANGE", 10), Column::varchar("COMCMID", kClientCode)}};
}

// ---------------------------------------------------------------- creation

QList<TableDef> backOfficeTables() {
    // A table function that is not called here has no effect on the database. None of the
    // definitions refers to another table, so the order merely sets the order of creation.
    QList<TableDef> tables = {
        fotrnmastTable(),    fodailypriceTable(),      partyMasterTable(),   paraTable(),
        branchTable(),       fobranchfileTable(),      fomtmperTable(),      partytrnTable(),
        contractsTable(),    positionTable(),          impfilesTable(),      fomarginTable(),
        netposTable(),       ratefileTable(),          acgroupTable(),       foinstrumentsTable(),
        instrumentsTable(),  fosymbolclospriceTable(), foctrnmastTable(),    querytableTable(),
        trnmastTable(),      sharemstTable(),          settfileTable(),      dematlgrTable(),
        clgrateTable(),      cotrnmastTable(),         codailypriceTable(),  cocontractsTable(),
        cobranchfileTable(), cobrokslabTable(),        partymstFixesTable(), cutrnmastTable(),
        cupartymstTable(),   cupartymstFixesTable(),   cupartycontTable(),   cucontractsTable(),
        cuparaTable()};
    tables << mplTable();
    // Replaces each definition in place with its trimmed shape. Tables without an entry in
    // addedColumns() come back with the same columns.
    for (TableDef& table : tables) table = backOfficeShape(table);
    return tables;
}

// Finds the table's entry without regard to case, as the definitions say "fotrnmast" where the
// list says "FOTRNMAST". An empty list means that no step adds columns to this table.
QStringList upgradeAddedColumns(const TableDef& table) {
    // The list speaks of sysadm's tables; a table of the same name in another schema keeps all its
    // columns.
    if (table.schema.compare(QLatin1String("sysadm"), Qt::CaseInsensitive) != 0) return {};
    for (const auto& [name, columns] : addedColumns())
        if (table.name.compare(name, Qt::CaseInsensitive) == 0) return columns;
    return {};
}

// Builds a new definition and leaves the one passed in untouched. Schema, name and columns are
// copied one by one, so anything more that a TableDef comes to hold has to be carried over here as
// well.
TableDef backOfficeShape(const TableDef& table) {
    const QStringList added = upgradeAddedColumns(table);
    TableDef shape{table.schema, table.name, {}};
    // Keeps the remaining columns in their order. For FOMTMPER the list is OTM, so ROW_ID,
    // INSTRUMENT, LOTSIZE and MTMVALPER pass.
    for (const Column& c : table.columns)
        if (!added.contains(c.name, Qt::CaseInsensitive)) shape.columns << c;
    return shape;
}

// Can be run again on a database that is already set up: each table, column and the sequence is
// looked up first and made when absent. It drops nothing, and a present column of another type or
// width stays as it is.
void ensureBackOfficeTables(db::Database& db) {
    db::Transaction tx(db);
    db::SchemaEditor editor(db);
    db::Catalogue catalogue(db);
    for (const TableDef& table : backOfficeTables()) {
        // A new table is made with all of its trimmed columns, so the comparison below has nothing
        // to do for it. The continue also passes over the trade order indexes, which leaves the
        // indexes of a new table to createWorkingIndexes().
        if (!catalogue.tableExists(table.name, db::SchemaScope::Sysadm)) {
            editor.createTable(table);
            createWorkingIndexes(editor, table);
            continue;
        }
        // Read once, before any column is added; that is enough as long as a definition names each
        // column once.
        const QStringList present = catalogue.columnNames(table.schema, table.name);
        for (const Column& column : table.columns) {
            if (present.contains(column.name, Qt::CaseInsensitive)) continue;
            // Identity columns are in the list like the others, so an older table without its row
            // number comes through here too.
            addColumnAnyKind(db, table.schema, table.name, column);
        }
        // Comes after the column loop so that an index may use a column just added. The whole name
        // is compared, so FOCTRNMAST does not match.
        if (table.name.compare(QLatin1String("FOTRNMAST"), Qt::CaseInsensitive) == 0)
            addTradeOrderIndexes(editor, catalogue, table);
    }
    // An existing sequence is left alone and goes on counting from where it stands.
    // createSequence() is given no name, so the name checked here has to be the one it creates.
    if (!catalogue.sequenceExists(QStringLiteral("sysadm"), QStringLiteral("sysdbsequence")))
        editor.createSequence();
    // The trade table's change stamp, which the live refresh watches.
    tradechanges::ensure(db);
    // Stands last so that tables, columns, indexes, the sequence and the change stamp are
    // committed together; an exception in an earlier step means this line is not reached.
    tx.commit();
}

// Does the same as ensureBackOfficeTables() and no more: a new database still lacks the columns of
// addedColumns() afterwards, until the upgrade and upkeep steps have run.
void ensureFoundationTables(db::Database& db) {
    ensureBackOfficeTables(db);
}

}  // namespace schema
