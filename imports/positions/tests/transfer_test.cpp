/*
 * Checks moving opening positions and client records from one database to another by way of a text
 * file. An export window connects to a second database through a named link profile and writes the
 * file, and an import window reads such a file into the test's own database. Both sides are driven
 * through their boxes and buttons, and the outcome is read from the recorded messages, the file's
 * bytes and the table rows. Besides the full journey, the tests cover replacing and deleting a
 * date's positions, empty files, and refusals that must leave the tables as they were.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

#include "core/appsettings.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/transferfile.h"
#include "imports/positions/ui/bfexportwindow.h"
#include "imports/positions/ui/bfimportwindow.h"
#include "imports/positions/ui/clientexportwindow.h"
#include "imports/positions/ui/clientimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"

namespace {

using namespace positions;

// The fixed clock stands on this day too, so the export window's starting date and the rows added
// for this day agree.
const QDate kTransferDay(2022, 7, 28);

// BF positions and clients between the other database (a link profile over a second SQLite
// database) and this one (both backends).
class TransferTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        // The same two tables are created in both databases, since positions and clients are
        // exported from one and imported into the other.
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::partyMasterTable()});
        db::SchemaEditor(db()).createSequence();
        db::ConnectionSettings settings;
        settings.backend = db::Backend::Sqlite;
        settings.dataDir = dir.filePath(QStringLiteral("other"));
        // The profile is saved under the name that the tests type into the export window's
        // database box. Opening `other` with the same settings lets a test add rows to the very
        // database the window will connect to.
        core::AppSettings(settingsFile()).setLinkProfile(QStringLiteral("BRANCH"), settings);
        other = db::Database::open(settings);
        testsupport::createTables(*other, {schema::fotrnmastTable(), schema::partyMasterTable()});
    }

    void TearDown() override {
        // The windows go first, while both databases are still open, since they work on db() and
        // may hold a connection to the other one. A window that a test did not open is a null
        // QPointer, and deleting null does nothing. The casts give the four different window types
        // one common type for the list.
        for (QWidget* w : {static_cast<QWidget*>(bfExport), static_cast<QWidget*>(bfImport),
                           static_cast<QWidget*>(clientExport), static_cast<QWidget*>(clientImport)})
            delete w;
        other.reset();
        // The chooser is static, so it is cleared here and cannot carry over into the next test.
        ui::Form::setFileChooser({});
        testsupport::DatabaseTest::TearDown();
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("brenit.ini")); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The quantity is passed as text and its sign picks the indicator: "-3" is stored with '2' and
    // "5" with '1'. Columns not listed, such as ORGCLIENTID and OPTIONTYPE, stay unset, which lets
    // a test tell a row added here from one written by an import.
    static void addBf(db::Database& on, const QDate& day, const QString& client, const QString& qty,
                      const QString& status = QStringLiteral("BF")) {
        // The indicator as the trade editor writes it: '2' sold, '1' otherwise.
        on.exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, SYMBOL, EXPIRYDATE,"
                               " SECURITYNAME, BUYSELLIND, TRN_QTY, TRADEPRICE, NETPRICE, CLIENTCODE)"
                               " VALUES (:d, :s, 'GOLD', :e, 'FUTCOMGOLD05AUG2022', :b, :q, 52000.5, 52001,"
                               " :c)"),
                {{QStringLiteral(":d"), day},
                 {QStringLiteral(":s"), status},
                 {QStringLiteral(":e"), QDate(2022, 8, 5)},
                 {QStringLiteral(":b"),
                  qty.startsWith(QLatin1Char('-')) ? QStringLiteral("2") : QStringLiteral("1")},
                 {QStringLiteral(":q"), qty},
                 {QStringLiteral(":c"), client}});
    }

    // Unset columns come back as "-" in the joined text. The order is by date and then client, so
    // expected lists do not depend on the order of insertion.
    QStringList localBf() {
        return testsupport::rows(
            db(), QStringLiteral("SELECT TRADE_DATE, SYMBOL, EXPIRYDATE, SECURITYNAME, BUYSELLIND,"
                                 " TRN_QTY, TRADEPRICE, NETPRICE, CLIENTCODE, ORGCLIENTID,"
                                 " INSTRUMENT_TYPE, OPTIONTYPE, STRIKEPRICE, BOOKTYPE"
                                 " FROM sysadm.fotrnmast WHERE TRADESTATUS = 'BF'"
                                 " ORDER BY TRADE_DATE, CLIENTCODE"));
    }

    QByteArray contents(const QString& name) {
        QFile file(path(name));
        // A file that cannot be opened gives "(missing)", which keeps it apart from an empty file.
        // Both outcomes are expected in these tests.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        // Truncating matters because the loops write the same name again and again; the tail of a
        // longer earlier file would otherwise remain. The file is closed when the helper returns,
        // so its bytes are on disk before an import opens it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void saveShot(QWidget* window, const QString& name) {
        // Pictures are saved only when the environment names a directory, so an ordinary run
        // writes none.
        const QString shots = qEnvironmentVariable("BRENIT_SHOT_DIR");
        if (!shots.isEmpty())
            window->grab().toImage().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    void openBfImport() {
        // The starting values are not set here, so a test fills in the date box itself before
        // importing.
        bfImport = new BfImportWindow(db());
        bfImport->show();
    }

    // Declared before `other`, so the directory is removed after that database object is gone, as
    // members are destroyed in reverse order.
    QTemporaryDir dir;
    std::unique_ptr<db::Database> other;
    testsupport::FixedClock clock{QDateTime(kTransferDay, QTime(18, 0))};
    testsupport::MessageRecorder messages;
    QPointer<BfExportWindow> bfExport;
    QPointer<BfImportWindow> bfImport;
    QPointer<ClientExportWindow> clientExport;
    QPointer<ClientImportWindow> clientImport;
};

TEST_P(TransferTest, BfPositionsTravelFromTheOtherDatabase) {
    // Just the first two rows qualify for the export. OLD has the wrong date and T1 the status 11
    // instead of BF, so the record count has to be 2. C2 is added before C1 to keep the expected
    // order from following insertion.
    addBf(*other, kTransferDay, QStringLiteral("C2"), QStringLiteral("-3"));
    addBf(*other, kTransferDay, QStringLiteral("C1"), QStringLiteral("2"));
    addBf(*other, kTransferDay.addDays(-1), QStringLiteral("OLD"), QStringLiteral("1"));
    addBf(*other, kTransferDay, QStringLiteral("T1"), QStringLiteral("1"), QStringLiteral("11"));
    // This row is in the receiving database but on the day before. It must survive the import, and
    // it must not raise the question about positions that already exist for the date.
    addBf(db(), kTransferDay.addDays(-1), QStringLiteral("LOCAL"), QStringLiteral("5"));

    bfExport = new BfExportWindow(db(), settingsFile());
    bfExport->setStartValues();
    bfExport->show();
    EXPECT_EQ(bfExport->dateBox->text(), QStringLiteral("28-07-2022"));
    // The export button stays disabled until a connection succeeds. It is checked again after the
    // failed attempt and after the good one.
    EXPECT_FALSE(bfExport->exportButton->isEnabled());
    EXPECT_TRUE(bfExport->dailyOption->isChecked());
    // A profile that is not configured: one error naming it, and still no export.
    bfExport->databaseBox->setText(QStringLiteral("NOWHERE"));
    bfExport->connectButton->click();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("NOWHERE")));
    EXPECT_FALSE(bfExport->exportButton->isEnabled());
    messages.clear();
    bfExport->databaseBox->setText(QStringLiteral("BRANCH"));
    bfExport->connectButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"Successfully Connected to BRANCH"});
    ASSERT_TRUE(bfExport->exportButton->isEnabled());
    // Typed without an ending, the name gets ".txt" when the file is written.
    bfExport->fileBox->setText(path(QStringLiteral("pos")));
    messages.clear();
    bfExport->exportButton->click();
    ASSERT_EQ(messages.texts(), QStringList{"Position Exported Successfully"});
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(bfExport->recordsLabel->text(), QStringLiteral("2"));
    const QByteArray file = contents(QStringLiteral("pos.txt"));
    EXPECT_TRUE(file.contains("28-JUL-2022,GOLD,05-AUG-2022,FUTCOMGOLD05AUG2022,1,2,52000.5,52001,C1\r\n"))
        << file.data();
    EXPECT_TRUE(file.contains("28-JUL-2022,GOLD,05-AUG-2022,FUTCOMGOLD05AUG2022,2,-3,52000.5,52001,C2\r\n"))
        << file.data();
    // Exactly two lines: neither a heading nor a line for OLD or T1.
    EXPECT_EQ(file.count('\n'), 2);
    saveShot(bfExport, QStringLiteral("bf_export"));

    openBfImport();
    bfImport->dateBox->setText(QStringLiteral("28-07-2022"));
    bfImport->fileBox->setText(path(QStringLiteral("pos.txt")));
    messages.clear();
    bfImport->importButton->click();
    // One message and no question, because the receiving database has no BF row on the 28th.
    ASSERT_EQ(messages.texts(), QStringList{"Position File Imported Successfully"});
    // The file has nine fields, none of them for the last four columns of localBf(). For C1 and C2
    // the import supplies FUTCOM, FF, 0 and 01 itself, while the older LOCAL row keeps those
    // columns unset.
    EXPECT_EQ(bfImport->recordsLabel->text(), QStringLiteral("2"));
    // Every 'BF' row of every date has its client code as ORGCLIENTID.
    EXPECT_EQ(localBf(),
              (QStringList{
                  "2022-07-27|GOLD|2022-08-05|FUTCOMGOLD05AUG2022|1|5|52000.5|52001|LOCAL|LOCAL|-|-|-|-",
                  "2022-07-28|GOLD|2022-08-05|FUTCOMGOLD05AUG2022|1|2|52000.5|52001|C1|C1|FUTCOM|FF|0|01",
                  "2022-07-28|GOLD|2022-08-05|FUTCOMGOLD05AUG2022|2|-3|52000.5|52001|C2|C2|FUTCOM|FF|0|01"}));
    saveShot(bfImport, QStringLiteral("bf_import"));
}

TEST_P(TransferTest, ExportNamesAndAnEmptyExport) {
    struct Case {
        const char* typed;
        const char* written;
    };
    // The ending is added unless the name already ends in lower-case ".txt". "POS.TXT" does not
    // match, so it becomes "POS.TXT.txt".
    for (const Case& c : {Case{"pos", "pos.txt"}, Case{"POS.TXT", "POS.TXT.txt"}, Case{"a.txt", "a.txt"}})
        EXPECT_EQ(transfer::exportFileName(QString::fromLatin1(c.typed)), QString::fromLatin1(c.written));

    // Nothing has been added to the other database in this test, so the export finds no positions.
    // It still reports success and leaves a file of zero bytes.
    bfExport = new BfExportWindow(db(), settingsFile());
    bfExport->setStartValues();
    bfExport->databaseBox->setText(QStringLiteral("BRANCH"));
    bfExport->connectButton->click();
    bfExport->fileBox->setText(path(QStringLiteral("none")));
    messages.clear();
    bfExport->exportButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"Position Exported Successfully"});
    EXPECT_EQ(contents(QStringLiteral("none.txt")), QByteArray());

    struct Refusal {
        const char* date;
        const char* file;
        const char* message;
    };
    // Each case leaves one box empty and fills the other, so the message shows which check refused
    // the export.
    for (const Refusal& r :
         {Refusal{"", "x", "Date is Missing!"}, Refusal{"28-07-2022", "", "Export File is Missing!"}}) {
        bfExport->dateBox->setText(QString::fromLatin1(r.date));
        bfExport->fileBox->setText(QString::fromLatin1(r.file));
        messages.clear();
        bfExport->exportButton->click();
        ASSERT_EQ(messages.texts(), QStringList{QString::fromLatin1(r.message)});
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    }
}

TEST_P(TransferTest, ExistingBfRowsAreReplacedOnlyOnYes) {
    addBf(db(), kTransferDay, QStringLiteral("KEPT"), QStringLiteral("7"));
    write(QStringLiteral("in.txt"), "28-JUL-2022,GOLD,05-AUG-2022,FUTCOMGOLD05AUG2022,1,4,1,1,NEW\r\n");
    openBfImport();
    bfImport->dateBox->setText(QStringLiteral("28-07-2022"));
    bfImport->fileBox->setText(path(QStringLiteral("in.txt")));
    // One scripted answer for the first question. After No the table must be unchanged and no
    // success message may follow.
    messages.answers = {msg::Answer::No};
    bfImport->importButton->click();
    ASSERT_EQ(messages.texts(), QStringList{BfImportWindow::kAlreadyThere});
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);
    EXPECT_TRUE(messages.messages[0].title.isEmpty());
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.fotrnmast")),
              QStringList{"KEPT"});

    messages.clear();
    // The No has been used up by now. The date's rows are deleted before the new ones are stored,
    // so KEPT goes and NEW with quantity 4 is the sole row in the table.
    bfImport->importButton->click();  // answered Yes
    EXPECT_EQ(messages.texts(),
              (QStringList{BfImportWindow::kAlreadyThere, "Position File Imported Successfully"}));
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast")),
              QStringList{"NEW|4"});

    // Delete Only, then Delete: the date's rows go and the box is cleared.
    messages.clear();
    bfImport->deleteButton->click();
    EXPECT_TRUE(messages.messages.empty()) << "without Delete Only nothing happens";
    bfImport->deleteOnlyCheck->setChecked(true);
    bfImport->deleteButton->click();
    ASSERT_EQ(messages.texts(), QStringList{"BF Transaction Deleted"});
    EXPECT_TRUE(messages.messages[0].title.isEmpty());
    // Since the box is cleared after a deletion, it has to be ticked again before Delete will
    // remove anything more.
    EXPECT_FALSE(bfImport->deleteOnlyCheck->isChecked());
    EXPECT_TRUE(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.fotrnmast")).isEmpty());
}

TEST_P(TransferTest, AFaultyBfFileIsRefusedNamingLineAndField) {
    // A valid first line stands before each faulty one. It must not be stored either: a fault
    // anywhere in the file refuses the whole import.
    const QByteArray good = "28-JUL-2022,GOLD,05-AUG-2022,FUTCOMGOLD05AUG2022,1,2,52000.5,52001,C1\r\n";
    struct Case {
        const char* name;
        QByteArray second;  // the file's second line (empty: an empty file)
        const char* told;
    };
    // Each text is a part of the expected message. The byte 0x80 is read as the euro sign, so the
    // file is not taken as Latin-1. Two limits apply to a quantity: 1234567890123 does not fit the
    // decimal at all, while 999999999999 does but exceeds 9999999999. The last case has two
    // faults, a fraction and a wrong sign, and the indicator is the one reported. The literal
    // after \x80 is split because a hex escape would take in the digits that follow.
    const Case cases[] = {
        {"short", "28-JUL-2022,GOLD,05-AUG-2022,X,1,2,1,1\r\n", "Line 2 of"},
        {"number", "28-JUL-2022,GOLD,05-AUG-2022,X,1,2x,1,1,C2\r\n", "Line 2, field 6 (TRN_QTY)"},
        {"number outside Latin-1",
         "28-JUL-2022,GOLD,05-AUG-2022,X,1,2,\x80"
         "1,1,C2\r\n",
         "Line 2, field 7 (TRADEPRICE): \"\u20ac1\" is not a number"},
        {"number too big for its decimal", "28-JUL-2022,GOLD,05-AUG-2022,X,1,1234567890123,1,1,C2\r\n",
         "Line 2, field 6 (TRN_QTY): \"1234567890123\" is out of range"},
        {"date", "28-JUL-2022,GOLD,31-FEB-2022,X,1,2,1,1,C2\r\n", "Line 2, field 3 (EXPIRYDATE)"},
        {"expiry past ten years", "28-JUL-2022,GOLD,31-DEC-9999,X,1,2,1,1,C2\r\n",
         "Line 2, field 3 (EXPIRYDATE): \"31-DEC-9999\" is out of range (up to 28-07-2032)"},
        {"quantity an opening position cannot have",
         "28-JUL-2022,GOLD,05-AUG-2022,X,1,999999999999,1,1,C2\r\n",
         "Line 2, field 6 (TRN_QTY): \"999999999999\" is out of range (-9999999999 to 9999999999)"},
        {"quantity with decimals", "28-JUL-2022,GOLD,05-AUG-2022,X,1,2.5,1,1,C2\r\n",
         "Line 2, field 6 (TRN_QTY): \"2.5\" is not a whole number"},
        {"worth more than a position holds",
         "28-JUL-2022,GOLD,05-AUG-2022,X,2,-9999999999,1,999999999999,C2\r\n",
         "Line 2, field 6 (TRN_QTY): -9999999999 at the price 999999999999 is worth more than a position's "
         "value can hold"},
        {"wide", "28-JUL-2022,GOLD,05-AUG-2022,X,1,2,1,1,A_CODE_LONGER_THAN_15\r\n",
         "Line 2, field 9 (CLIENTCODE)"},
        {"no client", "28-JUL-2022,GOLD,05-AUG-2022,X,1,2,1,1,\r\n",
         "Line 2, field 9 (CLIENTCODE): the client code is empty"},
        {"client of nothing but space", "28-JUL-2022,GOLD,05-AUG-2022,X,1,2,1,1, \t\xa0\r\n",
         "Line 2, field 9 (CLIENTCODE): the client code is empty"},
        {"indicator of letters", "28-JUL-2022,GOLD,05-AUG-2022,X,B,2,1,1,C2\r\n",
         "Line 2, field 5 (BUYSELLIND): \"B\" is no buy/sell indicator (1 bought, 2 sold)"},
        {"indicator of another number", "28-JUL-2022,GOLD,05-AUG-2022,X,3,2,1,1,C2\r\n",
         "Line 2, field 5 (BUYSELLIND): \"3\" is no buy/sell indicator"},
        {"bought with a sold quantity", "28-JUL-2022,GOLD,05-AUG-2022,X,1,-2,1,1,C2\r\n",
         "Line 2, field 5 (BUYSELLIND): \"1\" (bought) disagrees with the quantity -2"},
        {"sold with a bought quantity", "28-JUL-2022,GOLD,05-AUG-2022,X, 2,0.5,1,1,C2\r\n",
         "Line 2, field 5 (BUYSELLIND): \"2\" (sold) disagrees with the quantity 0.5"},
    };
    openBfImport();
    bfImport->dateBox->setText(QStringLiteral("28-07-2022"));
    for (const Case& c : cases) {
        write(QStringLiteral("bad.txt"), good + c.second);
        bfImport->fileBox->setText(path(QStringLiteral("bad.txt")));
        messages.clear();
        bfImport->importButton->click();
        // Exactly one message, the error: no success text may come after it.
        ASSERT_EQ(messages.messages.size(), 1) << c.name;
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error")) << c.name;
        EXPECT_TRUE(messages.messages[0].text.contains(QString::fromUtf8(c.told)))
            << c.name << ": " << messages.messages[0].text.toStdString();
        EXPECT_TRUE(localBf().isEmpty()) << c.name;
    }
    // A file that does not exist is reported in the same way as a faulty one, and no rows are
    // stored.
    bfImport->fileBox->setText(path(QStringLiteral("missing.txt")));
    messages.clear();
    bfImport->importButton->click();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(localBf().isEmpty());
}

// The empty file an export writes for a date without BF positions imports as none: answered Yes,
// the date's rows go and the other dates' rows stay.
TEST_P(TransferTest, AnEmptyBfFileImportsNoPosition) {
    addBf(db(), kTransferDay, QStringLiteral("GONE"), QStringLiteral("7"));
    addBf(db(), kTransferDay.addDays(-1), QStringLiteral("KEPT"), QStringLiteral("5"));
    write(QStringLiteral("empty.txt"), QByteArray());
    openBfImport();
    bfImport->dateBox->setText(QStringLiteral("28-07-2022"));
    bfImport->fileBox->setText(path(QStringLiteral("empty.txt")));
    messages.clear();
    // With an empty file this amounts to deleting the date's positions: GONE is removed, nothing
    // replaces it, and the record count is 0.
    bfImport->importButton->click();  // answered Yes
    EXPECT_EQ(messages.texts(),
              (QStringList{BfImportWindow::kAlreadyThere, "Position File Imported Successfully"}));
    EXPECT_EQ(bfImport->recordsLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.fotrnmast")),
              QStringList{"KEPT"});
}

// A row posted from a trade file keeps no indicator; a zero quantity may be either; the
// indicator and the client code are taken without the space around them.
TEST_P(TransferTest, ABfFileTakesEmptyIndicatorsAndCodesWithoutSpace) {
    // The first line leaves the indicator empty beside a quantity of -3, so there is no sign to
    // disagree with and the column stays unset. The other two have quantity 0, which goes with 2
    // as well as with 1. A no-break space (0xA0) and a tab count as space around a client code,
    // just as a blank does.
    write(QStringLiteral("pos.txt"),
          "28-JUL-2022,GOLD,05-AUG-2022,FUTCOMGOLD05AUG2022,,-3,52000.5,52001,C1\r\n"
          "28-JUL-2022,GOLD,05-AUG-2022,FUTCOMGOLD05AUG2022, 2 ,0,52000.5,52001,\xa0"
          "C2 \r\n"
          "28-JUL-2022,GOLD,05-AUG-2022,FUTCOMGOLD05AUG2022,1,0,52000.5,52001,\tC3\r\n");
    openBfImport();
    bfImport->dateBox->setText(QStringLiteral("28-07-2022"));
    bfImport->fileBox->setText(path(QStringLiteral("pos.txt")));
    bfImport->importButton->click();
    ASSERT_EQ(messages.texts(), QStringList{"Position File Imported Successfully"});
    EXPECT_EQ(localBf(),
              (QStringList{
                  "2022-07-28|GOLD|2022-08-05|FUTCOMGOLD05AUG2022|-|-3|52000.5|52001|C1|C1|FUTCOM|FF|0|01",
                  "2022-07-28|GOLD|2022-08-05|FUTCOMGOLD05AUG2022|2|0|52000.5|52001|C2|C2|FUTCOM|FF|0|01",
                  "2022-07-28|GOLD|2022-08-05|FUTCOMGOLD05AUG2022|1|0|52000.5|52001|C3|C3|FUTCOM|FF|0|01"}));
}

TEST_P(TransferTest, ClientsTravelWithoutQuotesAndCommas) {
    // The doubled quote is SQL for a single one, so the stored name is ALPHA, BETA & CO'S. The
    // export drops the quote and the commas, giving ALPHA BETA & COS. A comma left in a value
    // would shift the later fields, because the file has no quoting.
    other->exec(
        QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, PAR_NAME, PAR_ADD1, PHNOS, GROUPCODE)"
                       " VALUES ('C1', 'ALPHA, BETA & CO''S', '1, MG ROAD', '022', 'G1')"));
    clientExport = new ClientExportWindow(db(), settingsFile());
    clientExport->show();
    EXPECT_EQ(clientExport->windowTitle(), QStringLiteral("BF Position Export"));
    EXPECT_EQ(clientExport->connectButton->toolTip(), QStringLiteral("Connect"));
    clientExport->fileBox->setText(path(QStringLiteral("clients")));
    // Unlike the BF export, this window lets the button be pressed before Connect. The click must
    // then end in an error and create no file.
    clientExport->exportButton->click();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error")) << "no export before Connect";
    EXPECT_EQ(contents(QStringLiteral("clients.txt")), QByteArray("(missing)"));

    clientExport->databaseBox->setText(QStringLiteral("BRANCH"));
    clientExport->connectButton->click();
    messages.clear();
    clientExport->exportButton->click();
    // The client windows use the same success texts as the position windows.
    EXPECT_EQ(messages.texts(), QStringList{"Position Exported Successfully"});
    EXPECT_EQ(contents(QStringLiteral("clients.txt")),
              QByteArray("C1,ALPHA BETA & COS,1 MG ROAD,,,,022,,,,G1\r\n"));
    saveShot(clientExport, QStringLiteral("clnt_export"));

    clientImport = new ClientImportWindow(db());
    clientImport->show();
    EXPECT_EQ(clientImport->browseButton->toolTip(), QStringLiteral("Open File to Import"));
    messages.clear();
    // With no file chosen, the import stops at this message.
    clientImport->importButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"File Name is Missing!"});
    clientImport->fileBox->setText(path(QStringLiteral("clients.txt")));
    messages.clear();
    clientImport->importButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"Position File Imported Successfully"});
    // The empty second address line comes back as "-", just like a column that was not set.
    EXPECT_EQ(testsupport::rows(
                  db(), QStringLiteral("SELECT PAR_CODE, PAR_NAME, PAR_ADD1, PAR_ADD2, PHNOS, GROUPCODE"
                                       " FROM sysadm.PARTYMST")),
              QStringList{"C1|ALPHA BETA & COS|1 MG ROAD|-|022|G1"});
    saveShot(clientImport, QStringLiteral("clnt_import"));
}

TEST_P(TransferTest, AClientImportRefusesKnownAndRepeatedCodes) {
    // The one client already in the master. It makes the first case fail, and it has to be the
    // only row left after each of the cases.
    db().exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE) VALUES ('HAVE')"));
    struct Case {
        QByteArray file;
        const char* told;
    };
    const Case cases[] = {
        {"A1,N,,,,,,,,,\r\nHAVE,N,,,,,,,,,\r\n",
         "Line 2, field 1 (PAR_CODE): the client HAVE is in the client master"},
        {"A1,N,,,,,,,,,\r\nA2,N,,,,,,,,,\r\nA1,M,,,,,,,,,\r\n",
         "Line 3, field 1 (PAR_CODE): the client A1 is on an earlier line"},
        {"A1,N,,,,,,,,,\r\nA2,N,,,\r\n", "Line 2 of"},
        {"A1,N,,,,,,,,,\r\n\xa0\t ,N,,,,,,,,,\r\n", "Line 2, field 1 (PAR_CODE): the client code is empty"},
    };
    clientImport = new ClientImportWindow(db());
    for (const Case& c : cases) {
        write(QStringLiteral("c.txt"), c.file);
        clientImport->fileBox->setText(path(QStringLiteral("c.txt")));
        messages.clear();
        clientImport->importButton->click();
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_TRUE(messages.messages[0].text.contains(QLatin1String(c.told)))
            << messages.messages[0].text.toStdString();
        // The valid A1 line ahead of the fault must not have been stored, so a refused file adds
        // no client at all.
        EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT PAR_CODE FROM sysadm.PARTYMST")),
                  QStringList{"HAVE"});
    }
}

BRENIT_DATABASE_TEST_SUITE(TransferTest);

}  // namespace
