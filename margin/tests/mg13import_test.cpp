// The daily margin file import: reading and checking the file, the one-transaction replace of
// the day's rows, the code mapping and the guards that leave the table unchanged.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "margin/reports/mg13import.h"
#include "margin/ui/marginfileimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"

namespace {

using testsupport::plain;

// Writes small margin files to a temporary folder, imports them and reads back the day's rows of
// FOMARGIN. The parser is first tested alone on bytes, without a database. The other tests share a
// fixture: insertRow() and post() set the starting state, writeFile() and request() make the
// input, and rows() reads the outcome. Refusals are proved by a row with the code OLD that must
// still be there alone afterwards. The last test goes the same way through the window's boxes and
// its Proceed action.
const QDate kDay(2022, 7, 28);
const QString kDayText = QStringLiteral("28-07-2022");

TEST(ParseMg13, NamesEachBadLineByNumberAndFault) {
    const QByteArray bytes =
        "28-07-2022,A,1,0,1,1\r\n"
        "\r\n"
        "28-07-2022,B,1,0,1\r\n"
        "2022-07-28,C,1,0,1,1\r\n"
        "27-07-2022,D,1,0,1,1\r\n"
        "28-07-2022,ABCDEFGHIJKLMNOP,1,0,1,1\n"
        "28-07-2022,E,1,0,1,1";
    const margin::Mg13File file = margin::parseMg13(bytes, kDay);
    ASSERT_EQ(file.lines.size(), 2);
    EXPECT_EQ(file.lines[0].actualcode, QStringLiteral("A"));
    // Numbers count the lines of the file, blank and bad ones included, so they match what a user
    // sees in an editor: the second good line is number 7.
    EXPECT_EQ(file.lines[1].lineNo, 7);
    // The mirror is the line as written, without its line end.
    EXPECT_EQ(file.lines[1].mirror, QStringLiteral("28-07-2022,E,1,0,1,1"));
    ASSERT_EQ(file.faults.size(), 4);
    EXPECT_TRUE(file.faults[0].startsWith(QStringLiteral("Line 3: fewer than six fields")));
    EXPECT_TRUE(file.faults[1].startsWith(QStringLiteral("Line 4: ")));
    EXPECT_EQ(file.faults[2], QStringLiteral("Line 5: File Doesn't belong to given date"));
    EXPECT_TRUE(file.faults[3].startsWith(QStringLiteral("Line 6: the client code")));
    EXPECT_FALSE(file.empty);
    // Lines of blanks alone count as empty too, so this file has no content at all.
    EXPECT_TRUE(margin::parseMg13("\r\n\n  \n", kDay).empty);

    // At most twenty faults are named.
    QByteArray many;
    // Each "x" is a line with a single field and so a fault of its own: 30 faults, of which only
    // the first kMaxFaults may be listed.
    for (int i = 0; i < 30; ++i) many += "x\n";
    EXPECT_EQ(margin::parseMg13(many, kDay).faults.size(), margin::kMaxFaults);
}

TEST(ParseMg13, DecodesWindows1252) {
    // Byte 0x80 is the euro sign in Windows-1252, U+20AC; Latin-1 or UTF-8 would not give that.
    // The X also ends the escape, whereas a letter from A to F would be taken as a further hex
    // digit.
    const margin::Mg13File file = margin::parseMg13("28-07-2022,\x80X,1,0,1,1\n", kDay);
    ASSERT_EQ(file.lines.size(), 1);
    EXPECT_EQ(file.lines[0].actualcode, QString(QChar(0x20AC)) + QLatin1Char('X'));
}

// One stored row. Figures are kept as text so that a test compares exact digits and not rounded
// doubles.
struct Row {
    QString clientcd, actualcode, margin, initmargin, mtmvalue, mirror;
    qint64 slno = 0;
};

// Sets up the client master, the ledger table that shows whether a day is posted, the margin table
// and the sequence. PRO is a client like the others, with the short name PR, so it can be given as
// the fallback code.
class Mg13ImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(
            db(), {schema::partyMasterTable(), schema::partytrnTable(), schema::fomarginTable()});
        // Has to come before NextSequence, which draws from the sequence made here.
        db::SchemaEditor(db()).createSequence();
        functions::NextSequence(db());  // the sequence has been used before
        // The std::pair in the first element fixes the element type; the bare braces after it
        // could not be deduced alone.
        for (const auto& [code, shortnm] : {std::pair{"CL001", "S1"}, {"CL002", "S2"}, {"PRO", "PR"}})
            db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, SHORTNM) VALUES (:c, :s)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":s"), QString::fromLatin1(shortnm)}});
    }

    // Each call takes a new number, so several files in one test do not overwrite each other. The
    // file is closed and flushed when the QFile goes out of scope, before the caller can import
    // it.
    QString writeFile(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("mg13_%1.csv").arg(++files));
        QFile file(path);
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. No text mode is given, so CR and LF reach the disk exactly as the test wrote
        // them.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A request that is valid apart from the path it is given; tests then change the single field
    // they are about.
    margin::Mg13Request request(const QString& path,
                                margin::ImportBasis basis = margin::ImportBasis::Actual) {
        margin::Mg13Request r;
        r.tradeDate = kDayText;
        r.filePath = path;
        r.basis = basis;
        r.proCode = QStringLiteral("PRO");
        return r;
    }

    // Rows of a date in SLNO order, their figures as decimal text.
    QList<Row> rows(const QDate& date = kDay) {
        // Reads rows of every FILETYPE, which the delete test relies on. Rows from insertRow()
        // carry no SLNO, so ACTUALCODE is the second sort key.
        db::Query q(db(),
                    QStringLiteral("SELECT CLIENTCD, ACTUALCODE, MARGIN, INITMARGIN, MTMVALUE, RECORDMIRROR,"
                                   " SLNO FROM SYSADM.FOMARGIN WHERE WDATE = :d ORDER BY SLNO, ACTUALCODE"));
        q.exactNumbers().bind(QStringLiteral(":d"), date).exec();
        QList<Row> result;
        while (q.next())
            result << Row{q.text(0),           q.text(1), plain(q.decimal(2)), plain(q.decimal(3)),
                          plain(q.decimal(4)), q.text(5), q.integer(6)};
        return result;
    }
    // Puts in a row as an earlier import would have left it: the type is MG13, so an import or
    // delete for that date has to remove it. The code serves as both client and actual code.
    void insertRow(const QDate& date, const QString& code) {
        db().exec(QStringLiteral("INSERT INTO SYSADM.FOMARGIN (WDATE, CLIENTCD, ACTUALCODE, MARGIN, FILETYPE)"
                                 " VALUES (:d, :c, :c, 1, 'MG13')"),
                  {{QStringLiteral(":d"), date}, {QStringLiteral(":c"), code}});
    }
    // Marks a day as posted by a ledger row with this narration; the import and the delete both
    // have to refuse such a day.
    void post(const QDate& date) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, WDATE, NARR) VALUES ('CL001', :d, :n)"),
            {{QStringLiteral(":d"), date}, {QStringLiteral(":n"), QStringLiteral("Daily Margin(MG13)")}});
    }

    QTemporaryDir dir;
    int files = 0;
};

