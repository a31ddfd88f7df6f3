// The commodity contract master import: which contracts it adds, what it stores, what it
// refuses, and its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <map>

#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "core/ui/form.h"
#include "imports/market/commoditycontractimport.h"
#include "imports/market/ui/commoditycontractimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"

namespace {

using market::commodity::Exchange;

// An NCDEX contract line: 29 fields, those not given as in a usual file.
QString ncdexLine(const QString& symbol, const QString& expiry, std::map<int, QString> fields = {}) {
    // Fields left unset stay empty strings, so the joined text still has 29 fields and 28 commas.
    // Nothing is quoted: a comma inside a given text would shift every field after it.
    QStringList line;
    line.resize(29);
    // Keys are field numbers counted from 0. Fields 7 and 8 hold 1 and 4, which the import turns
    // into the multiplier 0.25, and field 15 repeats the expiry. Fields 4 to 6, 16, 17 and 26 are
    // left empty.
    const std::map<int, QString> usual = {
        {0, "1"},         {1, "FUTCOM"}, {2, symbol},   {3, expiry},     {7, "1"},      {8, "4"},
        {9, "10GRM"},     {10, "100"},   {11, "1"},     {12, "KGS"},     {13, "10"},    {14, "20-11-2009"},
        {15, expiry},     {18, "N"},     {19, "N"},     {20, "15000.5"}, {21, "15100"}, {22, "14900"},
        {23, "15050.25"}, {24, "15060"}, {25, "15040"}, {27, "GOLD"},    {28, "GLD"}};
    for (const auto& [field, text] : usual) line[field] = text;
    // Written after the usual values so that the caller's text wins: {8, "0"} replaces the usual
    // "4".
    for (const auto& [field, text] : fields) line[field] = text;
    return line.join(',');
}

// An MCX line: 19 fields.
QString mcxLine(const QString& instrument, const QString& symbol, const QString& expiry,
                const QString& unit) {
    // The lot in field 18 is the last field, so the line ends in ",100". The bad-lot case below
    // relies on this when it replaces ",100" in the finished line.
    QStringList line;
    line.resize(19);
    line[0] = instrument;
    line[4] = symbol;
    line[9] = expiry;
    // The blanks are deliberate: the MCX test expects "10 GRMS" to be stored, which shows that the
    // unit is trimmed.
    line[12] = " 10 GRMS ";
    line[13] = unit;
    line[18] = "100";
    return line.join(',');
}

// Gives each test a contract table, a folder for its files and a recorder for the messages the
// window shows. Tests of the import go through run(), which hands back the Outcome, while the
// window test reads the recorder instead.
class ContractImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::cocontractsTable()});
    }
    void TearDown() override {
        // The chooser belongs to ui::Form, not to one window, and the window test installs a
        // lambda that holds references to its own locals. Clearing it here keeps it from being
        // called after those are gone.
        ui::Form::setFileChooser({});
        testsupport::DatabaseTest::TearDown();
    }

    // Each call writes a new file, contracts1.txt first, so a path returned earlier stays usable.
    // Lines end in CRLF, the last one too. Latin-1 turns U+00A0 into the single byte 0xA0. The
    // file is closed when the function returns, so the text is on disk before an import opens it.
    QString writeFile(const QStringList& lines) {
        const QString path = dir.filePath(QStringLiteral("contracts%1.txt").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((lines.join("\r\n") + "\r\n").toLatin1());
        return path;
    }
    // The default date is what the expiries in these tests are measured against: 20-01-2010 itself
    // is too early, 21-01-2010 is taken, and the latest expiry allowed is ten years on,
    // 20-01-2020.
    core::Outcome run(Exchange exchange, const QString& path, QDate date = QDate(2010, 1, 20)) {
        return market::commodity::importContracts(db(), {exchange, date, path}, core::Progress::none());
    }
    // Sorted, so that the comparisons don't depend on the order in which the database returns
    // rows.
    QStringList contracts() {
        return testsupport::sortedRows(db(), "select CONTNAME, EXCHANGE from sysadm.cocontracts");
    }
    // Sets just the two columns by which the import recognises a contract it already has.
    void addExisting(const QString& name, const QString& exchange) {
        db().exec("insert into sysadm.cocontracts (CONTNAME, EXCHANGE) values (:n, :e)",
                  {{":n", name}, {":e", exchange}});
    }

    QTemporaryDir dir;
    int files = 0;
    testsupport::MessageRecorder messages;
};

