/*
 * Checks the three ways of writing a day's futures and options prices into sysadm.fodailyprice:
 * RateImport takes a file line by line, RateImport_New sends it through the loader, and
 * RateImport_BR builds the day from the live rates in sysadm.SECUFNO. A test seeds rows with
 * price() and keepTime(), runs an import, on a freshly written rates.csv where it needs a file,
 * and compares the tables as lines of text. The line-by-line import takes lines logged after the
 * time kept in CLOS_IMP and then moves that time, so a test looping over such imports clears it
 * between cases. The loader prices the latest snapshot and can refuse the file as a whole.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "core/db/query.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/rates/rateimport.h"
#include "monitor/tests/tradeday.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

using monitor::RateImporter;
using monitor::RateImportRequest;
using monitor::RateImportResult;
using RateOutcome = RateImportResult::Outcome;

namespace {

using monitortest::kDay;
// The day before the business date. Rows seeded under it must come out of an import unchanged,
// which shows that the import keeps to its own date.
const QDate kOtherDay(2022, 7, 27);

// A snapshot line of all 37 fields: time, instrument, symbol, expiry, strike, option type,
// volume (field 9), last traded quantity (field 10), price (field 13); the rest "0".
QByteArray line(const char* time, const char* instrument, const char* symbol, const char* expiry,
                const char* strike, const char* type, const char* qty, const char* price,
                const char* volume = "0") {
    // The list counts from 0, so field 9 is f[8], field 10 is f[9] and field 13 is f[12]. The
    // values are C strings and end at a zero byte; a test that needs such a byte inside a field
    // puts it in afterwards with replace().
    QList<QByteArray> f(37, QByteArray("0"));
    f[0] = time;
    f[1] = instrument;
    f[2] = symbol;
    f[3] = expiry;
    f[4] = strike;
    f[5] = type;
    f[8] = volume;
    f[9] = qty;
    f[12] = price;
    // The CRLF makes the line complete. Tests of an unfinished line take these two bytes off
    // again.
    return f.join(',') + "\r\n";
}

const QByteArray kHeader = "TimeOfLogging,Instrument,Symbol,ExpiryDate,StrikePrice,OptionType\r\n";

// A progress that keeps what it was told.
class Recorder final : public core::Progress {
public:
    void setStatus(const QString& text) override { states << text; }
    // Each call overwrites the last, so a test sees the final value only. The texts are collected
    // in order instead, and over several imports in one test they add up.
    void setValue(qint64 done, qint64) override { value = done; }
    QStringList states;
    qint64 value = 0;
};

class RateImportTest : public testsupport::DatabaseTest {
protected:
    // Runs before each test's own seeding. fodailyprice takes the prices, CLOS_IMP the kept time,
    // and SECUFNO holds the live rates that the broadcast test reads.
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fodailypriceTable(), schema::closImpTable(),
                                         schema::loaderForateTable(), schema::secufnoTable()});
    }

    // Writes the content to rates.csv and gives the request for it. The same path is used each
    // time, so a later call replaces the file an earlier request points to; run the import before
    // asking for the next request.
    RateImportRequest request(const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("rates.csv"));
        QFile file(path);
        // Truncate drops what an earlier call wrote, or a shorter file would keep the tail of the
        // longer one. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closed before the request is returned, so that the buffered bytes are in the file when
        // the importer opens it.
        file.close();
        return RateImportRequest{path, kDay, dir_.path()};
    }

    RateImportResult lineByLine(const QByteArray& content) {
        // A new importer for each call, so what carries over from one import to the next in a test
        // does so through the database, as the kept time does.
        return RateImporter(db()).RateImport(request(content), progress_);
    }
    RateImportResult loader(const QByteArray& content) {
        return RateImporter(db()).RateImport_New(request(content), progress_);
    }

    // Adds a row as an earlier import might have left it, but without an EXPIRYDATE. In prices()
    // such a row therefore ends with "-", while a row the import inserted ends with its expiry
    // date; this tells an updated row from a new one. An empty flag and a null volume show as "-"
    // too. Several tests give each row a volume of its own to recognise it by, since the
    // line-by-line update leaves the volume alone.
    void price(const QDate& day, const char* contract, const QVariant& strike, const char* type,
               const QVariant& close, const QVariant& volume = {}, const char* flag = "") {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE,"
                      " VOLTRADEDTODAY, FLAG) VALUES (:w, :c, :s, :t, :p, :v, :f)"),
                  {{QStringLiteral(":w"), day},
                   {QStringLiteral(":c"), QString::fromLatin1(contract)},
                   {QStringLiteral(":s"), strike},
                   {QStringLiteral(":t"), QString::fromLatin1(type)},
                   {QStringLiteral(":p"), close},
                   {QStringLiteral(":v"), volume},
                   {QStringLiteral(":f"), QString::fromLatin1(flag)}});
    }

    // Adds a row and replaces none, so a test that calls this again has to empty CLOS_IMP first.
    void keepTime(const QString& time) {
        db().exec(QStringLiteral("INSERT INTO sysadm.CLOS_IMP (IMP_DATE, IMP_TIME) VALUES (:d, :t)"),
                  {{QStringLiteral(":d"), kDay}, {QStringLiteral(":t"), time}});
    }

    // Reads the table without a condition. Comparing with a list of one entry thus also checks
    // that an import replaced the kept time and did not add a second row.
    QStringList keptTime() {
        return testsupport::rows(db(), QStringLiteral("SELECT IMP_DATE, IMP_TIME FROM sysadm.CLOS_IMP"));
    }

    // The date's prices: contract|strike|type|price|volume|flag, sorted.
    QStringList prices(const QDate& day = kDay) {
        // EXPIRYDATE follows the flag as the seventh part. Sorting makes the comparison
        // independent of the order the database returns, and rows that are alike stay in the list
        // as repeats.
        return testsupport::sortedRows(
            db(),
            QStringLiteral(
                "SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, VOLTRADEDTODAY, FLAG, EXPIRYDATE"
                " FROM sysadm.fodailyprice WHERE WDATE = :d"),
            {{QStringLiteral(":d"), day}});
    }

    // The second line of the loader's refusal.
    QString aborted() const {
        return QStringLiteral("The rate file %1 was not imported; the prices are as they were:")
            .arg(QDir::toNativeSeparators(dir_.filePath(QStringLiteral("rates.csv"))));
    }

    // Holds rates.csv and the log of bad lines, and is deleted with its contents when the test
    // ends.
    QTemporaryDir dir_;
    Recorder progress_;
};

// ------------------------------------------------------------------------- line by line

TEST_P(RateImportTest, HeadingOnlyImportsNothingAndKeepsTheTime) {
    // A time is kept beforehand so that the test can tell "left alone" from "never written": an
    // import that takes no line must not clear or move it.
    keepTime(QStringLiteral("10:00:00"));
    const RateImportResult r = lineByLine(kHeader);
    EXPECT_EQ(r.outcome, RateOutcome::Imported);
    EXPECT_EQ(r.lines, 0);
    EXPECT_TRUE(prices().isEmpty());
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|10:00:00")});
    EXPECT_TRUE(r.report.messages.isEmpty());
    EXPECT_EQ(progress_.states, (QStringList{QStringLiteral("Importing"), QStringLiteral("Idle")}));
    // The recorder starts at 0, so -1 can only come from a call made by the import.
    EXPECT_EQ(progress_.value, -1) << "the counter is emptied at the end";
}

// Lines are taken when their time is above the kept one, compared as text.
TEST_P(RateImportTest, TakesLinesLoggedAfterTheKeptTimeAsText) {
    struct Case {
        const char* time;
        bool taken;
    };
    // An equal time is not taken, so a line already imported at 10:00:00 is not imported again. As
    // text "9:15:00" is above "10:00:00" because the first characters decide, and it then becomes
    // the kept time as written.
    for (const Case& c : {Case{"10:00:00", false}, Case{"09:59:59", false}, Case{"10:00:01", true},
                          Case{"9:15:00", true} /* "9" sorts after "1" */}) {
        // Both tables start empty for each case. Without this, 10:00:01 taken by the third case
        // would still be there, next to the 10:00:00 written for the fourth.
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
        keepTime(QStringLiteral("10:00:00"));
        const RateImportResult r =
            lineByLine(kHeader + line(c.time, "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "17000"));
        EXPECT_EQ(r.taken, c.taken ? 1 : 0) << c.time;
        EXPECT_EQ(r.lines, 1) << c.time;
        // value(0) gives an empty string if no time is kept, so a missing row shows as a failed
        // comparison and not as an access past the list.
        EXPECT_EQ(keptTime().value(0), c.taken ? QStringLiteral("2022-07-28|%1").arg(QLatin1String(c.time))
                                               : QStringLiteral("2022-07-28|10:00:00"));
    }
}

TEST_P(RateImportTest, ZeroOrNoNumberPriceIsSkippedButCounted) {
    // In this import a price of "0" or "abc" passes the line over without calling it bad: it is in
    // lines but neither in taken nor in rejectedCount. The loader treats both otherwise, storing a
    // zero price and refusing the file for "abc". As nothing is taken, no time is kept either.
    const RateImportResult r =
        lineByLine(kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "0") +
                   line("09:15:01", "FUTIDX", "NIFTY", "25AUG2022", "XX", "XX", "5", "abc"));
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(r.taken, 0);
    EXPECT_EQ(r.rejectedCount, 0);
    EXPECT_TRUE(prices().isEmpty());
    EXPECT_TRUE(keptTime().isEmpty());
}