TEST_P(Mg13ImportTest, ImportsFiguresExactlyAndMapsActualCodes) {
    // The third, fifth and sixth fields end up in MARGIN, INITMARGIN and MTMVALUE; the fourth, 300
    // in the first line, is not among the columns rows() reads. CRLF and LF ends are mixed.
    const QString path = writeFile(
        "28-07-2022,CL001,12500.50,300,12800.50,2100.25\r\n"
        "28-07-2022,ZZ9,,,,\r\n"
        "28-07-2022,CL002,12500,0,7,-0.5\n");
    // Collects the progress calls in order, so the last stage and its count can be checked.
    QList<std::pair<QString, qint64>> stages;
    const margin::Mg13Outcome outcome =
        margin::importMg13(db(), request(path), [&](const QString& stage, qint64 n) {
            stages << std::pair{stage, n};
        });
    ASSERT_TRUE(outcome.ok) << outcome.message.text.toStdString();
    EXPECT_EQ(outcome.message.text, QStringLiteral("Margin File Imported Successfully"));
    EXPECT_EQ(outcome.message.title, QStringLiteral("Message"));
    EXPECT_EQ(outcome.imported, 3);
    // Guards the next line, as back() on an empty list is undefined.
    ASSERT_FALSE(stages.isEmpty());
    EXPECT_EQ(stages.back(), (std::pair{QStringLiteral("UPDATING CLIENT CODE"), qint64(3)}));

    const QList<Row> got = rows();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].clientcd, QStringLiteral("CL001"));
    EXPECT_EQ(got[0].margin, QStringLiteral("12500.5"));
    EXPECT_EQ(got[0].initmargin, QStringLiteral("12800.5"));
    EXPECT_EQ(got[0].mtmvalue, QStringLiteral("2100.25"));
    // The figure above is stored as 12500.5, but the mirror keeps the 12500.50 of the file.
    EXPECT_EQ(got[0].mirror, QStringLiteral("28-07-2022,CL001,12500.50,300,12800.50,2100.25"));
    // Empty fields are 0; the unknown code goes to the PRO code.
    EXPECT_EQ(got[1].clientcd, QStringLiteral("PRO"));
    EXPECT_EQ(got[1].actualcode, QStringLiteral("ZZ9"));
    EXPECT_EQ(got[1].margin, QStringLiteral("0"));
    EXPECT_EQ(got[1].mtmvalue, QStringLiteral("0"));
    EXPECT_EQ(got[2].margin, QStringLiteral("12500"));
    EXPECT_EQ(got[2].mtmvalue, QStringLiteral("-0.5"));
    // Serial numbers follow the file order.
    EXPECT_LT(got[0].slno, got[1].slno);
    EXPECT_LT(got[1].slno, got[2].slno);
}