// A contract is known by its name together with its exchange. The name is the instrument type, the
// upper-cased symbol and the expiry as DDMMMYYYY, whichever way the file writes the date.
TEST_P(ContractImportTest, NcdexAddsContractsExpiringAfterTheDateThatTheExchangeLacks) {
    addExisting("FUTCOMSILVER19FEB2010", "NCDEX");
    addExisting("FUTCOMCOPPER19FEB2010", "MCX");
    // Of these five lines two are added. The first GOLD expires on the import date itself, not
    // after it; silver becomes FUTCOMSILVER19FEB2010, which NCDEX already has; COPPER is held
    // under MCX alone, so NCDEX gets its own row; the last line repeats the second and adds
    // nothing. The three ways of writing a date are covered as well.
    const QString path = writeFile({ncdexLine("GOLD", "20-01-2010"), ncdexLine("GOLD", "21-01-2010"),
                                    ncdexLine("silver", "19-Feb-2010"), ncdexLine("COPPER", "19FEB2010"),
                                    ncdexLine("GOLD", "21-01-2010")});
    const core::Outcome outcome = run(Exchange::Ncdex, path);
    EXPECT_EQ(outcome.records, 2);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("File Successfully Imported"));
    EXPECT_TRUE(outcome.messages[0].title.isEmpty());
    EXPECT_EQ(contracts(), (QStringList{"FUTCOMCOPPER19FEB2010|MCX", "FUTCOMCOPPER19FEB2010|NCDEX",
                                        "FUTCOMGOLD21JAN2010|NCDEX", "FUTCOMSILVER19FEB2010|NCDEX"}));
    // Follows one line into its columns. The multiplier is field 7 divided by field 8, 1 / 4 =
    // 0.25. Field 14 fills both CONTINTRODATE and STARTDATE, and the option type "FF" comes from
    // the import, not from the line.
    EXPECT_EQ(
        testsupport::rows(db(),
                          "select INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, OPTIONTYPE, MULTINUM, MULTIDENO, "
                          "PRICEUNIT, QTY, DELVLOT, DELVUNIT, MKTLOT, CONTINTRODATE, CONTMATDATE, "
                          "CONTEXPFLAG, MKTTYPE, CONTOPENPRICE, CONTHIGHPRICE, CONTLOWPRICE, "
                          "CONTCLOSPRICE, CONTUNDERCOMMODITY, CONTUNDERSERIES, COMULTIPLIER, STARTDATE, "
                          "CONTSETTLEPRICE, CONTUNDERPRICE from sysadm.cocontracts where CONTNAME = "
                          "'FUTCOMGOLD21JAN2010'"),
        (QStringList{"FUTCOM|GOLD|2010-01-21|FF|1|4|10GRM|100|1|KGS|10|2009-11-20|2010-01-21|N|N|15000.5|"
                     "15100|14900|15050.25|GOLD|GLD|0.25|2009-11-20|15060|15040"}));

    // The four names are stored by now, so every line is either expired or already known.
    const core::Outcome again = run(Exchange::Ncdex, path);
    EXPECT_EQ(again.records, 0) << "the same file again adds nothing";
    EXPECT_EQ(contracts().size(), 4);
}

// MCX lines carry fewer figures, so the import fills in some itself: market type "F", option type
// "FF" and 1 for all three multiplier columns. The lot in field 18 goes into both DELVLOT and
// MKTLOT.
TEST_P(ContractImportTest, McxAddsOnlyCommodityFuturesTheQuantityWhenTheUnitIsAFigure) {
    // Three of the seven lines are added. The unit " 10 " is a figure and so becomes the quantity
    // too, while "KGS" leaves the quantity without a value. OPTFUT and FUTIDX are passed over by
    // their first field, before the length is checked, so the two-field line does no harm. ZINC
    // expires on the import date. LEAD loses its no-break spaces, but " FUTCOM" with a leading
    // blank does not count as FUTCOM.
    const QString path = writeFile({mcxLine("FUTCOM", " GOLD ", "05FEB2010", " 10 "),
                                    mcxLine("FUTCOM", "SILVER", "05MAR2010", "KGS"),
                                    mcxLine("OPTFUT", "GOLD", "05FEB2010", "1"), "FUTIDX,short line",
                                    mcxLine("FUTCOM", "ZINC", "20JAN2010", "1"),
                                    mcxLine("FUTCOM", QStringLiteral("\u00a0LEAD\u00a0"), "05FEB2010", "KGS"),
                                    mcxLine(" FUTCOM", "TIN", "05FEB2010", "KGS")});
    const core::Outcome outcome = run(Exchange::Mcx, path);
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(testsupport::sortedRows(db(),
                                      "select CONTNAME, SYMBOL, EXPIRYDATE, PRICEUNIT, QTY, DELVUNIT, "
                                      "DELVLOT, MKTLOT, MKTTYPE, MULTINUM, MULTIDENO, COMULTIPLIER, "
                                      "OPTIONTYPE, EXCHANGE from sysadm.cocontracts"),
              (QStringList{"FUTCOMGOLD05FEB2010|GOLD|2010-02-05|10 GRMS|10|10|100|100|F|1|1|1|FF|MCX",
                           "FUTCOMLEAD05FEB2010|LEAD|2010-02-05|10 GRMS|-|KGS|100|100|F|1|1|1|FF|MCX",
                           "FUTCOMSILVER05MAR2010|SILVER|2010-03-05|10 GRMS|-|KGS|100|100|F|1|1|1|FF|MCX"}));

    // A file whose lines are all passed over is not an error for this import.
    const QString others = writeFile({mcxLine("OPTFUT", "GOLD", "05FEB2010", "1")});
    EXPECT_EQ(run(Exchange::Mcx, others).records, 0) << "nothing to add is a count of 0";
}

