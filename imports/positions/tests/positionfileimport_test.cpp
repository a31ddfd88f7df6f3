/*
 * Checks the import of a position file in two stages: the file's lines go into the position table,
 * then the whole set of opening positions is rebuilt from that table, with new serials. Tests
 * describe a file as Line objects, write it to a temporary folder, pass a Request to run() and
 * compare the messages and the stored rows. Several tests first call addOtherRows() to have a
 * trade, an earlier position and an old opening position at stake, and compare everything() before
 * and after. Serials come from a database sequence that continues through a test, so the number of
 * earlier imports shifts the expected values.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "imports/positions/positionfileimport.h"
#include "imports/positions/tests/ps03testdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace ps03 = positions::ps03;
using ps03test::Line;

namespace {

const QDate kPositionDay(2022, 7, 27);
// Must stay the same day as previousClosDate in request(); the import refuses to run when there
// are no closing prices for that day.
const QDate kClosingDay(2022, 7, 26);

class PositionFileImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::positionTable(), schema::fotrnmastTable(),
                                         schema::fodailypriceTable(), schema::parameterTable()});
        db::SchemaEditor(db()).createSequence();
        // Uses up serial 1, so the first opening position a test creates gets 2.
        functions::NextSequence(db());  // the sequence has been used before
        db().exec(QStringLiteral("INSERT INTO sysadm.parameter (MEMBERID) VALUES ('M01')"));
        // The future's close of 16500 appears in no expected row: futures open at their settlement
        // price, 16641.25 by default. Only the option's close of 245.5 is taken over.
        addClose(QStringLiteral("FUTIDXNIFTY28JUL2022"), QStringLiteral("FX"), 0, QStringLiteral("16500"));
        addClose(QStringLiteral("OPTIDXNIFTY28JUL2022"), QStringLiteral("CE"), 17000,
                 QStringLiteral("245.5"));
        // Another strike and option type of the same contract price nothing else.
        addClose(QStringLiteral("OPTIDXNIFTY28JUL2022"), QStringLiteral("PE"), 17000, QStringLiteral("99"));
        addClose(QStringLiteral("OPTIDXNIFTY28JUL2022"), QStringLiteral("CE"), 17100, QStringLiteral("98"));
    }

    // Strike and option type are stored with the contract because an option's contract name holds
    // neither: the 17000 CE, 17000 PE and 17100 CE rows share one name and differ only in these
    // columns.
    void addClose(const QString& contract, const QString& option, int strike, const QString& close) {
        db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                 " CLOSPRICE, FLAG) VALUES (:d, :c, :s, :o, :p, 'C')"),
                  {{":d", kClosingDay}, {":c", contract}, {":s", strike}, {":o", option}, {":p", close}});
    }

    // The three dates differ on purpose of telling them apart: rows are checked against the
    // position date 27, opening positions are dated with the business date 28, and closes are
    // looked up for 26. The member's id M01 is replaced by PRO1 in the opening positions.
    ps03::Request request(const QString& file) const {
        ps03::Request r;
        r.positionDate = QStringLiteral("27-07-2022");
        r.fileName = file;
        r.proCode = QStringLiteral("PRO1");
        r.businessDate = QStringLiteral("28-07-2022");
        r.previousClosDate = QStringLiteral("26-07-2022");
        r.memberId = QStringLiteral("M01");
        return r;
    }

    // Builds a new import object for every run, so nothing but the database carries over from one
    // run to the next.
    core::Outcome run(const ps03::Request& r) {
        return ps03::PositionFileImport(db()).run(r, core::Progress::none());
    }

    // Joins title and text as "Message:..." or "Validate:...", so a comparison covers both, along
    // with the number and order of the messages.
    static QStringList texts(const core::Outcome& outcome) {
        QStringList result;
        for (const msg::Message& m : outcome.messages) result << m.title + QLatin1Char(':') + m.text;
        return result;
    }

    // The opening positions: date, client, contract, strike, option type, quantity, both prices,
    // serial and the fixed columns.
    QStringList openingRows() {
        return testsupport::rows(
            db(),
            QStringLiteral("SELECT TRADE_DATE, CLIENTCODE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE, TRN_QTY,"
                           " TRADEPRICE, NETPRICE, TRN_SLNO, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, BOOKTYPE,"
                           " BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG, TRN_BROK FROM sysadm.fotrnmast"
                           " WHERE TRADESTATUS = '13' ORDER BY TRN_SLNO"));
    }
    QStringList positionRows() {
        return testsupport::rows(
            db(), QStringLiteral(
                      "SELECT PDATE, CLIENTCD, INSTRUMENT_TYPE, SYMBOL, CONTNAME, STRIKE_PRICE, OPTIONTYPE,"
                      " SETTPRICE FROM sysadm.position ORDER BY PDATE, CLIENTCD, CONTNAME"));
    }
    // The snapshot for "nothing changed" checks. It takes in trades as well as opening positions,
    // and the serials too, so even a rebuild that produced the same rows would be noticed by its
    // new numbers.
    QStringList everything() {
        return positionRows() +
               testsupport::rows(db(), QStringLiteral("SELECT TRADESTATUS, CLIENTCODE, TRN_QTY,"
                                                      " TRN_SLNO FROM sysadm.fotrnmast ORDER BY 1, 2"));
    }

    // Leaves three things behind: the trade T01, the position of B001 for 26-07-2022 with its
    // opening row, and the opening row OLD. The import inside uses one serial, which is 2, so the
    // next import starts at 3. It asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void addOtherRows() {
        db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, TRN_QTY)"
                                 " VALUES (:d, '11', 'T01', 7)"),
                  {{":d", kClosingDay}});
        // A position of another date stays in the table and is rebuilt too.
        Line earlier;
        earlier.date = QStringLiteral("26-JUL-2022");
        earlier.client = QStringLiteral("B001");
        // Long 0 less short 25 gives the opening quantity -25 that later tests expect for B001.
        earlier.longQty = QStringLiteral("0");
        earlier.shortQty = QStringLiteral("25");
        const QString file = ps03test::writeFile(dir, {earlier}, QStringLiteral("earlier.csv"));
        ps03::Request r = request(file);
        r.positionDate = QStringLiteral("26-07-2022");
        ASSERT_EQ(texts(run(r)), QStringList{"Message:Position File Imported Successfully"});
        // OLD has to be inserted after the import above, since a rebuild replaces every row with
        // TRADESTATUS '13' and would have removed it.
        db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, TRN_QTY)"
                                 " VALUES (:d, '13', 'OLD', 5)"),
                  {{":d", kClosingDay}});
    }

    // The day's file: a future, an option with a close, an option without one, a closed
    // position, a contract expiring on the date and the member's own position.
    QString dayFile() {
        Line future;
        future.client = QStringLiteral("C002");
        Line call;
        call.type = QStringLiteral("OPTIDX");
        call.strike = QStringLiteral("17000");
        call.option = QStringLiteral("CE");
        // An option's stored price is what it is worth at settlement: 17250.05 less the strike
        // 17000 gives 250.05 for this call.
        call.settlement = QStringLiteral("17250.05");
        Line put;
        put.type = QStringLiteral("OPTSTK");
        put.symbol = QStringLiteral("INFY");
        put.strike = QStringLiteral("1500");
        put.option = QStringLiteral("PE");
        // For a put the subtraction runs the other way: 1500 less 1489.9 gives 10.1. There is no
        // close for this contract, so 10.1 is also its opening price.
        put.settlement = QStringLiteral("1489.9");
        put.longQty = QStringLiteral("0");
        put.shortQty = QStringLiteral("600");
        Line closed;
        closed.client = QStringLiteral("C003");
        // 75 less 75 is 0. The line is stored as a position but gets no opening row.
        closed.longQty = QStringLiteral("75");
        closed.shortQty = QStringLiteral("75");
        Line expiring;
        expiring.client = QStringLiteral("C004");
        // Expires on the position date itself, so it is counted as a record and then stored in
        // neither table.
        expiring.expiry = QStringLiteral("27-JUL-2022");
        Line member;
        member.client = QStringLiteral("M01");
        return ps03test::writeFile(dir, {future, call, put, closed, expiring, member});
    }

    QTemporaryDir dir;
};

TEST_P(PositionFileImportTest, ImportRebuildsEveryOpeningPositionFromThePositionTable) {
    ASSERT_NO_FATAL_FAILURE(addOtherRows());
    const core::Outcome outcome = run(request(dayFile()));

    EXPECT_EQ(texts(outcome), QStringList{"Message:Position File Imported Successfully"});
    // Counts the lines of the file, not the rows stored: six were read, and five remain for the
    // date once the expiring contract is dropped.
    EXPECT_EQ(outcome.records, 6);
    EXPECT_EQ(positionRows(),
              (QStringList{"2022-07-26|B001|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25",
                           "2022-07-27|C001|OPTIDX|NIFTY|OPTIDXNIFTY28JUL2022|17000|CE|250.05",
                           "2022-07-27|C001|OPTSTK|INFY|OPTSTKINFY28JUL2022|1500|PE|10.1",
                           "2022-07-27|C002|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25",
                           "2022-07-27|C003|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25",
                           "2022-07-27|M01|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25"}))
        << "the contract expiring on the date is not carried forward";
    // Client and symbol order gives the serials (the earlier date's import took 2); the call takes the
    // previous close, the put without one keeps its settlement price; the member's row carries the PRO code.
    EXPECT_EQ(openingRows(), (QStringList{"2022-07-28|B001|FUTIDXNIFTY28JUL2022|0|FX|-25|16641.25|16641.25|3|"
                                          "FUTIDX|NIFTY|2022-07-28|RL|RL|01|OPEN|0",
                                          "2022-07-28|C001|OPTSTKINFY28JUL2022|1500|PE|-600|10.1|10.1|4|"
                                          "OPTSTK|INFY|2022-07-28|RL|RL|01|OPEN|0",
                                          "2022-07-28|C001|OPTIDXNIFTY28JUL2022|17000|CE|50|245.5|245.5|5|"
                                          "OPTIDX|NIFTY|2022-07-28|RL|RL|01|OPEN|0",
                                          "2022-07-28|C002|FUTIDXNIFTY28JUL2022|0|FX|50|16641.25|16641.25|6|"
                                          "FUTIDX|NIFTY|2022-07-28|RL|RL|01|OPEN|0",
                                          "2022-07-28|PRO1|FUTIDXNIFTY28JUL2022|0|FX|50|16641.25|16641.25|7|"
                                          "FUTIDX|NIFTY|2022-07-28|RL|RL|01|OPEN|0"}));
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.fotrnmast"
                                                     " WHERE TRADESTATUS <> '13'")),
              QStringList{"T01"})
        << "trades stay; the opening positions of every source and date are replaced";
}

// Both cases run in one database, so the second starts from the rows of the first. PRO1 must come
// back there, which shows that leaving out the member's positions lasts for one run only. B001 is
// absent because addOtherRows() is not called.
TEST_P(PositionFileImportTest, ExcludeProDropsTheMembersOwnPositions) {
    struct Case {
        const char* name;
        bool excludePro;
        QStringList clients;
    };
    const Case cases[] = {
        {"exclude_pro", true, {"C001", "C001", "C002"}},
        {"keep_pro", false, {"C001", "C001", "C002", "PRO1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps03::Request r = request(dayFile());
        r.excludePro = c.excludePro;
        ASSERT_EQ(texts(run(r)).size(), 1);
        EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.fotrnmast"
                                                         " WHERE TRADESTATUS = '13' ORDER BY TRN_SLNO")),
                  c.clients);
    }
}

// The serials follow the client and then the symbol; rows of one client and symbol keep the
// order they came in, whether the file comes in client order or not.
TEST_P(PositionFileImportTest, OpeningPositionsAreNumberedByClientThenSymbol) {
    // Sets only the three fields that matter for the order; quantity and price stay at their
    // defaults, so every line yields an opening position.
    const auto line = [](const char* client, const char* symbol, const char* expiry) {
        Line l;
        l.client = QString::fromLatin1(client);
        l.symbol = QString::fromLatin1(symbol);
        l.expiry = QString::fromLatin1(expiry);
        return l;
    };
    struct Case {
        const char* name;
        QList<Line> lines;
        QStringList expected;  // client and contract, by serial
    };
    const Case cases[] = {
        {"clients_in_order",
         {line("C001", "TCS", "28-JUL-2022"), line("C001", "INFY", "25-AUG-2022"),
          line("C001", "TCS", "25-AUG-2022"), line("C001", "INFY", "28-JUL-2022"),
          line("C002", "NIFTY", "28-JUL-2022"), line("C002", "ACC", "28-JUL-2022")},
         {"C001|FUTIDXINFY25AUG2022", "C001|FUTIDXINFY28JUL2022", "C001|FUTIDXTCS28JUL2022",
          "C001|FUTIDXTCS25AUG2022", "C002|FUTIDXACC28JUL2022", "C002|FUTIDXNIFTY28JUL2022"}},
        {"clients_out_of_order",
         {line("C002", "NIFTY", "28-JUL-2022"), line("C001", "TCS", "28-JUL-2022"),
          line("C002", "ACC", "28-JUL-2022"), line("C001", "TCS", "25-AUG-2022"),
          line("C001", "INFY", "28-JUL-2022")},
         {"C001|FUTIDXINFY28JUL2022", "C001|FUTIDXTCS28JUL2022", "C001|FUTIDXTCS25AUG2022",
          "C002|FUTIDXACC28JUL2022", "C002|FUTIDXNIFTY28JUL2022"}},
        // Code points, not letters: a lower-case client comes after every upper-case one.
        {"code_point_order",
         {line("c001", "NIFTY", "28-JUL-2022"), line("C001", "nifty", "28-JUL-2022"),
          line("C001", "NIFTY", "28-JUL-2022")},
         {"C001|FUTIDXNIFTY28JUL2022", "C001|FUTIDXnifty28JUL2022", "c001|FUTIDXNIFTY28JUL2022"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps03::Request r = request(ps03test::writeFile(dir, c.lines, QString::fromLatin1(c.name)));
        // The cases share one position date and one database, so without replacing, the rows of
        // the previous case would stay.
        r.replaceImported = true;
        ASSERT_EQ(texts(run(r)), QStringList{"Message:Position File Imported Successfully"});
        EXPECT_EQ(
            testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE, SECURITYNAME FROM sysadm.fotrnmast"
                                                   " WHERE TRADESTATUS = '13' ORDER BY TRN_SLNO")),
            c.expected);
    }
}

// Every refusal leaves the positions and the opening positions as they were.
TEST_P(PositionFileImportTest, RefusalsChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(addOtherRows());
    Line bad;
    bad.settlement = QStringLiteral("16641.2x");
    Line other;
    other.client = QStringLiteral("C002");
    struct Case {
        const char* name;
        ps03::Request request;
        const char* message;
    };
    ps03::Request noPro = request(dayFile());
    noPro.proCode.clear();
    ps03::Request noPrices = request(dayFile());
    // Closes exist for 26-07-2022 only, so a request for the 25th finds none.
    noPrices.previousClosDate = QStringLiteral("25-07-2022");
    ps03::Request deleteOnlyNoPrices = noPrices;
    // The check for closing prices must come before the deletion; otherwise "Delete Only" would
    // remove the date's rows and then be refused.
    deleteOnlyNoPrices.deleteOnly = true;
    const Case cases[] = {
        {"no_pro_code", noPro, "Validate:PRO Code is Missing!"},
        {"no_closing_prices", noPrices, "Message:CN File not Imported for : 25-07-2022"},
        {"delete_only_no_prices", deleteOnlyNoPrices, "Message:CN File not Imported for : 25-07-2022"},
        {"missing_file", request(dir.filePath("none.csv")), "Validate:Invalid or Missing File!"},
        {"empty_name", request(QString()), "Validate:Invalid or Missing File!"},
        {"faulty_line", request(ps03test::writeFile(dir, {Line(), other, bad}, QStringLiteral("bad.csv"))),
         "Validate:Line 3, field 33 (SETTPRICE): \"16641.2x\" is not a number.\nFile: bad.csv"},
        {"empty_file", request(ps03test::writeText(dir, "\r\n", QStringLiteral("empty.csv"))),
         "Validate:The file holds no position line."},
    };
    // One snapshot serves all the cases, so a change made by any of them also fails the ones after
    // it.
    const QStringList before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(run(c.request)), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(everything(), before);
    }
}

// A hostile file is refused with its line, field and file named, and changes nothing.
TEST_P(PositionFileImportTest, HostileFilesAreRefusedAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(addOtherRows());
    // Takes a plain function pointer, to which only lambdas without captures convert. Each case
    // alters one field of an otherwise valid line, so the message can come from that field alone.
    const auto with = [](void (*change)(Line&)) {
        Line line;
        change(line);
        return QList<Line>{line};
    };
    // Lets the caller choose the line end, since CRLF, LF and a lone CR are all tried. Each line
    // is followed by the end, the last one included.
    const auto bytes = [](const QList<Line>& lines, const char* end) {
        QByteArray data;
        for (const Line& line : lines) data += line.text().toLatin1() + end;
        return data;
    };
    Line call;
    call.type = QStringLiteral("OPTIDX");
    call.strike = QStringLiteral("17000");
    call.option = QStringLiteral("CE");
    // "17000.00" and " CE " differ as text from "17000" and "CE" but name the same series, so
    // duplicates have to be found on the values after reading, not on the raw fields. The message
    // prints them in the plain form.
    Line callAgain = call;  // the same series written another way
    callAgain.strike = QStringLiteral("17000.00");
    callAgain.option = QStringLiteral(" CE ");
    callAgain.longQty = QStringLiteral("5");
    Line other;
    other.client = QStringLiteral("C002");
    Line cut;
    cut.client = QStringLiteral("C003");
    cut.shortQty = QStringLiteral("5.5");
    Line huge;
    // 10 << 20 is 10,485,760 characters, far over the limit of 4096 for a line.
    huge.symbol = QString(10 << 20, QLatin1Char('N'));
    struct Case {
        const char* name;
        QByteArray data;
        const char* message;
    };
    const Case cases[] = {
        {"fractional_quantity", bytes(with([](Line& l) { l.longQty = "10.5"; }), "\r\n"),
         "Line 1, field 29 (POSTEXAS_LONGQTY): \"10.5\" is not a whole number."},
        {"negative_quantity", bytes(with([](Line& l) { l.shortQty = "-100"; }), "\r\n"),
         "Line 1, field 31 (POSTEXAS_SHORTQTY): \"-100\" is out of range (0 to 9999999999)."},
        {"exponent_quantity", bytes(with([](Line& l) { l.longQty = "1e20"; }), "\r\n"),
         "Line 1, field 29 (POSTEXAS_LONGQTY): \"1e20\" is not a number."},
        {"quantity_of_21_digits", bytes(with([](Line& l) { l.longQty = "100000000000000000000"; }), "\r\n"),
         "Line 1, field 29 (POSTEXAS_LONGQTY): \"100000000000000000000\" is out of range (0 to 9999999999)."},
        {"quantity_of_16_digits", bytes(with([](Line& l) { l.shortQty = "1000000000000000"; }), "\r\n"),
         "Line 1, field 31 (POSTEXAS_SHORTQTY): \"1000000000000000\" is out of range (0 to 9999999999)."},
        {"value_beyond_the_refresh", bytes(with([](Line& l) { l.longQty = "9999999999"; }), "\r\n"),
         "Line 1, field 29 (POSTEXAS_LONGQTY): \"9999999999\" at the price 16641.25 is worth more than "
         "999999999999.99."},
        {"same_client_and_future", bytes({Line(), other, Line()}, "\r\n"),
         "Line 3: the same client and contract as line 1 (C001, FUTIDXNIFTY28JUL2022)."},
        {"same_client_and_option", bytes({call, callAgain}, "\n"),
         "Line 2: the same client and contract as line 1 (C001, OPTIDXNIFTY28JUL2022 CE 17000)."},
        {"file_dated_2020", bytes(with([](Line& l) { l.date = "27-JUL-2020"; }), "\r\n"),
         "Line 1, field 1 (PDATE): the file is dated 27-07-2020, the import is for 27-07-2022 (a file of "
         "that "
         "date or of the 7 days before it is taken)."},
        {"file_dated_after_the_date", bytes(with([](Line& l) { l.date = "28-JUL-2022"; }), "\r\n"),
         "Line 1, field 1 (PDATE): the file is dated 28-07-2022, the import is for 27-07-2022 (a file of "
         "that "
         "date or of the 7 days before it is taken)."},
        {"expiry_in_1900", bytes(with([](Line& l) { l.expiry = "28-JUL-1900"; }), "\r\n"),
         "Line 1, field 11 (EXPIRY_DATE): \"28-JUL-1900\" is out of range (27-07-2022 to 27-07-2032)."},
        {"negative_settlement", bytes(with([](Line& l) { l.settlement = "-1080.60"; }), "\r\n"),
         "Line 1, field 33 (SETTPRICE): \"-1080.60\" is out of range (0 to 999999999999.9999)."},
        {"strike_with_letters", bytes(with([](Line& l) { l.strike = "12abc"; }), "\r\n"),
         "Line 1, field 12 (STRIKE_PRICE): \"12abc\" is not a number."},
        {"settlement_nan", bytes(with([](Line& l) { l.settlement = "NaN"; }), "\r\n"),
         "Line 1, field 33 (SETTPRICE): \"NaN\" is not a number."},
        {"nul_in_client",
         bytes(with([](Line& l) { l.client = QStringLiteral("C0") + QChar(0) + "1"; }), "\r\n"),
         "Line 1, field 8 (CLIENTCD): holds a control character (0x00)."},
        {"tab_in_symbol", bytes(with([](Line& l) { l.symbol = "NI\tFTY"; }), "\r\n"),
         "Line 1, field 10 (SYMBOL): holds a control character (0x09)."},
        {"ten_megabyte_symbol", bytes({Line(), huge}, "\r\n"),
         "Line 2: the line is longer than 4096 characters."},
        {"cr_line_ends", bytes({Line(), other, cut}, "\r"),
         "Line 3, field 31 (POSTEXAS_SHORTQTY): \"5.5\" is not a whole number."},
        {"last_line_cut", bytes({Line()}, "\r\n") + other.text().toLatin1().left(60),
         "Line 2: 11 fields where a position line has at least 37."},
    };
    const QStringList before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ps03::Request r = request(ps03test::writeText(dir, c.data, QStringLiteral("hostile.csv")));
        const QStringList message{QStringLiteral("Validate:") + QString::fromUtf8(c.message) +
                                  QStringLiteral("\nFile: hostile.csv")};
        // The message ends with the bare file name, not the path of the temporary folder.
        EXPECT_EQ(texts(run(r)), message);
        EXPECT_EQ(everything(), before);
    }
}

// The same file imported twice under a date after its own (the window's default, today): the
// question asks about the date the rows carry, and whatever the answer the rows are not doubled;
// the contracts expiring on the window's date are still open on it.
TEST_P(PositionFileImportTest, SameFileTwiceUnderALaterDateIsNeverDoubled) {
    Line future;
    future.client = QStringLiteral("C002");
    Line expired;
    expired.client = QStringLiteral("C003");
    // Expiry is compared with the date in the row, 27-07-2022. C003 expires that day and is
    // dropped; the other two expire on the 28th and stay, although that is the date of the
    // request.
    expired.expiry = QStringLiteral("27-JUL-2022");
    const QString file = ps03test::writeFile(dir, {Line(), future, expired});
    ps03::Request r = request(file);
    r.positionDate = QStringLiteral("28-07-2022");
    // Nothing is stored for the 27th or the 28th yet, so there is nothing to ask about.
    ASSERT_FALSE(ps03::PositionFileImport(db()).precheck(r).alreadyImported);
    ASSERT_EQ(texts(run(r)), QStringList{"Message:Position File Imported Successfully"});
    const QStringList positions{"2022-07-27|C001|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25",
                                "2022-07-27|C002|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25"};
    const QStringList opening{"C001|50", "C002|50"};
    const auto openingQuantities = [&] {
        return testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast"
                                                      " WHERE TRADESTATUS = '13' ORDER BY CLIENTCODE"));
    };
    EXPECT_EQ(positionRows(), positions);
    EXPECT_EQ(openingQuantities(), opening);

    // Yes deletes the rows for the file's date and loads them again, No leaves them and only
    // rebuilds. Both must end with the same rows, and both report success.
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "answered yes" : "answered no");
        // The request says the 28th while the stored rows say the 27th, so the check has to take
        // the date from the file.
        EXPECT_TRUE(ps03::PositionFileImport(db()).precheck(r).alreadyImported);
        r.replaceImported = replace;
        EXPECT_EQ(texts(run(r)), QStringList{"Message:Position File Imported Successfully"});
        EXPECT_EQ(positionRows(), positions);
        EXPECT_EQ(openingQuantities(), opening);
    }
}

// Answered No, the date's rows stay and are rebuilt; "Delete Only" with a wrong file name
// deletes the date's rows and rebuilds without them.
TEST_P(PositionFileImportTest, KeptOrDeletedRowsAreStillRebuilt) {
    ASSERT_NO_FATAL_FAILURE(addOtherRows());
    ASSERT_EQ(texts(run(request(dayFile()))).size(), 1);
    ps03::PositionFileImport import(db());
    // With no file name there is no date to read from a file, so the check falls back on the date
    // of the request.
    ASSERT_TRUE(import.precheck(request(QString())).alreadyImported);
    const QStringList positions = positionRows();
    // Removes only the opening row of C002, whose position stays. The count of 5 below, reached
    // again from 4, shows that the rebuild ran.
    db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE CLIENTCODE = 'C002'"));

    // The file does not exist, yet the run succeeds: once the rows of the date are kept, the file
    // is not needed.
    ps03::Request no = request(dir.filePath("none.csv"));
    no.replaceImported = false;
    const core::Outcome kept = run(no);
    EXPECT_EQ(texts(kept), QStringList{"Message:Position File Imported Successfully"});
    EXPECT_EQ(positionRows(), positions);
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT count(*) FROM sysadm.fotrnmast"
                                                     " WHERE TRADESTATUS = '13'")),
              QStringList{"5"});

    ps03::Request deleteOnly = request(QStringLiteral("no such file"));
    deleteOnly.deleteOnly = true;
    EXPECT_EQ(texts(run(deleteOnly)), (QStringList{"Message:Import Cancelled Successfully",
                                                   "Message:Position File Imported Successfully"}));
    // Positions are listed by date, so the first entry is B001 of 26-07-2022, the only row not of
    // the deleted date.
    EXPECT_EQ(positionRows(), QStringList{positions[0]});
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast"
                                                     " WHERE TRADESTATUS = '13'")),
              QStringList{"B001|-25"});
}

// A failure in the rebuild takes the file's load back with it.
TEST_P(PositionFileImportTest, FailingRebuildLeavesEverythingAsItWas) {
    // The snapshot is taken before the sequence is dropped and does not read it, so it can still
    // be compared afterwards.
    ASSERT_NO_FATAL_FAILURE(addOtherRows());
    const QStringList before = everything();
    // On SQLite the sequence is a table, so dropping it takes another statement. Serials are drawn
    // during the rebuild, after the lines are stored, so this makes the second stage fail while
    // the first has already written.
    db().exec(isSqlite() ? QStringLiteral("DROP TABLE sysadm.sysdbsequence")
                         : QStringLiteral("DROP SEQUENCE sysadm.sysdbsequence"));
    // A database fault leaves run() as an exception, unlike a refused file, which comes back as a
    // message in the outcome.
    EXPECT_THROW(run(request(dayFile())), db::DbError);
    EXPECT_EQ(everything(), before);
}

// The position date of a row is its line's own, whatever the date box says; each line gives one
// opening position.
TEST_P(PositionFileImportTest, LinesOfAnotherPositionDateAreRebuiltOnce) {
    Line other;
    other.date = QStringLiteral("26-JUL-2022");
    other.client = QStringLiteral("C009");
    ASSERT_EQ(texts(run(request(ps03test::writeFile(dir, {Line(), other})))).size(), 1);
    EXPECT_EQ(positionRows(),
              (QStringList{"2022-07-26|C009|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25",
                           "2022-07-27|C001|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25"}));
    EXPECT_EQ(
        testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE, TRN_QTY, TRN_SLNO FROM sysadm.fotrnmast"
                                               " WHERE TRADESTATUS = '13' ORDER BY TRN_SLNO")),
        (QStringList{"C001|50|2", "C009|50|3"}));
}

// A file of two dates, the later one of them already imported: answered No, nothing of the file
// is kept (its first date's rows were already stored when the second date came) and the table's
// rows are rebuilt; answered Yes, both dates are the file's. A fault after both dates leaves
// everything as it was either way.
TEST_P(PositionFileImportTest, FileOfSeveralDatesIsKeptOrLoadedWhole) {
    ASSERT_NO_FATAL_FAILURE(addOtherRows());
    Line earlier;
    earlier.date = QStringLiteral("26-JUL-2022");
    earlier.client = QStringLiteral("C009");
    Line bad;
    bad.client = QStringLiteral("C005");
    bad.settlement = QStringLiteral("16641.2x");
    // The line of the 27th, a date with no rows yet, comes first and the line of the 26th, already
    // stored for B001, second. The question therefore concerns the second date, after the first
    // has been handled.
    const QString file = ps03test::writeFile(dir, {Line(), earlier}, QStringLiteral("two.csv"));
    const QString faulty = ps03test::writeFile(dir, {Line(), earlier, bad}, QStringLiteral("faulty.csv"));
    const QString opening = QStringLiteral(
        "SELECT CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast"
        " WHERE TRADESTATUS = '13' ORDER BY TRN_SLNO");
    const QStringList positionsBefore = positionRows();
    struct Case {
        const char* name;
        bool replace;
        bool faulty;
        QStringList positions;  // empty: as before
        QStringList opening;
    };
    // The order matters: "answered_yes" replaces the position of B001, on which the expected rows
    // of the other cases rest, so it runs last. In the faulty cases the two lists are not
    // compared.
    const Case cases[] = {
        {"answered_no_faulty", false, true, {}, {}},
        {"answered_no", false, false, {}, {"B001|-25"}},
        {"answered_yes_faulty", true, true, {}, {}},
        {"answered_yes",
         true,
         false,
         {"2022-07-26|C009|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25",
          "2022-07-27|C001|FUTIDX|NIFTY|FUTIDXNIFTY28JUL2022|0|FX|16641.25"},
         {"C001|50", "C009|50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps03::Request r = request(c.faulty ? faulty : file);
        r.replaceImported = c.replace;
        // Taken again for each case, because a successful run removes OLD and gives B001 a new
        // serial.
        const QStringList before = everything();
        const QStringList messages = texts(run(r));
        if (c.faulty) {
            // A fault in the file is reported even when the answer is No, so the lines are still
            // read to the end before the result is decided.
            EXPECT_EQ(messages, QStringList{"Validate:Line 3, field 33 (SETTPRICE): \"16641.2x\" is not a "
                                            "number.\nFile: faulty.csv"});
            EXPECT_EQ(everything(), before);
            continue;
        }
        EXPECT_EQ(messages, QStringList{"Message:Position File Imported Successfully"});
        EXPECT_EQ(positionRows(), c.positions.isEmpty() ? positionsBefore : c.positions);
        EXPECT_EQ(testsupport::rows(db(), opening), c.opening);
    }
}

// Instantiates the parameterised tests above; without it their bodies would be compiled but not
// run.
BRENIT_DATABASE_TEST_SUITE(PositionFileImportTest);

}  // namespace