TEST_P(RateImportTest, FutureIsInsertedThenUpdatedKeepingItsVolume) {
    // The stored volume is the last traded quantity, field 10, here 75; the 999 in field 9 is not
    // used by this import.
    lineByLine(kHeader +
               line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "75", "17000.5", "999"));
    EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|17000.5|75|O|2022-07-28")});

    // The first line has the time just kept and is passed over. The second has an empty option
    // type where the row came from XX, yet both mean the future's row of type FX, so the price
    // becomes 17010.25. The volume stays 75 although the line says 10, because an update does not
    // write it.
    const RateImportResult r =
        lineByLine(kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "75", "17000.5") +
                   line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "", "10", "17010.25"));
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|17010.25|75|O|2022-07-28")});
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:16:00")});
}

TEST_P(RateImportTest, OptionRowFoundByStrikeIsUpdatedAndOthersLeftAlone) {
    // Three rows close to each other: the one to be updated, one of another strike and one of
    // another day. Only the first may change, and the volumes 40, 30 and 20 show which row is
    // which.
    price(kDay, "OPTIDXNIFTY28JUL2022", 17500, "CE", 100, 40, "C");
    price(kDay, "OPTIDXNIFTY28JUL2022", 17600, "CE", 80, 30, "C");
    price(kOtherDay, "OPTIDXNIFTY28JUL2022", 17500, "CE", 90, 20, "C");
    // The strike 17500.00 meets the row holding 17500, so the match is by value. No PE row exists
    // for the second line, which is therefore inserted with its quantity 3 as volume and with its
    // expiry. The updated row gets FLAG O and keeps its missing expiry.
    const RateImportResult r = lineByLine(
        kHeader + line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17500.00", "CE", "7", "120.35") +
        line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17500", "PE", "3", "15"));
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.inserted, 1);
    EXPECT_EQ(prices(), (QStringList{QStringLiteral("OPTIDXNIFTY28JUL2022|17500|CE|120.35|40|O|-"),
                                     QStringLiteral("OPTIDXNIFTY28JUL2022|17500|PE|15|3|O|2022-07-28"),
                                     QStringLiteral("OPTIDXNIFTY28JUL2022|17600|CE|80|30|C|-")}));
    EXPECT_EQ(prices(kOtherDay), QStringList{QStringLiteral("OPTIDXNIFTY28JUL2022|17500|CE|90|20|C|-")});
}