TEST_P(Mg13ImportTest, ShortBasisMapsByShortNameAndProReachesOnlyTheDay) {
    insertRow(kDay.addDays(-1), QString());  // another day's unmapped row stays so
    // S2 is the short name of CL002. CL001 is a valid client code but nobody's short name, so on
    // this basis it falls to PRO.
    const QString path = writeFile("28-07-2022,S2,10,0,0,0\n28-07-2022,CL001,5,0,0,0\n");
    const margin::Mg13Outcome outcome = margin::importMg13(db(), request(path, margin::ImportBasis::Short));
    ASSERT_TRUE(outcome.ok) << outcome.message.text.toStdString();
    const QList<Row> got = rows();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].clientcd, QStringLiteral("CL002"));
    EXPECT_EQ(got[0].actualcode, QStringLiteral("S2"));
    EXPECT_EQ(got[1].clientcd, QStringLiteral("PRO"));  // a client code is no short name
    const QList<Row> before = rows(kDay.addDays(-1));
    ASSERT_EQ(before.size(), 1);
    // Filling in the PRO code must be limited to the trade date; an update of all rows without a
    // client would have changed this one.
    EXPECT_EQ(before[0].clientcd, QString());
}

// Each code of the file is matched to the client master exactly as written (case and blanks
// count); what matches nothing goes to the PRO code, or stays empty without one.
TEST_P(Mg13ImportTest, CodesMapExactlyOnEitherBasis) {
    // A client without a short name: the empty code in the file must not be matched to it on the
    // short basis.
    db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, SHORTNM) VALUES ('CL004', NULL)"));
    // A master row with a short name but no code: S5 is found there yet gives no client, so the
    // line has to fall to PRO.
    db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, SHORTNM) VALUES (NULL, 'S5')"));
    const struct {
        const char* name;
        margin::ImportBasis basis;
        const char* proCode;
        QByteArray codes;         // the codes of the file, one line each
        QStringList clientCodes;  // what each line is booked on, in file order
    } cases[] = {
        {"actual",
         margin::ImportBasis::Actual,
         "PRO",
         "CL001,cl001,CL001 ,,S1,CL004,PRO",
         {"CL001", "PRO", "PRO", "PRO", "PRO", "CL004", "PRO"}},
        {"short",
         margin::ImportBasis::Short,
         "PRO",
         "S1,s1,S1 ,,CL001,S5,PR",
         {"CL001", "PRO", "PRO", "PRO", "PRO", "PRO", "PRO"}},
        {"actual without a PRO code", margin::ImportBasis::Actual, "", "CL002,ZZ", {"CL002", ""}},
        {"short without a PRO code", margin::ImportBasis::Short, "", "S2,ZZ", {"CL002", ""}},
    };
    // No clean-up is needed between cases, because each import replaces the day's rows of the one
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file;
        // split() keeps empty parts and blanks, so "CL001 ,," yields a code with a trailing blank
        // and then an empty one.
        for (const QByteArray& code : c.codes.split(',')) file += "28-07-2022," + code + ",1,0,0,0\n";
        margin::Mg13Request r = request(writeFile(file), c.basis);
        // An empty text means no PRO code: ZZ then stays without a client and the import still
        // succeeds.
        r.proCode = QString::fromLatin1(c.proCode);
        const margin::Mg13Outcome outcome = margin::importMg13(db(), r);
        ASSERT_TRUE(outcome.ok) << outcome.message.text.toStdString();
        QStringList got;
        for (const Row& row : rows()) got << row.clientcd;
        EXPECT_EQ(got, c.clientCodes);
    }
}

