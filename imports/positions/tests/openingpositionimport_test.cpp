/*
 * Imports small position files into a real database and compares messages and stored rows with
 * literal expectations. The fixture seeds opening positions of two dates and one trade, write()
 * puts a case's text into a temporary file, and run() passes it to the import and flattens the
 * outcome. Successful cases show how each layout's fields reach the columns and which older rows
 * give way to them. Refused and failing cases compare the whole table before and after.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/openingpositionimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace opening = positions::opening;
using opening::Layout;

namespace {

// The same day as the text in request(); change both together. Its distance to an expiry also
// matters, as the limit expected for faulty files is ten years after it.
const QDate kDay(2022, 7, 27);

class OpeningPositionImportTest : public testsupport::DatabaseTest {
protected:
    // Having used the sequence once, the tests cannot rely on serials that start at its first
    // value.
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fotrnmastTable()});
        db::SchemaEditor(db()).createSequence();
        functions::NextSequence(db());  // the sequence has been used before
        seed();
    }

    // The date's opening position of an earlier import, one of another date and a trade of the
    // date.
    void seed() {
        // Emptying the table first lets a test call this before each case. The seeded rows get no
        // serial, which is how later queries tell them from imported ones. The sequence itself is
        // not reset. OLDBSX is there for the Norvath layout, which removes rows of that symbol.
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
        const QString insert = QStringLiteral(
            "INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, SYMBOL, TRN_QTY)"
            " VALUES (:d, :s, :c, :y, 1)");
        db().exec(insert, {{":d", kDay}, {":s", "13"}, {":c", "OLD"}, {":y", "NIFTY"}});
        db().exec(insert, {{":d", kDay}, {":s", "13"}, {":c", "OLDBSX"}, {":y", "BSX"}});
        db().exec(insert, {{":d", kDay.addDays(-1)}, {":s", "13"}, {":c", "EARLIER"}, {":y", "NIFTY"}});
        db().exec(insert, {{":d", kDay}, {":s", "11"}, {":c", "TRADE"}, {":y", "NIFTY"}});
    }

    // Returns an empty path when the file cannot be written completely, which the import then
    // reports as a missing file. The QFile is closed on return, so the data is on disk before the
    // import opens it, and a second call with the same name overwrites the first.
    QString write(const QByteArray& data, const QString& name = QStringLiteral("positions.csv")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return {};
        return path;
    }

    opening::Request request(const QString& file, Layout layout = Layout::Talwen) const {
        opening::Request r;
        r.tradeDate = QStringLiteral("27-07-2022");
        r.fileName = file;
        r.layout.layout = layout;
        return r;
    }

    QStringList run(const opening::Request& r) {
        // Exceptions are let through on purpose, since the last test expects one. The count is
        // added just when the outcome has one.
        const core::Outcome outcome =
            opening::OpeningPositionImport(db()).importFile(r, core::Progress::none());
        QStringList texts;
        for (const msg::Message& m : outcome.messages) texts << m.title + QLatin1Char(':') + m.text;
        if (outcome.records) texts << QStringLiteral("records:%1").arg(*outcome.records);
        return texts;
    }

    // The opening positions, in the order of their serials; the fixed columns in a second query.
    QStringList openingRows() {
        // Rows without a serial count as 0 and so come before the imported ones of the same date,
        // ordered by client. Imported rows follow in the order in which they took their serials.
        return testsupport::rows(
            db(), QStringLiteral(
                      "SELECT TRADE_DATE, CLIENTCODE, ORGCLIENTID, INSTRUMENT_TYPE, SYMBOL, SECURITYNAME,"
                      " EXPIRYDATE, OPTIONTYPE, STRIKEPRICE, TRN_QTY, TRADEPRICE, NETPRICE"
                      " FROM sysadm.fotrnmast WHERE TRADESTATUS = '13'"
                      " ORDER BY TRADE_DATE, COALESCE(TRN_SLNO, 0), CLIENTCODE"));
    }
    QStringList everything() {
        return testsupport::rows(db(), QStringLiteral("SELECT * FROM sysadm.fotrnmast ORDER BY ROW_ID"));
    }

    QTemporaryDir dir;
};

// The seeded rows as openingRows() prints them, with "-" for the columns that the seed leaves
// NULL.
const char* const kEarlier = "2022-07-26|EARLIER|-|-|NIFTY|-|-|-|-|1|-|-";
const char* const kOld = "2022-07-27|OLD|-|-|NIFTY|-|-|-|-|1|-|-";
const char* const kOldBsx = "2022-07-27|OLDBSX|-|-|BSX|-|-|-|-|1|-|-";

// Each layout's line becomes one opening position of the date, by the layout's fields.
TEST_P(OpeningPositionImportTest, EachLayoutWritesOneRowPerLine) {
    // The tenth and eleventh values differ from the client code to show where each ends up. By
    // default C1 keeps its code with A9 as ORGCLIENTID; Append Only puts A9 in both columns; with
    // the org client id included, O10 is used. The blank strike of the first line becomes 0.
    const QByteArray talwen =
        "C1,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,,16500.5,-50,A9,O10\r\n"
        "C2,OPTSTK,INFY,OPTSTKINFY25AUG2022,25-08-22,PE,1500,10.25,600,B9,P10\r\n";
    // The eleventh value is the net price here, so NETPRICE differs from TRADEPRICE. ORGCLIENTID
    // stays the tenth value, A9, even though the case asks for the org client id.
    const QByteArray other = "C1,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,16500.5,75,A9,16499.75\n";
    // Prices are value divided by quantity. N1 has a buy quantity, so its sell side is ignored:
    // 5000 / 50 = 100. N2 has none and becomes a short position of -20 at 2100 / 20 = 105. The
    // contract name is put together from type, symbol and expiry, " CE " loses its blanks and a
    // blank option type becomes FX. N4 is of symbol BSX and leaves no row.
    const QByteArray norvath =
        "x,x,x,N1,x,x,OPTIDX,NIFTY,x,28-Jul-2022,17000, CE ,50,5000,20,2100\n"
        "x,x,x,N2,x,x,OPTIDX,NIFTY,x,28-Jul-2022,17000,CE,0,0,20,2100\n"
        "x,x,x,N3,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,10,165000\n"
        "x,x,x,N4,x,x,FUTSTK,BSX,x,28-Jul-2022,0,,10,1000\n";
    struct Case {
        const char* name;
        Layout layout;
        bool appendOnly;
        bool includeOrgClientId;
        QByteArray data;
        QStringList rows;
    };
    // In the rounding case 100 / 3 is stored as 33.3333 and 200 / 3 as 66.6667. The last case
    // shows that Norvath with Append Only keeps OLD but still removes OLDBSX, a row that was there
    // before the import.
    const Case cases[] = {
        {"talwen_replaces_the_date",
         Layout::Talwen,
         false,
         false,
         talwen,
         {kEarlier, "2022-07-27|C1|A9|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|-50|16500.5|16500.5",
          "2022-07-27|C2|B9|OPTSTK|INFY|OPTSTKINFY25AUG2022|2022-08-25|PE|1500|600|10.25|10.25"}},
        {"talwen_append_only",
         Layout::Talwen,
         true,
         false,
         talwen,
         {kEarlier, kOld, kOldBsx,
          "2022-07-27|A9|A9|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|-50|16500.5|16500.5",
          "2022-07-27|B9|B9|OPTSTK|INFY|OPTSTKINFY25AUG2022|2022-08-25|PE|1500|600|10.25|10.25"}},
        {"talwen_include_org_client_id",
         Layout::Talwen,
         false,
         true,
         talwen,
         {kEarlier, "2022-07-27|C1|O10|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|-50|16500.5|16500.5",
          "2022-07-27|C2|P10|OPTSTK|INFY|OPTSTKINFY25AUG2022|2022-08-25|PE|1500|600|10.25|10.25"}},
        {"other_net_price_and_field_9",
         Layout::Other,
         false,
         true,
         other,
         {kEarlier,
          "2022-07-27|C1|A9|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|75|16500.5|16499.75"}},
        {"norvath_long_short_future_and_bsx",
         Layout::Norvath,
         false,
         false,
         norvath,
         {kEarlier, "2022-07-27|N1|N1|OPTIDX|NIFTY|OPTIDXNIFTY28JUL2022|2022-07-28|CE|17000|50|100|100",
          "2022-07-27|N2|N2|OPTIDX|NIFTY|OPTIDXNIFTY28JUL2022|2022-07-28|CE|17000|-20|105|105",
          "2022-07-27|N3|N3|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|10|16500|16500"}},
        {"norvath_price_rounded_to_four_decimals",
         Layout::Norvath,
         false,
         false,
         "x,x,x,N5,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,3,100\n"
         "x,x,x,N6,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,0,0,3,200\n",
         {kEarlier, "2022-07-27|N5|N5|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|3|33.3333|33.3333",
          "2022-07-27|N6|N6|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|-3|66.6667|66.6667"}},
        {"norvath_append_drops_every_bsx_row_of_the_date",
         Layout::Norvath,
         true,
         false,
         "x,x,x,N3,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,10,165000\n",
         {kEarlier, kOld,
          "2022-07-27|N3|N3|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|2022-07-28|FX|0|10|16500|16500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed();
        opening::Request r = request(write(c.data), c.layout);
        r.layout.appendOnly = c.appendOnly;
        r.layout.includeOrgClientId = c.includeOrgClientId;
        // The count reported is that of lines read, not of rows stored: the Norvath file gives 4
        // although its BSX line leaves no row. Counting line ends works because the data of each
        // case ends with one and has no blank lines.
        const qint64 lines = c.data.count('\n');
        EXPECT_EQ(run(r), (QStringList{"Message:Position File Imported Successfully",
                                       QStringLiteral("records:%1").arg(lines)}));
        EXPECT_EQ(openingRows(), c.rows);
        // The condition on the serial leaves out the seeded rows, which lack these columns and
        // would add a second line to the result.
        EXPECT_EQ(
            testsupport::rows(db(), QStringLiteral("SELECT DISTINCT BOOKTYPE, BOOKTYPENAME, MKT_TYPE,"
                                                   " OPENCLOSFLAG, TRN_BROK FROM sysadm.fotrnmast"
                                                   " WHERE TRADESTATUS = '13' AND TRN_SLNO IS NOT NULL")),
            QStringList{"RL|RL|01|OPEN|0"});
        EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.fotrnmast"
                                                         " WHERE TRADESTATUS <> '13'")),
                  QStringList{"TRADE"});
    }
}

// Each line takes the next value of the sequence, in the order of the file.
TEST_P(OpeningPositionImportTest, EachLineTakesTheNextSequenceValue) {
    // Takes a value itself, so the three lines must get the next three. The clients are out of
    // alphabetical order to show that the file's order counts. The blank line uses up no value,
    // and the last line is read although no line end follows it.
    const qint32 before = functions::NextSequence(db());
    const QString file = write(
        "C2,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,1,1,C2\n\n"
        "C1,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,1,1,C1\n"
        "C3,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,1,1,C3");
    // Two entries are the success message and the count; a refusal would give one.
    ASSERT_EQ(run(request(file)).size(), 2);
    EXPECT_EQ(testsupport::rows(db(),
                                QStringLiteral("SELECT CLIENTCODE, TRN_SLNO - :before FROM sysadm.fotrnmast"
                                               " WHERE TRN_SLNO IS NOT NULL ORDER BY ROW_ID"),
                                {{":before", before}}),
              (QStringList{"C2|1", "C1|2", "C3|3"}));
}

// Delete Only deletes the date's opening positions (none with Append Only) and says so alone; a
// missing file ends the import with nothing changed.
TEST_P(OpeningPositionImportTest, DeleteOnlyAndAMissingFile) {
    struct Case {
        const char* name;
        bool deleteOnly;
        bool appendOnly;
        QString file;
        QStringList messages;
        QStringList rows;
    };
    const QStringList all{kEarlier, kOld, kOldBsx};
    // Delete Only works without looking at the file, so a missing one does no harm, and it reports
    // no count. With Append Only added, nothing is left for it to delete. A folder exists as a
    // path but is refused like a missing file.
    const Case cases[] = {
        {"delete_only_no_file",
         true,
         false,
         dir.filePath("none.csv"),
         {"Message:Import Cancelled Successfully"},
         {kEarlier}},
        {"delete_only_append_only", true, true, QString(), {"Message:Import Cancelled Successfully"}, all},
        {"missing_file", false, false, dir.filePath("none.csv"), {"Validate:Invalid or Missing File!"}, all},
        {"no_file_named", false, false, QString(), {"Validate:Invalid or Missing File!"}, all},
        {"a_folder", false, false, dir.path(), {"Validate:Invalid or Missing File!"}, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed();
        opening::Request r = request(c.file);
        r.deleteOnly = c.deleteOnly;
        r.layout.appendOnly = c.appendOnly;
        EXPECT_EQ(run(r), c.messages);
        EXPECT_EQ(openingRows(), c.rows);
    }
}

// A faulty file is refused with its line and field named, and nothing changes.
TEST_P(OpeningPositionImportTest, FaultyFilesChangeNothing) {
    // Ten fields are enough for Talwen, but one too few once the org client id is included or the
    // Other layout wants its net price. The same line is therefore good in one case and faulty in
    // others.
    const QByteArray good = "C1,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,1,1,C1\n";
    const QByteArray norvath = "x,x,x,N1,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,10,1000,0,0\n";
    struct Case {
        const char* name;
        Layout layout;
        bool includeOrgClientId;
        QByteArray data;
        const char* message;
    };
    const Case cases[] = {
        {"empty_file", Layout::Talwen, false, "\r\n", "The file holds no position line."},
        {"talwen_nine_fields", Layout::Talwen, false, good + "C1,FUTIDX,NIFTY,F,28-07-22,FX,0,1,1\n",
         "Line 2: 9 fields where the Talwen layout has at least 10."},
        {"talwen_without_field_10", Layout::Talwen, true, good,
         "Line 1: 10 fields where the Talwen layout has at least 11."},
        {"other_without_net_price", Layout::Other, false, good,
         "Line 1: 10 fields where the Other layout has at least 11."},
        {"norvath_long_of_13_fields", Layout::Norvath, false,
         "x,x,x,N1,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,10\n",
         "Line 1: 13 fields where the Norvath layout has at least 14."},
        {"norvath_short_of_14_fields", Layout::Norvath, false,
         "x,x,x,N1,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,0,0\n",
         "Line 1: 14 fields where a short position of the Norvath layout has at least 16."},
        {"norvath_both_quantities_0_on_line_7", Layout::Norvath, false,
         norvath.repeated(6) + "x,x,x,N7,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,0,0,0,0\n",
         "Line 7: the buy quantity (field 13) and the sell quantity (field 15) are both 0."},
        {"expiry_not_a_day", Layout::Talwen, false, "C1,FUTIDX,NIFTY,F,31-02-22,FX,0,1,1,C1\n",
         "Line 1, field 5 (EXPIRYDATE): \"31-02-22\" is not a date."},
        {"norvath_expiry_of_words", Layout::Norvath, false,
         "x,x,x,N1,x,x,FUTIDX,NIFTY,x,end of July,0,,10,1000\n",
         "Line 1, field 10 (EXPIRYDATE): \"end of July\" is not a date."},
        {"expiry_past_ten_years", Layout::Talwen, false, "C1,FUTIDX,NIFTY,F,31-12-99,FX,0,1,1,C1\n",
         "Line 1, field 5 (EXPIRYDATE): \"31-12-99\" is out of range (up to 27-07-2032)."},
        {"norvath_expiry_of_year_9999", Layout::Norvath, false,
         "x,x,x,N1,x,x,FUTIDX,NIFTY,x,31-Dec-9999,0,,10,1000\n",
         "Line 1, field 10 (EXPIRYDATE): \"31-Dec-9999\" is out of range (up to 27-07-2032)."},
        {"price_with_letters", Layout::Talwen, false, "C1,FUTIDX,NIFTY,F,28-07-22,FX,0,12abc,1,C1\n",
         "Line 1, field 8 (TRADEPRICE): \"12abc\" is not a number."},
        {"norvath_sell_value_with_letters", Layout::Norvath, false,
         "x,x,x,N1,x,x,FUTIDX,NIFTY,x,28-Jul-2022,0,,0,0,5,1e3\n",
         "Line 1, field 16 (sell value): \"1e3\" is not a number."},
        {"fractional_quantity", Layout::Talwen, false, "C1,FUTIDX,NIFTY,F,28-07-22,FX,0,1,1.5,C1\n",
         "Line 1, field 9 (TRN_QTY): \"1.5\" is not a whole number."},
        {"client_wider_than_its_column", Layout::Talwen, false,
         "C1234567890123456,FUTIDX,NIFTY,F,28-07-22,FX,0,1,1,C1\n",
         "Line 1, field 1 (CLIENTCODE): \"C1234567890123456\" is longer than 15 characters."},
        {"norvath_contract_name_too_wide", Layout::Norvath, false,
         "x,x,x,N1,x,x,FUTIDX,NIFTYNIFTYNIFTYNIFTYNIFTY,x,28-Jul-2022,0,,10,1000\n",
         "Line 1, field 8 (SYMBOL): \"NIFTYNIFTYNIFTYNIFTYNIFTY\" is longer than 20 characters."},
        {"tab_in_a_code", Layout::Talwen, false, "C1,FUT\tIDX,NIFTY,F,28-07-22,FX,0,1,1,C1\n",
         "Line 1, field 2: holds a control character (0x09)."},
    };
    // Taken once and not renewed between cases, so a row changed by one case would also fail those
    // after it.
    const QStringList before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opening::Request r = request(write(c.data, QStringLiteral("bad.csv")), c.layout);
        r.layout.includeOrgClientId = c.includeOrgClientId;
        // The message gives the file's name without its folder, which is why the temporary path
        // does not appear in the expected text.
        EXPECT_EQ(run(r), QStringList{QStringLiteral("Validate:") + QString::fromUtf8(c.message) +
                                      QStringLiteral("\nFile: bad.csv")});
        EXPECT_EQ(everything(), before);
    }
}

// A failing statement takes the delete back with it.
TEST_P(OpeningPositionImportTest, AFailingStoreLeavesEverythingAsItWas) {
    const QStringList before = everything();
    // The file itself is valid, so the import gets as far as storing and then finds no sequence to
    // take a serial from. SQLite has no sequences, and a table does that work there.
    db().exec(isSqlite() ? QStringLiteral("DROP TABLE sysadm.sysdbsequence")
                         : QStringLiteral("DROP SEQUENCE sysadm.sysdbsequence"));
    // Unlike a refused file, a database error leaves the import as an exception. The comparison
    // after it shows that OLD and OLDBSX, which this import replaces when it succeeds, are still
    // there.
    EXPECT_THROW(run(request(write("C1,FUTIDX,NIFTY,F,28-07-22,FX,0,1,1,C1\n"))), db::DbError);
    EXPECT_EQ(everything(), before);
}

// Without an instantiation GoogleTest would run none of the TEST_P tests above.
BRENIT_DATABASE_TEST_SUITE(OpeningPositionImportTest);

}  // namespace
