/*
 * Runs the import of opening positions over a link profile against real databases and compares the
 * stored rows and returned messages with literal expectations. The fixture seeds the local
 * database with old opening positions and one trade, fills a separate back office, and saves the
 * way to it in the settings file that the request names. Tests then add rates and trades to the
 * back office, call run() and read the local table back; refused imports are checked by comparing
 * that table before and after. The last test calls the import's reading function directly and sets
 * it beside one grouped SQL statement.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/appsettings.h"
#include "core/base/progress.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/backofficepositions.h"
#include "imports/positions/openingpositionimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace opening = positions::opening;

namespace {

// A request carries the business day alone, and the rate day is the latest date with closing
// rates. Keeping the two a day apart makes a mix-up visible: positions must be dated the 27th
// while their prices come from rows of the 26th.
const QDate kBusinessDay(2022, 7, 27);
const QDate kRateDay(2022, 7, 26);

// The local database of the case's backend, and a back office of the same backend reached over
// the link profile "NSELINK": a second SQLite folder, or a second PostgreSQL database.
class BackOfficePositionsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fotrnmastTable()});
        db::SchemaEditor(db()).createSequence();
        // Both '13' rows must be gone after a successful import, although one lies a day before
        // the business day, and the '11' row must survive. Their serial 7 differs from the 0 that
        // imported rows show, so a leftover cannot pass for a new row.
        const QString insert = QStringLiteral(
            "INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, TRN_QTY, TRN_SLNO)"
            " VALUES (:d, :s, :c, 1, 7)");
        db().exec(insert, {{":d", kBusinessDay}, {":s", "13"}, {":c", "OLD"}});
        db().exec(insert, {{":d", kRateDay}, {":s", "13"}, {":c", "EARLIER"}});
        db().exec(insert, {{":d", kBusinessDay}, {":s", "11"}, {":c", "TRADE"}});

        db::ConnectionSettings backOfficeSettings;
        if (isSqlite()) {
            backOfficeSettings.backend = db::Backend::Sqlite;
            backOfficeSettings.dataDir = dir.filePath(QStringLiteral("backoffice"));
        } else {
            backOfficeSettings = testsupport::createPostgresTestDatabase();
            // Kept before the database is opened, so that TearDown can still drop it when opening
            // or seeding fails. It stays empty on SQLite, where the folder goes with the temporary
            // directory.
            backOfficeName = backOfficeSettings.database;
        }
        // This connection is for seeding. The import is not handed it and has to find the back
        // office through the link profile.
        backOffice = db::Database::open(backOfficeSettings, QStringLiteral("backoffice_seed"));
        testsupport::createTables(*backOffice, {schema::fotrnmastTable(), schema::fodailypriceTable(),
                                                schema::paraTable(), schema::partyMasterTable()});
        backOffice->exec(
            QStringLiteral("INSERT INTO sysadm.para (FOCMID, NSETRDID) VALUES ('CM01', 'TRD01')"));
        // CM01 is listed as a client as well, so its absence from the first test's result is due
        // to the member code in para. The code " B2" with a leading blank is a client of its own,
        // which the test of ignored codes needs.
        for (const char* client : {"A1", "B2", " B2", "C3", "CM01"})
            backOffice->exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE) VALUES (:c)"),
                             {{":c", QString::fromLatin1(client)}});
        // The profile name and the file must be the ones request() uses, or the import reports the
        // link as not configured.
        core::AppSettings(settingsFile()).setLinkProfile(QStringLiteral("NSELINK"), backOfficeSettings);
    }

    // The order matters: PostgreSQL refuses to drop a database that still has a session, so the
    // seeding connection is closed first. GoogleTest calls TearDown even after a failed set-up,
    // and both steps cope with that, since resetting an empty pointer does nothing and an empty
    // name skips the drop.
    void TearDown() override {
        backOffice.reset();
        if (!backOfficeName.isEmpty()) testsupport::dropPostgresTestDatabase(backOfficeName);
        testsupport::DatabaseTest::TearDown();
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("brenit.ini")); }

    // Each call adds a row, even for a contract that already has a rate on that day, so the order
    // of calls decides which price was written last. The close is passed as text, which lets a
    // case hand over a figure such as 1e30 as written.
    void addRate(const QDate& day, const char* contract, int strike, const char* option, const char* close) {
        backOffice->exec(
            QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                           " CLOSPRICE) VALUES (:d, :c, :s, :o, :p)"),
            {{":d", day},
             {":c", QString::fromLatin1(contract)},
             {":s", strike},
             {":o", QString::fromLatin1(option)},
             {":p", QString::fromLatin1(close)}});
    }

    // The defaults describe a trade that counts: dated before the business day, expiring after it,
    // with a status other than BF and CF, and with TMID and ORGCLIENTID that differ. A test
    // changes just the field it is about. Short brace lists fill the fields by position, so their
    // order is part of the interface.
    struct Trade {
        const char* client;
        qint64 quantity;
        const char* contract = "FUTIDXNIFTY28JUL2022";
        const char* status = "11";
        QDate expiry = QDate(2022, 7, 28);
        QDate tradeDate = kRateDay;
        const char* tmid = "TM1";
        const char* orgClientId = "X";
    };
    void addTrades(const QList<Trade>& trades) {
        for (const Trade& t : trades) {
            // The contract's name decides the columns that go with it: "FUTIDXNIFTY28JUL2022"
            // gives instrument type FUTIDX, option type FX and strike 0, while a name not starting
            // with FUT gives CE at 17000. The expiry is not read from the name; a contract of
            // August still expires on 28 July unless the test sets it.
            const bool future = QByteArray(t.contract).startsWith("FUT");
            backOffice->exec(
                QStringLiteral(
                    "INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, INSTRUMENT_TYPE,"
                    " SYMBOL, SECURITYNAME, EXPIRYDATE, OPTIONTYPE, STRIKEPRICE, TRN_QTY, TMID,"
                    " ORGCLIENTID) VALUES (:d, :s, :c, :t, 'NIFTY', :n, :e, :o, :k, :q, :m, :g)"),
                {{":d", t.tradeDate},
                 {":s", QString::fromLatin1(t.status)},
                 {":c", QString::fromLatin1(t.client)},
                 {":t", QString::fromLatin1(t.contract).left(6)},
                 {":n", QString::fromLatin1(t.contract)},
                 {":e", t.expiry},
                 {":o", future ? QStringLiteral("FX") : QStringLiteral("CE")},
                 {":k", future ? 0 : 17000},
                 {":q", t.quantity},
                 {":m", QString::fromLatin1(t.tmid)},
                 {":g", QString::fromLatin1(t.orgClientId)}});
        }
    }

    // The business date is the text form of kBusinessDay, day first, and the two must be changed
    // together.
    opening::Request request(const QString& ignored = {}) const {
        opening::Request r;
        r.businessDate = QStringLiteral("27-07-2022");
        r.linkProfile = QStringLiteral("NSELINK");
        r.settingsFile = settingsFile();
        r.ignoredClients = ignored;
        return r;
    }

    QStringList run(const opening::Request& r) {
        // Flattens the outcome to plain texts, so that one list comparison checks titles, texts,
        // icons and the number of messages at once. The count is appended just when the outcome
        // has one, which is how a refused import comes out as a single entry.
        const core::Outcome outcome =
            opening::OpeningPositionImport(db()).importBackOffice(r, core::Progress::none());
        QStringList texts;
        for (const msg::Message& m : outcome.messages)
            texts << m.title + QLatin1Char(':') + m.text + QStringLiteral(" (icon %1)").arg(int(m.icon));
        if (outcome.records) texts << QStringLiteral("records:%1").arg(*outcome.records);
        return texts;
    }

    // The opening positions: client, ORGCLIENTID, contract, option type, strike, quantity, prices.
    QStringList openingRows() {
        // COALESCE in the ordering gives both backends the same order, because SQLite sorts NULL
        // first and PostgreSQL sorts it last by default. A position without a client therefore
        // leads the list, and its NULL columns read as "-".
        return testsupport::rows(
            db(),
            QStringLiteral(
                "SELECT TRADE_DATE, CLIENTCODE, ORGCLIENTID, SECURITYNAME, OPTIONTYPE, STRIKEPRICE,"
                " TRN_QTY, TRADEPRICE, NETPRICE, TRN_SLNO FROM sysadm.fotrnmast"
                " WHERE TRADESTATUS = '13'"
                " ORDER BY COALESCE(CLIENTCODE, ''), COALESCE(ORGCLIENTID, ''), SECURITYNAME, TRADEPRICE"));
    }
    QStringList everything() {
        // Takes whole rows of all statuses, so a comparison before and after an import also
        // notices a changed trade or a date other than the business day.
        return testsupport::rows(db(), QStringLiteral("SELECT * FROM sysadm.fotrnmast ORDER BY ROW_ID"));
    }

    // Members are destroyed in reverse order, so the folder outlives the connection that may have
    // files open in it.
    QTemporaryDir dir;
    std::unique_ptr<db::Database> backOffice;
    QString backOfficeName;
};

const QString kSuccess = QStringLiteral("Message:Successfully Updated (icon 1)");

// The back office's open positions replace every opening position of every date.
TEST_P(BackOfficePositionsTest, OpenPositionsOfTheBackOfficeReplaceEveryOpeningPosition) {
    // This rate has a blank option type and still has to price the future, whose trades carry FX;
    // the expected rows show 16500.5 for it.
    addRate(kRateDay, "FUTIDXNIFTY28JUL2022", 0, "", "16500.5");
    addRate(kRateDay.addDays(-1), "OPTIDXNIFTY28JUL2022", 17000, "CE", "99");  // not the latest date
    addRate(kRateDay, "FUTIDXNIFTY25AUG2022", 0, "FX", "16600");
    // Two rates of one contract: the latest gives the close of the one position.
    addRate(kRateDay, "FUTIDXNIFTY29SEP2022", 0, "FX", "101");
    // The later price is the lower one here, so taking the highest close would give 101 and be
    // caught.
    addRate(kRateDay, "FUTIDXNIFTY29SEP2022", 0, "FX", "100");
    // The two sides of the expiry limit: a contract expiring on the business day itself is still
    // open, one that expired the day before is not. As the expiry is part of the grouping,
    // counting the second would add a tenth row instead of raising the 30.
    Trade expiresToday{"B2", 30, "FUTIDXNIFTY25AUG2022"};
    expiresToday.expiry = kBusinessDay;
    Trade expired{"B2", 30, "FUTIDXNIFTY25AUG2022"};
    expired.expiry = kBusinessDay.addDays(-1);
    // Equal TMID and ORGCLIENTID make the position carry the member's trading id TRD01 in place of
    // the client code. It therefore stays apart from C3's other July position.
    Trade ownTrade{"C3", 10};
    ownTrade.tmid = "TM9";
    ownTrade.orgClientId = "TM9";
    // A trade of the business day counts and one of the day after does not: C3's July position
    // must be 4, where 9 would mean that tomorrow's trade slipped in.
    Trade tomorrow{"C3", 5};
    tomorrow.tradeDate = kBusinessDay.addDays(1);
    Trade today{"C3", 4};
    today.tradeDate = kBusinessDay;
    // Two blank ids count as equal as well, so this trade goes under TRD01. It is also the one A1
    // row expected, since the 50 and -50 under A1's own code cancel out.
    Trade bothEmpty{"A1", 3};
    bothEmpty.tmid = "";
    bothEmpty.orgClientId = "";
    addTrades({
        {"A1", 50},
        {"A1", -50},  // net 0
        {"B2", 10},
        {"B2", 20},  // net 30
        {"B2", 7, "FUTIDXNIFTY28JUL2022", "BF"},
        {"B2", 7, "FUTIDXNIFTY28JUL2022", "CF"},
        {"C3", 7, "FUTIDXNIFTY25AUG2022", "13"},  // the back office's own opening positions count
        {"CM01", 100},                            // the clearing member's code
        {"C3", 15, "OPTIDXNIFTY28JUL2022"},       // no close on the latest rate date
        {"ZZ9", 2},
        {"ZZ8", 3},  // not in the client master
        {"C3", 2, "FUTIDXNIFTY29SEP2022"},
        expiresToday,
        expired,
        ownTrade,
        tomorrow,
        today,
        bothEmpty,
    });

    EXPECT_EQ(run(request()), (QStringList{kSuccess, "records:9"}));
    // ZZ9 and ZZ8 are not in the client master, so both lose their code and fall into one position
    // without a client: 2 + 3 = 5. B2's July position is 10 + 20 = 30; the BF and CF rows would
    // have made it 44. The option has a rate from the 25th alone and gets price 0, not 99.
    EXPECT_EQ(openingRows(),
              (QStringList{"2022-07-27|-|-|FUTIDXNIFTY28JUL2022|FX|0|5|16500.5|16500.5|0",
                           "2022-07-27|A1|TRD01|FUTIDXNIFTY28JUL2022|FX|0|3|16500.5|16500.5|0",
                           "2022-07-27|B2|B2|FUTIDXNIFTY25AUG2022|FX|0|30|16600|16600|0",
                           "2022-07-27|B2|B2|FUTIDXNIFTY28JUL2022|FX|0|30|16500.5|16500.5|0",
                           "2022-07-27|C3|C3|FUTIDXNIFTY25AUG2022|FX|0|7|16600|16600|0",
                           "2022-07-27|C3|C3|FUTIDXNIFTY28JUL2022|FX|0|4|16500.5|16500.5|0",
                           "2022-07-27|C3|C3|FUTIDXNIFTY29SEP2022|FX|0|2|100|100|0",
                           "2022-07-27|C3|C3|OPTIDXNIFTY28JUL2022|CE|17000|15|0|0|0",
                           "2022-07-27|C3|TRD01|FUTIDXNIFTY28JUL2022|FX|0|10|16500.5|16500.5|0"}));
    // Checks the columns that openingRows() leaves out. The option is used because its type,
    // OPTIDX, cannot be confused with that of the futures around it.
    EXPECT_EQ(testsupport::rows(
                  db(), QStringLiteral("SELECT DISTINCT INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, BOOKTYPE,"
                                       " BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, TRN_BROK"
                                       " FROM sysadm.fotrnmast WHERE TRADESTATUS = '13'"
                                       " AND SECURITYNAME = 'OPTIDXNIFTY28JUL2022'")),
              QStringList{"OPTIDX|NIFTY|2022-07-28|RL|RL|01|OPEN|0"});
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.fotrnmast"
                                                     " WHERE TRADESTATUS <> '13'")),
              QStringList{"TRADE"});
}

// A contract with two price rows on the latest rate date is one position, at the close of the
// row written last.
TEST_P(BackOfficePositionsTest, AContractWithTwoPricesIsOnePositionAtTheLatestClose) {
    // Both orders are needed: a rule that takes the highest or the lowest close would pass one
    // case and fail the other.
    const struct Case {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {{"higher_written_last", "16500", "16510"}, {"lower_written_last", "16510", "16500"}};
    addTrades({{"B2", 30}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves exactly two price rows per case. The trade stays, and the second import replaces
        // the position written by the first, so one row is expected each time.
        backOffice->exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        addRate(kRateDay, "FUTIDXNIFTY28JUL2022", 0, "FX", c.first);
        addRate(kRateDay, "FUTIDXNIFTY28JUL2022", 0, "FX", c.second);
        // Using both price rows would give two positions of 30, one at each close, because the
        // close is part of the grouping.
        EXPECT_EQ(run(request()), (QStringList{kSuccess, "records:1"}));
        const QString close = QString::fromLatin1(c.second);
        EXPECT_EQ(
            openingRows(),
            QStringList{QStringLiteral("2022-07-27|B2|B2|FUTIDXNIFTY28JUL2022|FX|0|30|%1|%1|0").arg(close)});
    }
}

// "Ignore Clients": each code as typed, blanks kept; an empty code leaves nothing out.
TEST_P(BackOfficePositionsTest, IgnoredClientsAreComparedAsTyped) {
    addRate(kRateDay, "FUTIDXNIFTY28JUL2022", 0, "FX", "100");
    addTrades({{"A1", 1}, {"B2", 2}, {" B2", 3}, {"C3", 4}});
    struct Case {
        const char* name;
        const char* ignored;
        QStringList clients;
    };
    // "A1, B2" names the codes "A1" and " B2", so the client with the leading blank is left out
    // and plain B2 stays. The comma cases produce empty codes. Those must not reach a NOT IN list
    // as NULL, where SQL would reject all rows and not one client would be left.
    const Case cases[] = {
        {"two_codes", "A1,B2", {" B2|3", "C3|4"}},
        {"blank_after_the_comma", "A1, B2", {"B2|2", "C3|4"}},
        {"trailing_comma", "A1,", {" B2|3", "B2|2", "C3|4"}},
        {"doubled_comma", "A1,,C3", {" B2|3", "B2|2"}},
        {"nothing_but_commas", ",", {" B2|3", "A1|1", "B2|2", "C3|4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks at the message alone, because the rows below already settle the count. Each run
        // replaces the positions of the case before, so the cases need no clean-up.
        EXPECT_EQ(run(request(QString::fromLatin1(c.ignored))).first(), kSuccess);
        EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast"
                                                         " WHERE TRADESTATUS = '13' ORDER BY CLIENTCODE")),
                  c.clients);
    }
}

// Without closing rates, or without a back office to read, nothing changes and one message
// says why (never the password).
TEST_P(BackOfficePositionsTest, NoRatesOrNoLinkChangeNothing) {
    addTrades({{"A1", 1}});
    db::ConnectionSettings unreachable;
    unreachable.backend = db::Backend::Postgres;
    // libpq takes a host that starts with a slash for the directory of a local socket. With a path
    // that does not exist the connection fails at once, without waiting for a network.
    unreachable.host = dir.filePath(QStringLiteral("no-server"));
    unreachable.database = QStringLiteral("bo");
    unreachable.user = QStringLiteral("bo");
    unreachable.password = QStringLiteral("s3cret-pass");
    core::AppSettings(settingsFile()).setLinkProfile(QStringLiteral("DOWN"), unreachable);
    struct Case {
        const char* name;
        const char* profile;
        const char* message;
    };
    // The first case uses the working profile, so the import gets as far as looking for rates and
    // finds an empty table. The other two fail before a back office is opened. The icon differs
    // too: 3 for missing rates, 2 for a link that cannot be used.
    const Case cases[] = {
        {"no_rates", "NSELINK", "Error:Closing Rates not Found (icon 3)"},
        {"no_profile_named", "", "Error:The back-office database: no link profile is named. (icon 2)"},
        {"unknown_profile", "OTHER",
         "Error:The back-office database (link profile OTHER) is not configured. (icon 2)"},
    };
    // The snapshot holds the seeded opening positions, so an import that deleted them before
    // noticing the problem would be caught.
    const QStringList before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opening::Request r = request();
        r.linkProfile = QString::fromLatin1(c.profile);
        EXPECT_EQ(run(r), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(everything(), before);
    }
    opening::Request down = request();
    down.linkProfile = QStringLiteral("DOWN");
    const QStringList refused = run(down);
    // Must be fatal, as the lines below index the first entry. They compare just the start of the
    // message, because its tail is the reason for the failed connection and depends on the driver.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(
        refused[0].startsWith(QStringLiteral("Error:The back-office database (link profile DOWN) cannot be "
                                             "opened: ")))
        << refused[0].toStdString();
    // Searches for the first part of the password, so a shortened copy in the driver's text would
    // be found as well.
    EXPECT_FALSE(refused[0].contains(QStringLiteral("s3cret"))) << refused[0].toStdString();
    EXPECT_EQ(everything(), before);
}

// A position the desk could not take from a position file is not taken over the link either: the
// import is refused naming the client, the contract and the field, and nothing changes.
TEST_P(BackOfficePositionsTest, FiguresAPositionFileCouldNotBringChangeNothing) {
    struct Case {
        const char* name;
        qint64 quantity;
        const char* close;
        const char* problem;
    };
    // The first two cases each break the range of one field. In the third both figures are within
    // their ranges, but 9999999999 times 999999999 is close to 1e19, so the product needs a check
    // of its own. The message spells 1e30 out in full digits.
    const Case cases[] = {
        {"quantity_of_1e15", 1'000'000'000'000'000LL, "100",
         "TRN_QTY \"1000000000000000\" is out of range (-9999999999 to 9999999999)"},
        {"close_of_1e30", 50, "1e30",
         "CLOSPRICE \"1000000000000000000000000000000\" is out of range (0 to 999999999999.9999)"},
        {"worth_beyond_a_position", 9'999'999'999LL, "999999999",
         "9999999999 at the price 999999999 is worth more than a position's value can hold"},
    };
    const QStringList before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with one trade and one rate, so exactly one problem line is expected,
        // and its text identifies the position by client, contract, option type and strike.
        backOffice->exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
        backOffice->exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        addRate(kRateDay, "FUTIDXNIFTY28JUL2022", 0, "FX", c.close);
        addTrades({{"A1", c.quantity}});
        EXPECT_EQ(run(request()),
                  QStringList{QStringLiteral("Validate:The back office's open positions cannot be imported:\n"
                                             "Client A1, FUTIDXNIFTY28JUL2022 (FX, strike 0): %1.\n"
                                             "Nothing has been imported. (icon 2)")
                                  .arg(QLatin1String(c.problem))});
        EXPECT_EQ(everything(), before);
    }
}

// A statement failing on the back office leaves the opening positions as they were.
TEST_P(BackOfficePositionsTest, AFailingStatementChangesNothing) {
    // With a rate in place the import gets past the check for closing rates, and the missing para
    // table then makes the reading of positions fail.
    addRate(kRateDay, "FUTIDXNIFTY28JUL2022", 0, "FX", "100");
    backOffice->exec(QStringLiteral("DROP TABLE sysadm.para"));
    const QStringList before = everything();
    const QStringList refused = run(request());
    ASSERT_EQ(refused.size(), 1);
    // The failure has to come back as a message; an exception would leave run() and fail the test.
    // The text between title and icon is not compared, since it differs between the databases.
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("Error:"))) << refused[0].toStdString();
    EXPECT_TRUE(refused[0].endsWith(QStringLiteral("(icon 2)"))) << refused[0].toStdString();
    EXPECT_EQ(everything(), before);
}

// The trades are summed as the back office's grouped statement sums them, with the rates' outer
// join on the latest price row of each contract: that statement is run here beside the import's
// read on rows that tell groupings apart.
TEST_P(BackOfficePositionsTest, PositionsAreSummedAsTheGroupedStatementSumsThem) {
    // A member row without a member code keeps no trade; a second member row counts every trade
    // once more, under its own trading id and without its own code.
    backOffice->exec(QStringLiteral("INSERT INTO sysadm.para (FOCMID, NSETRDID) VALUES (NULL, 'TRD02')"));
    // Together with CM01 from the fixture two member rows now have a code. A client's trade
    // therefore counts twice, while CM01's own trades count just beside CM02 and the reverse: 10
    // and 20 stay 10 and 20.
    backOffice->exec(QStringLiteral("INSERT INTO sysadm.para (FOCMID, NSETRDID) VALUES ('CM02', 'TRD03')"));
    for (const char* client : {"DUP", "DUP", "CM02", "E1", "IGN"})
        backOffice->exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE) VALUES (:c)"),
                         {{":c", QString::fromLatin1(client)}});
    addRate(kRateDay, "FUTIDXNIFTY28JUL2022", 0, "", "16500.5");
    // Three rows for one contract and day, two of them equal. Joining all three would double the
    // sum at 99 and add a further position at 98; the last row alone has to count.
    addRate(kRateDay, "OPTIDXNIFTY28JUL2022", 17000, "CE", "99");
    addRate(kRateDay, "OPTIDXNIFTY28JUL2022", 17000, "CE", "99");
    addRate(kRateDay, "OPTIDXNIFTY28JUL2022", 17000, "CE", "98");
    const QVariant null;
    const QString future = QStringLiteral("FUTIDXNIFTY28JUL2022");
    const QString option = QStringLiteral("OPTIDXNIFTY28JUL2022");
    // The QVariant fields let a row hold NULL, and let a number be given as text in a chosen
    // notation, such as strike 0 and 0.00.
    struct Row {
        QVariant client, status;
        QString contract;
        QVariant optionType, strike, quantity, tmid, orgClientId;
    };
    // Some results to follow: A1 has 5 + 7 = 12, doubled by the two members to 24. DUP has 3,
    // doubled by the members and again by its two master rows, giving 12. B3 is not in the client
    // master, so its 1.5 + 2.25 = 3.75 becomes 7.5 without a client. Z0, ZZ8 and ZZ9 share one
    // position without a client: 5 - 5 + 2 + 3 = 5, doubled to 10.
    const Row rows[] = {
        {"A1", "11", future, "FX", "0", 5, "TM1", "X"},
        {"A1", "11", future, "FX", "0.00", 7, "TM1", "X"},      // one strike, written differently
        {"A1", "11", future, "FX", "0", null, "TM1", "X"},      // passed over by the sum
        {"B2", "11", option, "CE", "17000", null, "TM1", "X"},  // a sum of NULL: no row
        {"B3", "11", option, "CE", "17000.0", "1.5", "TM1", "X"},
        {"B3", "11", option, "CE", "17000", "2.25", "TM1", "X"},  // three price rows: the last counts
        {"B3", "11", option, null, "17000", 4, "TM1", "X"},       // no option type: no close
        {"E1", "11", option, null, "17000", 6, "TM1", "X"},       // made empty below, apart from NULL
        {"E1", "11", option, null, "17000", 8, "TM1", "X"},
        {"C3", null, future, "FX", "0", 9, "TM1", "X"},   // no status
        {null, "11", future, "FX", "0", 9, "TM1", "X"},   // no client
        {"DUP", "11", future, "FX", "0", 3, "TM1", "X"},  // twice in the client master
        {"C3", "11", future, "FX", "0", 1, null, null},   // both empty: the member's trading id
        {"C3", "11", future, "FX", "0", 2, "T5", "T5"},
        {"C3", "11", future, "FX", "0", 4, "T5", "T6"},
        {"Z0", "11", future, "FX", "0", 5, "TM1", "X"},
        {"Z0", "11", future, "FX", "0", -5, "TM1", "X"},  // net 0
        {"ZZ8", "11", future, "FX", "0", 2, "TM1", "X"},
        {"ZZ9", "11", future, "FX", "0", 3, "TM1", "X"},  // neither in the client master
        {"CM01", "11", future, "FX", "0", 10, "TM1", "X"},
        {"CM02", "11", future, "FX", "0", 20, "TM1", "X"},
        {"IGN", "11", future, "FX", "0", 30, "TM1", "X"},
    };
    for (const Row& r : rows)
        backOffice->exec(
            QStringLiteral(
                "INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, INSTRUMENT_TYPE,"
                " SYMBOL, SECURITYNAME, EXPIRYDATE, OPTIONTYPE, STRIKEPRICE, TRN_QTY, TMID,"
                " ORGCLIENTID) VALUES (:d, :s, :c, :t, 'NIFTY', :n, :e, :o, :k, :q, :m, :g)"),
            {{":d", kRateDay},
             {":s", r.status},
             {":c", r.client},
             {":t", r.contract.left(6)},
             {":n", r.contract},
             {":e", QDate(2022, 7, 28)},
             {":o", r.optionType},
             {":k", r.strike},
             {":q", r.quantity},
             {":m", r.tmid},
             {":g", r.orgClientId}});
    // Quantity 6 picks out a single E1 row, so no other row may use it. Its option type changes
    // from NULL to an empty text written into the statement itself. The two E1 rows must then stay
    // separate positions, 12 and 16, though both option types print as blank.
    backOffice->exec(QStringLiteral("UPDATE sysadm.fotrnmast SET OPTIONTYPE = '' WHERE TRN_QTY = :q"),
                     {{":q", 6}});
    const QStringList ignored{QStringLiteral("IGN")};

    // Brings both results to the same text. Numbers are normalized first, because 17000 and
    // 17000.0 are equal but would print differently.
    const auto line = [](const QString& client, const QString& instrumentType, const QString& symbol,
                         const QString& contract, const QDate& expiry, const QString& optionType,
                         const core::Decimal& strike, const QString& orgClientId, const core::Decimal& price,
                         const core::Decimal& quantity) {
        return QStringList{client,
                           instrumentType,
                           symbol,
                           contract,
                           expiry.toString(Qt::ISODate),
                           optionType,
                           QString::fromStdString(strike.normalized().toString()),
                           orgClientId,
                           QString::fromStdString(price.normalized().toString()),
                           QString::fromStdString(quantity.normalized().toString())}
            .join(QLatin1Char('|'));
    };
    QStringList grouped;
    // The cross join repeats a trade for each member row, and comparing with a NULL member code is
    // neither true nor false, so that row keeps nothing. The same rule drops trades without a
    // status or client and sums that are NULL. arg() puts the CASE expression into both the column
    // list and GROUP BY, which have to agree. notDistinct treats two NULL ids as equal, where a
    // plain = would not.
    db::Query statement(
        *backOffice,
        QStringLiteral(
            "SELECT P.PAR_CODE, F.INSTRUMENT_TYPE, F.SYMBOL, F.SECURITYNAME, F.EXPIRYDATE, F.OPTIONTYPE,"
            " F.STRIKEPRICE, COALESCE(R.CLOSPRICE, 0), %1, SUM(F.TRN_QTY)"
            " FROM sysadm.fotrnmast F"
            " CROSS JOIN sysadm.para PR"
            " LEFT JOIN sysadm.fodailyprice R ON F.SECURITYNAME = R.CONTNAME AND F.STRIKEPRICE = "
            "R.STRIKEPRICE"
            " AND F.OPTIONTYPE = COALESCE(R.OPTIONTYPE, 'FX') AND R.WDATE = :rate_day"
            " AND R.ROW_ID = (SELECT MAX(L.ROW_ID) FROM sysadm.fodailyprice L WHERE L.WDATE = R.WDATE"
            " AND L.CONTNAME = R.CONTNAME AND L.STRIKEPRICE = R.STRIKEPRICE"
            " AND COALESCE(L.OPTIONTYPE, 'FX') = COALESCE(R.OPTIONTYPE, 'FX'))"
            " LEFT JOIN sysadm.PARTYMST P ON F.CLIENTCODE = P.PAR_CODE"
            " WHERE F.TRADE_DATE <= :business_day AND F.EXPIRYDATE >= :business_day"
            " AND F.TRADESTATUS NOT IN ('BF', 'CF') AND F.CLIENTCODE <> PR.FOCMID AND F.CLIENTCODE NOT IN "
            "(:ignored)"
            " GROUP BY P.PAR_CODE, F.INSTRUMENT_TYPE, F.SYMBOL, F.SECURITYNAME, F.EXPIRYDATE, F.OPTIONTYPE,"
            " F.STRIKEPRICE, COALESCE(R.CLOSPRICE, 0), %1"
            " HAVING SUM(F.TRN_QTY) <> 0")
            .arg(QStringLiteral("CASE WHEN %1 THEN PR.NSETRDID ELSE P.PAR_CODE END")
                     .arg(backOffice->dialect().notDistinct(QStringLiteral("F.TMID"),
                                                            QStringLiteral("F.ORGCLIENTID")))));
    // The statement has one place for an ignored code, so the list must keep a single entry.
    statement.exactNumbers()
        .bind({{QStringLiteral(":rate_day"), kRateDay},
               {QStringLiteral(":business_day"), kBusinessDay},
               {QStringLiteral(":ignored"), ignored[0]}})
        .exec();
    // Column 8, the ORGCLIENTID, is passed before column 7, the close, to match the order of
    // line().
    while (statement.next())
        grouped << line(statement.text(0), statement.text(1), statement.text(2), statement.text(3),
                        statement.date(4), statement.text(5), statement.decimal(6), statement.text(8),
                        statement.decimal(7), statement.decimal(9));
    QStringList read;
    // Called without the import around it, so both dates are given here and nothing is written to
    // the local database.
    for (const auto& r : positions::backoffice::openPositions(*backOffice, kBusinessDay, kRateDay, ignored))
        read << line(r.client, r.instrumentType, r.symbol, r.contract, r.expiry, r.optionType, r.strike,
                     r.orgClientId, r.price, r.quantity);
    // Neither result is compared by its order, so both are sorted. Positions without a client
    // begin with the separator, which sorts after letters, and so come last in the expected list.
    grouped.sort();
    read.sort();
    // Agreement alone could hide a mistake common to both ways of reading, so the figures are also
    // compared with a written list.
    EXPECT_EQ(read, grouped);
    // Client, contract, option type, strike, ORGCLIENTID, close, quantity.
    EXPECT_EQ(read, (QStringList{
                        "A1|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|A1|16500.5|24",
                        "C3|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|C3|16500.5|8",
                        "C3|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|TRD01|16500.5|3",
                        "C3|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|TRD03|16500.5|3",
                        "CM01|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|CM01|16500.5|10",
                        "CM02|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|CM02|16500.5|20",
                        "DUP|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|DUP|16500.5|12",
                        "E1|OPTIDX|NIFTY|OPTIDXNIFTY28JUL2022|2022-07-28||17000|E1|0|12",
                        "E1|OPTIDX|NIFTY|OPTIDXNIFTY28JUL2022|2022-07-28||17000|E1|0|16",
                        "|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0||16500.5|10",
                        "|OPTIDX|NIFTY|OPTIDXNIFTY28JUL2022|2022-07-28|CE|17000||98|7.5",
                        "|OPTIDX|NIFTY|OPTIDXNIFTY28JUL2022|2022-07-28||17000||0|8",
                    }));
}

// A TEST_P test runs just for the parameters its suite is instantiated with, so without this line
// none of the tests above would run.
BRENIT_DATABASE_TEST_SUITE(BackOfficePositionsTest);

}  // namespace