TEST_P(Mg13ImportTest, ShortNameOfTwoClientsIsRefused) {
    // CL003 now shares S2 with CL002, and CL005 shares S1 with CL001. CL006 and CL007 share S7,
    // which must not appear in the message.
    for (const auto& [code, shortnm] :
         {std::pair{"CL003", "S2"}, {"CL005", "S1"}, {"CL006", "S7"}, {"CL007", "S7"}})
        db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, SHORTNM) VALUES (:c, :s)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":s"), QString::fromLatin1(shortnm)}});
    insertRow(kDay, QStringLiteral("OLD"));
    // S7 is shared too, but the file does not hold it.
    const QString path = writeFile("28-07-2022,S2,10,0,0,0\n28-07-2022,PR,1,0,0,0\n28-07-2022,S1,10,0,0,0\n");
    const margin::Mg13Outcome outcome = margin::importMg13(db(), request(path, margin::ImportBasis::Short));
    EXPECT_FALSE(outcome.ok);
    // The names come sorted, though the file has S2 first. One doubtful name is enough to refuse
    // the file, including the PR line, which has a single match.
    EXPECT_EQ(outcome.message.text,
              QStringLiteral("Several clients have the short name S1, S2: the file is not imported."));
    const QList<Row> got = rows();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].clientcd, QStringLiteral("OLD"));
}

TEST_P(Mg13ImportTest, ReimportReplacesTheDayWithNewSerials) {
    const QString path = writeFile("28-07-2022,CL001,1,0,0,0\n28-07-2022,CL002,2,0,0,0\n");
    // A row of the next day, which has to outlive both imports.
    insertRow(kDay.addDays(1), QStringLiteral("CL001"));
    ASSERT_TRUE(margin::importMg13(db(), request(path)).ok);
    const QList<Row> first = rows();
    ASSERT_TRUE(margin::importMg13(db(), request(path)).ok);
    const QList<Row> second = rows();
    // Two rows and not four: the second import took the place of the first.
    ASSERT_EQ(second.size(), 2);
    // The lowest new serial is above the highest old one, so serials are drawn afresh and not used
    // again.
    EXPECT_GT(second[0].slno, first[1].slno);
    EXPECT_EQ(rows(kDay.addDays(1)).size(), 1);
}

