/*
 * Tests the import of opening balances into sysadm.partytrn, from text files in two layouts and
 * from the ledger of a linked back office. A test seeds the ledger, runs an import and compares
 * the outcome's messages and the ledger read back as text. Seeded rows carry the type J and
 * imported ones the type O, which tells them apart in the expected lists. For the linked runs a
 * second connection to the test database plays the back office, so partytrn is both source and
 * target there.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/appsettings.h"
#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "imports/market/balanceimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using namespace market::balances;

// Both the date the import is asked for and the default date of the seeded rows, so the expected
// ledger lines can spell it out.
const QDate kBalanceDay(2026, 12, 15);

// Gives each test a temporary folder for its files and the two tables: the ledger and the party
// master, from which the linked import takes a client's group.
class BalanceImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::partytrnTable(), schema::partyMasterTable()});
    }
    // The counter gives every file its own name, so a test can write several and keep them all.
    // The bytes are written as given, which lets a test put a raw no-break space in a file. QFile
    // closes when it goes out of scope, so the content is complete before the caller uses the
    // path.
    QString write(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("balance%1.txt").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // Unless `append` is set, the import replaces the ledger, so seeded rows disappear on success.
    core::Outcome importFile(const QByteArray& text, Layout layout, bool append = false) {
        return importBalanceFile(db(), FileRequest{write(text), kBalanceDay, layout, append},
                                 core::Progress::none());
    }
    // Seeds one posting of type J. VALUE_DATE is left out, so ledger() shows it as "-", while an
    // imported entry shows its date there.
    void ledgerRow(const char* client, const char* credit, const char* debit, const QDate& date = kBalanceDay,
                   const char* scrip = "") {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, WDATE, CREDIT, DEBIT, TRN_TYPE, SCRIPCD)"
                           " VALUES (:c, :d, :cr, :dr, 'J', :s)"),
            {{QStringLiteral(":c"), QString::fromLatin1(client)},
             {QStringLiteral(":d"), date},
             {QStringLiteral(":cr"), QString::fromLatin1(credit)},
             {QStringLiteral(":dr"), QString::fromLatin1(debit)},
             {QStringLiteral(":s"), QString::fromLatin1(scrip)}});
    }
    // The order is fixed by the query, so the comparison does not depend on the order of
    // insertion; for one client a J row comes before an O row.
    QStringList ledger() {
        return testsupport::rows(db(),
                                 QStringLiteral("SELECT PARTY_CD, WDATE, CREDIT, DEBIT, TRN_TYPE, VALUE_DATE"
                                                " FROM sysadm.partytrn ORDER BY PARTY_CD, TRN_TYPE, CREDIT"));
    }

    QTemporaryDir dir;
    int files = 0;
};

// A negative amount becomes a debit without its sign, a positive one a credit: -1500.50 gives
// debit 1500.5 and 2000 gives credit 2000. The zero of C3, the blank line and the third field of
// B2 leave no trace, and the seeded OLD row is replaced. The file's literal is split after \xa0
// because a hex escape takes in every hex digit that follows it, and both B and 2 are hex digits.
TEST_P(BalanceImportTest, TalwenSignsGiveCreditOrDebitAndZeroNothing) {
    ledgerRow("OLD", "5", "0");
    // A no-break space or a tab around a code is no part of it.
    const core::Outcome outcome = importFile(
        "A1,-1500.50\n\xa0"
        "B2\t,2000,extra\nC3,0\n\n",
        Layout::Talwen);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("File Successfully Updated"));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
    // Counts the entries written, not the lines read: C3 is not among them.
    EXPECT_EQ(outcome.records, 2);
    EXPECT_EQ(ledger(),
              (QStringList{"A1|2026-12-15|0|1500.5|O|2026-12-15", "B2|2026-12-15|2000|0|O|2026-12-15"}));
}

// Append Only keeps the ledger: a Talwen line adds a second entry for a known client, a Norvath
// line passes it over (and a client twice in a Norvath file gets its first non-zero line).
TEST_P(BalanceImportTest, AppendOnlyTalwenAddsNorvathPassesOverKnownClients) {
    // A1 is in the ledger beforehand. The Norvath file then skips A1, skips the zero of B2, writes
    // -7 as debit 7 and passes over the 9, because B2 has its entry by then.
    const struct Case {
        const char* name;
        Layout layout;
        QByteArray file;
        QStringList ledger;
    } cases[] = {
        {"Talwen",
         Layout::Talwen,
         "A1,100\nB2,7\n",
         {"A1|2026-12-15|5|0|J|-", "A1|2026-12-15|100|0|O|2026-12-15", "B2|2026-12-15|7|0|O|2026-12-15"}},
        {"Norvath",
         Layout::Norvath,
         "A1|x|y|100\nB2|x|y|0\nB2|x|y|-7\nB2|x|y|9\n",
         {"A1|2026-12-15|5|0|J|-", "B2|2026-12-15|0|7|O|2026-12-15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rows of the case before have to go first.
        db().exec(QStringLiteral("DELETE FROM sysadm.partytrn"));
        ledgerRow("A1", "5", "0");
        const core::Outcome outcome = importFile(c.file, c.layout, true);
        EXPECT_TRUE(outcome.changed);
        EXPECT_EQ(ledger(), c.ledger);
    }
}

// The imports run without append, so a file that was accepted would remove the OLD row; finding
// the ledger unchanged shows that nothing was replaced.
TEST_P(BalanceImportTest, BadFilesAreRefusedAndWriteNothing) {
    ledgerRow("OLD", "5", "0");
    const QStringList before = ledger();
    // Two of the files begin with a good line, which must not be written either: one bad line
    // refuses the whole file. The amount is field 2 in the Talwen layout and field 4 in the
    // Norvath layout, and the messages count lines and fields from 1. An amount with three
    // decimals is refused, not rounded.
    const struct Case {
        const char* name;
        Layout layout;
        QByteArray file;
        const char* message;
    } cases[] = {
        {"empty", Layout::Talwen, "", "holds no balance"},
        {"amount missing", Layout::Talwen, "A1,5\nB2\n", "Line 2, field 2: the amount is missing"},
        {"amount not a number", Layout::Norvath, "A1|x|y|12abc\n",
         "Line 1, field 4: amount \"12abc\" is not a number"},
        {"empty client", Layout::Talwen, "A1,5\n ,5\n", "Line 2, field 1: the client code is empty"},
        {"client only a no-break space", Layout::Norvath, "A1|x|y|5\n \xa0 |x|y|5\n",
         "Line 2, field 1: the client code is empty"},
        {"three decimals", Layout::Talwen, "A1,5.125\n", "Line 1, field 2: amount \"5.125\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = importFile(c.file, c.layout);
        EXPECT_FALSE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        // Only the telling part of the message is compared; the streamed text shows the whole of
        // it when the check fails.
        EXPECT_TRUE(outcome.messages[0].text.contains(QString::fromUtf8(c.message)))
            << outcome.messages[0].text.toStdString();
        EXPECT_EQ(ledger(), before);
    }
    // Requests refused for what they ask, not for what a file holds. The first names a good file,
    // so the date is its only fault, and the last names a path at which nothing was written.
    const struct Request {
        FileRequest request;
        const char* message;
    } requests[] = {
        {{write("A1,5\n"), QDate(), Layout::Talwen, false}, "Please Specify Date"},
        {{QStringLiteral(" "), kBalanceDay, Layout::Talwen, false}, "File Name Can't Blank"},
        {{dir.filePath(QStringLiteral("none.txt")), kBalanceDay, Layout::Talwen, false},
         "File Doesn't Exist"},
    };
    for (const Request& r : requests) {
        const core::Outcome outcome = importBalanceFile(db(), r.request, core::Progress::none());
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, QString::fromLatin1(r.message));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
    }
    EXPECT_EQ(ledger(), before);
}

// The back office's ledger up to the business date, per client of the debtors' group, replaces
// the ledger: zero sums, other groups and ignored clients get no entry; without "Include
// Margin" the 'F&OMAR' postings do not count.
TEST_P(BalanceImportTest, LinkedLedgerGivesOneOpeningEntryPerClient) {
    const char* debtors = "Sundry Debtors/Creditors";
    // The element type is deduced from the first entry, the only one that spells out std::pair;
    // the plain braces after it convert to that type.
    for (const auto& [code, group] : {std::pair{"A1", debtors},
                                      {"B2", debtors},
                                      {"C3", debtors},
                                      {"D4", "Bank"},
                                      {"E5", debtors},
                                      {"F6", debtors}})
        db().exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, GROUPCODE) VALUES (:c, :g)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":g"), QString::fromLatin1(group)}});
    // The result for A1 is 1000.10 - 200.05 = 800.05, since the margin posting counts in the first
    // run and the posting of the next day does not.
    ledgerRow("A1", "1000.10", "0");
    ledgerRow("A1", "0", "200.05", kBalanceDay, "F&OMAR");
    ledgerRow("A1", "50", "0", kBalanceDay.addDays(1));  // after the business date
    ledgerRow("B2", "300", "300");                       // sums to 0
    ledgerRow("C3", "0", "75.25");
    ledgerRow("D4", "900", "0");  // not a client account
    ledgerRow("E5", "10", "0");   // ignored
    ledgerRow("F6", "20", "0");   // ignored
    // A second connection to the same database, so the rows seeded through db() are the back
    // office's postings.
    const std::unique_ptr<db::Database> backOffice = db::Database::open(connectionSettings());

    // Codes typed with blanks after the commas are left out all the same.
    LinkRequest request{kBalanceDay, true, QStringLiteral("E5, F6"), false};
    const core::Outcome included = importLinkedBalances(db(), *backOffice, request, core::Progress::none());
    ASSERT_EQ(included.messages.size(), 1);
    EXPECT_EQ(included.messages[0].text, QStringLiteral("File Successfully Updated"));
    // Of the six clients only A1 and C3 are left: B2 sums to zero, D4 is in another group, and E5
    // and F6 are on the ignore list.
    EXPECT_EQ(included.records, 2);
    EXPECT_EQ(ledger(),
              (QStringList{"A1|2026-12-15|800.05|0|O|2026-12-15", "C3|2026-12-15|0|75.25|O|2026-12-15"}));

    // The ledger now holds the opening entries only; the margin posting is gone with the rest, so
    // the run without margin is checked on the balances read.
    db().exec(QStringLiteral("DELETE FROM sysadm.partytrn"));
    ledgerRow("A1", "1000.10", "0");
    ledgerRow("A1", "0", "200.05", kBalanceDay, "F&OMAR");
    request.includeMargin = false;
    // Reads the balances without writing them. With the 200.05 of the margin posting left out, the
    // whole credit of 1000.10 remains.
    const std::vector<Balance> withoutMargin = readLinkedBalances(*backOffice, request);
    ASSERT_EQ(withoutMargin.size(), 1u);
    EXPECT_EQ(withoutMargin[0].client, QStringLiteral("A1"));
    EXPECT_EQ(withoutMargin[0].amount, *core::Decimal::parse("1000.10"));
}

// A balance a balance file could not bring is not taken over the link either: the run is refused
// naming the client and the CREDIT or DEBIT it would be, and the ledger stays as it was.
TEST_P(BalanceImportTest, LinkedBalancesABalanceFileCouldNotBringWriteNothing) {
    db().exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, GROUPCODE) VALUES ('A1', :g)"),
              {{QStringLiteral(":g"), QStringLiteral("Sundry Debtors/Creditors")}});
    struct Case {
        const char* name;
        const char* credit;
        const char* debit;
        const char* problem;
    };
    // The largest amount allowed has fourteen whole digits, so 100000000000000, with fifteen, is
    // the first whole number beyond it. The message writes 1e20 out in full, without an exponent.
    const Case cases[] = {
        {"credit_of_1e20", "1e20", "0",
         "CREDIT \"100000000000000000000\" is out of range (0 to 99999999999999.99)"},
        {"debit_of_fifteen_digits", "0", "100000000000000",
         "DEBIT \"100000000000000\" is out of range (0 to 99999999999999.99)"},
    };
    const std::unique_ptr<db::Database> backOffice = db::Database::open(connectionSettings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves A1 with the one posting of this case; a row from the case before would change its
        // sum.
        db().exec(QStringLiteral("DELETE FROM sysadm.partytrn"));
        ledgerRow("A1", c.credit, c.debit);
        const QStringList before = ledger();
        const core::Outcome outcome = importLinkedBalances(
            db(), *backOffice, LinkRequest{kBalanceDay, true, {}, false}, core::Progress::none());
        ASSERT_EQ(outcome.messages.size(), 1);
        // The whole text is compared, so the client, the side, the amount and the allowed range
        // all have to be right.
        EXPECT_EQ(outcome.messages[0].text,
                  QStringLiteral("The back office's balances cannot be imported:\nClient A1: %1.\n"
                                 "Nothing has been imported.")
                      .arg(QLatin1String(c.problem)));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_FALSE(outcome.changed);
        EXPECT_EQ(ledger(), before);
    }
}

// The first call uses the overload that takes a settings file and a profile name and has to open
// the back office itself; with no profile set it ends in one Error message. The second call has an
// open connection and lacks only the date, which gives a Validate message instead. The OLD row
// must survive both.
TEST_P(BalanceImportTest, AnUnsetLinkProfileOrBusinessDateIsOneMessageAndWritesNothing) {
    ledgerRow("OLD", "5", "0");
    const QString settingsFile = dir.filePath(QStringLiteral("brenit.ini"));
    const core::Outcome outcome = importLinkedBalances(
        db(), settingsFile, QString(), LinkRequest{kBalanceDay, true, {}, false}, core::Progress::none());
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(outcome.messages[0].text.contains(QStringLiteral("back-office database")))
        << outcome.messages[0].text.toStdString();
    EXPECT_EQ(ledger(), QStringList{"OLD|2026-12-15|5|0|J|-"});

    // Without the business date nothing would count: refused rather than an emptied ledger.
    const std::unique_ptr<db::Database> backOffice = db::Database::open(connectionSettings());
    const core::Outcome undated = importLinkedBalances(
        db(), *backOffice, LinkRequest{QDate(), true, {}, false}, core::Progress::none());
    ASSERT_EQ(undated.messages.size(), 1);
    EXPECT_EQ(undated.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(ledger(), QStringList{"OLD|2026-12-15|5|0|J|-"});
}

// A TEST_P only defines a test; it runs once the suite is instantiated with its parameters.
BRENIT_DATABASE_TEST_SUITE(BalanceImportTest);

}  // namespace
