/*
 * Runs the contract file import against a database and checks what it leaves in the tables. The
 * fixture creates the trade, price and contract tables, writes each text to a file and passes it
 * to ContractImport, whose flag chooses between the token list and the security master. Tests
 * compare the messages with the rows afterwards: a good file replaces its table, a refused one
 * leaves it as it was. After a token import, traded contracts without a price also get price rows.
 */
#include "imports/market/contractimport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "imports/market/contractstore.h"
#include "imports/market/tests/contractlines.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using contracttest::ContractLine;
using market::contracts::ContractImport;
using market::contracts::Request;

// The expiry stored with each trade. It is the same day as the 28JUL2022 in the contract names.
const QDate kExpiry(2022, 7, 28);

// Each helper goes through the real tables, so a test reads as a file in, then messages and rows
// out.
class ContractFileImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fodailypriceTable()});
        // Creates the import's own tables, FO_TOKENS and SECUFNO; the trade and price tables above
        // come from the shared schema.
        market::contracts::ContractStore(db()).ensureTables();
        // A row from before the import: it must be gone after a good token import and still there
        // after a refused one or a security master import.
        db().exec(QStringLiteral(
            "INSERT INTO sysadm.FO_TOKENS (TOKEN, CONT_NAME, OPTIONTYPE) VALUES (1, 'OLD', 'FX')"));
    }

    // A new file for each call. It is closed on return, so the import finds the complete text.
    QString write(const QByteArray& text) {
        const QString name = dir.filePath(QStringLiteral("contract%1.txt").arg(++files));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return name;
    }

    // For tests that don't need the path; where the message names the file, write() is called
    // separately.
    core::Outcome run(const QByteArray& text, bool securityMaster) {
        return ContractImport(db()).run(Request{write(text), securityMaster}, core::Progress::none());
    }

    // A trade carries its day but no time, so among trades of one day the order of the calls
    // decides which is newest. A null type stores no option type, as for a future.
    void trade(const QDate& day, const QString& name, double strike, const QString& type, double price) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, SECURITYNAME, STRIKEPRICE, EXPIRYDATE,"
                           " OPTIONTYPE, TRADEPRICE, TRADESTATUS) VALUES (:d, :n, :s, :e, :t, :p, '11')"),
            {{QStringLiteral(":d"), day},
             {QStringLiteral(":n"), name},
             {QStringLiteral(":s"), strike},
             {QStringLiteral(":e"), kExpiry},
             {QStringLiteral(":t"), type},
             {QStringLiteral(":p"), price}});
    }

    // A column without a value appears as "-", as in the row "1|-|-|-|-|OLD|FX".
    QStringList tokenRows() {
        return testsupport::sortedRows(
            db(), QStringLiteral("SELECT TOKEN, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                                 " STRIKEPRICE, CONT_NAME, OPTIONTYPE FROM sysadm.FO_TOKENS"));
    }
    QStringList masterRows() {
        return testsupport::sortedRows(
            db(), QStringLiteral(
                      "SELECT TOKEN, EXPDATE, STRIKE, CALLPUT, CATEGORY, NAME, RATE FROM sysadm.SECUFNO"));
    }

    // Joins the title and text of every message, so one comparison also catches an extra message
    // or a wrong title.
    static QString said(const core::Outcome& outcome) {
        QStringList list;
        for (const msg::Message& m : outcome.messages) list << m.title + QStringLiteral(": ") + m.text;
        return list.join(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
    int files = 0;
};

// The token list is replaced by the file's options and futures: an option's strike in rupees and
// its option type as written, a future of seven fields with 0 and 'FX'.
TEST_P(ContractFileImportTest, TokenListIsReplacedByTheFilesContracts) {
    ContractLine option;
    option.optionType = "ce";
    ContractLine future = contracttest::future();
    future.fields = 7;
    const core::Outcome outcome = run(contracttest::file({option, future}), false);
    EXPECT_EQ(said(outcome), QStringLiteral("Message: File Successfully Updated"));
    // value(0) gives an empty message when the list is empty, where an index would abort the test
    // run.
    EXPECT_EQ(outcome.messages.value(0).icon, msg::Icon::Information);
    EXPECT_EQ(outcome.records, 2);
    // The strike and option type the short future lacks are filled with 0 and FX. The row OLD is
    // gone: the list is replaced, not added to.
    EXPECT_EQ(tokenRows(), (QStringList{"35001|OPTSTK|ACC|2022-07-28|2.5|OPTSTKACC28JUL2022|ce",
                                        "35002|FUTIDX|NIFTY|2022-07-28|0|FUTIDXNIFTY28JUL2022|FX"}));

    // The same future is refused by the security master, which reads every record to field 68.
    const core::Outcome master = run(contracttest::file({future}), true);
    EXPECT_TRUE(said(master).startsWith(QStringLiteral("Validate: Line 1: a future needs 69 fields")))
        << said(master).toStdString();
    // The table exists from the setup and is still empty, so the refusal came before any row was
    // kept.
    EXPECT_EQ(masterRows(), QStringList());
}

// A file without an option or a future (empty, or of lines of other kinds only) would leave the
// desk without contracts: it is refused for either table, the line count shown, and both tables
// keep what they held.
TEST_P(ContractFileImportTest, AFileWithoutAContractIsRefusedAndBothTablesStay) {
    // Fills the security master first; the token list already holds OLD. Without a row in each,
    // "both tables stay" would prove nothing.
    ASSERT_EQ(said(run(contracttest::file({contracttest::future()}), true)),
              QStringLiteral("Message: File Successfully Updated"));
    const QStringList tokens = tokenRows();
    const QStringList master = masterRows();
    ContractLine lower;
    lower.instrument = "optstk";
    struct Case {
        const char* name;
        QByteArray contents;
        QString problem;
        // On a refusal the outcome's record count holds the lines read, not rows stored: 1 for the
        // file with just the lower-case line.
        qint64 lines;
    };
    const Case cases[] = {
        {"empty", "", QStringLiteral("The file is empty; it holds no contract."), 0},
        {"lower_case_opt_only", contracttest::file({lower}),
         QStringLiteral(
             "The file holds no option or future (no line whose field 2 begins with OPT or FUT); it is "
             "not the contract file."),
         1},
    };
    // Both contents for both tables, four runs in all. The snapshots taken above serve each of
    // them because no run may change anything.
    for (const bool securityMaster : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (securityMaster ? " as the security master" : " as the tokens"));
            const QString file = write(c.contents);
            const core::Outcome refused =
                ContractImport(db()).run(Request{file, securityMaster}, core::Progress::none());
            EXPECT_EQ(said(refused), QStringLiteral("Validate: ") + c.problem + QStringLiteral("\nFile: ") +
                                         file + QStringLiteral("\nNothing has been imported."));
            EXPECT_EQ(refused.records, c.lines);
            EXPECT_FALSE(refused.changed);
            EXPECT_EQ(tokenRows(), tokens);
            EXPECT_EQ(masterRows(), master);
        }
    }
}

// After the tokens, every traded contract with a token and no price row of any date gets one row
// per trade date and token at that date's newest trade; a contract already priced (a future's
// price row without an option type or strike counts), or without a token, gets none, and no
// price row is removed.
TEST_P(ContractFileImportTest, TradedContractsWithoutPricesGetThemFromTheirNewestTrades) {
    const QDate d1(2022, 7, 1), d2(2022, 7, 4), d3(2022, 7, 5);
    const QString nifty = QStringLiteral("FUTIDXNIFTY28JUL2022");
    // Two trades on one day: the second, at 100.5, is the newest and gives that day's price.
    trade(d1, nifty, 0, QString(), 101);
    trade(d1, nifty, 0, QString(), 100.5);
    trade(d2, nifty, 0, QString(), 102);
    trade(d3, nifty, 0, QString(), 103);
    const QString acc = QStringLiteral("OPTSTKACC28JUL2022");
    // Traded on 5 July but priced on 1 July. One price row of any date is enough, so that trade
    // adds none.
    trade(d3, acc, 2.5, QStringLiteral("CE"), 7);
    db().exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE,"
                       " OPTIONTYPE, FLAG) VALUES (:d, :n, 2.5, 6, :e, 'CE', 'C')"),
        {{QStringLiteral(":d"), d1}, {QStringLiteral(":n"), acc}, {QStringLiteral(":e"), kExpiry}});
    // Has a trade but no token: the file below lists XYZ with the August expiry, and the name is
    // what differs.
    trade(d2, QStringLiteral("FUTSTKXYZ28JUL2022"), 0, QString(), 50);
    const QString xyz = QStringLiteral("FUTSTKXYZ28AUG2022");
    // This one does have a token, but the price row inserted next already covers it, even without
    // a strike, expiry or option type.
    trade(d2, xyz, 0, QString(), 60);
    db().exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, CLOSPRICE) VALUES (:d, :n, 59)"),
        {{QStringLiteral(":d"), d1}, {QStringLiteral(":n"), xyz}});

    ContractLine future = contracttest::future();
    future.fields = 7;
    ContractLine xyzFuture = contracttest::future("35003");
    xyzFuture.instrument = "FUTSTK";
    xyzFuture.symbol = "XYZ";
    // 31 days of 86400 seconds after 28 July is 28 August, which gives the name
    // FUTSTKXYZ28AUG2022.
    xyzFuture.expiry = QByteArray::number(contracttest::kJul28of2022 + 31 * 86400);
    // The last line repeats the NIFTY future under token 35004, so one contract has two tokens.
    const core::Outcome outcome =
        run(contracttest::file({ContractLine(), future, xyzFuture, contracttest::future("35004")}), false);
    EXPECT_EQ(said(outcome), QStringLiteral("Message: File Successfully Updated"));
    // Eight rows: the two that were there, unchanged, and six new ones for NIFTY, three trade
    // dates times two tokens. New rows carry the token in CODE and leave the flag empty.
    EXPECT_EQ(testsupport::sortedRows(
                  db(), QStringLiteral("SELECT WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE,"
                                       " OPTIONTYPE, CODE, FLAG FROM sysadm.fodailyprice")),
              (QStringList{"2022-07-01|FUTIDXNIFTY28JUL2022|0|100.5|2022-07-28|-|35002|-",
                           "2022-07-01|FUTIDXNIFTY28JUL2022|0|100.5|2022-07-28|-|35004|-",
                           "2022-07-01|FUTSTKXYZ28AUG2022|-|59|-|-|-|-",
                           "2022-07-01|OPTSTKACC28JUL2022|2.5|6|2022-07-28|CE|-|C",
                           "2022-07-04|FUTIDXNIFTY28JUL2022|0|102|2022-07-28|-|35002|-",
                           "2022-07-04|FUTIDXNIFTY28JUL2022|0|102|2022-07-28|-|35004|-",
                           "2022-07-05|FUTIDXNIFTY28JUL2022|0|103|2022-07-28|-|35002|-",
                           "2022-07-05|FUTIDXNIFTY28JUL2022|0|103|2022-07-28|-|35004|-"}));
}

