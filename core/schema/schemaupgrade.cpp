#include "core/schema/schemaupgrade.h"

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "core/schema/inputchanges.h"
#include "core/schema/programtables.h"
#include "core/schema/schematools.h"

namespace schema {

using db::Column;
using db::TableDef;

namespace {

// One run of the upgrade or the upkeep. Each step asks the catalogue in the scope its decision
// needs: a table or column "in SYSADM", a table or column "of any owner" (a same-named table
// of another schema counts, so a step that finds one stays off), a table in SYSTEM.
class SchemaSteps {
public:
    explicit SchemaSteps(db::Database& db) : db_(db), editor_(db), catalogue_(db) {}

    void upgrade();
    void upkeep();

private:
    // --- catalogue tests (upper-case names, as the dictionary keeps them)
    bool columnAnyOwner(const char* table, const char* column) {
        return columnExistsAnySchema(db_, QString::fromLatin1(table), QString::fromLatin1(column));
    }
    bool columnInSysadm(const char* table, const char* column) {
        return db::sysadmColumnExists(db_, QString::fromLatin1(table), QString::fromLatin1(column));
    }
    bool tableInSysadm(const char* table) { return db::sysadmTableExists(db_, QString::fromLatin1(table)); }
    bool tableAnyOwner(const char* table) { return db::tableExists(db_, QString::fromLatin1(table)); }

    // --- statements
    // CREATE TABLE with the table's columns less those that later steps add.
    void create(const TableDef& table, const QStringList& laterColumns = {}) {
        TableDef first{table.schema, table.name, {}};
        for (const Column& c : table.columns)
            if (!laterColumns.contains(c.name, Qt::CaseInsensitive)) first.columns << c;
        editor_.createTable(first);
    }
    // ALTER TABLE ... ADD the column as the table's definition gives it.
    void add(const TableDef& table, const char* column) {
        const Column* c = table.column(QString::fromLatin1(column));
        if (!c)
            throw db::DbError(
                QStringLiteral("No column %1 in the definition of %2").arg(column, table.qualifiedName()));
        addColumnAnyKind(db_, table.schema, table.name, *c);
    }
    // A column of sysadm.livemargin also goes into SYSADM.LIVEMARGIN1 when that table exists
    // and lacks it, so the refresh's whole-row copy from one into the other keeps working.
    void addToLivemargin(const char* column) {
        add(livemarginTable(), column);
        if (tableInSysadm("LIVEMARGIN1") && !columnInSysadm("LIVEMARGIN1", column))
            add(livemargin1Table(), column);
    }
    void widen(const char* table, const char* column, int length) {
        editor_.widenVarchar(QStringLiteral("sysadm"), QString::fromLatin1(table),
                             QString::fromLatin1(column), length);
    }
    // Widens a client-code column of a table that an earlier step may have passed over.
    void widenWherePresent(const char* table, const char* column, int length) {
        if (columnInSysadm(table, column)) widen(table, column, length);
    }
    void dropMargincalWhenPresent() {
        if (tableInSysadm("MARGINCAL"))
            editor_.dropTable(QStringLiteral("sysadm"), QStringLiteral("MARGINCAL"));
    }

