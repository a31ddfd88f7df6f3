/*
 * Checks how imported trades of one day get their client codes, replace the trades they modify,
 * and are posted from the day table to the trade table. The database cases insert rows through the
 * fixture's helpers, run DoValidate once on the prepared state, and compare its counters or the
 * tables read back as text. Insertion order matters, because rows are read back by ROW_ID and the
 * newest of several modifications is the one inserted last. What a test expects of a trade
 * therefore depends on its flag, status, codes and place in the list.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "core/schema/backofficetables.h"
#include "core/schema/daytable.h"
#include "monitor/tests/tradeday.h"
#include "monitor/trades/tradevalidation.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

using monitor::TradeValidationResult;
using monitor::TradeValidator;

namespace {

using monitortest::kDay;
using monitortest::kDayTable;
const QString kTrades = QStringLiteral("sysadm.fotrnmast");

// A row of the day table as a loader import leaves it: no client code, not yet posted.
struct DayRow {
    // Has no default, so a case names its own number. The cases use C++20 designated initialisers,
    // which must follow the declaration order of these members; moving a member breaks the lists
    // that name it.
    QString tradeNo{};
    QString userId = QStringLiteral("20011");
    QString orgClient = QStringLiteral("CL001");
    QString ctcl{};
    QString status = QStringLiteral("11");
    // Shared by all rows that do not override it, so such rows differ as trades by trade number
    // and user id alone.
    QString orderNo = QStringLiteral("7001");
    QString clientCode{};
    // "Y" marks a row as already posted. Validation sets it too, and a row that carries it is not
    // posted a second time.
    QString impFlag{};
    QString instrument = QStringLiteral("FUTIDX");
    QString optionType = QStringLiteral("XX");
    QDate tradeDate = kDay;
};

// A row of the user-id mapping (RECORDTYPE null).
struct MappingRow {
    // Holds the user id the mapping row is for. The members' order counts here as well: some cases
    // fill this struct by position, with {} standing in for proClient to reach ctcl.
    QString branchCode{};
    QString clientId{};
    QString proClient{};
    QString ctcl{};
    QString prefix{};
};

// Gives each case the tables and the helpers to fill, validate and read them. Cases that loop over
// several inputs share one database, so they must clear by themselves the tables that the next
// round relies on.
class TradeValidationTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable()});
        // The day table has to exist before the three indexes below can be created on it.
        daytable::createIfMissing(db(), kDay);
        daytable::createKeyIndexIfMissing(db(), kDay);
        daytable::createFlagIndexIfMissing(db(), kDay);
        daytable::createStatusIndexIfMissing(db(), kDay);
    }

    // Serves both the day table and the trade table, which share these columns. The table name
    // goes in by arg() because SQL placeholders cannot stand for identifiers. TMID is fixed to
    // 'TM', which is why a row with orgClient "TM" counts as a PRO trade.
    void add(const QString& table, const DayRow& r) {
        db().exec(
            QStringLiteral("INSERT INTO %1 (TRADENO, ORDERNO, TRADE_DATE, TRADESTATUS, USERID, ORGCLIENTID,"
                           " CLIENTCODE, TMID, TRN_CTCLID, IMP_FLAG, INSTRUMENT_TYPE, OPTIONTYPE, TRN_QTY)"
                           " VALUES (:t, :o, :d, :s, :u, :org, :c, 'TM', :ctcl, :f, :i, :ot, 1)")
                .arg(table),
            {{QStringLiteral(":t"), r.tradeNo},
             {QStringLiteral(":o"), r.orderNo},
             {QStringLiteral(":d"), r.tradeDate},
             {QStringLiteral(":s"), r.status},
             {QStringLiteral(":u"), r.userId},
             {QStringLiteral(":org"), r.orgClient},
             {QStringLiteral(":c"), r.clientCode},
             {QStringLiteral(":ctcl"), r.ctcl},
             {QStringLiteral(":f"), r.impFlag},
             {QStringLiteral(":i"), r.instrument},
             {QStringLiteral(":ot"), r.optionType}});
    }
    void addDay(const QList<DayRow>& rows) {
        for (const DayRow& r : rows) add(kDayTable, r);
    }
    void addMapping(const MappingRow& m) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID, PROCLIENT, CTCLID, PREFIX)"
                           " VALUES (:b, :c, :p, :ctcl, :prefix)"),
            {{QStringLiteral(":b"), m.branchCode},
             {QStringLiteral(":c"), m.clientId},
             {QStringLiteral(":p"), m.proClient},
             {QStringLiteral(":ctcl"), m.ctcl},
             {QStringLiteral(":prefix"), m.prefix}});
    }

    // The last setting, "PRO", is the client code a PRO trade gets in user-id-wise mode when no
    // mapping row matches it. The default "1" compares whole CTCL ids.
    TradeValidationResult validate(bool userIdWise, const QString& ctclIdPara = QStringLiteral("1")) {
        return TradeValidator(db()).DoValidate({kDay, userIdWise, ctclIdPara, QStringLiteral("PRO")});
    }

    // The rows of a table, each as its columns joined by "|" (NULL as empty text).
    QStringList rows(const QString& table, const QString& columns,
                     const QString& order = QStringLiteral("ROW_ID")) {
        return testsupport::rows(db(),
                                 QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, order),
                                 {}, testsupport::Null::Empty);
    }
    // Trade number -> client code, of the posted trades.
    QMap<QString, QString> postedClients() {
        // A repeated trade number would overwrite the earlier entry, so the map alone cannot show
        // a trade posted twice. The caller compares the posted count as well.
        QMap<QString, QString> clients;
        for (const QString& row : rows(kTrades, QStringLiteral("TRADENO, CLIENTCODE")))
            clients.insert(row.section(QLatin1Char('|'), 0, 0), row.section(QLatin1Char('|'), 1));
        return clients;
    }
};

// The trades of the mapping cases (user 20011 unless named; PRO trades have ORGCLIENTID = TMID).
const QList<DayRow> kMappedTrades = {
    {.tradeNo = "t1", .ctcl = "111111111111011"},                     // CTCL id of a mapping row
    {.tradeNo = "t2", .ctcl = "111111111111999"},                     // its first 12 characters
    {.tradeNo = "t3", .ctcl = "222222222222ABC"},                     // another terminal's first 12
    {.tradeNo = "t4"},                                                // no CTCL id
    {.tradeNo = "t5", .orgClient = "ORG9"},                           // a prefix row's client code
    {.tradeNo = "t6", .userId = "20055", .orgClient = "CL006"},       // an unmapped terminal
    {.tradeNo = "p1", .orgClient = "TM", .ctcl = "111111111111011"},  // PRO, CTCL id mapped
    {.tradeNo = "p2", .orgClient = "TM"},                             // PRO, user id mapped
    {.tradeNo = "p3", .userId = "20055", .orgClient = "TM"},          // PRO, unmapped
};

// Runs the same trades and mapping rows under each setting. Expected order of choice: t1 takes the
// row of its CTCL id before the plain user-id row, t5 takes the prefix row before it, and t6,
// matching nothing, keeps its own ORGCLIENTID. PRO trades go the same way but read PROCLIENT, so
// p1 gets PRO_C1 where t1 gets MAP_C1.
TEST_P(TradeValidationTest, ClientCodesByMappingMode) {
    const struct {
        const char* name;
        bool userIdWise;
        const char* ctclIdPara;
        QMap<QString, QString> clients;
    } cases[] = {
        {"mode 1: whole CTCL id and user id",
         true,
         "1",
         {{"t1", "MAP_C1"},
          {"t2", "MAP_U"},
          {"t3", "MAP_U"},
          {"t4", "MAP_U"},
          {"t5", "MAP_P"},
          {"t6", "CL006"},
          {"p1", "PRO_C1"},
          {"p2", "PRO_U"},
          {"p3", "PRO"}}},
        {"empty setting is mode 1",
         true,
         "",
         {{"t1", "MAP_C1"},
          {"t2", "MAP_U"},
          {"t3", "MAP_U"},
          {"t4", "MAP_U"},
          {"t5", "MAP_P"},
          {"t6", "CL006"},
          {"p1", "PRO_C1"},
          {"p2", "PRO_U"},
          {"p3", "PRO"}}},
        {"mode 2: first 12 characters of the CTCL id, any user id",
         true,
         "2",
         {{"t1", "MAP_C1"},
          {"t2", "MAP_C1"},
          {"t3", "MAP_C2"},
          {"t4", "MAP_U"},
          {"t5", "MAP_P"},
          {"t6", "CL006"},
          {"p1", "PRO_C1"},
          {"p2", "PRO_U"},
          {"p3", "PRO"}}},
        {"mode 3: first 12 characters and the user id",
         true,
         "3",
         {{"t1", "MAP_C1"},
          {"t2", "MAP_C1"},
          {"t3", "MAP_U"},
          {"t4", "MAP_U"},
          {"t5", "MAP_P"},
          {"t6", "CL006"},
          {"p1", "PRO_C1"},
          {"p2", "PRO_U"},
          {"p3", "PRO"}}},
        {"another setting matches no CTCL id",
         true,
         "9",
         {{"t1", "MAP_U"},
          {"t2", "MAP_U"},
          {"t3", "MAP_U"},
          {"t4", "MAP_U"},
          {"t5", "MAP_P"},
          {"t6", "CL006"},
          {"p1", "PRO_U"},
          {"p2", "PRO_U"},
          {"p3", "PRO"}}},
        {"not user-id wise: the file's codes",
         false,
         "1",
         {{"t1", "CL001"},
          {"t2", "CL001"},
          {"t3", "CL001"},
          {"t4", "CL001"},
          {"t5", "ORG9"},
          {"t6", "CL006"},
          {"p1", "TM"},
          {"p2", "TM"},
          {"p3", "TM"}}},
    };
    // Leading zeros of BRANCHCODE do not count.
    addMapping({.branchCode = "020011", .clientId = "MAP_U", .proClient = "PRO_U"});
    // Shares user id 20011 with the row above and the prefix row below, yet t4 gets MAP_U without
    // an ambiguity error. Rows with a CTCL id or a prefix must therefore not count as plain
    // user-id matches.
    addMapping(
        {.branchCode = "20011", .clientId = "MAP_C1", .proClient = "PRO_C1", .ctcl = "111111111111011"});
    // Tells mode 2 from mode 3. Its first 12 characters equal those of t3, but its user id is
    // 20099 and that of t3 is 20011. Mode 2 gives t3 MAP_C2, while mode 3 also asks for the user
    // id and falls back to MAP_U.
    addMapping(
        {.branchCode = "20099", .clientId = "MAP_C2", .proClient = "PRO_C2", .ctcl = "222222222222XYZ"});
    addMapping({.branchCode = "20011", .clientId = "MAP_P", .prefix = "ORG9"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied so that each setting starts from unposted trades; rows left
        // flagged or posted by the previous round would change the counts. The mapping rows stay,
        // as they are the same for all settings.
        db().exec(QStringLiteral("DELETE FROM ") + kDayTable);
        db().exec(QStringLiteral("DELETE FROM ") + kTrades);
        addDay(kMappedTrades);
        const TradeValidationResult result = validate(c.userIdWise, QString::fromLatin1(c.ctclIdPara));
        EXPECT_EQ(result.posted, kMappedTrades.size());
        EXPECT_EQ(postedClients(), c.clients);
    }
}

// An ambiguous mapping must stop the whole run and leave the tables as they were. The third case
// uses user ids 1 and 2, so its two rows can match the trade of user 20011 only by the first 12
// characters, 111111111111.
TEST_P(TradeValidationTest, TwoMatchingMappingRowsStopTheValidation) {
    const struct {
        const char* name;
        QList<MappingRow> mapping;
        const char* ctclIdPara;
        // Rows appear in insertion order with BRANCHCODE as stored, leading zeros included, and
        // CTCLID is named only where the row has one.
        const char* rows;  // the rows the message names
    } cases[] = {
        {"two rows for one user id",
         {{"20011", "A1"}, {"020011", "A2"}},
         "1",
         "BRANCHCODE 20011, CLIENTID A1\nBRANCHCODE 020011, CLIENTID A2"},
        {"two rows for one CTCL id",
         {{"20011", "A1", {}, "111111111111011"}, {"0020011", "A2", {}, "111111111111011"}},
         "1",
         "BRANCHCODE 20011, CLIENTID A1, CTCLID 111111111111011\nBRANCHCODE 0020011, CLIENTID A2, CTCLID "
         "111111111111011"},
        {"two CTCL ids alike in 12 characters",
         {{"1", "A1", {}, "111111111111AAA"}, {"2", "A2", {}, "111111111111BBB"}},
         "2",
         "BRANCHCODE 1, CLIENTID A1, CTCLID 111111111111AAA\nBRANCHCODE 2, CLIENTID A2, CTCLID "
         "111111111111BBB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
        db().exec(QStringLiteral("DELETE FROM ") + kDayTable);
        for (const MappingRow& m : c.mapping) addMapping(m);
        // Both trades are futures with option type XX, which a completed validation would turn
        // into FX. Finding XX afterwards shows that this step did not stick either.
        addDay({{.tradeNo = "1", .ctcl = "111111111111011"}, {.tradeNo = "2", .instrument = "FUTSTK"}});
        try {
            validate(true, QString::fromLatin1(c.ctclIdPara));
            // Does not end the test, so the table checks below still run and show what was
            // changed.
            ADD_FAILURE() << "the validation went through";
        } catch (const monitor::TradeValidationError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral(
                          "The trade of user id 20011, CTCL id 111111111111011, client code CL001 matches"
                          " 2 rows of the user-id mapping (SYSADM.FOBRANCHFILE):\n%1\n"
                          "Keep only one of them and import again. Nothing of this import has been saved.")
                          .arg(QString::fromLatin1(c.rows)));
        }
        // Nothing done: not posted, not marked, no option type or client code changed.
        EXPECT_EQ(rows(kDayTable, QStringLiteral("TRADENO, CLIENTCODE, IMP_FLAG, OPTIONTYPE")),
                  QStringList({"1|||XX", "2|||XX"}));
        // The trade table is not cleared between the rounds, since no round may post anything to
        // it.
        EXPECT_EQ(rows(kTrades, QStringLiteral("TRADENO")), QStringList());
    }
}

// The two rows would both match user id 20011, but the trade already has a client code and needs
// no lookup. Ambiguity is judged by the trades that need a mapping, not by the mapping table as a
// whole.
TEST_P(TradeValidationTest, DuplicateMappingRowsNoTradeNeedsAreHarmless) {
    addMapping({.branchCode = "20011", .clientId = "A1"});
    addMapping({.branchCode = "020011", .clientId = "A2"});
    addDay({{.tradeNo = "1", .clientCode = "CL001"}});
    EXPECT_EQ(validate(true).posted, 1);
}

// A status 12 row removes the status 11 row with the same trade number, order number and user id,
// in both tables. The trade table is cleaned for earlier days too, so trade 5 of the day before
// keeps only its modification. Six day rows become five; the trade table keeps one of its three
// rows and gains those five.
TEST_P(TradeValidationTest, ModifiedTradesReplaceTheirTrades) {
    // In the trade table: a trade posted earlier, of another day, and its modification.
    add(kTrades, {.tradeNo = "5", .orderNo = "9", .clientCode = "OLD", .tradeDate = kDay.addDays(-1)});
    add(kTrades,
        {.tradeNo = "5", .status = "12", .orderNo = "9", .clientCode = "OLD", .tradeDate = kDay.addDays(-1)});
    addDay({
        {.tradeNo = "1", .clientCode = "CL001", .impFlag = "Y"},  // posted earlier, replaced now
        {.tradeNo = "1", .status = "12"},                         // its modification
        {.tradeNo = "12", .orderNo = "3"},                        // "12"+"3" spells "1"+"23"
        {.tradeNo = "1", .status = "12", .orderNo = "23"},
        {.tradeNo = "2", .userId = "20022"},  // same numbers, other terminal
        {.tradeNo = "1", .userId = "20022", .orderNo = "7001"},
    });
    // Must go as well, or the trade table would hold trade 1 both as first posted and as modified.
    add(kTrades, {.tradeNo = "1", .clientCode = "CL001"});  // the copy posted with the first row
    validate(false);
    EXPECT_EQ(rows(kDayTable, QStringLiteral("TRADENO, ORDERNO, USERID, TRADESTATUS")),
              QStringList({"1|7001|20011|12", "12|3|20011|11", "1|23|20011|12", "2|7001|20022|11",
                           "1|7001|20022|11"}));
    EXPECT_EQ(rows(kTrades, QStringLiteral("TRADENO, ORDERNO, USERID, TRADESTATUS")),
              QStringList({"5|9|20011|12", "1|7001|20011|12", "12|3|20011|11", "1|23|20011|12",
                           "2|7001|20022|11", "1|7001|20022|11"}));
}

TEST_P(TradeValidationTest, OnlyTheNewestModificationStays) {
    // The first two modifications are already posted and have copies in the trade table below; the
    // third is new and has to replace both.
    addDay({{.tradeNo = "1", .status = "12", .clientCode = "A", .impFlag = "Y"},
            {.tradeNo = "1", .status = "12", .clientCode = "B", .impFlag = "Y"},
            {.tradeNo = "1", .status = "12"}});
    add(kTrades, {.tradeNo = "1", .status = "12", .clientCode = "A"});
    add(kTrades, {.tradeNo = "1", .status = "12", .clientCode = "B"});
    // The same trade under an earlier date, which must survive: in the trade table the date is
    // part of what makes two modifications the same.
    add(kTrades, {.tradeNo = "1", .status = "12", .clientCode = "X", .tradeDate = kDay.addDays(-1)});
    // This count shows which row survived. Without user-id mapping every remaining row would read
    // CL001, but a flagged row would not be posted again and the count would be 0.
    EXPECT_EQ(validate(false).posted, 1);
    EXPECT_EQ(rows(kDayTable, QStringLiteral("TRADENO, CLIENTCODE, IMP_FLAG")), QStringList{"1|CL001|Y"});
    EXPECT_EQ(rows(kTrades, QStringLiteral("TRADENO, CLIENTCODE, TRADE_DATE")),
              QStringList({"1|X|2022-07-27", "1|CL001|2022-07-28"}))
        << "one per trade date";
}

// Trades 1 and 2 become FX whether the option type was XX or null. Trade 3 is an option and keeps
// PE, trade 4 shows that the instrument type is compared case-sensitively, and trade 5 is left
// alone because it is already posted.
TEST_P(TradeValidationTest, FuturesPostedAsFX) {
    addDay({{.tradeNo = "1", .instrument = "FUTSTK", .optionType = "XX"},
            {.tradeNo = "2", .instrument = "FUTIDX", .optionType = QString()},
            {.tradeNo = "3", .instrument = "OPTSTK", .optionType = "PE"},
            {.tradeNo = "4", .instrument = "futidx", .optionType = "XX"},
            {.tradeNo = "5", .impFlag = "Y", .instrument = "FUTIDX", .optionType = "XX"}});
    validate(false);
    EXPECT_EQ(rows(kDayTable, QStringLiteral("TRADENO, OPTIONTYPE")),
              QStringList({"1|FX", "2|FX", "3|PE", "4|XX", "5|XX"}));
}

// Marked counts the rows flagged as handled, posted the rows copied, so the two differ by the
// status 17 row. The CPCODE expected in the trade table equals the TMID that add() writes.
TEST_P(TradeValidationTest, StatusSeventeenIsMarkedButNotPosted) {
    addDay({{.tradeNo = "1", .status = "17"}, {.tradeNo = "2", .status = "16"}});
    const TradeValidationResult result = validate(false);
    EXPECT_EQ(result.posted, 1);
    EXPECT_EQ(result.marked, 2);
    EXPECT_EQ(rows(kTrades, QStringLiteral("TRADENO, TRN_SLNO, CPCODE")), QStringList{"2|999|TM"});
}

// Trade 1 is flagged as posted, yet its code changes from MAPPED to its ORGCLIENTID, CL001. It is
// not posted again, so the trade table receives trade 2 alone.
TEST_P(TradeValidationTest, NotUserIdWiseRewritesPostedRowsOfTheDayTableToo) {
    addDay({{.tradeNo = "1", .clientCode = "MAPPED", .impFlag = "Y"}, {.tradeNo = "2"}});
    validate(false);
    EXPECT_EQ(rows(kDayTable, QStringLiteral("TRADENO, CLIENTCODE")), QStringList({"1|CL001", "2|CL001"}));
    EXPECT_EQ(rows(kTrades, QStringLiteral("TRADENO")), QStringList{"2"});
}

// Client codes are gathered from the whole trade table, not just from this day: OLDDAY comes from
// a trade three days back. NEW01 is used by two trades but added once, and trade 4 is a PRO trade
// and brings in PRO, which makes three. CL001 is already known and keeps its name and empty
// groups.
TEST_P(TradeValidationTest, UnknownClientsJoinTheClientMaster) {
    db().exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, PAR_NAME) VALUES ('CL001', 'Known')"));
    add(kTrades, {.tradeNo = "9", .clientCode = "OLDDAY", .tradeDate = kDay.addDays(-3)});
    addDay({{.tradeNo = "1"},
            {.tradeNo = "2", .orgClient = "NEW01"},
            {.tradeNo = "3", .orgClient = "NEW01"},
            {.tradeNo = "4", .orgClient = "TM"}});
    EXPECT_EQ(validate(true, QStringLiteral("9")).clientsAdded, 3);
    EXPECT_EQ(
        rows(QStringLiteral("sysadm.PARTYMST"),
             QStringLiteral("PAR_CODE, PAR_NAME, GROUPCODE, GROUPLEVEL1, BRANCHIND"),
             QStringLiteral("PAR_CODE")),
        QStringList({"CL001|Known|||", "NEW01|NEW01|Sundry Debtors/Creditors|Sundry Debtors/Creditors|HO",
                     "OLDDAY|OLDDAY|Sundry Debtors/Creditors|Sundry Debtors/Creditors|HO",
                     "PRO|PRO|Sundry Debtors/Creditors|Sundry Debtors/Creditors|HO"}));
}

// Needs no database, as the mode is worked out from the text alone. An empty setting counts as 1,
// and text other than the known digits gives 0, the mode in which no CTCL id matches. The text is
// not trimmed, so " 1" gives 0 too.
TEST(TradeValidationMode, ChosenBySetting) {
    EXPECT_EQ(TradeValidator::ctclMode(QString()), 1);
    EXPECT_EQ(TradeValidator::ctclMode(QStringLiteral("1")), 1);
    EXPECT_EQ(TradeValidator::ctclMode(QStringLiteral("2")), 2);
    EXPECT_EQ(TradeValidator::ctclMode(QStringLiteral("3")), 3);
    EXPECT_EQ(TradeValidator::ctclMode(QStringLiteral("9")), 0);
    EXPECT_EQ(TradeValidator::ctclMode(QStringLiteral(" 1")), 0);
}

// GoogleTest runs TEST_P cases only for an instantiated suite; the plain TEST above does not
// depend on this line.
BRENIT_DATABASE_TEST_SUITE(TradeValidationTest);

}  // namespace
