/*
 * Describes the shape of the program's tables as plain values: schema, name and the columns in
 * order. The table functions build a new TableDef on each call and return it by value, so a caller
 * may rename or extend what it gets without touching another caller's copy, and nothing here reads
 * or writes a database. Three results derive from another definition: LIVEMARGIN1 copies
 * livemargin, liveMarginAmount() picks one column out of livemargin, and MARGIN_TRN starts from
 * fotrnmastFirstShape(), so a change at the source shows in them. Where columns are appended by
 * statements or loops, the order of the code is the order of the columns.
 */
#include "core/schema/programtables.h"

#include "core/schema/backofficetables.h"

namespace schema {

using db::Column;
using db::TableDef;

namespace {

// Client codes are 15 characters wide in every table.
constexpr int kClientCode = 15;

// NUMBER(14,2) keeps two of its 14 digits after the point, so the largest amount such a column
// takes is 999,999,999,999.99. The name is read as Latin-1.
Column amount(const char* name) {
    return Column::number(QString::fromLatin1(name), 14, 2);
}

}  // namespace

// ---------------------------------------------------------------- live margin tables

TableDef livemarginTable() {
    // CREATE (upgrade step 2): CLIENTCD .. OPT_OPEN_VAL; then OPT_PREM (20), OPT_PREM_MGN (40),
    // OPTPREM_MTM (41), CMB (50), CL_LIMIT (61 or U10). Step 21's OPT_OPEN_VAL is already there.
    return {"sysadm",
            "livemargin",
            {Column::varchar("CLIENTCD", kClientCode), amount("SPAN"), amount("MTMVALUE"), amount("FINBAL"),
             amount("PL"), amount("BUYOPT"), amount("SELLOPT"), amount("OPT_OPEN_VAL"), amount("OPT_PREM"),
             amount("OPT_PREM_MGN"), amount("OPTPREM_MTM"), amount("CMB"), Column::number("CL_LIMIT")}};
}

// PL stands for the amount columns here, since they are all built by amount(). The lookup result
// is dereferenced at once, so livemarginTable() must keep a column of that name. The column is
// returned by value because the table it comes from is a temporary that is gone when the statement
// ends.
Column liveMarginAmount() {
    return *livemarginTable().column(QStringLiteral("PL"));
}

// Only the schema and the name are set anew; the columns come from the copy, so a column added to
// livemargin appears here at the same position without a second edit.
TableDef livemargin1Table() {
    TableDef table = livemarginTable();
    table.schema = "sysadm";
    table.name = "LIVEMARGIN1";
    return table;
}

// SYMBOL is 10 characters wide here, as in SYMBOLMARGIN_BEN, crossmargin, SYMBOL_BAN and the
// risk-parameter table, while GREEKS allows 15 and FO_TOKENS 20. A symbol taken from one of the
// wider tables may therefore be too long for this one.
TableDef symbolmarginTable() {
    return {"sysadm",
            "symbolmargin",
            {Column::varchar("CLIENTCD", kClientCode), Column::varchar("SYMBOL", 10), amount("SPAN"),
             amount("MTMVALUE"), amount("SPAN_BEN"), amount("EXPO_BEN")}};
}

TableDef symbolmarginBenTable() {
    return {"sysadm",
            "SYMBOLMARGIN_BEN",
            {Column::varchar("CLIENTCD", kClientCode), Column::varchar("INDEX1", 10),
             Column::varchar("SYMBOL", 10), Column::number("MIN_QTY", 8), amount("SPAN_BEN"),
             amount("EXPO_BEN"), Column::date("EXPIRYDATE"), amount("PARA")}};
}

// Works on its own copy of the fotrnmast shape, so the renaming and the wider client column below
// leave that definition as it is.
TableDef marginTrnTable() {
    // Step 27 copies sysadm.fotrnmast as it is before steps 44, 53 and U5 add their columns;
    // step 31 adds CLIENTCODE_OLD.
    TableDef table = fotrnmastFirstShape();
    table.schema = "sysadm";
    table.name = "MARGIN_TRN";
    // CLIENTCODE must hold pseudo-client codes: 2 characters for "*#", up to 15 for the trading
    // code and 2 for "#*" make 19. The name is compared without regard to case; if the source
    // shape had no such column, the loop would change nothing and report nothing.
    for (Column& column : table.columns)
        if (column.name.compare(QLatin1String("CLIENTCODE"), Qt::CaseInsensitive) == 0)
            column.length = kPseudoClientCode;
    // Added at the end so that the columns taken from fotrnmast keep their positions. It has the
    // plain width of 15, so a pseudo-client code of full length fits CLIENTCODE but not this
    // column.
    table.columns << Column::varchar("CLIENTCODE_OLD", kClientCode);
    return table;
}

// The columns do not line up with livemargin: OPTPREM_MTM and CL_LIMIT are absent, and
// OPT_OPEN_VAL stands after MTIME instead of after SELLOPT. A copy from livemargin has to name its
// columns; by position, the eighth value, OPT_OPEN_VAL, would land in OPT_PREM.
TableDef livemarginlogTable() {
    return {"sysadm",
            "LIVEMARGINLOG",
            {Column::varchar("CLIENTCD", kClientCode), amount("SPAN"), amount("MTMVALUE"), amount("FINBAL"),
             amount("PL"), amount("BUYOPT"), amount("SELLOPT"), amount("OPT_PREM"), amount("OPT_PREM_MGN"),
             amount("CMB"), Column::varchar("MTIME", 10), amount("OPT_OPEN_VAL"), Column::date("TR_DATE")}};
}

// The three figures have no precision or scale, unlike the amount() columns of livemargin, so the
// column definition does not round them to two decimals.
TableDef marginMaxTable() {
    // Created by upkeep step U7 with MAX_MARGIN NUMBER(14,4), which U14 turns into NUMBER.
    // MAX_TIME holds the time of the peak.
    return {"sysadm",
            "MARGIN_MAX",
            {Column::varchar("CODE", kClientCode), Column::timestamp("MAX_TIME"),
             Column::number("MAX_MARGIN"), Column::number("SPAN"), Column::number("MTM")}};
}

TableDef performanceTable() {
    return {"sysadm", "performance", {Column::varchar("SOFT_OPTION", 25), Column::timestamp("START_TIME")}};
}

// ---------------------------------------------------------------- risk parameters, prices, lists

TableDef repcatParamFileTable() {
    // ROW_ID: the risk-parameter import removes duplicate price rows by the newest row.
    TableDef table{
        "system",
        "repcat$_param_file",
        {Column::identity(), Column::varchar("EXCHANGE", 6), Column::date("WDATE"),
         Column::varchar("INSTRUMENT_TYPE", 6), Column::varchar("SYMBOL", 10),
         Column::varchar("INDEXTYPE", 5), Column::date("EXPDATE"), Column::number("PRICE", 14, 6)}};
    // The number is padded to two digits with zeros: i = 1 gives PARA01, i = 10 gives PARA10 and
    // the last is PARA16. Statements that use these columns must write the zero.
    for (int i = 1; i <= 16; ++i)
        table.columns << Column::number(QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0')), 14, 6);
    // STRIKEPRICE takes at most 999,999.99 here, while FO_TOKENS, GREEKS and margincal allow 14
    // digits for theirs. DELTA keeps six decimals and leaves three digits before the point.
    table.columns << Column::number("SPREADVAL", 14, 6) << Column::number("DELTA", 9, 6)
                  << Column::number("STRIKEPRICE", 8, 2) << Column::varchar("CALLPUTFLAG", 1);
    return table;
}

TableDef otmPositionTable() {
    return {"sysadm",
            "OTM_POSITION",
            {Column::varchar("INSTRU", 20), Column::varchar("SYM", 50), Column::date("EXPDT"),
             Column::number("STRK", 14, 2), Column::varchar("CALLPUT", 10), amount("MTMVALPER")}};
}

TableDef crossmarginTable() {
    return {"sysadm",
            "crossmargin",
            {Column::varchar("INDEX1", 10), Column::varchar("SYMBOL", 10), Column::number("UNITS", 5)}};
}

TableDef symbolBanTable() {
    return {"sysadm", "SYMBOL_BAN", {Column::varchar("SYMBOL", 10)}};
}

// TOKEN has ten digits, the same as in SECUFNO and SECUIDX, so a token that fits one of these
// tables fits the others.
TableDef foTokensTable() {
    return {"sysadm",
            "FO_TOKENS",
            {Column::number("TOKEN", 10), Column::varchar("INSTRUMENT_TYPE", 10),
             Column::varchar("SYMBOL", 20), Column::date("EXPIRYDATE"), Column::number("STRIKEPRICE", 14, 2),
             Column::varchar("CONT_NAME", 50), Column::varchar("OPTIONTYPE", 5)}};
}

// The time is text, so comparing or sorting IMP_TIME in SQL goes character by character; it
// follows the clock only if the values share one layout with leading zeros.
TableDef closImpTable() {
    return {"sysadm", "CLOS_IMP", {Column::date("IMP_DATE"), Column::varchar("IMP_TIME", 10)}};
}

TableDef holdingTable() {
    return {"sysadm", "holding", {Column::varchar("PARTY_CD", kClientCode), amount("VALUE")}};
}

// The sensitivities keep four decimals, so a DELTA of 0.12346 is held as 0.1235 once rounded to
// the column. SECUFNO keeps its DELTARATE with seven decimals, so the two need not be equal.
TableDef greeksTable() {
    return {"sysadm",
            "GREEKS",
            {Column::varchar("INSTRUMENT_TYPE", 8), Column::varchar("SYMBOL", 15), Column::date("EXPIRYDATE"),
             Column::number("STRIKEPRICE", 14, 2), Column::varchar("OPTIONTYPE", 4),
             Column::number("RATE", 14, 2), Column::number("SIGMA", 14, 4), Column::number("DELTA", 14, 4),
             Column::number("GAMMA", 14, 4), Column::number("THETA", 14, 4), Column::number("VEGA", 14, 4),
             Column::number("FUT_RATE", 14, 2)}};
}

TableDef margincalTable() {
    return {
        "sysadm",
        "margincal",
        {Column::varchar("CODE", kClientCode), Column::varchar("INS_TYPE", 6),
         Column::varchar("INSTRUMENT", 10), Column::date("EXPIRYDATE"), Column::number("STRIKEPRICE", 14, 2),
         Column::varchar("OPTIONTYPE", 3), Column::number("NETPOS", 8)}};
}

TableDef msgsettingTable() {
    // Upgrade step 56 creates the first five columns; the SMS gateway window adds MSGSENDERCDMA.
    return {"sysadm",
            "MSGSETTING",
            {Column::varchar("MSGGATEWAY", 30), Column::varchar("MSGUSERID", 30),
             Column::varchar("MSGPWD", 30), Column::varchar("MSGSENDER", 30), Column::varchar("MSGIPIN", 100),
             Column::varchar("MSGSENDERCDMA", 30)}};
}

// ---------------------------------------------------------------- settings

TableDef parameterTable() {
    // Step 10 creates the first six columns (REFTIME as NUMBER(1), NUMBER(3,1) from step 57);
    // the rest are added with their defaults by the steps named.
    return {"sysadm",
            "parameter",
            {Column::varchar("TRADEFILE", 100), Column::number("TRADETIME", 3, 1),
             Column::varchar("RATEFILE", 100),
             // RATETIME holds the settings window's 1000 minutes beside tenths of a minute.
             Column::number("RATETIME", 5, 1), Column::varchar("PROCODE", kClientCode),
             Column::number("REFTIME", 3, 1), Column::varchar("MEMBERID", 10),  // 12
             Column::varchar("USERIDIMP", 1).withDefault("'N'"),                // 16
             Column::date("PCLOSDATE"),                                         // 17
             Column::varchar("RATELOADERIMP", 1).withDefault("'N'"),            // 18
             Column::varchar("OPT_PREM", 1).withDefault("'N'"),                 // 19
             Column::varchar("TRADELOADERIMP", 1).withDefault("'N'"),           // 22
             Column::number("LIMIT", 14, 2).withDefault("0"),                   // 23
             Column::varchar("FIGUREIN", 1).withDefault("'A'"),                 // 38
             Column::varchar("DETFIGUREIN", 1).withDefault("'A'"),              // 39
             Column::varchar("OPT_PL", 15).withDefault("'SAMEDAY'"),            // 47
             Column::varchar("OPT_PL_CLIENT", 15).withDefault("'N'"),           // 48
             Column::varchar("CTCLID_PARA", 1).withDefault("'1'"),              // 49
             Column::varchar("DEFAULT_GATEWAY", 30),                            // 54
             Column::number("FO_DEPOSIT").withDefault("1"),                     // 55 or U6
             Column::varchar("NSE_LINK", 10),                                   // 62 or U4
             Column::varchar("PREFIX", 50),                                     // U1
             Column::varchar("SUFFIX", 50),                                     // U2
             Column::varchar("BR_RATE", 1).withDefault("'N'")}};                // U3
}

// ---------------------------------------------------------------- staging tables

TableDef trfoTable() {
    // EXPIRYDATE, TRADEDATE, TRADETIME and ORDERTIME are text here, not date columns: a staged row
    // keeps them as they were loaded, and whatever moves the rows on has to convert them.
    // CLIENTCODE has the plain width of 15, so it is too narrow for a full pseudo-client code.
    return {"sysadm",
            "trfo",
            {Column::varchar("TRADENO", 20),
             Column::varchar("TRSTATUS", 2),
             Column::varchar("INSTRUMENT_TYPE", 6),
             Column::varchar("SYMBOL", 10),
             Column::varchar("EXPIRYDATE", 12),
             Column::number("STRIKEPRICE", 14, 2),
             Column::varchar("OPTIONTYPE", 2),
             Column::varchar("TEMP1", 50),
             Column::varchar("TEMP2", 50),
             Column::varchar("TEMP3", 50),
             Column::varchar("TEMP4", 50),
             Column::varchar("USERID", 10),
             Column::varchar("TEMP5", 50),
             Column::varchar("BUYSELLIND", 2),
             Column::number("QTY", 10),
             Column::number("TRADEPRICE", 14, 2),
             Column::varchar("TEMP6", 50),
             Column::varchar("CLIENTCODE", kClientCode),
             Column::varchar("TMID", 20),
             Column::varchar("TEMP7", 50),
             Column::varchar("TEMP8", 50),
             Column::varchar("TRADEDATE", 25),
             Column::varchar("TRADETIME", 25),
             Column::varchar("ORDERNO", 20),
             Column::varchar("TEMP9", 50),
             Column::varchar("ORDERTIME", 25),
             Column::varchar("CTCLID", 25)}};
}

// LASTTRADEQTY and LASTTRADEDQTY are two columns whose names differ by one letter: the first is
// text, the second a number. STRIKEPRICE and EXPIRYDATE are text too, unlike in FO_TOKENS, so a
// join between the two tables needs a conversion.
TableDef loaderForateTable() {
    TableDef table{
        "sysadm",
        "loader_forate",
        {Column::varchar("TIMEOFLOGGING", 10), Column::varchar("INSTRUMENT", 10),
         Column::varchar("SYMBOL", 20), Column::varchar("EXPIRYDATE", 15), Column::varchar("STRIKEPRICE", 10),
         Column::varchar("OPTIONTYPE", 10), Column::varchar("SERIES", 10), Column::varchar("BOOKTYPE", 10),
         Column::varchar("VOLTRADEDTODAY", 15), Column::varchar("LASTTRADEQTY", 15),
         Column::number("LASTTRADEDQTY", 14), Column::number("HIGHPRICE", 16, 4),
         Column::number("LOWPRICE", 16, 4), Column::number("LASTTRADEDPRICE", 16, 4),
         Column::number("CLOSINGPRICE", 16, 4), Column::number("OPENPRICE", 16, 4)}};
    // Adds twenty text columns, the side outermost and price and quantity alternating: BUYPRICE1,
    // BUYQTY1, BUYPRICE2 and so on to BUYQTY5, then the same for SELL. Swapping the loops would
    // change the column order. With the 16 columns before and the 5 after, the table has 41.
    for (const char* side : {"BUY", "SELL"}) {
        for (int i = 1; i <= 5; ++i) {
            table.columns << Column::varchar(QStringLiteral("%1PRICE%2").arg(QLatin1String(side)).arg(i), 15)
                          << Column::varchar(QStringLiteral("%1QTY%2").arg(QLatin1String(side)).arg(i), 15);
        }
    }
    table.columns << Column::varchar("CORPORATEACTION", 10) << Column::number("ACTUALVOLUME", 10)
                  << Column::number("ACTUALVALUE", 14, 2) << Column::varchar("CURRENTOI", 50)
                  << Column::varchar("CALEVEL", 10);
    return table;
}

// WDATE and EXPIRYDATE are text of 11 characters, which is enough for a form such as 01-JAN-2024,
// and need converting before they can be compared with date columns.
TableDef cnLoaderTable() {
    TableDef table{
        "sysadm",
        "CN_Loader",
        {Column::varchar("WDATE", 11), Column::varchar("INSTRUMENT_TYPE", 6), Column::varchar("SYMBOL", 10),
         Column::varchar("EXPIRYDATE", 11), Column::number("STRIKEPRICE", 14, 2),
         Column::varchar("OPTIONTYPE", 2), Column::varchar("TEMP1", 11), Column::number("LOTSIZE", 8)}};
    // TEMP1 already stands before LOTSIZE, so the numbering goes on from 2. The run is split in
    // two because TEMP2 to TEMP8 are 11 characters wide and TEMP9 to TEMP11 only 10. These numbers
    // are not padded with zeros, unlike PARA01.
    for (int i = 2; i <= 8; ++i) table.columns << Column::varchar(QStringLiteral("TEMP%1").arg(i), 11);
    for (int i = 9; i <= 11; ++i) table.columns << Column::varchar(QStringLiteral("TEMP%1").arg(i), 10);
    // CLOSPRICE sits between TEMP11 and TEMP12, so the last two TEMP columns cannot join the loops
    // above without moving it.
    table.columns << Column::number("CLOSPRICE", 14, 2) << Column::varchar("TEMP12", 10)
                  << Column::varchar("TEMP13", 15);
    return table;
}

// The exchange's security master as the broadcast receiver keeps it, with its live rates.
TableDef secufnoTable() {
    // Starts without columns; the two helpers append to this table through their reference
    // capture, so each call below adds the next column and moving a line moves a column.
    TableDef table{"sysadm", "SECUFNO", {}};
    auto n = [&](const char* name, int p, int s = 0) { table.columns << Column::number(name, p, s); };
    auto c = [&](const char* name, int width) { table.columns << Column::fixedChar(name, width); };
    n("TOKEN", 10);
    // Five digits hold at most 99999. ASSTOKEN and OLDTOKNUM are limited to that, while TOKEN and
    // FUTTOKEN take ten digits.
    n("ASSTOKEN", 5);
    c("INSTRUMENT", 6);
    c("SYMBF", 10);
    c("SERIES", 2);
    // A real date column, unlike the ten-character text dates further down such as ISSUSTDT and
    // LISTDATE, so the two kinds cannot be compared without a conversion.
    table.columns << Column::date("EXPDATE");
    n("STRIKE", 12, 2);
    c("CALLPUT", 2);
    c("CATEGORY", 1);
    n("CALEVEL", 5);
    c("RESVIDTFIR", 1);
    n("PERMTRADE", 5);
    n("ISSUERATE", 5);
    n("SECUSTATS", 5);
    c("ELIGIBLE", 1);
    c("ISSUSTDT", 10);
    c("INTPAYDT", 10);
    c("ISUMATDT", 10);
    n("MARGPER", 10);
    n("MINLOTQTY", 5);
    n("BRDLOTQTY", 5);
    n("TICKSIZE", 5);
    n("ISSUECAP", 10);
    n("FREEZEQTY", 5);
    n("WARNQTY", 5);
    for (const char* name : {"LISTDATE", "EXPULDATE", "READMDATE", "RECDDATE", "NODLYSTDT", "NODLYENDT"})
        c(name, 10);
    n("LOWPRCRNG", 10);
    n("HIGPRCRNG", 10);
    // Kept apart from the earlier run of text dates because the two price-range columns lie
    // between them; one joined loop would change the column order.
    for (const char* name : {"EXDATE", "BKCLOSTDT", "BKCLOENDT", "LCDBUPDDT", "EXCRSTDT", "EXCRENDT"})
        c(name, 10);
    n("TICKSELC", 5);
    n("OLDTOKNUM", 5);
    c("CRDTRATG", 12);
    table.columns << Column::varchar("NAME", 25);
    for (const char* name : {"EGMAGM", "INTRDIVID", "RIGHBONUS", "MFAON"}) c(name, 1);
    table.columns << Column::varchar("REMARKS", 24);
    for (const char* name : {"EXSTYLE", "EXALLOWED", "EXREJALLOW", "PLALLOWED", "CHECKSUM", "ISCOPADJUST"})
        c(name, 1);
    c("SYMASSET", 10);
    c("INSTRASSET", 6);
    n("BASEPRICE", 10);
    c("DELFLAG", 1);
    // The three SECUSTATS columns come first and the three ELIGIBLE columns after them, not in
    // pairs, which is why there are two loops.
    for (const char* name : {"SECUSTATS1", "SECUSTATS2", "SECUSTATS3"}) n(name, 5);
    for (const char* name : {"ELIGIBLE1", "ELIGIBLE2", "ELIGIBLE3"}) c(name, 1);
    c("SCRIP", 15);
    for (const char* name : {"RATE", "HIGH", "LOW", "AVGRATE"}) n(name, 10, 2);
    n("TRDQTY", 12);
    n("CLOSERATE", 10, 2);
    table.columns << Column::timestamp("TRNDATE");
    // Seven of the ten digits are decimals, which leaves three before the point. The four rates in
    // the loop below keep four decimals and have room for thirteen digits before the point.
    n("DELTARATE", 10, 7);
    n("THEORYRATE", 15, 2);
    for (const char* name : {"THETARATE", "GAMMARATE", "RHORATE", "VEGARATE"}) n(name, 17, 4);
    n("SPOTRATE", 12, 2);
    n("FOVOLT", 12, 7);
    n("FUTTOKEN", 10);
    n("LTIME", 15);
    return table;
}

TableDef secuidxTable() {
    TableDef table{
        "sysadm",
        "SECUIDX",
        {Column::number("TOKEN", 10), Column::fixedChar("SYMBOL", 10), Column::fixedChar("NAME", 21)}};
    // These figures keep seven decimals with fifteen digits before the point, while RATE, HIGH and
    // LOW in SECUFNO keep two, so copying from here to there rounds.
    for (const char* name : {"OPEN", "HIGH", "LOW", "CLOSE", "RATE", "CHNGPER"})
        table.columns << Column::number(name, 22, 7);
    table.columns << Column::fixedChar("INDICT", 1) << Column::timestamp("TRNDATE")
                  << Column::fixedChar("SCRIP", 15);
    return table;
}

// On SQLite the stored routines are the program's own code; this table records which are
// installed (NAME, as the catalogue finds them) and with how many arguments.
TableDef dbRoutinesTable() {
    return {"sysadm", "db_routines", {Column::varchar("NAME", 60), Column::number("ARGUMENTS", 3)}};
}

}  // namespace schema