// A row that already holds a line's strike, price and FLAG exactly is left as it is; any other is
// written, a FLAG or a strike's spelling that differs too (PostgreSQL keeps 17500.00 apart from
// 17500, SQLite holds one number).
TEST_P(RateImportTest, RowsHoldingTheLineAreLeftAndOthersWritten) {
    const bool sqlite = db().backend() == db::Backend::Sqlite;
    // Each row differs from its line in the one respect named beside it, apart from the first,
    // which holds all the line would write. A null price has to count as different from 1, or the
    // last row would stay without a price.
    price(kDay, "OPTIDXNIFTY28JUL2022", 17500, "CE", QStringLiteral("120.35"), 40, "O");  // as the line
    price(kDay, "OPTIDXNIFTY28JUL2022", 17500, "PE", QStringLiteral("15.5"), 30, "C");    // its FLAG
    price(kDay, "OPTIDXNIFTY28JUL2022", 17600, "CE", QStringLiteral("80"), 20, "O");      // its strike
    price(kDay, "OPTIDXNIFTY28JUL2022", 17600, "PE", QStringLiteral("9"), 10, "O");       // its price
    price(kDay, "OPTIDXNIFTY28JUL2022", 17700, "CE", QVariant(), 5, "O");                 // no price
    const RateImportResult r =
        lineByLine(kHeader + line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17500", "CE", "7", "120.35") +
                   line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17500", "PE", "7", "15.5") +
                   line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17600.00", "CE", "7", "80") +
                   line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17600", "PE", "7", "9.05") +
                   line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17700", "CE", "7", "1"));
    // The count is of rows met by a line and not of rows written, so the first row, left as it is,
    // is included.
    EXPECT_EQ(r.updated, 5);
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(prices(), (QStringList{
                            QStringLiteral("OPTIDXNIFTY28JUL2022|17500|CE|120.35|40|O|-"),
                            QStringLiteral("OPTIDXNIFTY28JUL2022|17500|PE|15.5|30|O|-"),
                            QStringLiteral("OPTIDXNIFTY28JUL2022|17600|CE|80|20|O|-"),
                            QStringLiteral("OPTIDXNIFTY28JUL2022|17600|PE|9.05|10|O|-"),
                            QStringLiteral("OPTIDXNIFTY28JUL2022|17700|CE|1|5|O|-"),
                        }));
    // The strike as stored: the line's spelling on PostgreSQL.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CAST(STRIKEPRICE AS TEXT) FROM sysadm.fodailyprice"
                                         " WHERE OPTIONTYPE = 'CE' AND VOLTRADEDTODAY = 20"))
                  .toString(),
              sqlite ? QStringLiteral("17600.0") : QStringLiteral("17600.00"));
    // All five lines have this time, and it is kept although the first of them changed nothing.
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:15:00")});
}

// A key given by several lines takes the last of them, whether its row held the first one or
// not; lines come in any order against the rows; a key of two rows writes both or neither.
TEST_P(RateImportTest, RepeatedKeysTakeTheLastLineInAnyOrder) {
    // The lines share one time on purpose. A line is compared with the time kept before the import
    // began, so the second line of a key is not dropped for having the time of the first.
    const auto at = [](const char* strike, const char* type, const char* price) {
        return line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", strike, type, "7", price);
    };
    const QString ce = QStringLiteral("OPTIDXNIFTY28JUL2022|17500|CE|%1|40|O|-");
    const QString pe = QStringLiteral("OPTIDXNIFTY28JUL2022|17500|PE|%1|30|O|-");
    const QString twice = QStringLiteral("OPTIDXNIFTY28JUL2022|17600|CE|%1|20|O|-");
    // The count is of rows by distinct key: two lines for one key with one row make 1, and the key
    // 17600 CE counts 2 because it has two rows. In "moved, then held" the row starts at 100 and
    // the lines say 101, then 100.00. The last line equals the stored price but still has to win
    // over the first, so the result is 100 and not 101.
    const struct {
        const char* name;
        QByteArray lines;
        qint64 updated;
        const char *ce, *pe, *twice;
    } cases[] = {
        {"held, then moved", at("17500", "CE", "100") + at("17500", "CE", "101"), 1, "101", "50", "80"},
        {"moved, then held", at("17500", "CE", "101") + at("17500", "CE", "100.00"), 1, "100", "50", "80"},
        {"moved twice", at("17500", "PE", "51") + at("17500", "CE", "101") + at("17500", "PE", "52"), 2,
         "101", "52", "80"},
        {"against the stored order",
         at("17600", "CE", "80") + at("17500", "PE", "50") + at("17500", "CE", "100.5"), 4, "100.5", "50",
         "80"},
        {"two rows held", at("17600", "CE", "80.0"), 2, "100", "50", "80"},
        {"two rows moved", at("17600", "CE", "80") + at("17600.00", "CE", "81"), 2, "100", "50", "81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
        price(kDay, "OPTIDXNIFTY28JUL2022", 17500, "CE", 100, 40, "O");
        price(kDay, "OPTIDXNIFTY28JUL2022", 17500, "PE", 50, 30, "O");
        // The same row is added twice to give one key two rows. The comparison below expects both
        // with the same price, so changing just one of them fails.
        price(kDay, "OPTIDXNIFTY28JUL2022", 17600, "CE", 80, 20, "O");
        price(kDay, "OPTIDXNIFTY28JUL2022", 17600, "CE", 80, 20, "O");
        const RateImportResult r = lineByLine(kHeader + c.lines);
        // A refused line would also show up as a wrong count; printing the rejected lines gives
        // the reason at once.
        EXPECT_TRUE(r.rejected.isEmpty()) << r.rejected.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.updated, c.updated);
        EXPECT_EQ(r.inserted, 0);
        EXPECT_EQ(prices(),
                  (QStringList{ce.arg(QLatin1String(c.ce)), pe.arg(QLatin1String(c.pe)),
                               twice.arg(QLatin1String(c.twice)), twice.arg(QLatin1String(c.twice))}));
    }
}