// The bad line comes third, after two lines that could be added. An empty table afterwards
// therefore shows that the file is refused whole, not just from the bad line on.
TEST_P(ContractImportTest, BadInputIsRefusedNamingLineAndFieldAndNothingIsAdded) {
    const QString nbsp = QStringLiteral("\u00a0");
    // The text in says has to occur somewhere in the message, so a case can give just the line and
    // field, or the full wording where that matters.
    const struct {
        const char* name;
        Exchange exchange;
        QString third;  // the third line of the file
        // Fields are numbered from 0 and lines from 1. The short NCDEX line has 9 fields, 0 to 8,
        // so it reaches the denominator and still lacks the rest. 31-02-2010 has the right form
        // but is no real day. The expiry limit is the import date plus ten years, 20-01-2020. A
        // symbol of blanks, tabs or no-break spaces counts as empty, since a contract name could
        // not be built from it.
        const char* says;
    } cases[] = {
        {"zero denominator", Exchange::Ncdex, ncdexLine("ZINC", "19-02-2010", {{8, "0"}}), "Line 3, field 8"},
        {"short line", Exchange::Ncdex, "1,FUTCOM,ZINC,19-02-2010,,,,1,1", "Line 3 has 9 fields"},
        {"figure", Exchange::Ncdex, ncdexLine("ZINC", "19-02-2010", {{13, "10x"}}), "Line 3, field 13"},
        {"date", Exchange::Ncdex, ncdexLine("ZINC", "31-02-2010"), "Line 3, field 3"},
        {"expiry past ten years", Exchange::Ncdex, ncdexLine("ZINC", "31-12-9999"),
         "Line 3, field 3: expiry date \"31-12-9999\" is out of range (up to 20-01-2020)"},
        {"MCX expiry past ten years", Exchange::Mcx, mcxLine("FUTCOM", "ZINC", "31DEC9999", "KGS"),
         "Line 3, field 9: expiry date \"31DEC9999\" is out of range (up to 20-01-2020)"},
        {"wide text", Exchange::Ncdex, ncdexLine("ZINC", "19-02-2010", {{9, QString(21, 'U')}}),
         "Line 3, field 9"},
        {"figure too big for its decimal", Exchange::Ncdex,
         ncdexLine("ZINC", "19-02-2010", {{20, "1234567890123456789"}}), "Line 3, field 20"},
        {"empty symbol", Exchange::Ncdex, ncdexLine("  ", "19-02-2010"),
         "Line 3, field 2: the symbol is empty"},
        {"symbol only a no-break space", Exchange::Ncdex, ncdexLine(nbsp + nbsp, "19-02-2010"),
         "Line 3, field 2: the symbol is empty"},
        {"symbol only a tab", Exchange::Ncdex, ncdexLine("\t", "19-02-2010"),
         "Line 3, field 2: the symbol is empty"},
        {"empty instrument type", Exchange::Ncdex, ncdexLine("ZINC", "19-02-2010", {{1, " "}}),
         "Line 3, field 1: the instrument type is empty"},
        {"MCX symbol only a no-break space", Exchange::Mcx, mcxLine("FUTCOM", nbsp, "05FEB2010", "KGS"),
         "Line 3, field 4: the symbol is empty"},
        {"MCX short line", Exchange::Mcx, "FUTCOM,1,2", "Line 3 has 3 fields"},
        {"MCX lot", Exchange::Mcx, mcxLine("FUTCOM", "ZINC", "05FEB2010", "KGS").replace(",100", ",1.5.0"),
         "Line 3, field 18"},
    };
    // The cases share one table. That works because each must leave it empty; a case that stored
    // something would make the later ones fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ncdex = c.exchange == Exchange::Ncdex;
        const QString path = writeFile(
            {ncdex ? ncdexLine("GOLD", "19-02-2010") : mcxLine("FUTCOM", "GOLD", "05FEB2010", "KGS"),
             ncdex ? ncdexLine("LEAD", "19-02-2010") : mcxLine("FUTCOM", "LEAD", "05FEB2010", "KGS"),
             c.third});
        const core::Outcome outcome = run(c.exchange, path);
        EXPECT_FALSE(outcome.changed);
        // Guards the index below. On failure it ends the whole test, so the cases after it do not
        // run.
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_TRUE(outcome.messages[0].text.contains(c.says)) << outcome.messages[0].text.toStdString();
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_TRUE(contracts().isEmpty());
    }
    // A file that can't be opened is reported by its full path in the Outcome.
    const core::Outcome missing = run(Exchange::Ncdex, dir.filePath("none.txt"));
    ASSERT_EQ(missing.messages.size(), 1);
    EXPECT_TRUE(missing.messages[0].text.contains(dir.filePath("none.txt")));
}