// The security master takes 61 columns, figures as leading numbers (a name of letters is 0);
// a value too wide for its column refuses the file and the table keeps what it held.
TEST_P(ContractFileImportTest, SecurityMasterIsReplacedOrKeptWhole) {
    ContractLine option;
    option.optionType = "ce";
    option.with(53, "ALPHA").with(9, "7");
    const core::Outcome outcome = run(contracttest::file({option, contracttest::future()}), true);
    EXPECT_EQ(said(outcome), QStringLiteral("Message: File Successfully Updated"));
    // "ALPHA" is stored as the name 0, the category as 7 and the option type in upper case, which
    // the token list does not do.
    const QStringList stored = {"35001|2022-07-28|2.5|CE|7|0|-", "35002|2022-07-28|0|FX|0|0|-"};
    EXPECT_EQ(masterRows(), stored);
    EXPECT_EQ(tokenRows(), QStringList{"1|-|-|-|-|OLD|FX"}) << "the token list is not touched";

    // The first line of this file is good and the second has a two-digit category. The bad line
    // comes late so that a partly replaced table would show.
    ContractLine wide;
    wide.token = "35003";
    wide.with(9, "12");
    const core::Outcome refused = run(contracttest::file({ContractLine(), wide}), true);
    EXPECT_TRUE(said(refused).startsWith(QStringLiteral("Validate: Line 2, field 9: CATEGORY \"12\"")))
        << said(refused).toStdString();
    EXPECT_TRUE(said(refused).endsWith(QStringLiteral("Nothing has been imported.")));
    // Again the lines read: two, although nothing was stored.
    EXPECT_EQ(refused.records, 2);
    EXPECT_EQ(masterRows(), stored);
}

// Neither case gets as far as the tables, so the row OLD is still the whole token list.
TEST_P(ContractFileImportTest, AMissingFileIsNamedBeforeAnythingChanges) {
    // Two spaces count as no name at all, with a message of its own instead of the one for a
    // missing file.
    const core::Outcome blank =
        ContractImport(db()).run(Request{QStringLiteral("  "), false}, core::Progress::none());
    EXPECT_EQ(said(blank), QStringLiteral("Validate: File Name Can't Blank"));
    const core::Outcome missing = ContractImport(db()).run(
        Request{dir.filePath(QStringLiteral("none.txt")), false}, core::Progress::none());
    EXPECT_EQ(said(missing), QStringLiteral("Validate: File Doesn't Exist"));
    EXPECT_EQ(missing.messages.value(0).icon, msg::Icon::Warning);
    EXPECT_EQ(tokenRows(), QStringList{"1|-|-|-|-|OLD|FX"});
}

BRENIT_DATABASE_TEST_SUITE(ContractFileImportTest);

}  // namespace