// A line finds its row by the contract's name as stored (a symbol outside ASCII, written in the
// file's code page, too), the option type as written (a lower-case type is another) and the
// strike by value: 17500.000 is 17500, 1750.0 is not 17500, and a strike of more digits than a
// double holds is a strike of its own even where the table keeps it as the nearest double.
TEST_P(RateImportTest, KeysMeetByValueAndStayApartByEveryPart) {
    // The volumes 40 to 43 name the rows. Row 44 does not exist: a line that finds no row is
    // inserted with its own quantity, 7.
    price(kDay, "OPTIDXNIFTY28JUL2022", 17500, "CE", 100, 40, "C");
    price(kDay, "OPTIDXNIFTY28JUL2022", 1750, "CE", 50, 41, "C");
    price(kDay, "OPTIDXNIFTY28JUL2022", 17500, "ce", 60, 42, "C");
    // Row 41 becomes the contract with a letter outside ASCII. The row added next takes its old
    // place as NIFTY at strike 1750, so the two differ by name alone.
    db().exec(QStringLiteral("UPDATE sysadm.fodailyprice SET CONTNAME = :name WHERE VOLTRADEDTODAY = 41"),
              {{QStringLiteral(":name"), QStringLiteral("OPTSTKCAF\u00c928JUL2022")}});
    price(kDay, "OPTIDXNIFTY28JUL2022", 1750, "CE", 50, 43, "C");
    // 17500.000 finds row 40 and sets 101; 1750.0 finds row 43 and sets 51; the byte C9 in the
    // symbol is read as the accented letter and finds row 41, set to 11. The strike
    // 17500.0000000000000001 is not 17500 and gets a row of its own, which makes three updates and
    // one insert. Row 42 has the type "ce", matches no line and keeps price 60 and FLAG C.
    const RateImportResult r = lineByLine(
        kHeader + line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17500.000", "CE", "7", "101") +
        line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "1750.0", "CE", "7", "51") +
        line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17500.0000000000000001", "CE", "7", "7") +
        line("09:15:00", "OPTSTK", "CAF\xC9", "28JUL2022", "1750", "CE", "7", "11"));
    EXPECT_TRUE(r.rejected.isEmpty()) << r.rejected.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.updated, 3);
    EXPECT_EQ(r.inserted, 1);
    // The strike is left out of the columns, because the long one is not stored alike on each
    // database. Volume and price are enough to tell the rows apart.
    EXPECT_EQ(testsupport::sortedRows(db(),
                                      QStringLiteral("SELECT CONTNAME, OPTIONTYPE, CLOSPRICE, VOLTRADEDTODAY,"
                                                     " FLAG FROM sysadm.fodailyprice WHERE WDATE = :d"),
                                      {{QStringLiteral(":d"), kDay}}),
              (QStringList{QStringLiteral("OPTIDXNIFTY28JUL2022|CE|101|40|O"),
                           QStringLiteral("OPTIDXNIFTY28JUL2022|CE|51|43|O"),
                           QStringLiteral("OPTIDXNIFTY28JUL2022|CE|7|7|O"),
                           QStringLiteral("OPTIDXNIFTY28JUL2022|ce|60|42|C"),
                           QStringLiteral("OPTSTKCAF\u00c928JUL2022|CE|11|41|O")}));
}