// Requests refused before anything is written: the day's rows stay as they were.
struct Refusal {
    const char* name;
    const char* file;  // nullptr: a path without a file; "": no path
    // Asks only for the day's rows to be deleted; no file is needed then, so the missing path of
    // "posted delete" must not be what is reported.
    bool deleteOnly;
    bool posted;
    const char* tradeDate;
    const char* proCode;
    // Only the start, because a message about a bad line goes on after the fault, for example with
    // the file name.
    const char* text;  // start of the message
    const char* title;
};

TEST_P(Mg13ImportTest, RefusalsLeaveTheRowsUnchanged) {
    const Refusal cases[] = {
        {"bad line 7",
         "28-07-2022,A,1,0,0,0\n28-07-2022,A,1,0,0,0\n28-07-2022,A,1,0,0,0\n28-07-2022,A,1,0,0,0\n"
         "28-07-2022,A,1,0,0,0\n28-07-2022,A,1,0,0,0\n28-07-2022,A,1\n",
         false, false, "28-07-2022", "PRO", "The file is not imported:\nLine 7: fewer than six fields",
         "Import"},
        {"missing file", nullptr, false, false, "28-07-2022", "PRO", "File does not exist", "Import"},
        {"empty file", "\r\n\r\n", false, false, "28-07-2022", "PRO", "File is empty", "Import"},
        {"other date", "27-07-2022,A,1,0,0,0\n", false, false, "28-07-2022", "PRO",
         "The file is not imported:\nLine 1: File Doesn't belong to given date", "Import"},
        {"posted import", "28-07-2022,A,1,0,0,0\n", false, true, "28-07-2022", "PRO",
         "Margin Posted for this Date! Can't Delete Now!", "Validate"},
        {"posted delete", nullptr, true, true, "28-07-2022", "PRO",
         "Margin Posted for this Date! Can't Delete Now!", "Validate"},
        {"no path", "", false, false, "28-07-2022", "PRO", "File Path is Missing!", "Validate"},
        {"no date", "28-07-2022,A,1,0,0,0\n", false, false, "", "PRO", "Trade Date is Missing!", "Validate"},
        {"bad pro", "28-07-2022,A,1,0,0,0\n", false, false, "28-07-2022", "NOPE", "Invalid Code!",
         "Validate"},
    };
    // Inserted once, outside the loop: no case may remove it, so a case that did would also fail
    // the ones after it.
    insertRow(kDay, QStringLiteral("OLD"));
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the posting of the case before; otherwise a posted case would make the later ones
        // fail for the wrong reason.
        db().exec(QStringLiteral("DELETE FROM sysadm.partytrn"));
        if (c.posted) post(kDay);
        // absent.csv is never written, so a null file gives a path that leads nowhere.
        margin::Mg13Request r =
            request(c.file ? writeFile(c.file) : dir.filePath(QStringLiteral("absent.csv")));
        // An empty text has just been written as a file, but here the path itself must be missing.
        // The null test comes first, as *c.file would otherwise read a null pointer.
        if (c.file && !*c.file) r.filePath.clear();
        r.deleteOnly = c.deleteOnly;
        r.tradeDate = QString::fromLatin1(c.tradeDate);
        r.proCode = QString::fromLatin1(c.proCode);
        const margin::Mg13Outcome outcome = margin::importMg13(db(), r);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.message.text.startsWith(QString::fromLatin1(c.text)))
            << outcome.message.text.toStdString();
        EXPECT_EQ(outcome.message.title, QString::fromLatin1(c.title));
        const QList<Row> got = rows();
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].clientcd, QStringLiteral("OLD"));
    }
}