    db::Database& db_;
    db::SchemaEditor editor_;
    db::Catalogue catalogue_;
};

void SchemaSteps::upgrade() {
    const TableDef price = fodailypriceTable();
    const TableDef parameter = parameterTable();
    const TableDef trade = fotrnmastTable();

    // 1
    if (!columnAnyOwner("FODAILYPRICE", "FLAG")) add(price, "FLAG");
    // 2
    if (!tableInSysadm("LIVEMARGIN"))
        create(livemarginTable(), {"OPT_PREM", "OPT_PREM_MGN", "OPTPREM_MTM", "CMB", "CL_LIMIT"});
    // 3
    if (!tableInSysadm("SYMBOLMARGIN")) create(symbolmarginTable(), {"SPAN_BEN", "EXPO_BEN"});
    // 4: any column of REPCAT$_PARAM_FILE in SYSTEM
    if (!catalogue_.tableExists(QStringLiteral("REPCAT$_PARAM_FILE"), db::SchemaScope::System))
        create(repcatParamFileTable());
    // 5, 6
    if (!tableAnyOwner("CLOS_IMP")) create(closImpTable());
    if (!tableAnyOwner("HOLDING")) create(holdingTable());
    // 7: any index on a table of that name
    if (!indexOnTableAnySchema(db_, QStringLiteral("REPCAT$_PARAM_FILE")))
        editor_.createIndex(QStringLiteral("system"), QStringLiteral("repcat_idx"),
                            QStringLiteral("repcat$_param_file"), {QStringLiteral("SYMBOL")});
    // 8
    if (!tableInSysadm("LOADER_FORATE")) {
        create(loaderForateTable());
        editor_.createIndex(QStringLiteral("sysadm"), QStringLiteral("LOADER_FORATE_IDX"),
                            QStringLiteral("loader_forate"), {QStringLiteral("TIMEOFLOGGING")});
    }
    // 9: sysadm.margincal as an empty copy of SYSADM.MARGIN_TRN. Passed over while
    // MARGIN_TRN does not exist yet (step 27 makes it; step 32 replaces margincal anyway).
    if (tableInSysadm("MARGIN_TRN")) {
        dropMargincalWhenPresent();
        createEmptyCopy(db_, QStringLiteral("sysadm"), QStringLiteral("MARGIN_TRN"), QStringLiteral("sysadm"),
                        QStringLiteral("margincal"));
    }
    // 10: the settings table with its one row
    if (!tableInSysadm("PARAMETER")) {
        QStringList later;
        for (int i = 6; i < parameter.columns.size(); ++i) later << parameter.columns[i].name;
        create(parameter, later);
        // The trade and rate files stay unset until the user names them (Master > Parameters):
        // a new desk has no terminal's files to read yet.
        db_.exec(QStringLiteral("insert into sysadm.parameter(TradeTime,RateTime,Procode,reftime)"
                                " values(:tradetime,:ratetime,:procode,:reftime)"),
                 {{QStringLiteral(":tradetime"), 1},
                  {QStringLiteral(":ratetime"), 1},
                  {QStringLiteral(":procode"), QStringLiteral("PRO")},
                  {QStringLiteral(":reftime"), 2}});
    }
    // 11
    if (!tableInSysadm("FO_TOKENS")) create(foTokensTable());
    // 12 to 26
    if (!columnAnyOwner("PARAMETER", "MEMBERID")) add(parameter, "MEMBERID");
    if (!columnAnyOwner("FODAILYPRICE", "VOLTRADEDTODAY")) add(price, "VOLTRADEDTODAY");
    if (!columnAnyOwner("FODAILYPRICE", "CLOSPRICE1")) add(price, "CLOSPRICE1");
    if (!columnAnyOwner("FODAILYPRICE", "CODE")) {
        add(price, "CODE");
        editor_.createIndex(QStringLiteral("sysadm"), QStringLiteral("FODAILYPRICE_IDX_CODE"),
                            QStringLiteral("fodailyprice"), {QStringLiteral("CODE")});
    }
    if (!columnAnyOwner("PARAMETER", "USERIDIMP")) add(parameter, "USERIDIMP");
    if (!columnAnyOwner("PARAMETER", "PCLOSDATE")) add(parameter, "PCLOSDATE");
    if (!columnAnyOwner("PARAMETER", "RATELOADERIMP")) add(parameter, "RATELOADERIMP");
    if (!columnAnyOwner("PARAMETER", "OPT_PREM")) add(parameter, "OPT_PREM");
    if (!columnAnyOwner("LIVEMARGIN", "OPT_PREM")) addToLivemargin("OPT_PREM");
    if (!columnAnyOwner("LIVEMARGIN", "OPT_OPEN_VAL")) addToLivemargin("OPT_OPEN_VAL");
    if (!columnAnyOwner("PARAMETER", "TRADELOADERIMP")) add(parameter, "TRADELOADERIMP");
    if (!columnAnyOwner("PARAMETER", "LIMIT")) add(parameter, "LIMIT");
    if (!columnAnyOwner("FODAILYPRICE", "LOTSIZE")) add(price, "LOTSIZE");
    if (!columnAnyOwner("FODAILYPRICE", "CONTRACTS")) add(price, "CONTRACTS");
    if (!columnAnyOwner("FODAILYPRICE", "OPEN_INT")) add(price, "OPEN_INT");
    // 27: an empty copy of sysadm.fotrnmast as it stands
    if (!tableInSysadm("MARGIN_TRN"))
        createEmptyCopy(db_, QStringLiteral("sysadm"), QStringLiteral("fotrnmast"), QStringLiteral("sysadm"),
                        QStringLiteral("MARGIN_TRN"));
    // 28 to 31
    if (!tableInSysadm("SYMBOLMARGIN_BEN")) create(symbolmarginBenTable(), {"EXPIRYDATE", "PARA"});
    if (!tableInSysadm("PERFORMANCE")) create(performanceTable());
    if (!tableInSysadm("CROSSMARGIN")) create(crossmarginTable());
    if (!columnAnyOwner("MARGIN_TRN", "CLIENTCODE_OLD")) add(marginTrnTable(), "CLIENTCODE_OLD");
    // 32: sysadm.margincal in its own shape, empty, on every run
    dropMargincalWhenPresent();
    create(margincalTable());
    // 33: always
    widen("FOTRNMAST", "TMID", 15);
    // 34 to 53
    if (!tableInSysadm("TRFO")) create(trfoTable(), {"ORDERTIME", "CTCLID"});
    if (!tableInSysadm("CN_LOADER")) create(cnLoaderTable());
    if (!columnAnyOwner("SYMBOLMARGIN", "SPAN_BEN")) add(symbolmarginTable(), "SPAN_BEN");
    if (!columnAnyOwner("SYMBOLMARGIN", "EXPO_BEN")) add(symbolmarginTable(), "EXPO_BEN");
    if (!columnAnyOwner("PARAMETER", "FIGUREIN")) add(parameter, "FIGUREIN");
    if (!columnAnyOwner("PARAMETER", "DETFIGUREIN")) add(parameter, "DETFIGUREIN");
    if (!columnAnyOwner("LIVEMARGIN", "OPT_PREM_MGN")) addToLivemargin("OPT_PREM_MGN");
    if (!columnAnyOwner("LIVEMARGIN", "OPTPREM_MTM")) addToLivemargin("OPTPREM_MTM");
    if (!columnAnyOwner("TRFO", "ORDERTIME")) add(trfoTable(), "ORDERTIME");
    if (!columnAnyOwner("TRFO", "CTCLID")) add(trfoTable(), "CTCLID");
    if (!columnAnyOwner("FOTRNMAST", "TRN_CTCLID")) add(trade, "TRN_CTCLID");
    if (!columnAnyOwner("FOBRANCHFILE", "CTCLID")) add(fobranchfileTable(), "CTCLID");
    if (!columnAnyOwner("FOBRANCHFILE", "IDNAME")) add(fobranchfileTable(), "IDNAME");
    if (!columnAnyOwner("PARAMETER", "OPT_PL")) add(parameter, "OPT_PL");
    if (!columnAnyOwner("PARAMETER", "OPT_PL_CLIENT")) add(parameter, "OPT_PL_CLIENT");
    if (!columnAnyOwner("PARAMETER", "CTCLID_PARA")) add(parameter, "CTCLID_PARA");
    if (!columnAnyOwner("LIVEMARGIN", "CMB")) addToLivemargin("CMB");
    if (!columnAnyOwner("SYMBOLMARGIN_BEN", "EXPIRYDATE")) add(symbolmarginBenTable(), "EXPIRYDATE");
    if (!columnAnyOwner("SYMBOLMARGIN_BEN", "PARA")) add(symbolmarginBenTable(), "PARA");
    if (!columnAnyOwner("FOTRNMAST", "SMS_SEND")) add(trade, "SMS_SEND");
    // 54
    if (!columnInSysadm("PARAMETER", "DEFAULT_GATEWAY")) add(parameter, "DEFAULT_GATEWAY");
    // 55, and always: a deposit factor of 0 or none becomes 1
    if (!columnInSysadm("PARAMETER", "FO_DEPOSIT")) add(parameter, "FO_DEPOSIT");
    db_.exec(QStringLiteral(
        "UPDATE SYSADM.PARAMETER SET FO_DEPOSIT = 1 WHERE (FO_DEPOSIT = 0 OR FO_DEPOSIT IS NULL)"));
    // 56: any column of MSGSETTING in SYSADM; the SMS gateway window adds MSGSENDERCDMA
    if (!tableInSysadm("MSGSETTING")) create(msgsettingTable(), {"MSGSENDERCDMA"});
    // 57: always, in this order; then the other client-code columns, which are 15 wide too
    widen("FOBRANCHFILE", "CLIENTID", 15);
    widen("FOBRANCHFILE", "PROCLIENT", 15);
    widen("FOTRNMAST", "CLIENTCODE", 15);
    widen("SYMBOLMARGIN", "CLIENTCD", 15);
    widen("LIVEMARGIN", "CLIENTCD", 15);
    widen("PARTYMST", "PAR_CODE", 15);
    // The positions table also holds pseudo-client codes ("*#" code "#*"): its declared width
    // is changed on both backends, so the table keeps one shape everywhere.
    for (const db::ColumnInfo& info :
         catalogue_.columns(QStringLiteral("sysadm"), QStringLiteral("MARGIN_TRN"))) {
        if (info.name.compare(QLatin1String("CLIENTCODE"), Qt::CaseInsensitive) == 0 &&
            info.length() < kPseudoClientCode)
            changeColumnType(db_, QStringLiteral("sysadm"), QStringLiteral("MARGIN_TRN"),
                             *marginTrnTable().column(QStringLiteral("CLIENTCODE")));
    }
    changeColumnType(db_, QStringLiteral("sysadm"), QStringLiteral("PARAMETER"),
                     *parameter.column(QStringLiteral("REFTIME")));
    // The settings window offers 1000 minutes for RATETIME, more than NUMBER(3,1) holds.
    if (columnInSysadm("PARAMETER", "RATETIME"))
        changeColumnType(db_, QStringLiteral("sysadm"), QStringLiteral("PARAMETER"),
                         *parameter.column(QStringLiteral("RATETIME")));
    widenWherePresent("FOBRANCHFILE", "BRANCHCODE", 15);  // 'V' rows hold accepted client codes
    widenWherePresent("MARGIN_TRN", "CLIENTCODE_OLD", 15);
    widenWherePresent("HOLDING", "PARTY_CD", 15);
    widenWherePresent("TRFO", "CLIENTCODE", 15);
    widenWherePresent("PARAMETER", "PROCODE", 15);
    widenWherePresent("LIVEMARGIN1", "CLIENTCD", 15);
    // 58 to 64
    if (!tableInSysadm("LIVEMARGINLOG")) create(livemarginlogTable(), {"TR_DATE"});
    if (!columnInSysadm("LIVEMARGINLOG", "TR_DATE")) add(livemarginlogTable(), "TR_DATE");
    if (!columnInSysadm("PARTYMST", "CLLIMIT")) add(partyMasterTable(), "CLLIMIT");
    if (!columnInSysadm("LIVEMARGIN", "CL_LIMIT")) addToLivemargin("CL_LIMIT");
    if (!columnInSysadm("PARAMETER", "NSE_LINK")) add(parameter, "NSE_LINK");
    if (!tableAnyOwner("GREEKS")) create(greeksTable(), {"FUT_RATE"});
    // 64 alters SYSADM.GREEKS, which step 63 does not make while a table of that name stands
    // in another schema: the step waits for the table rather than failing the whole run.
    if (tableInSysadm("GREEKS") && !columnInSysadm("GREEKS", "FUT_RATE")) add(greeksTable(), "FUT_RATE");
    // 65: an empty copy of sysadm.livemargin, its columns in the same order
    if (!tableAnyOwner("LIVEMARGIN1"))
        createEmptyCopy(db_, QStringLiteral("sysadm"), QStringLiteral("livemargin"), QStringLiteral("sysadm"),
                        QStringLiteral("LIVEMARGIN1"));
    // 66
    if (!tableInSysadm("SYMBOL_BAN")) create(symbolBanTable());
}

void SchemaSteps::upkeep() {
    const TableDef parameter = parameterTable();
    // U1 to U6
    if (!columnInSysadm("PARAMETER", "PREFIX")) add(parameter, "PREFIX");
    if (!columnInSysadm("PARAMETER", "SUFFIX")) add(parameter, "SUFFIX");
    if (!columnInSysadm("PARAMETER", "BR_RATE")) add(parameter, "BR_RATE");
    if (!columnInSysadm("PARAMETER", "NSE_LINK")) add(parameter, "NSE_LINK");
    if (!columnInSysadm("FOTRNMAST", "CPCODE")) add(fotrnmastTable(), "CPCODE");
    if (!columnInSysadm("PARAMETER", "FO_DEPOSIT")) add(parameter, "FO_DEPOSIT");
    // U7 to U13
    if (!tableInSysadm("MARGIN_MAX")) create(marginMaxTable(), {"SPAN", "MTM"});
    if (!columnInSysadm("MARGIN_MAX", "SPAN")) add(marginMaxTable(), "SPAN");
    if (!columnInSysadm("MARGIN_MAX", "MTM")) add(marginMaxTable(), "MTM");
    if (!columnInSysadm("LIVEMARGIN", "CL_LIMIT")) addToLivemargin("CL_LIMIT");
    if (!columnInSysadm("PARTYMST", "FO_ACTIVE")) add(partyMasterTable(), "FO_ACTIVE");
    if (!columnInSysadm("FOMTMPER", "OTM")) add(fomtmperTable(), "OTM");
    if (!tableInSysadm("OTM_POSITION")) create(otmPositionTable());
    // U14: always. The peak margin keeps every decimal, and a client code of 15 characters
    // fits its CODE.
    const TableDef peak = marginMaxTable();
    changeColumnType(db_, QStringLiteral("sysadm"), QStringLiteral("MARGIN_MAX"),
                     *peak.column(QStringLiteral("MAX_MARGIN")));
    widen("MARGIN_MAX", "CODE", 15);
}

}  // namespace

void RunStartupUpkeep(db::Database& db) {
    db::Transaction tx(db);
    SchemaSteps(db).upkeep();
    tx.commit();
}

bool NeedsFirstUpgrade(db::Database& db) {
    return !db::sysadmTableExists(db, QStringLiteral("PARAMETER")) ||
           !db::sysadmTableExists(db, QStringLiteral("LIVEMARGIN"));
}

void PrepareDatabase(db::Database& db) {
    db::Transaction tx(db);
    ensureBackOfficeTables(db);
    if (NeedsFirstUpgrade(db)) functions::UpdateSchema(db);
    RunStartupUpkeep(db);
    // The risk-parameter import keeps the oldest of duplicate rows by their identity: a table
    // made without it gets it, its rows numbered in their order.
    db::Catalogue catalogue(db);
    const QString riskParameters = QStringLiteral("repcat$_param_file");
    if (catalogue.tableExists(riskParameters, db::SchemaScope::System) &&
        !catalogue.columnExists(QStringLiteral("system"), riskParameters, QStringLiteral("ROW_ID")))
        addColumnAnyKind(db, QStringLiteral("system"), riskParameters, Column::identity());
    // The change stamp of the tables the live refresh reads, once they are all made.
    inputchanges::ensure(db);
    tx.commit();
}

core::Outcome StartUpdate(db::Database& db) {
    core::Outcome outcome;
    try {
        functions::UpdateSchema(db);
    } catch (const std::exception& error) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&error);
        outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(error.what()),
                           QStringLiteral("Error"), msg::Icon::Information);
        return outcome;
    }
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("Updation Completed..."), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace schema

namespace functions {

void UpdateSchema(db::Database& db) {
    db::Transaction tx(db);
    schema::SchemaSteps(db).upgrade();
    tx.commit();
}

}  // namespace functions