// A future's row with a strike is found by its name (a futures line) and by its strike (a line
// of option type FX): it takes the values of the later of the two lines; a future's row without
// a strike only by its name (and is given strike 0).
TEST_P(RateImportTest, FutureRowFoundUnderTwoKeysTakesTheLaterLine) {
    // Type XX makes this a futures line, which is matched by the contract's name; the next has
    // type FX and strike 0 and is matched by strike. The line for the other contract stands
    // between them in both cases, so the two do not follow each other directly.
    const QByteArray byName = line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "100");
    const QByteArray byStrike = line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "0", "FX", "1", "200");
    const QByteArray other = line("09:15:00", "FUTIDX", "BANKNIFTY", "28JUL2022", "XX", "XX", "1", "300");
    const struct {
        const char* name;
        QByteArray lines;
        const char* price;
    } cases[] = {
        {"by strike last", byName + other + byStrike, "200"},
        {"by name last", byStrike + other + byName, "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        // The first row can be found under both keys because its strike is 0. The second has a
        // null strike and can be found by name alone; the expected rows show it with strike 0
        // afterwards.
        price(kDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 1, 5, "C");
        price(kDay, "FUTIDXBANKNIFTY28JUL2022", QVariant(), "FX", 2, 6, "C");
        const RateImportResult r = lineByLine(kHeader + c.lines);
        // Two keys meet the first row and one key the second, so the sum is 3 although the table
        // has two rows.
        EXPECT_EQ(r.updated, 3) << "the first row twice";
        EXPECT_EQ(r.inserted, 0);
        EXPECT_EQ(prices(), (QStringList{QStringLiteral("FUTIDXBANKNIFTY28JUL2022|0|FX|300|6|O|-"),
                                         QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|%1|5|O|-").arg(c.price)}));
        // The first case leaves 09:15:00 as the kept time. The lines of the second have that same
        // time and would all be passed over if it stayed.
        db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
    }
}

TEST_P(RateImportTest, KeepsTheLastTakenTimeInFileOrder) {
    // The second line is taken although it is earlier than the first, since both are compared with
    // the time kept before the import. The third has the greatest time but price 0, so it is not
    // taken and does not count. The last one taken has 09:18:00, and that is kept, not the
    // greatest time, 09:20:00.
    lineByLine(kHeader + line("09:20:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "10") +
               line("09:18:00", "FUTIDX", "BANKNIFTY", "28JUL2022", "XX", "XX", "1", "20") +
               line("09:25:00", "FUTIDX", "FINNIFTY", "28JUL2022", "XX", "XX", "1", "0"));
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:18:00")});
}

TEST_P(RateImportTest, BadLinesAreReportedOnceAndMoveNoTime) {
    const RateImportResult r =
        lineByLine(kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "100") +
                   "09:16:00,FUTIDX,NIFTY,28JUL2022,XX,XX,0,0,0,5\r\n" +
                   line("09:17:00", "FUTIDX", "NIFTY", "31JUN2022", "XX", "XX", "5", "101") +
                   line("09:18:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5x", "102") +
                   line("09:19:00", "OPTIDX", "NIFTY", "28JUL2022", "abc", "CE", "5", "103") +
                   line("09:14:00", "FUTIDX", "BANKNIFTY", "28JUL2022", "XX", "XX", "5", "200"));
    EXPECT_EQ(r.outcome, RateOutcome::Imported);
    EXPECT_EQ(r.lines, 6);
    EXPECT_EQ(r.taken, 2);
    EXPECT_EQ(r.rejectedCount, 4);
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:14:00")});
    // One message holds all the bad lines, and it is checked before the first element is used.
    ASSERT_EQ(r.report.messages.size(), 1);
    const QString text = r.report.messages[0].text;
    for (const char* expected :
         {"4 lines of the rate file were not imported", "Line 3: 10 fields",
          "Line 4: EXPIRYDATE \"31JUN2022\"", "Line 5: LASTTRADEDQTY \"5x\"", "Line 6: STRIKEPRICE \"abc\""})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

// An expiry more than ten years after the business date (31-12-9999) is a bad line for the
// line-by-line import and the loader's alike, listed as their other bad lines are: its contract
// gets no price, the other lines do.
TEST_P(RateImportTest, AnExpiryBeyondTenYearsIsABadLineAndNeverStored) {
    const QByteArray file = kHeader +
                            line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "16000") +
                            line("09:15:00", "OPTIDX", "NIFTY", "31DEC9999", "16500", "CE", "1", "12");
    // Both imports run on the same content and differ in how they name the line: by its number, or
    // by the fields of its contract when it went through the loader. Unlike a bad price, a bad
    // expiry does not make the loader's import refuse the file.
    const struct {
        const char* name;
        std::function<RateImportResult()> run;
        QString listed;
    } cases[] = {
        {"line by line", [&] { return lineByLine(file); },
         QStringLiteral("Line 3: EXPIRYDATE \"31DEC9999\" is out of range (up to 28-07-2032)")},
        {"loader", [&] { return loader(file); },
         QStringLiteral("OPTIDX NIFTY 31DEC9999 16500 CE: EXPIRYDATE \"31DEC9999\" is out of range (up to "
                        "28-07-2032)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        // The line-by-line case keeps 09:15:00; it is cleared so that the second case starts from
        // the same state as the first.
        db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
        const RateImportResult r = c.run();
        ASSERT_EQ(r.outcome, RateOutcome::Imported) << r.error.toStdString();
        EXPECT_EQ(r.taken, 1);
        ASSERT_EQ(r.report.messages.size(), 1);
        EXPECT_EQ(r.report.messages[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(r.report.messages[0].text, QStringLiteral("1 line of the rate file was not imported:\n") +
                                                 c.listed +
                                                 QStringLiteral("\nThe other lines were imported."));
        // Reads the whole table and not just the business date, so a row for the far expiry would
        // be seen under whatever date it was stored.
        EXPECT_EQ(
            testsupport::rows(db(), QStringLiteral("SELECT CONTNAME, EXPIRYDATE FROM sysadm.fodailyprice")),
            QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|2022-07-28")});
    }
}

// More bad lines than the message lists: the rest go to a log in the output folder, which the
// message names and which lists them all.
TEST_P(RateImportTest, ManyBadLinesGoToALogFile) {
    QByteArray file = kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "100");
    for (int i = 0; i < 25; ++i)
        file += line("09:16:00", "FUTIDX", "NIFTY", "31JUN2022", "XX", "XX", "5", "101");
    const RateImportResult r = lineByLine(file);
    EXPECT_EQ(r.rejectedCount, 25);
    // The list stops at kListedLines while rejectedCount goes on to 25, so the count and not the
    // size of the list tells how many lines were bad.
    EXPECT_EQ(r.rejected.size(), RateImportResult::kListedLines);
    ASSERT_FALSE(r.logFile.isEmpty()) << r.logError.toStdString();
    EXPECT_TRUE(QFileInfo(r.logFile).fileName().startsWith(QStringLiteral("rateimport-")));
    ASSERT_EQ(r.report.messages.size(), 1);
    EXPECT_TRUE(r.report.messages[0].text.contains(QDir::toNativeSeparators(r.logFile)));
    QFile log(r.logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 25);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Lines of the rate file ")));
    EXPECT_TRUE(lines[25].startsWith(QStringLiteral("Line 27: EXPIRYDATE"))) << lines[25].toStdString();
}

TEST_P(RateImportTest, UnfinishedLastLineIsLeftForTheNextRun) {
    const QByteArray done =
        kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "100");
    // The cut line has 13 fields and could be read as a price of 101. It has no line end, though,
    // so it is neither taken nor reported as bad, and the kept time stays at the line before it.
    RateImportResult r = lineByLine(done + "09:16:00,FUTIDX,NIFTY,28JUL2022,XX,XX,0,0,0,5,0,0,101");
    EXPECT_TRUE(r.unfinished);
    EXPECT_EQ(r.rejectedCount, 0);
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:15:00")});

    // Every field there but no line end: the terminal may still be writing its last figure.
    QByteArray whole = line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "101");
    // Takes off the CRLF and leaves all 37 fields.
    whole.chop(2);
    r = lineByLine(done + whole);
    EXPECT_TRUE(r.unfinished);
    EXPECT_EQ(r.taken, 0);
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:15:00")});

    // With its end written, the same line is now taken. The one before it has the kept time and is
    // passed over, which is why taken is 1 and not 2.
    r = lineByLine(done + whole + "\r\n");
    EXPECT_FALSE(r.unfinished);
    EXPECT_EQ(r.taken, 1);
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:16:00")});
}

// Hostile lines, each after the heading of a file that has a price and a kept time: a clear
// message naming the line and field, and nothing of the price table or the kept time changed.
TEST_P(RateImportTest, HostileLineIsRefusedAndChangesNothing) {
    // A good line later than the kept 09:15:00. The variants made from it are refused for the one
    // thing changed in them and not for their time.
    const QByteArray nifty = line("09:30:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "16500.5");
    QByteArray withNul = nifty;
    // The length 6 is given because the text holds a zero byte, at which a plain C string would
    // end. For the same reason line() cannot take this symbol directly.
    withNul.replace("NIFTY", QByteArray("NIF\0TY", 6));
    QByteArray tooLong = nifty;
    tooLong.replace("NIFTY", QByteArray(100000, 'N'));
    // An empty time sorts below the kept one, yet it is expected as a bad line: the time is
    // checked before it is compared. The symbol of 100000 letters puts its line over the limit of
    // 65536. The last two cases have no line end, so they count as unfinished however many fields
    // they have.
    const struct {
        const char* name;
        QByteArray line;
        QString message;  // empty: no message, the line waits for the next import
    } cases[] = {
        {"time that is no time", line("ZZ:ZZ:ZZ", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "1.00"),
         QStringLiteral("Line 2: TIMEOFLOGGING \"ZZ:ZZ:ZZ\" is not a time")},
        {"time past the day", line("25:00:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "1.00"),
         QStringLiteral("Line 2: TIMEOFLOGGING \"25:00:00\" is not a time")},
        {"empty time", line("", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "1.00"),
         QStringLiteral("Line 2: TIMEOFLOGGING \"\" is not a time")},
        {"negative price", line("09:30:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "-16500.5"),
         QStringLiteral("Line 2: LASTTRADEDPRICE \"-16500.5\" is out of range (0 to 999999999999.9999)")},
        {"price beyond its digits",
         line("09:30:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "32600000000000"),
         QStringLiteral(
             "Line 2: LASTTRADEDPRICE \"32600000000000\" is out of range (0 to 999999999999.9999)")},
        {"NUL byte", withNul, QStringLiteral("Line 2: holds a control character (0x00)")},
        {"line over the cap", tooLong, QStringLiteral("Line 2: longer than 65536 characters")},
        {"line cut short", "09:30:00,FUTIDX,NIFTY,28JUL2022,XX,XX,0,0,0,5\r\n",
         QStringLiteral("Line 2: 10 fields, fewer than 13")},
        {"half-written last line", "09:30:00,FUTIDX,NIFTY,28JUL2022,XX,XX,0,0,0,5,0,0,16", QString()},
        {"every field but no line end", nifty.chopped(2), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
        // Gives the import something to spoil: a line that got through would replace the price
        // 16000 and move the time on from 09:15:00.
        price(kDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 16000, 10, "O");
        keepTime(QStringLiteral("09:15:00"));
        const QStringList before = prices();

        const RateImportResult r = lineByLine(kHeader + c.line);
        EXPECT_EQ(r.outcome, RateOutcome::Imported) << r.error.toStdString();
        EXPECT_EQ(r.taken, 0);
        EXPECT_EQ(prices(), before);
        EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:15:00")});
        // An unfinished line leads to no message at all, since nothing is wrong with it yet.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(r.unfinished);
            EXPECT_TRUE(r.report.messages.isEmpty());
            continue;
        }
        EXPECT_FALSE(r.unfinished);
        ASSERT_EQ(r.report.messages.size(), 1);
        // The closing sentence depends on whether a line was taken. With none taken it says the
        // prices are as they were; with others taken it says that those were imported.
        EXPECT_EQ(r.report.messages[0].text, QStringLiteral("1 line of the rate file was not imported:\n") +
                                                 c.message +
                                                 QStringLiteral("\nNo line was imported: the prices are"
                                                                " as they were."));
    }
}

// A line whose time is no time never becomes the kept time: the real line after it is taken, and
// the next import takes nothing again.
TEST_P(RateImportTest, LineWithNoTimeNeverBecomesTheKeptTime) {
    // As text "ZZ:ZZ:ZZ" is above each time that starts with a digit. Kept as the time, it would
    // make the imports after it pass over all real lines of the day.
    const QByteArray file = kHeader +
                            line("ZZ:ZZ:ZZ", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "1.00") +
                            line("15:29:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "16500.5");
    RateImportResult r = lineByLine(file);
    EXPECT_EQ(r.taken, 1);
    EXPECT_EQ(r.rejectedCount, 1);
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|15:29:00")});
    EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|16500.5|5|O|2022-07-28")});

    // The real line now has the kept time and is passed over. The bad line is not taken on the
    // second run either, although it still sorts above that time.
    r = lineByLine(file);
    EXPECT_EQ(r.taken, 0);
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|15:29:00")});
}

// Lines ending with a CR alone are read one by one, the last one too once its CR is written.
TEST_P(RateImportTest, CrOnlyFileIsReadLineByLine) {
    QByteArray file = kHeader;
    // The file then has no LF at all, and the heading too has to be told from the first line by
    // its CR.
    file.replace("\r\n", "\r");
    for (const char* time : {"09:15:00", "09:16:00"})
        file += line(time, "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "16500.5").replace("\r\n", "\r");
    const RateImportResult r = lineByLine(file);
    EXPECT_FALSE(r.unfinished);
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(r.taken, 2);
    EXPECT_EQ(keptTime(), QStringList{QStringLiteral("2022-07-28|09:16:00")});
}

TEST_P(RateImportTest, FailureKeepsNothingAndShowsOneError) {
    // The table is made anew with a condition that refuses 09:15:05. Both lines below have that
    // time, so keeping it fails in the database, whatever becomes of the prices.
    db().exec(QStringLiteral("DROP TABLE sysadm.CLOS_IMP"));
    db().exec(
        QStringLiteral("CREATE TABLE sysadm.CLOS_IMP (IMP_DATE DATE, IMP_TIME VARCHAR(10)"
                       " CHECK (IMP_TIME <> '09:15:05'))"));
    price(kDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 100, 10);
    const RateImportResult r =
        lineByLine(kHeader + line("09:15:05", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "5", "200") +
                   line("09:15:05", "FUTIDX", "ABC", "28JUL2022", "XX", "XX", "5", "300"));
    EXPECT_EQ(r.outcome, RateOutcome::Failed);
    ASSERT_EQ(r.report.messages.size(), 1);
    EXPECT_EQ(r.report.messages[0].title, QStringLiteral("Error"));
    // The update to 200 and the new row for ABC are both gone, so prices and kept time stand or
    // fall together. The old row also keeps its empty FLAG.
    EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|100|10|-|-")});
    EXPECT_TRUE(keptTime().isEmpty());
    // The status has to return to Idle on the way out of a failed import as well.
    EXPECT_EQ(progress_.states.value(progress_.states.size() - 1), QStringLiteral("Idle"));
}

// ------------------------------------------------------------------------- both file imports

TEST_P(RateImportTest, MissingFileIsRefused) {
    const QString folder = dir_.path();
    // No path, a file that is not there, and a path that exists but is a folder.
    for (const QString& path : {QString(), dir_.filePath(QStringLiteral("none.csv")), folder}) {
        const RateImportRequest request{path, kDay, folder};
        // Both imports have run by the time the body sees the first result. They must refuse in
        // the same way, although they read the file differently.
        for (const RateImportResult& r : {RateImporter(db()).RateImport(request, progress_),
                                          RateImporter(db()).RateImport_New(request, progress_)}) {
            EXPECT_EQ(r.outcome, RateOutcome::NoFile) << path.toStdString();
            ASSERT_EQ(r.report.messages.size(), 1);
            EXPECT_EQ(r.report.messages[0].text, QStringLiteral("File Name is Missing or Invalid!"));
            EXPECT_EQ(r.report.messages[0].title, QStringLiteral("Validate"));
        }
    }
}

// ------------------------------------------------------------------------- through the loader

TEST_P(RateImportTest, LoaderPricesTheLatestSnapshotOnly) {
    price(kDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 1, 1);
    price(kDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 2, 2);  // two rows alike: both replaced
    price(kDay, "FUTSTKABC28JUL2022", 0, "FX", 5, 5);    // not in the snapshot: kept
    price(kDay, "FUTSTKXYZ28JUL2022", 0, "FX", 6, 6);    // not in it, twice: the newest stays
    price(kDay, "FUTSTKXYZ28JUL2022", 0, "FX", 7, 7);
    price(kOtherDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 3, 3);
    // All four lines are loaded, but the latest time is 09:16:00 and just its two lines are
    // priced; the quotes around one of the times do not make it another time. The future's two
    // rows give way to one with 17000. The volume comes from field 9 here, 200, and is null where
    // that field is empty. A price of 0 is stored, unlike in the line-by-line import.
    const RateImportResult r =
        loader(kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "16000", "100") +
               line("09:15:00", "OPTIDX", "NIFTY", "28JUL2022", "17000", "CE", "1", "50", "10") +
               line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "17000", "200") +
               line("\"09:16:00\"", "OPTIDX", "NIFTY", "28JUL2022", "17500.00", "PE", "1", "0", ""));
    EXPECT_EQ(r.outcome, RateOutcome::Imported);
    EXPECT_EQ(r.loader.loaded, 4);
    EXPECT_EQ(prices(), (QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|17000|200|-|2022-07-28"),
                                     QStringLiteral("FUTSTKABC28JUL2022|0|FX|5|5|-|-"),
                                     QStringLiteral("FUTSTKXYZ28JUL2022|0|FX|7|7|-|-"),
                                     QStringLiteral("OPTIDXNIFTY28JUL2022|17500|PE|0|-|-|2022-07-28")}));
    // The same contract on the other day is not touched by the replacement.
    EXPECT_EQ(prices(kOtherDay), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|3|3|-|-")});
    EXPECT_EQ(progress_.states.value(progress_.states.size() - 1), QStringLiteral("Idle"));
}

// Many replaced rows: every one of them goes, and no other.
TEST_P(RateImportTest, LoaderReplacesManyRowsAndOnlyThose) {
    // The strikes run from 10 to 2600. Each has a CE row, which the file replaces, and a PE row
    // that differs from it by type alone and has to stay.
    QByteArray file = kHeader;
    for (int strike = 1; strike <= 260; ++strike) {
        const QByteArray s = QByteArray::number(strike * 10);
        price(kDay, "OPTSTKABC28JUL2022", strike * 10, "CE", 1, 1);
        price(kDay, "OPTSTKABC28JUL2022", strike * 10, "PE", 1, 1);  // not in the snapshot
        file += line("10:00:00", "OPTSTK", "ABC", "28JUL2022", s.constData(), "CE", "1", "2", "5");
    }
    const RateImportResult r = loader(file);
    EXPECT_EQ(r.deleted, 260);
    EXPECT_EQ(r.inserted, 260);
    // Grouping by price as well as type makes a leftover show: a CE row not replaced would add a
    // group with price 1, and a deleted PE row would lower its count of 260.
    EXPECT_EQ(testsupport::rows(
                  db(), QStringLiteral("SELECT OPTIONTYPE, CLOSPRICE, COUNT(*) FROM sysadm.fodailyprice"
                                       " GROUP BY OPTIONTYPE, CLOSPRICE ORDER BY OPTIONTYPE")),
              (QStringList{QStringLiteral("CE|2|260"), QStringLiteral("PE|1|260")}));
}

// A snapshot whose lines change underlying, expiry and kind from one line to the next: every
// line prices its own contract.
TEST_P(RateImportTest, LoaderPricesEachContractOfAMixedSnapshot) {
    QByteArray file = kHeader;
    QStringList expected;
    int price = 100;
    // Three types, two expiries and three symbols of different lengths give 18 lines. The symbol
    // changes fastest, so no two lines in a row are of the same contract.
    for (const char* type : {"XX", "CE", "PE"})
        for (const auto& [expiry, iso] :
             {std::pair{"28JUL2022", "2022-07-28"}, std::pair{"25AUG2022", "2022-08-25"}})
            for (const char* symbol : {"ABC", "DEFGH", "XY"}) {
                // The view compares the characters; comparing the pointer itself with the literal
                // would compare addresses.
                const bool future = QByteArrayView(type) == "XX";
                // Prices run from 101 to 118 and are used as the volume too. As no number comes
                // twice, a price given to the wrong contract is seen.
                const QByteArray priced = QByteArray::number(++price);
                file += line("10:00:00", future ? "FUTSTK" : "OPTSTK", symbol, expiry,
                             future ? "XX" : "105.50", type, "1", priced.constData(), priced.constData());
                // A future is expected as type FX with strike 0, and the option's strike 105.50 is
                // shown as 105.5.
                expected << QString::fromLatin1(
                    QByteArray(future ? "FUTSTK" : "OPTSTK") + symbol + expiry +
                    (future ? QByteArray("|0|FX|") : QByteArray("|105.5|") + type + "|") + priced + "|" +
                    priced + "|-|" + iso);
            }
    const RateImportResult r = loader(file);
    EXPECT_EQ(r.outcome, RateOutcome::Imported);
    EXPECT_EQ(r.taken, 18);
    // prices() returns its rows sorted, while the loops build the expected ones in file order.
    expected.sort();
    EXPECT_EQ(prices(), expected);
}

TEST_P(RateImportTest, LoaderRejectAbortsWithThePricesKept) {
    price(kDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 1, 1);
    // The first line is good and would have changed the price to 16000. The bad price in the
    // second stops the whole file, so the old price 1 stays. The line-by-line import would pass
    // over the same "abc" and take the other line.
    const RateImportResult r =
        loader(kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "16000") +
               line("09:15:00", "FUTIDX", "NIFTY", "25AUG2022", "XX", "XX", "1", "abc"));
    EXPECT_EQ(r.outcome, RateOutcome::Aborted);
    EXPECT_EQ(r.loader.rejected, 1);
    ASSERT_EQ(r.report.messages.size(), 1);
    EXPECT_EQ(r.report.messages[0].text.split(QLatin1Char('\n')),
              QStringList({QStringLiteral("import Aborted"), aborted(),
                           QStringLiteral("Line 3: LASTTRADEDPRICE: \"abc\" is not a number")}));
    EXPECT_EQ(r.report.messages[0].title, QStringLiteral("validate"));
    EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|1|1|-|-")});
}

// Hostile lines through the loader: each refuses the file with its line and field named, and
// the prices stay as they were.
TEST_P(RateImportTest, LoaderRefusalNamesTheFileTheLineAndTheField) {
    price(kDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 1, 1);
    const QByteArray good = line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "16000");
    QByteArray many;
    for (int i = 0; i < 25; ++i)
        many += line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "x");
    struct Case {
        const char* name;
        QByteArray lines;
        QStringList listed;  // after "import Aborted" and the file
    };
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QStringLiteral("Line %1: LASTTRADEDPRICE: \"x\" is not a number").arg(i + 3);
    // Each case needs one thing to refuse the file. The number may have no exponent, 12 fields
    // fall one short of the price, and 70000 digits exceed the limit of 65536. The "#" stands in
    // for the zero byte that line() cannot take and is replaced once the line is built.
    const QList<Case> cases = {
        {"a price that is no number",
         line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "1e300"),
         {QStringLiteral("Line 3: LASTTRADEDPRICE: \"1e300\" is not a number")}},
        {"a negative price",
         line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "-1080.60"),
         {QStringLiteral("Line 3: LASTTRADEDPRICE \"-1080.60\" is out of range (0 to 999999999999.9999)")}},
        {"a price to five decimals",
         line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "16500.00001"),
         {QStringLiteral("Line 3: LASTTRADEDPRICE \"16500.00001\" has more than 4 decimals")}},
        {"fewer fields than the price needs",
         "09:16:00,FUTIDX,NIFTY,28JUL2022,XX,XX,0,0,0,1,0,0\r\n",
         {QStringLiteral("Line 3: fewer than 13 fields")}},
        {"a NUL byte",
         line("09:16:00", "FUTIDX", "NI#FTY", "28JUL2022", "XX", "XX", "1", "16500").replace('#', '\0'),
         {QStringLiteral("Line 3: SYMBOL: a control character (0x00)")}},
        {"a line too long",
         "09:16:00," + QByteArray(70000, '9') + "\r\n",
         {QStringLiteral("Line 3: the line is longer than 65536 characters")}},
        {"25 bad lines", many, twenty + QStringList{QStringLiteral("... and 5 more.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RateImportResult r = loader(kHeader + good + c.lines);
        EXPECT_EQ(r.outcome, RateOutcome::Aborted);
        ASSERT_EQ(r.report.messages.size(), 1);
        // The message is split so that its lines are compared one by one: the abort, the file,
        // then the listed problems in file order.
        EXPECT_EQ(r.report.messages[0].text.split(QLatin1Char('\n')),
                  QStringList({QStringLiteral("import Aborted"), aborted()}) + c.listed);
        EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|1|1|-|-")});
    }
}

// The terminal may be writing the last line: cut inside its price, it waits for the next import,
// which takes it whole.
TEST_P(RateImportTest, LoaderLeavesAHalfWrittenLastLineForTheNextImport) {
    const QByteArray first =
        kHeader + line("09:15:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "16000");
    const QByteArray last = line("09:16:00", "FUTIDX", "NIFTY", "28JUL2022", "XX", "XX", "1", "16500.5");
    // Two characters of the price are kept, so the line ends in "16". It has its 13 fields and
    // would pass as a price of 16 if the missing line end were not noticed. The earlier line,
    // priced 16000, is then the latest snapshot.
    const RateImportResult early = loader(first + last.left(last.indexOf("16500.5") + 2));
    EXPECT_EQ(early.outcome, RateOutcome::Imported);
    EXPECT_TRUE(early.unfinished);
    EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|16000|0|-|2022-07-28")});
    // The complete line makes 09:16:00 the latest snapshot, and its price replaces the one from
    // the first run.
    const RateImportResult later = loader(first + last);
    EXPECT_EQ(later.outcome, RateOutcome::Imported);
    EXPECT_FALSE(later.unfinished);
    EXPECT_EQ(prices(), QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|16500.5|0|-|2022-07-28")});
}

// ------------------------------------------------------------------------- from the live rates

TEST_P(RateImportTest, BroadcastRebuildsTheDayFromLiveRates) {
    // Here a contract missing from the source loses its row, unlike in the loader's import, which
    // keeps it.
    price(kDay, "FUTSTKABC28JUL2022", 0, "FX", 5, 5);  // not among the live rates: gone
    price(kOtherDay, "FUTSTKABC28JUL2022", 0, "FX", 4, 4);
    const QString insert = QStringLiteral(
        "INSERT INTO sysadm.SECUFNO (TOKEN, INSTRUMENT, SYMBF, EXPDATE, STRIKE, CALLPUT, RATE)"
        " VALUES (:t, :i, :s, :e, :k, :c, :r)");
    // rate is a QVariant so that a null can be bound as well as a number.
    struct Live {
        int token;
        const char* instrument;
        const char* symbol;
        double strike;
        const char* type;
        QVariant rate;
    };
    // The symbol "nifty" with its trailing blanks has to come out as NIFTY in the contract's name,
    // and type XX as FX. The rates 0 and null give no row, so two of the four contracts are
    // priced. These rows have neither volume nor flag.
    for (const Live& l :
         {Live{1, "FUTIDX", "nifty     ", 0, "XX", 17000.05}, Live{2, "OPTIDX", "NIFTY", 17500, "CE", 12.5},
          Live{3, "OPTIDX", "NIFTY", 17600, "CE", 0}, Live{4, "OPTIDX", "NIFTY", 17700, "CE", QVariant()}})
        db().exec(insert, {{QStringLiteral(":t"), l.token},
                           {QStringLiteral(":i"), QString::fromLatin1(l.instrument)},
                           {QStringLiteral(":s"), QString::fromLatin1(l.symbol)},
                           {QStringLiteral(":e"), kDay},
                           {QStringLiteral(":k"), l.strike},
                           {QStringLiteral(":c"), QString::fromLatin1(l.type)},
                           {QStringLiteral(":r"), l.rate}});
    const RateImportResult r = RateImporter(db()).RateImport_BR(kDay, progress_);
    EXPECT_EQ(r.outcome, RateOutcome::Imported);
    EXPECT_EQ(prices(), (QStringList{QStringLiteral("FUTIDXNIFTY28JUL2022|0|FX|17000.05|-|-|2022-07-28"),
                                     QStringLiteral("OPTIDXNIFTY28JUL2022|17500|CE|12.5|-|-|2022-07-28")}));
    // The rebuild clears the given day and leaves the row of the day before.
    EXPECT_EQ(prices(kOtherDay), QStringList{QStringLiteral("FUTSTKABC28JUL2022|0|FX|4|4|-|-")});
}

// Tests written with TEST_P run only once their suite is instantiated. Where databases store a
// value differently, a test asks db().backend() for what to expect.
BRENIT_DATABASE_TEST_SUITE(RateImportTest);

}  // namespace