// Hostile files: each is refused naming the line and the field, and the day's rows stay as they
// were; line ends of a CR alone are read like any other.
TEST_P(Mg13ImportTest, HostileFilesAreRefusedAndChangeNothing) {
    // 10 << 20 is 10,485,760 digits. They stand in the second line, so the first, a good one, must
    // not be imported either.
    const QByteArray tenMegabytes(10 << 20, '9');
    const struct {
        const char* name;
        // A QByteArray and not a plain literal, because the NUL byte would end a C string and cut
        // the line short.
        QByteArray bytes;
        const char* problem;  // nullptr: imported
    } cases[] = {
        {"trailing letters", "28-07-2022,CL001,12abc,0,0,0\n", "Line 1: MARGIN \"12abc\" is not a number"},
        {"exponent", "28-07-2022,CL001,1,0,1e300,0\n", "Line 1: INITMARGIN \"1e300\" is not a number"},
        {"not a number", "28-07-2022,CL001,1,0,0,NaN\n", "Line 1: MTMVALUE \"NaN\" is not a number"},
        {"NUL byte", QByteArray("28-07-2022,CL") + '\0' + "01,1,0,0,0\n",
         "Line 1: ACTUALCODE holds a control character (0x00)"},
        {"ten megabyte field", "28-07-2022,CL001,1,0,0,0\n28-07-2022,CL001," + tenMegabytes + ",0,0,0\n",
         "Line 2: the line is longer than 500 characters"},
        {"too big for the column", "28-07-2022,CL001,123456789012345,0,0,0\n",
         "Line 1: MARGIN \"123456789012345\" is out of range (-99999999999999.999999 to "
         "99999999999999.999999)"},
        {"too many decimals", "28-07-2022,CL001,1.1234567,0,0,0\n",
         "Line 1: MARGIN \"1.1234567\" has more than 6 decimals"},
        {"CR line ends", "28-07-2022,CL001,1,0,0,0\r28-07-2022,CL002,2.5,0,0,-3\r", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every case the same start, a single OLD row, whatever the case before left.
        db().exec(QStringLiteral("DELETE FROM SYSADM.FOMARGIN"));
        insertRow(kDay, QStringLiteral("OLD"));
        const QString path = writeFile(c.bytes);
        const margin::Mg13Outcome outcome = margin::importMg13(db(), request(path));
        const QList<Row> got = rows();
        // The import case: OLD is gone and two rows are there, so a lone CR was taken as a line
        // end, and the mirror below holds no CR.
        if (!c.problem) {
            ASSERT_TRUE(outcome.ok) << outcome.message.text.toStdString();
            ASSERT_EQ(got.size(), 2);
            EXPECT_EQ(got[1].clientcd, QStringLiteral("CL002"));
            EXPECT_EQ(got[1].margin, QStringLiteral("2.5"));
            EXPECT_EQ(got[1].mtmvalue, QStringLiteral("-3"));
            EXPECT_EQ(got[1].mirror, QStringLiteral("28-07-2022,CL002,2.5,0,0,-3"));
            continue;
        }
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message.title, QStringLiteral("Import"));
        // Compares the whole text. The limits follow from the column: 14 digits before the point
        // and 6 after, so a whole number of 15 digits is out of range and 1.1234567 has one
        // decimal too many. The message gives the bare file name, not its folder.
        EXPECT_EQ(outcome.message.text, QStringLiteral("The file is not imported:\n%1\nFile: %2")
                                            .arg(QString::fromLatin1(c.problem), QFileInfo(path).fileName()));
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].clientcd, QStringLiteral("OLD"));
    }
}

TEST_P(Mg13ImportTest, DeleteOnlyNeedsNoPathAndSparesOtherDaysAndTypes) {
    insertRow(kDay, QStringLiteral("CL001"));
    insertRow(kDay.addDays(-1), QStringLiteral("CL001"));
    // Same day but another type, GEN: it must survive a delete of the MG13 rows.
    db().exec(
        QStringLiteral("INSERT INTO SYSADM.FOMARGIN (WDATE, CLIENTCD, FILETYPE) VALUES (:d, 'CL002', 'GEN')"),
        {{QStringLiteral(":d"), kDay}});
    margin::Mg13Request r = request(QString());
    r.deleteOnly = true;
    const margin::Mg13Outcome outcome = margin::importMg13(db(), r);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message.text, QStringLiteral("Import Deleted Successfully"));
    EXPECT_EQ(outcome.message.title, QStringLiteral("Message"));
    const QList<Row> left = rows();
    ASSERT_EQ(left.size(), 1);
    // CL002 is the GEN row; the day's MG13 row of CL001 has gone.
    EXPECT_EQ(left[0].clientcd, QStringLiteral("CL002"));
    EXPECT_EQ(rows(kDay.addDays(-1)).size(), 1);
}

