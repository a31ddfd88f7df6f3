/*
 * Runs whole imports of exposure margin files against a database and compares the messages, the
 * counters and the stored rows. A test writes a file into a temporary folder, picks the layout
 * through newFormat, oldFormat or series, and passes the request to run. Old and new layouts work
 * on FOMTMPER, the series layout on OTM_POSITION, and tests often read the other table too, to
 * show that it stayed as it was. The fixture seeds both tables first, so the expected rows mix
 * seeded values with those of the file. Refused files must leave both tables exactly as they were.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "imports/market/exposuremarginimport.h"
#include "imports/market/exposuremarginstore.h"
#include "imports/market/tests/exposuretestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using market::exposure::ExposureMarginImport;
using ExposureRequest = market::exposure::Request;
using market::exposure::Result;

using exposuretest::kHeading;
using exposuretest::kRealFile;

// The two flags select the layout: true and false mean the new one, false and false the old one,
// false and true the series. The three helpers share one signature so that the case tables below
// can hold them as function pointers.
ExposureRequest newFormat(const QString& file) {
    return ExposureRequest{file, true, false};
}
ExposureRequest oldFormat(const QString& file) {
    return ExposureRequest{file, false, false};
}
ExposureRequest series(const QString& file) {
    return ExposureRequest{file, false, true};
}

// The seeded rows act as witnesses. NIFTY has a lot size and no OTM percentage, ABB and ABCAPITAL
// have all their values, and one NIFTY option stands for the series, so a test can tell a row that
// was updated from one that was replaced or left alone.
class ExposureMarginImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        // The store creates the tables, and this has to come before the inserts below.
        market::exposure::ExposureMarginStore(db()).ensureTables();
        // What the desk had before: lot sizes from the closing prices, an index, old percentages.
        db().exec(
            QStringLiteral("INSERT INTO SYSADM.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER, OTM) VALUES "
                           "('NIFTY', 75, 2, NULL), ('ABCAPITAL', 2700, 5, 6), ('ABB', 125, 3, 4)"));
        db().exec(
            QStringLiteral("INSERT INTO SYSADM.OTM_POSITION (INSTRU, SYM, EXPDT, STRK, CALLPUT, MTMVALPER)"
                           " VALUES ('OPTIDX', 'NIFTY', :d, 15000, 'PE', 5)"),
            {{QStringLiteral(":d"), QDate(2026, 2, 26)}});
    }

    // Numbers the files so that several writes in one test do not overwrite each other. The QFile
    // closes when it goes out of scope, so the text is on disk before the caller imports the
    // returned path.
    QString write(const QByteArray& text) {
        const QString name = dir.filePath(QStringLiteral("file%1.csv").arg(++files));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return name;
    }

    // Builds a new import object for each run, so that what a second run finds comes from the
    // database and not from the first run's object.
    Result run(const ExposureRequest& request) {
        return ExposureMarginImport(db()).run(request, core::Progress::none());
    }

    // One text per row, the columns joined by "|", a NULL shown as "-" and numbers without
    // trailing zeros: NIFTY's seeded row reads "NIFTY|75|2|-". Sorting makes the comparison
    // independent of the order in which the database returns rows.
    QStringList percentages() {
        return testsupport::sortedRows(
            db(), QStringLiteral("SELECT INSTRUMENT, LOTSIZE, MTMVALPER, OTM FROM SYSADM.FOMTMPER"));
    }
    QStringList seriesRows() {
        return testsupport::sortedRows(
            db(),
            QStringLiteral("SELECT INSTRU, SYM, EXPDT, STRK, CALLPUT, MTMVALPER FROM SYSADM.OTM_POSITION"));
    }

    // Joins title and text. The success message has an empty title, which is why the expected
    // texts begin with ": ".
    static QStringList texts(const Result& result) {
        QStringList list;
        for (const msg::Message& m : result.outcome.messages) list << m.title + QStringLiteral(": ") + m.text;
        return list;
    }

    QTemporaryDir dir;
    int files = 0;
};

// The exchange's file of 11 Feb 2026 as published: every symbol gets its OTH percentage and its
// OTM one; lot sizes and the index's row stay.
TEST_P(ExposureMarginImportTest, ImportsTheExchangesFileAsItStands) {
    const Result result = run(newFormat(kRealFile));
    EXPECT_EQ(texts(result),
              QStringList{QStringLiteral(": Data Import Complete. 205 new symbols added to "
                                         "the exposure margin list at the file's percentages.")})
        << "NIFTY, ABCAPITAL and ABB had their rows";
    // The records are lines, not symbols: 205 new symbols plus ABCAPITAL and ABB make 207, and an
    // OTH and an OTM line for each make 414. With NIFTY, which the file leaves alone, the table
    // holds 208 rows.
    EXPECT_EQ(result.outcome.records, 414);
    EXPECT_EQ(result.status, QStringLiteral("Importing For 414"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.FOMTMPER")).toInt(), 208);
    // The same number as the row count above, so no symbol has been given a second row by its
    // second line.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT INSTRUMENT) FROM SYSADM.FOMTMPER")).toInt(),
              208);
    // Covers symbols with "&" and "-" in them, two seeded symbols that take new percentages, and
    // NIFTY. The added symbols have no lot size, as the file does not supply one.
    const QStringList rows = testsupport::rows(
        db(),
        QStringLiteral("SELECT INSTRUMENT, LOTSIZE, MTMVALPER, OTM FROM SYSADM.FOMTMPER WHERE INSTRUMENT IN "
                       "('ABCAPITAL', 'M&M', 'BAJAJ-AUTO', 'NIFTY', 'ABB') ORDER BY INSTRUMENT"));
    EXPECT_EQ(rows, (QStringList{"ABB|125|3.5|5.25", "ABCAPITAL|2700|18.5|20.25", "BAJAJ-AUTO|-|3.5|5.25",
                                 "M&M|-|3.5|5.25", "NIFTY|75|2|-"}));
    EXPECT_EQ(seriesRows().size(), 1) << "the series are another file's";

    // The same file again finds every symbol in its row: the success words alone.
    EXPECT_EQ(texts(run(newFormat(kRealFile))), QStringList{QStringLiteral(": Data Import Complete.")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.FOMTMPER")).toInt(), 208);
}

// The new layout by row found and category: only "OTH" (exactly) adds a symbol; another category
// of a symbol without a row is dropped, so its OTM is kept only when its OTH line came first.
TEST_P(ExposureMarginImportTest, NewLayoutSetsPercentagesByCategory) {
    const Result result =
        run(newFormat(write(kHeading + "1,NEWCO,OTM,5,0,7.5\n"   // no row yet: dropped
                                       "2,NEWCO,OTH,3,0,4.25\n"  // added
                                       "3,LATER,OTH,3,0,3\n"
                                       "4,LATER,OTM,5,0,6.125\n"  // stored rounded, as OTM holds
                                       "5,ABB,oth,1,0,9\n"        // not "OTH": the OTM percentage
                                       "6,ABCAPITAL,OTH ,1,0,8\n"
                                       "7,ABCAPITAL,OTH,1,0,18.5\n")));
    EXPECT_EQ(texts(result), QStringList{QStringLiteral(": Data Import Complete. 2 new symbols added to the "
                                                        "exposure margin list at the file's percentages.")});
    // Seven lines are counted, including the dropped one, although only two symbols are new.
    EXPECT_EQ(result.outcome.records, 7);
    // ABB keeps its seeded 3 because no exact OTH line names it, and 6.125 is stored as 6.13 in a
    // column of two decimals.
    EXPECT_EQ(percentages(), (QStringList{"ABB|125|3|9", "ABCAPITAL|2700|18.5|8", "LATER|-|3|6.13",
                                          "NEWCO|-|4.25|-", "NIFTY|75|2|-"}));
}

// The old layout replaces the table: a symbol listed twice keeps one row, with its later
// percentage; lot sizes and OTM percentages go with the old rows.
TEST_P(ExposureMarginImportTest, OldLayoutReplacesTheTable) {
    // ABB comes first with 3.5 and again with 12.75, so the later value must win. NIFTY and
    // ABCAPITAL are not in the file and lose their rows.
    const Result result = run(oldFormat(write("heading\n1,ABB,x,y,3.5\n2,INFY,x,y,4\n3,ABB,x,y,12.75\n")));
    EXPECT_EQ(texts(result), QStringList{QStringLiteral(
                                 ": Data Import Complete. 2 symbols added to the exposure margin list at "
                                 "the file's percentages, in place of those it held.")});
    // Three lines are counted, while the message speaks of two symbols.
    EXPECT_EQ(result.outcome.records, 3);
    EXPECT_EQ(percentages(), (QStringList{"ABB|-|12.75|-", "INFY|-|4|-"}));
}

TEST_P(ExposureMarginImportTest, SeriesFileReplacesTheSeries) {
    // The expiry is accepted both as 26-Feb-2026 and as 30MAR2026. The seeded NIFTY option with
    // strike 15000 is not in the file and must be gone afterwards.
    const Result result = run(series(
        write("heading\nOPTSTK,ABB,26-Feb-2026,5100.5,CE,x,7.25\nOPTIDX,NIFTY,30MAR2026,21000,PE,x,10\n")));
    EXPECT_EQ(texts(result), QStringList{QStringLiteral(": Data Import Complete.")});
    // For a series file the status shows a first field instead of a number, here that of the last
    // line: the first line has OPTSTK.
    EXPECT_EQ(result.status, QStringLiteral("Importing For OPTIDX"));
    EXPECT_EQ(seriesRows(),
              (QStringList{"OPTIDX|NIFTY|2026-03-30|21000|PE|10", "OPTSTK|ABB|2026-02-26|5100.5|CE|7.25"}));
    EXPECT_EQ(percentages().size(), 3) << "the percentages are another file's";
}

// A file of its heading alone (one that names no layout): the old layout is refused (it would
// remove every percentage), the series file empties its table, the new layout changes nothing.
TEST_P(ExposureMarginImportTest, HeadingOnlyFile) {
    const QStringList before = percentages();
    const QString file = write("Sr No.,Symbol,only a heading,,,\n");

    const Result old = run(oldFormat(file));
    // Stops the test unless there is exactly one message, as the next lines read it by index.
    ASSERT_EQ(old.outcome.messages.size(), 1);
    EXPECT_EQ(old.outcome.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(old.outcome.messages[0].text.contains(QStringLiteral("no exposure margin line")));
    EXPECT_FALSE(old.outcome.changed);
    EXPECT_EQ(percentages(), before);

    const Result fresh = run(newFormat(file));
    EXPECT_EQ(texts(fresh), QStringList{QStringLiteral(": Data Import Complete.")});
    // The count has no value at all, which differs from a count of 0; the status below does say
    // "0".
    EXPECT_FALSE(fresh.outcome.records.has_value()) << "the counter stays empty";
    EXPECT_EQ(fresh.status, QStringLiteral("0"));
    EXPECT_EQ(percentages(), before);

    // The series run comes last, being the only one of the three that changes a table.
    const Result emptied = run(series(file));
    EXPECT_EQ(texts(emptied), QStringList{QStringLiteral(": Data Import Complete.")});
    EXPECT_TRUE(seriesRows().isEmpty());
}

// Bad input is refused by a message naming the line (and field); neither table changes, whatever
// the layout.
TEST_P(ExposureMarginImportTest, BadInputChangesNothing) {
    // The message is a part that the refusal must contain. Several cases put good lines before the
    // bad one, so an import that stored lines as it read them would show up as a changed table.
    // The length cases are one over the limit: 21 letters for 20 characters, 11 for 10. The OTM
    // value has 13 digits, and NUMBER(14,2) leaves room for 12 before the point.
    const struct Case {
        const char* name;
        ExposureRequest (*request)(const QString&);
        QByteArray text;
        const char* message;
    } cases[] = {
        {"missing file", newFormat, "no file", "does not exist"},
        {"empty file", oldFormat, QByteArray(""), "is empty"},
        {"bad percentage, line 3", newFormat, kHeading + "1,ABB,OTH,3,0,3\n2,ABB,OTM,5,0,x5\n3,X,OTH,1,0,1\n",
         "Line 3, field 6 (percentage)"},
        {"bad percentage, old", oldFormat, "h\n1,ABB,x,y,3\n2,ABB,x,y,\n", "Line 3, field 5 (percentage)"},
        {"short line", newFormat, kHeading + "1,ABB,OTH,3,0,3\n2,ABB,OTM\n", "Line 3, field 6"},
        {"bad expiry", series, "h\nOPTSTK,ABB,26-Feb-2026,100,CE,1,5\nOPTSTK,ABB,NEXT WEEK,100,CE,1,5\n",
         "Line 3, field 3 (expiry date)"},
        {"symbol too long", newFormat, kHeading + "1,ABB,OTH,3,0,3\n2,ABCDEFGHIJKLMNOPQRSTU,OTH,3,0,3\n",
         "Line 3 cannot be stored: \"ABCDEFGHIJKLMNOPQRSTU\" is longer than the 20 characters of INSTRUMENT"},
        {"option type too long", series, "h\nOPTSTK,ABB,26-Feb-2026,100,CALL OPTION,1,5\n",
         "Line 2 cannot be stored: \"CALL OPTION\" is longer than the 10 characters of CALLPUT"},
        {"OTM too large", newFormat, kHeading + "1,ABB,OTH,3,0,3\n2,ABB,OTM,5,0,1000000000000\n",
         "Line 3 cannot be stored: 1000000000000 does not fit OTM NUMBER(14,2)"},
    };
    // Both snapshots are taken once, before the loop, so each case is also measured against the
    // seeded state and not against what an earlier case left.
    const QStringList percentagesBefore = percentages();
    const QStringList seriesBefore = seriesRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text "no file" is a marker: nothing is written and the import gets a path that does
        // not exist. An empty text, by contrast, does create a file, with no bytes in it.
        const QString file = c.text == "no file" ? dir.filePath(QStringLiteral("none.csv")) : write(c.text);
        const Result result = run(c.request(file));
        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_TRUE(result.outcome.messages[0].text.contains(QString::fromUtf8(c.message)))
            << result.outcome.messages[0].text.toStdString();
        EXPECT_FALSE(result.outcome.changed);
        // A refusal leaves the status empty, unlike the heading-only import in the new layout,
        // which ends with "0".
        EXPECT_TRUE(result.status.isEmpty());
        EXPECT_EQ(percentages(), percentagesBefore);
        EXPECT_EQ(seriesRows(), seriesBefore);
    }
}

// A database that predates the out-of-the-money percentage: the column and the series table
// are added, the rows kept.
TEST_P(ExposureMarginImportTest, AddsWhatAnOlderDatabaseLacks) {
    // Both tables from the fixture are dropped, so the seeded rows are gone and the test starts
    // from the single ABB row inserted below.
    db::SchemaEditor editor(db());
    editor.dropTable(QStringLiteral("sysadm"), QStringLiteral("OTM_POSITION"));
    editor.dropTable(QStringLiteral("sysadm"), QStringLiteral("FOMTMPER"));
    db::TableDef older = schema::fomtmperTable();
    // The older table is made from today's definition without its last column. The check after it
    // stops the test if the definition gains or moves columns, since the wrong one would then be
    // removed.
    older.columns.removeLast();
    ASSERT_EQ(older.columns.last().name, QStringLiteral("MTMVALPER"));
    editor.createTable(older);
    db().exec(QStringLiteral(
        "INSERT INTO SYSADM.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER) VALUES ('ABB', 125, 3)"));

    market::exposure::ExposureMarginStore(db()).ensureTables();
    market::exposure::ExposureMarginStore(db()).ensureTables();  // a second opening changes nothing

    // An OTM line needs both a row for its symbol and the OTM column. ABB's kept row and the added
    // column provide them, so 5.25 is stored while lot size 125 and percentage 3 stay.
    const Result result = run(newFormat(write(kHeading + "1,ABB,OTM,5,0,5.25\n")));
    EXPECT_EQ(texts(result), QStringList{QStringLiteral(": Data Import Complete.")});
    EXPECT_EQ(percentages(), QStringList{"ABB|125|3|5.25"});
    // The query would fail without the table, so an empty list shows that it exists again, without
    // the row that was dropped with it.
    EXPECT_TRUE(seriesRows().isEmpty());
}

// Hostile files: each is refused with a short message naming its line and field (a field cut to
// 120 characters, at most 20 lines and then how many more) and the file, and neither table
// changes.
TEST_P(ExposureMarginImportTest, HostileFilesAreRefusedAndChangeNothing) {
    // The file's bytes are loaded so that the case below can write its own copy and import it
    // under the wrong layout.
    QFile real(kRealFile);
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray realFile = real.readAll();
    const QByteArray oldHeading = "Sr No.,Symbol,Normal ELM Margin%,Additional ELM%,Total applicable ELM%\n";
    QByteArray manyBad = kHeading;
    for (int i = 1; i <= 25; ++i)
        manyBad += QByteArray::number(i) + ",ABB,OTH,3,0,-" + QByteArray::number(i) + "\n";
    // 10 << 20 is 10485760 characters in a single field, far beyond the limit of 65536 for a line.
    const QByteArray tenMegabytes(10 << 20, 'X');
    // The cut form keeps 117 characters and adds "...", which makes 120 between the quotes.
    const QString longField = QStringLiteral("\"") + QString(117, u'Y') + QStringLiteral("...\"");
    const struct Case {
        const char* name;
        ExposureRequest (*request)(const QString&);
        QByteArray text;
        QString message;  // before "\nFile: " and the file's name, or the whole message with %1 for the name
        bool named;       // the message ends in "File: " and the name
    } cases[] = {
        {"new layout read as the old one", oldFormat, realFile,
         "The heading line of the file %1 names the new layout (field 3 \"Instrument Type\", the percentage "
         "in "
         "field 6), but \"New Format\" is cleared: tick \"New Format\" and import again.",
         false},
        {"old layout read as the new one", newFormat, oldHeading + "1,ABB,3,0,3.5\n",
         "The heading line of the file %1 names the old layout (five fields, the percentage in field 5), but "
         "\"New Format\" is ticked: clear \"New Format\" and import again.",
         false},
        {"negative percentage", newFormat, kHeading + "1,ABB,OTH,3,0,-50\n",
         "Line 2, field 6 (percentage): -50 is outside 0 to 100.", true},
        {"percentage of 1000", oldFormat, "h\n1,ABB,x,y,1000\n",
         "Line 2, field 5 (percentage): 1000 is outside 0 to 100.", true},
        {"percentage of 1e30", series, "h\nOPTSTK,ABB,26-Feb-2026,100,CE,1,1e30\n",
         "Line 2 cannot be stored: 1000000000000000000000000000000 does not fit MTMVALPER NUMBER(14,2).",
         true},
        {"percentage of 1e30, new layout", newFormat, kHeading + "1,ABB,OTH,3,0,1e30\n",
         "Line 2, field 6 (percentage): 1000000000000000000000000000000 is outside 0 to 100.", true},
        {"negative strike", series, "h\nOPTSTK,ABB,26-Feb-2026,-100,CE,1,5\n",
         "Line 2, field 4 (strike price): \"-100\" is negative.", true},
        {"NUL in the symbol", newFormat, kHeading + QByteArray("1,AB\0B,OTH,3,0,3\n", 17),
         "Line 2, field 2: holds the control byte 0x00; the file is text.", true},
        {"CR-only line ends, a bad second record", newFormat,
         kHeading.chopped(1) + "\r1,ABB,OTH,3,0,3\r2,ABB,OTM,5,0,x\r",
         "Line 3, field 6 (percentage): \"x\" is not a number.", true},
        {"10 MB line", newFormat, kHeading + "1," + tenMegabytes + ",OTH,3,0,3\n",
         "Line 2: longer than 65536 characters.", true},
        {"long field shown cut", newFormat, kHeading + "1,ABB,OTH,3,0," + QByteArray(300, 'Y') + "\n",
         "Line 2, field 6 (percentage): " + longField + " is not a number.", true},
        {"symbol too long shown cut", newFormat, kHeading + "1," + QByteArray(300, 'Y') + ",OTH,3,0,3\n",
         "Line 2 cannot be stored: " + longField + " is longer than the 20 characters of INSTRUMENT.", true},
        {"25 bad lines", newFormat, manyBad, QString(), true},
    };
    QStringList manyBadLines;
    for (int i = 1; i <= 20; ++i)
        manyBadLines
            << QStringLiteral("Line %1, field 6 (percentage): -%2 is outside 0 to 100.").arg(i + 1).arg(i);
    const QString manyBadMessage = manyBadLines.join(u'\n') + QStringLiteral("\n... and 5 more.");

    const QStringList percentagesBefore = percentages();
    const QStringList seriesBefore = seriesRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(c.text);
        // An empty message in the table stands for the long list built above.
        const QString message = c.message.isEmpty() ? manyBadMessage : c.message;
        const Result result = run(c.request(file));
        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Validate"));
        // The whole text is compared, not a part of it. Most messages get the file's path on a
        // line of their own; the two about the heading hold %1 and take the path inside the
        // sentence. Both kinds end by saying that nothing was imported.
        EXPECT_EQ(result.outcome.messages[0].text,
                  (c.named ? message + QStringLiteral("\nFile: ") + file : message.arg(file)) +
                      QStringLiteral("\nNothing has been imported."));
        EXPECT_FALSE(result.outcome.changed);
        EXPECT_EQ(percentages(), percentagesBefore);
        EXPECT_EQ(seriesRows(), seriesBefore);
    }
}

// A file whose lines end in a CR alone is read line by line, as with LF ends; so is a last line
// without its end (the file is complete when imported).
TEST_P(ExposureMarginImportTest, CrOnlyLineEndsAreLines) {
    // The last line has no line end and must still count as the third record. ABB goes from 3 and
    // 4 to 4 and 6.5, ABCAPITAL takes 7 and keeps its seeded OTM of 6, and NIFTY is not named.
    const Result result = run(newFormat(write(kHeading.chopped(1) + "\r1,ABB,OTH,3,0,4\r2,ABB,OTM,5,0,6.5\r"
                                                                    "3,ABCAPITAL,OTH,3,0,7")));
    EXPECT_EQ(texts(result), QStringList{QStringLiteral(": Data Import Complete.")});
    EXPECT_EQ(result.outcome.records, 3);
    EXPECT_EQ(percentages(), (QStringList{"ABB|125|4|6.5", "ABCAPITAL|2700|7|6", "NIFTY|75|2|-"}));
}

BRENIT_DATABASE_TEST_SUITE(ExposureMarginImportTest);

}  // namespace
