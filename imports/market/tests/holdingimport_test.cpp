/*
 * Checks the two ways of filling the holding table: from a text file of clients and amounts, and
 * from the postings of a linked ledger valued at the day's rates. The fixture first stores a
 * single row for a client named OLD. A successful import replaces the table, so that row
 * disappears, while a refused or failed one must leave it in place. The ledger tests fill the
 * master, settlement, rate and posting tables, run the import over a second connection and compare
 * the value stored for each client.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "imports/market/holdingimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using namespace market::holdings;

const QDate kHoldingDay(2026, 12, 15);

class HoldingImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(
            db(), {schema::holdingTable(), schema::partyMasterTable(), schema::sharemstTable(),
                   schema::settfileTable(), schema::dematlgrTable(), schema::ratefileTable(),
                   schema::clgrateTable()});
        db().exec(QStringLiteral("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('OLD', 1)"));
    }
    // Gives each file a new number, because a table of cases creates several before the first is
    // read. EXPECT is used since ASSERT cannot stand in a function that returns a value. The file
    // is flushed and closed when the local QFile is destroyed, before the caller gets to use the
    // path.
    QString write(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("holding%1.txt").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QStringList holdings() {
        return testsupport::rows(
            db(), QStringLiteral("SELECT PARTY_CD, VALUE FROM sysadm.holding ORDER BY PARTY_CD"));
    }
    void exec(const char* sql) { db().exec(QString::fromLatin1(sql)); }
    // The back office of the valuation cases: clients C1 (short name S1), C2, C3; scrips 500001
    // (RELIANCE), 500002 (TCS), 500003 (no symbol, series BE); the day's settlements.
    void backOffice(bool normalSettlement) {
        exec(
            "INSERT INTO sysadm.PARTYMST (PAR_CODE, SHORTNM) VALUES ('C1', 'S1'), ('C2', NULL), ('C3', "
            "NULL)");
        exec(
            "INSERT INTO sysadm.SHAREMST (SH_CODE, SH_SYMBOL, SH_SERIES) VALUES ('500001', 'RELIANCE', 'EQ'),"
            " ('500002', 'TCS', NULL), ('500003', NULL, 'BE')");
        // Without a normal settlement the day's entry is named XX2612, so no settlement starting
        // with NN has the holding day. NN2611 is always present but dated the day before, and its
        // rate must not be picked up in its place.
        db().exec(
            QStringLiteral(
                "INSERT INTO sysadm.settfile (SETTNO, PERIODFROM) VALUES (:nn, :d), ('BR2612', :d),"
                " ('NN2611', :before)"),
            {{QStringLiteral(":nn"), normalSettlement ? QStringLiteral("NN2612") : QStringLiteral("XX2612")},
             {QStringLiteral(":d"), kHoldingDay},
             {QStringLiteral(":before"), kHoldingDay.addDays(-1)}});
        // The 999 for 500002 belongs to the earlier NN2611. If it were used, TCS would be valued
        // at 999 and not at the 3000.10 of BR2612, and the expected sums would not come out.
        exec(
            "INSERT INTO sysadm.ratefile (RATE_CODE, RATE_SETTNO, CLOS, RATE_VAR) VALUES"
            " ('500001', 'NN2612', 123.45, 80), ('500002', 'NN2611', 999, NULL)");
        exec(
            "INSERT INTO sysadm.clgrate (CLG_SCRIPCD, CLG_SETTNO, CLG_RATE, RATE_VAR) VALUES"
            " ('500001', 'BR2612', 120, 50), ('500002', 'BR2612', 3000.10, NULL)");
    }
    void ledger(const char* client, const char* to, const char* scrip, const char* type, int credit,
                int debit, const QDate& day = kHoldingDay) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.DEMATLGR (CLIENTCD, CLIENTTO, SCRIPCD, DDATE, TRXTYPE, CREDIT,"
                           " DEBIT) VALUES (:c, :t, :s, :d, :x, :cr, :dr)"),
            {{QStringLiteral(":c"), QString::fromLatin1(client)},
             {QStringLiteral(":t"), QString::fromLatin1(to)},
             {QStringLiteral(":s"), QString::fromLatin1(scrip)},
             {QStringLiteral(":d"), day},
             {QStringLiteral(":x"), QString::fromLatin1(type)},
             {QStringLiteral(":cr"), credit},
             {QStringLiteral(":dr"), debit}});
    }
    // The linked ledger is the test's own database opened a second time with the same settings, so
    // the rows a test stores are what the import reads through the link. The connection lives
    // until the import has returned.
    core::Outcome runLinked(Ledger ledger, const QDate& date = kHoldingDay) {
        const std::unique_ptr<db::Database> link = db::Database::open(connectionSettings());
        return importLinkedHoldings(db(), *link, date, ledger, core::Progress::none());
    }

    QTemporaryDir dir;
    int files = 0;
};

// One row per client, a client listed twice summed exactly; the table replaced. A file saved as
// UTF-8 with its byte order mark gives its first client's code without it.
TEST_P(HoldingImportTest, FileGivesOneSummedRowPerClient) {
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
    // and "A1" would be read as part of it. Of the four filled lines, A1's two add up to exactly
    // 0.3, which binary floating point would miss; the empty line and the third field are ignored.
    const core::Outcome outcome = importHoldingFile(db(),
                                                    write("\xEF\xBB\xBF"
                                                          "A1,0.10,x\nB2,5\nA1,0.20\n\nC3,-1.5\n"),
                                                    core::Progress::none());
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("File Successfully Updated"));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
    // Three counts the clients stored, not the four filled lines of the file.
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(holdings(), (QStringList{"A1|0.3", "B2|5", "C3|-1.5"}));
}

TEST_P(HoldingImportTest, BadFilesAreRefusedAndWriteNothing) {
    // The files are written while this table is set up, before the loop starts. Several have a
    // good first line, which must not be stored when the second is refused. The lone \xa0 bytes
    // are not valid UTF-8 and still have to be read as no-break spaces. In the last case the
    // amounts are 999999999999 and 1, and it is their sum, 1000000000000, that is refused.
    const struct Case {
        const char* name;
        QString file;
        const char* message;
    } cases[] = {
        {"no name", QStringLiteral("  "), "File Name Can't Blank"},
        {"no file", dir.filePath(QStringLiteral("none.txt")), "File Doesn't Exist"},
        {"empty", write(""), "holds no holding"},
        {"value missing", write("A1,5\nB2\n"), "Line 2, field 2: the amount is missing"},
        {"value not a number", write("A1,5\nB2,abc\n"), "Line 2, field 2: amount \"abc\" is not a number"},
        {"empty client", write(",5\n"), "Line 1, field 1: the client code is empty"},
        {"client only a no-break space", write("A1,5\n\xa0\xa0,5\n"),
         "Line 2, field 1: the client code is empty"},
        {"client only a tab", write("\t,5\n"), "Line 1, field 1: the client code is empty"},
        {"client too wide", write("ABCDEFGHIJKLMNOP,5\n"),
         "Line 1, field 1: client code \"ABCDEFGHIJKLMNOP\" is longer"},
        {"sum too large", write("A1,999999999999\nA1,1\n"), "client A1 add up to 1000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = importHoldingFile(db(), c.file, core::Progress::none());
        EXPECT_FALSE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_TRUE(outcome.messages[0].text.contains(QString::fromUtf8(c.message)))
            << outcome.messages[0].text.toStdString();
        EXPECT_EQ(holdings(), QStringList{"OLD|1"});
    }
}

// Valued at the NN settlement's closing rate, else the BR settlement's clearing rate, else 0;
// in the "BO Darv" ledger at the rate's RATE_VAR percentage (100 without one), rounded to paise
// per unit.
TEST_P(HoldingImportTest, LinkedLedgerValuesEachClientsHolding) {
    // The first case gives 10 x 123.45 + 3 x 3000.10 = 1234.50 + 9000.30 = 10234.80. Without the
    // NN settlement RELIANCE falls back to 120, which gives 1200 + 9000.30 = 10200.30. In the Darv
    // case it is 10 x 98.76 + 9000.30 = 9987.90.
    const struct Case {
        const char* name;
        bool normalSettlement;
        Ledger ledger;
        QStringList holdings;
    } cases[] = {
        // C1 (as S1): 10 RELIANCE at 123.45 + 3 TCS at 3000.10 (no NN rate: BR); C2: nets to 0;
        // C3: 7 unrated.
        {"closing rates", true, Ledger::Client, {"C3|0", "S1|10234.8"}},
        {"no NN settlement", false, Ledger::Client, {"C3|0", "S1|10200.3"}},
        // 80 % of 123.45 is 98.76 a unit; TCS has no RATE_VAR anywhere: its whole rate.
        {"BO Darv", true, Ledger::Darv, {"C3|0", "S1|9987.9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the tables that backOffice() and ledger() fill, so rows do not pile up from case
        // to case. The holding table is left alone, because the import itself has to replace what
        // the previous case stored.
        for (const char* table : {"PARTYMST", "SHAREMST", "settfile", "DEMATLGR", "ratefile", "clgrate"})
            db().exec(QStringLiteral("DELETE FROM sysadm.%1").arg(QLatin1String(table)));
        backOffice(c.normalSettlement);
        const bool darv = c.ledger == Ledger::Darv;
        // Client and Darv ledgers: the client and kind of each posting, the quantity's side.
        const char* type = darv ? "M" : "C";
        // Turns a signed quantity into a posting for either ledger. The client ledger has the
        // client in CLIENTCD with receipts as credits, while the Darv ledger has it in CLIENTTO
        // with the sides reversed. So 12 for C1 becomes a credit of 12 in the first and a debit of
        // 12 in the second, and both mean 12 held.
        auto post = [&](const char* client, const char* scrip, int quantity, const QDate& day = kHoldingDay) {
            const int in = quantity > 0 ? quantity : 0;
            const int out = quantity < 0 ? -quantity : 0;
            if (darv)
                ledger("X", client, scrip, type, out, in, day);
            else
                ledger(client, "X", scrip, type, in, out, day);
        };
        post("C1", "500001", 12);
        post("C1", "500001", -2);
        post("C1", "500002", 3);
        // Counting this posting would make C1's RELIANCE 60 instead of 12 - 2 = 10.
        post("C1", "500001", 50, kHoldingDay.addDays(1));  // after the date
        post("C2", "500001", 4);
        // A holding that nets to 0 gives no row at all, unlike C3's 7 units without a rate, which
        // give a row with value 0.
        post("C2", "500001", -4);
        post("C3", "500003", 7);
        // C1 stands on both sides, so either ledger would find its client here, and the posting
        // type is what has to keep it out.
        ledger("C1", "C1", "500001", "Z", 100, 0);  // another kind of posting
        const core::Outcome outcome = runLinked(c.ledger);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("File Successfully Updated"));
        EXPECT_EQ(holdings(), c.holdings);
    }
}

TEST_P(HoldingImportTest, LinkedRunNeedsADateAndReportsAFailureWithItsStage) {
    // A default QDate is null and stands for a date left empty. The run must stop before it
    // touches the holding table.
    core::Outcome outcome = runLinked(Ledger::Client, QDate());
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Please Specify Date"));
    EXPECT_EQ(holdings(), QStringList{"OLD|1"});

    // Removing a table the valuation reads makes the run fail part way, with a valid date. The row
    // for OLD must survive this as well, so a failure may not leave the table emptied.
    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("clgrate"));
    outcome = runLinked(Ledger::Client);
    // Two messages are expected in this order: first the error with its stage in the title, then
    // the general notice. Of the first text just the start is compared, leaving the rest of the
    // wording open.
    ASSERT_EQ(outcome.messages.size(), 2);
    EXPECT_TRUE(outcome.messages[0].text.startsWith(QStringLiteral("Stock Import : ")));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error at Line : 2"));
    EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Critical);
    EXPECT_EQ(outcome.messages[1].text, QStringLiteral("Error During Stock File Import"));
    EXPECT_EQ(outcome.messages[1].title, QStringLiteral("Error"));
    EXPECT_EQ(holdings(), QStringList{"OLD|1"});
}

BRENIT_DATABASE_TEST_SUITE(HoldingImportTest);

}  // namespace