TEST_P(Mg13ImportTest, WindowCarriesItsControlsAndImportsOnF9) {
    // Declared before the window, so it is destroyed after it and catches messages until the
    // window has closed.
    testsupport::MessageRecorder messages;
    auto w = std::make_unique<margin::MarginFileImportWindow>(db());
    // Shown first because isVisible() is false for any child of a hidden window; only now does the
    // check on tradeImportBasisCheck say something about the box itself.
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Margin File Import"));
    EXPECT_EQ(w->browseButton->toolTip(), QStringLiteral("Open File to Import"));
    EXPECT_EQ(w->importBasisList->currentText(), QStringLiteral("ACTUAL"));
    EXPECT_EQ(w->importBasisList->count(), 2);
    EXPECT_EQ(w->deleteOnlyCheck->text(), QStringLiteral("Delete Previous import only"));
    EXPECT_FALSE(w->tradeImportBasisCheck->isVisible());
    EXPECT_FALSE(w->tradeImportBasisCheck->isChecked());
    EXPECT_EQ(w->proCodeBox->text(), QStringLiteral("PRO"));
    EXPECT_EQ(w->proceedButton->text(), QStringLiteral("Proceed(F9)"));
    EXPECT_EQ(w->exitButton->text(), QStringLiteral("Exit(Esc)"));
    EXPECT_EQ(w->proceedAction->shortcut(), QKeySequence(Qt::Key_F9));

    // The path keeps its case; the date box is checked and the missing path reported first.
    w->tradeDateBox->setText(QStringLiteral("280722"));
    // Triggers the action directly, so the test does not depend on keyboard focus; that the
    // shortcut is F9 is checked above.
    w->proceedAction->trigger();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("File Path is Missing!")});
    EXPECT_EQ(w->tradeDateBox->text(), kDayText);
    messages.clear();

    w->filePathBox->setText(writeFile("28-07-2022,CL001,10,0,0,0\n28-07-2022,zz,1,0,0,0\n"));
    w->proCodeBox->setText(QStringLiteral("NOPE"));
    w->proceedAction->trigger();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Invalid Code!")});
    // The file was there and readable, but the wrong PRO code must stop the import before anything
    // is written.
    EXPECT_TRUE(rows().isEmpty());
    messages.clear();

    w->proCodeBox->setText(QStringLiteral("PRO"));
    w->proceedAction->trigger();
    // The import has ended by the time trigger() returns, so the results can be checked at once.
    EXPECT_FALSE(w->isImporting());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Margin File Imported Successfully")});
    EXPECT_EQ(w->importedCounter->text(), QStringLiteral("2"));
    EXPECT_EQ(w->stageLabel->text(), QStringLiteral("Margin File Imported Successfully"))
        << "the end, not the last stage";
    const QList<Row> got = rows();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].clientcd, QStringLiteral("PRO"));
    // The code keeps its small letters as in the file, although the row is booked on PRO.
    EXPECT_EQ(got[1].actualcode, QStringLiteral("zz"));
    if (isSqlite()) {
        EXPECT_TRUE(testsupport::savesAsPng(w->grab().toImage()));
    }
}

// Instantiates the TEST_P tests of this fixture; the two ParseMg13 tests are plain TESTs and run
// without it.
BRENIT_DATABASE_TEST_SUITE(Mg13ImportTest);

}  // namespace