// Drives the window through its public controls and importFile(). The steps build on each other:
// the business date, the chosen file and the stored contracts carry over from one to the next.
TEST_P(ContractImportTest, WindowImportsTheChosenExchangeAndCountsInRecords) {
    market::CommodityContractImportWindow w(db());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Contract Master Import"));
    EXPECT_EQ(w.exchangeList->currentText(), QStringLiteral("NCDEX"));
    EXPECT_EQ(w.exchangeList->objectName(), QStringLiteral("Combo1"));
    EXPECT_EQ(w.importButton->text(), QStringLiteral("&Import"));
    EXPECT_EQ(w.exitButton->text(), QStringLiteral("&Exit"));

    // The date box is still empty here, and importFile() gives up on that before it looks at the
    // file.
    w.fileBox->setText(writeFile({ncdexLine("GOLD", "19-02-2010")}));
    w.importFile();
    EXPECT_TRUE(messages.messages.empty()) << "no business date: nothing at all";
    EXPECT_TRUE(contracts().isEmpty());

    w.businessDateBox->setText("20-01-2010");
    // Kept because the box is cleared next; the same file is imported twice further down.
    const QString ncdexFile = w.fileBox->text();
    w.fileBox->clear();
    w.importFile();
    // Just one message in total, which also shows that the attempt without a date added none.
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Specify the file to import."));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Information"));
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::Information);

    w.fileBox->setText(ncdexFile);
    w.importFile();
    EXPECT_EQ(w.recordsLabel->text(), QStringLiteral("1"));
    // The contract is stored by now, so the second run adds none. The label is overwritten with 0,
    // not left at 1 or added up.
    w.importFile();
    EXPECT_EQ(w.recordsLabel->text(), QStringLiteral("0")) << "this import's count, 0 included";

    // The exchange has to change together with the file, since it decides which layout the lines
    // are read in.
    w.exchangeList->setCurrentText("MCX");
    w.fileBox->setText(writeFile({mcxLine("FUTCOM", "GOLD", "05FEB2010", "1")}));
    w.importFile();
    EXPECT_EQ(contracts(), (QStringList{"FUTCOMGOLD05FEB2010|MCX", "FUTCOMGOLD19FEB2010|NCDEX"}));

    // Starts as a text the window would not pass, so that an empty title can be told from a
    // chooser that was never called.
    QString askedTitle = "unset";
    ui::Form::setFileChooser([&](QWidget*, const QString& title, const QString&) {
        askedTitle = title;
        // An empty path stands for a cancelled dialog.
        return QString();
    });
    const QString before = w.fileBox->text();
    w.browseButton->click();
    EXPECT_TRUE(askedTitle.isEmpty());
    EXPECT_EQ(w.fileBox->text(), before) << "a cancelled dialog leaves the box as it is";
}

// GoogleTest runs TEST_P bodies only for a suite that has been instantiated, so a new database
// fixture needs its own line like this one.
BRENIT_DATABASE_TEST_SUITE(ContractImportTest);

}  // namespace
