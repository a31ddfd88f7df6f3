// The client-wise net position (filters, figures, summary, report text) and the firm-wide
// futures and options obligation, on both backends.
#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "core/db/query.h"
#include "core/globals.h"
#include "positions/netpos/netposition.h"
#include "positions/netpos/traderows.h"
#include "positions/tests/tradefixture.h"

using core::Decimal;
using positions::NetPositionFilter;
using positions::NetPositionRow;

namespace {

using namespace tradefixture;

// Adds reading and lookup to the trade fixture. The tests are parameterised, so each body runs
// once for every database the suite at the end is instantiated with.
class NetPositionTest : public TradeTest {
protected:
    // The default filter is built anew at each call, so it reflects the globals in force at that
    // moment and not those at the start of the test.
    QList<NetPositionRow> read(const NetPositionFilter& filter = NetPositionFilter::fromGlobals()) {
        return positions::readNetPosition(db(), filter);
    }
    // Returns the first match or nullptr. The pointer leads into the caller's list, so that list
    // has to outlive it and stay unchanged; passing a temporary would leave it dangling.
    static const NetPositionRow* find(const QList<NetPositionRow>& rows, const QString& code,
                                      const QString& instrument) {
        for (const NetPositionRow& r : rows)
            if (r.code == code && r.instrumentType == instrument) return &r;
        return nullptr;
    }
};

// Brokerage raises what a purchase costs and lowers what a sale brings: 10 x 100 + 5 = 1005
// against 10 x 100 - 5 = 995, which leaves a net value of -10.
TEST_P(NetPositionTest, OneRowPerClientAndContractWithBrokerageInEveryValue) {
    client("C1", "First Client", "98");
    // Bought 10 at 100 and sold 10 at 100, brokerage 5 each: a flat future that lost the brokerage.
    trade({"C1", "FUTSTKACC", "", "", "11", "10", "100", "5"});
    // A sale is a trade with a negative quantity; the row is expected to show it as a positive
    // sale quantity of 10.
    trade({"C1", "FUTSTKACC", "", "", "11", "-10", "100", "5"});
    trade({"X9", "FUTSTKACC", "", "", "11", "2", "50"});                 // not in the client master
    trade({"C1", "FUTSTKACC", "", "", "11", "7", "1", "", kYesterday});  // another day: left out
    // The price row has option type XX while the trades have none; a future is expected to find
    // its close of 120 all the same.
    price(kToday, "FUTSTKACC", "", "XX", "120");

    const QList<NetPositionRow> rows = read();
    ASSERT_EQ(rows.size(), 2);
    const NetPositionRow* c1 = find(rows, "C1", "FUTSTK");
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->name, "First Client");
    EXPECT_EQ(c1->mobile, "98");
    EXPECT_EQ(c1->purQty, dec("10"));
    EXPECT_EQ(c1->purValue, dec("1005"));
    EXPECT_EQ(c1->saleQty, dec("10"));
    EXPECT_EQ(c1->saleValue, dec("995"));
    EXPECT_EQ(c1->netQty, dec("0"));
    EXPECT_EQ(c1->netValue, dec("-10"));
    // With a net quantity of 0 there is nothing to divide by, so the average rate is 0. For the
    // same reason the close of 120 adds nothing to the MTM, which stays at the net value.
    EXPECT_EQ(c1->avgRate, dec("0"));
    EXPECT_EQ(c1->closeRate, dec("120"));
    EXPECT_EQ(c1->mtm, dec("-10"));
    EXPECT_EQ(c1->obligation, dec("-10"));

    const NetPositionRow* x9 = find(rows, "X9", "FUTSTK");
    ASSERT_NE(x9, nullptr);
    // A client missing from the master keeps its row and merely has no name; dropping it would
    // hide a real position.
    EXPECT_TRUE(x9->name.isEmpty());
    EXPECT_EQ(x9->avgRate, dec("50"));
    EXPECT_EQ(x9->mtm, dec("140"));  // 2 x 120 - 100
}

// Each contract is bought 10 at 100, so the MTM is 10 times the chosen close less 1000, and a
// wrong choice of close shows up in the figure.
TEST_P(NetPositionTest, CloseOfTheDayElseThePreviousElseZero) {
    struct Case {
        const char* contract;
        const char* today;     // "" : no price row
        const char* previous;  // "" : no price row
        const char* close;
        const char* mtm;
    };
    const Case cases[] = {
        {"FUTSTKAAA", "110.5", "90", "110.5", "105"},  // 10 x 110.5 - 1000
        {"FUTSTKBBB", "0", "90", "90", "-100"},        // a close of 0 counts as missing
        {"FUTSTKCCC", "", "95", "95", "-50"},
        {"FUTSTKDDD", "", "", "0", "-1000"},
    };
    for (const Case& c : cases) {
        trade({"C1", c.contract, "", "", "11", "10", "100"});
        // An empty text writes no price row at all, while "0" writes a row whose close is zero.
        // The second and third cases keep these two ways of having no close apart.
        if (*c.today) price(kToday, c.contract, "", "", c.today);
        if (*c.previous) price(kYesterday, c.contract, "", "", c.previous);
    }
    const QList<NetPositionRow> rows = read();
    ASSERT_EQ(rows.size(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract);
        const NetPositionRow* row = nullptr;
        // The contract text is split into a six-character instrument type and the symbol, so
        // FUTSTKAAA comes back as FUTSTK and AAA; they are put together again here to find the
        // case's row.
        for (const NetPositionRow& r : rows)
            if ("FUTSTK" + r.symbol == QLatin1String(c.contract)) row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->closeRate, dec(c.close));
        EXPECT_EQ(row->mtm, dec(c.mtm));
        EXPECT_EQ(row->obligation, dec(c.mtm));
    }
}

// The net value covers both lots, 5 x 10 + (5 x 20 + 1) = 151, and the average rate is 151 / 10 =
// 15.1. The obligation takes only the day's purchase of 101, because status 13 marks the opening
// position.
TEST_P(NetPositionTest, OptionMtmOnlyWithTheSwitchAndOpeningPositionsOutOfTheObligation) {
    // Opening 5 long, bought 5 more at 20 with brokerage 1; previous close 30, today's 40.
    trade({"C1", "OPTSTKACC", "CE", "1000", "13", "5", "10"});
    trade({"C1", "OPTSTKACC", "CE", "1000", "11", "5", "20", "1"});
    price(kToday, "OPTSTKACC", "1000", "CE", "40");
    price(kYesterday, "OPTSTKACC", "1000", "CE", "30");
    // Were this row matched, the MTM with the switch on would be 10 x 999 - 151 = 9839 instead of
    // 149.
    price(kYesterday, "OPTSTKACC", "1000", "PE", "999");  // another option type: never matched

    struct Case {
        bool optionMtm;
        const char* mtm;
    };
    // Without the switch the MTM is just the net value of -151. With it the position is valued at
    // the previous close of 30, although the row still shows today's close of 40.
    for (const Case& c : {Case{false, "-151"}, Case{true, "149"}}) {
        SCOPED_TRACE(c.optionMtm);
        NetPositionFilter filter = NetPositionFilter::fromGlobals();
        filter.optionMtm = c.optionMtm;
        const QList<NetPositionRow> rows = read(filter);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].bfQty, dec("5"));
        EXPECT_EQ(rows[0].purQty, dec("5"));
        EXPECT_EQ(rows[0].purValue, dec("101"));
        EXPECT_EQ(rows[0].netValue, dec("-151"));
        EXPECT_EQ(rows[0].avgRate, dec("15.1"));
        EXPECT_EQ(rows[0].closeRate, dec("40"));
        EXPECT_EQ(rows[0].mtm, dec(c.mtm));  // 10 x 30 - 151 when valued
        EXPECT_EQ(rows[0].obligation, dec("-101"));
    }
}

// Both clients trade the same contract, so only the filter under test can decide which of them
// appears.
TEST_P(NetPositionTest, FiltersAreBoundAndNarrowTheRows) {
    client("C1", "One", "1", "BR1", "G1");
    client("C2", "Two", "2", "BR2", "G2");
    // An opening position and, below, a trade of the day in one contract: they merge into a single
    // row, which is why C1 is expected once and not twice.
    trade({"C1", "FUTSTKAAA", "", "", "13", "4", "10", "", kToday, "ABCDEFGHIJKL0001", "N1"});
    trade({"C1", "FUTSTKAAA", "", "", "11", "1", "10", "", kToday, "ABCDEFGHIJKL0001", "N1"});
    trade({"C2", "FUTSTKAAA", "", "", "11", "1", "10", "", kToday, "ZZZZZZZZZZZZ", "N2"});
    // The short id U1 stands for a 13-character id that differs from C1's trades after the twelfth
    // character. It still has to find them, so only the first twelve characters count.
    db().exec(QStringLiteral(
        "insert into sysadm.fobranchfile (BRANCHCODE, CTCLID) values ('U1', 'ABCDEFGHIJKL9')"));

    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. Each filter is thus built inside the loop, from the globals at that time.
        NetPositionFilter (*make)();
        QStringList codes;
    };
    const Case cases[] = {
        {"client",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             f.client = "C2";
             return f;
         },
         {"C2"}},
        {"branch",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             f.branch = "BR1";
             return f;
         },
         {"C1"}},
        {"group",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             f.group = "G2";
             return f;
         },
         {"C2"}},
        {"short id",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             f.ctclShort = "U1";
             return f;
         },
         {"C1"}},
        {"full id",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             // Twelve characters, the length at which ids are compared, so the longer id
             // ABCDEFGHIJKL0001 of the trades matches.
             f.ctclFull = "ABCDEFGHIJKL";
             return f;
         },
         {"C1"}},
        {"13 characters",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             // This is the start of the stored id too, but it is compared whole with the twelve
             // characters taken from the trade, so it equals none.
             f.ctclFull = "ABCDEFGHIJKL0";
             return f;
         },
         {}},
        {"neat id",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             f.neatId = "N2";
             return f;
         },
         {"C2"}},
        {"quote",
         [] {
             auto f = NetPositionFilter::fromGlobals();
             // Bound as a value, the text is one odd client code that nobody has. Pasted into the
             // statement, its OR would be true for every row and both clients would come back.
             f.client = "C1' OR '1'='1";
             return f;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList codes;
        for (const NetPositionRow& r : read(c.make())) codes << r.code;
        // Comparing whole lists also catches a client listed twice, which a mere search for the
        // code would miss.
        EXPECT_EQ(codes, c.codes);
    }

    // Today's trades only: the opening position of C1 is gone.
    NetPositionFilter today = NetPositionFilter::fromGlobals();
    // Without this switch C1 would show 4 brought forward and a net quantity of 5; with it just
    // the 1 traded today remains.
    today.todayOnly = true;
    today.client = "C1";
    const QList<NetPositionRow> rows = read(today);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].bfQty, dec("0"));
    EXPECT_EQ(rows[0].netQty, dec("1"));
}

// Each client buys 3 at 10 with brokerage 1, a value of 31. C1 and C2 share number 999 and merge
// to quantity 6 and value 62; C3 stays by itself.
TEST_P(NetPositionTest, GroupSummaryMergesClientsSharingAMobileNumber) {
    client("C1", "One", "999");
    client("C2", "Two", "999");
    client("C3", "Three", "777");
    for (const char* code : {"C1", "C2", "C3"}) trade({code, "FUTSTKAAA", "", "", "11", "3", "10", "1"});
    NetPositionFilter filter = NetPositionFilter::fromGlobals();
    filter.groupSummary = true;
    const QList<NetPositionRow> rows = read(filter);
    ASSERT_EQ(rows.size(), 2);
    // The rows are told apart by their number, so the test does not depend on the order in which
    // the summary lists them.
    const NetPositionRow& shared = rows[0].mobile == "999" ? rows[0] : rows[1];
    const NetPositionRow& alone = rows[0].mobile == "999" ? rows[1] : rows[0];
    EXPECT_EQ(shared.mobile, "999");
    // A merged row speaks for several clients, so it carries neither a code nor a name.
    EXPECT_TRUE(shared.code.isEmpty());
    EXPECT_TRUE(shared.name.isEmpty());
    EXPECT_EQ(shared.netQty, dec("6"));
    EXPECT_EQ(shared.purValue, dec("62"));
    // The summary is expected to give no average rate, even though the net quantity of 6 would
    // allow dividing.
    EXPECT_EQ(shared.avgRate, dec("0"));
    EXPECT_EQ(alone.mobile, "777");
    EXPECT_EQ(alone.netQty, dec("3"));
}

// Eighty contracts of one client need more than one page of 60 lines but fit on two, headings and
// totals included.
TEST_P(NetPositionTest, ReportTextInPagesOfSixtyLines) {
    client("C1", "One", "1");
    for (int i = 0; i < 80; ++i) {
        // The number is padded to three digits, S000 to S079, which keeps the contracts distinct
        // and of equal length. The byte array must be a named variable, because trade() gets a
        // pointer into it.
        const QByteArray contract = QStringLiteral("FUTSTKS%1").arg(i, 3, 10, QChar('0')).toLatin1();
        trade({"C1", contract.constData(), "", "", "11", "1", "10"});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    const core::Outcome written = positions::exportNetPosition(db(), NetPositionFilter::fromGlobals(), path);
    ASSERT_TRUE(written.changed);
    EXPECT_TRUE(written.messages.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Pages are separated by a form feed, not ended by one; a trailing form feed would make a
    // third, empty piece here.
    const QStringList pages = text.split(QChar('\f'));
    ASSERT_EQ(pages.size(), 2);
    // The first page is filled exactly, counting its headings; the rest of the rows and the grand
    // total go to the second.
    EXPECT_EQ(pages[0].count('\n'), 60);
    EXPECT_TRUE(pages[0].startsWith("Net Position as on 25-01-2024"));
    EXPECT_TRUE(pages[1].contains("Grand Total"));
    EXPECT_TRUE(text.contains("Client: C1 One"));

    // An unwritable path fails with one "Error" message giving the reason.
    const core::Outcome failed = positions::exportNetPosition(db(), NetPositionFilter::fromGlobals(),
                                                              dir.filePath("missing/report.txt"));
    // The folder "missing" does not exist in the temporary directory, so the file cannot be opened
    // for writing. The failure has to come back in the outcome, since the caller has nothing else
    // to show the user.
    EXPECT_FALSE(failed.changed);
    ASSERT_EQ(failed.messages.size(), 1);
    EXPECT_EQ(failed.messages[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(failed.messages[0].text.isEmpty());
}

// The rows come in the order of their texts joined by a unit separator and compared as one text
// (client, name, instrument type, symbol, expiry, closing rate, option type, strike, mobile number
// and the option close), whatever characters the texts hold.
TEST_P(NetPositionTest, RowsComeInTheOrderOfTheirJoinedTexts) {
    struct Case {
        const char* name;
        std::vector<const char*> codes;
    };
    // Comparing field by field would give another order. A tab sorts below the separator 0x1f, so
    // the rows of "C1\t" come before those of "C1", while "C1 " comes after. A code ending in the
    // separator also precedes plain "C1", because its extra separator meets the F or O of the
    // other row's instrument type. The literal before "A" is closed early since A would otherwise
    // be read as part of the hex escape.
    const Case cases[] = {
        // A code that is the start of another, with a character before and after the separator.
        {"prefixes", {"C1", "C1A", "C1\t", "C1 ", "C0", "C10"}},
        // A code holding the separator itself.
        {"separator",
         {"C1", "C1\x1f",
          "C1\x1f"
          "A",
          "C1A", "C1\t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trades and prices of the previous case must go, or its rows would be counted and sorted
        // along with the new ones.
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        db().exec(QStringLiteral("delete from sysadm.fodailyprice"));
        // Each code gets six rows: four option strikes and one future in two expiry months.
        for (const char* code : c.codes) {
            // Strikes and closes whose texts order otherwise than their values.
            for (const char* strike : {"100", "99.5", "1000", "100.25"})
                trade({code, "OPTSTKAAA", "CE", strike, "11", "1", "2"});
            trade({code, "FUTSTKAAA", "", "", "11", "1", "10"});
            trade({code, "FUTSTKAAA", "", "", "11", "1", "10", "", kToday, "", "", kExpiry.addMonths(1)});
        }
        // As texts, "100" sorts before "9" and "1000" before "99.5", so ordering by number would
        // be noticed. Strike 100.25 has no price and takes a close of 0.
        price(kToday, "OPTSTKAAA", "100", "CE", "9");
        price(kToday, "OPTSTKAAA", "99.5", "CE", "10.5");
        price(kToday, "OPTSTKAAA", "1000", "CE", "100");

        const QList<NetPositionRow> rows = read();
        // Checked first, because a lost or merged row would leave the remaining ones in perfect
        // order.
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(6 * c.codes.size()));
        // Rebuilds the sort text from the finished row. The expiry is written year first, so its
        // text order is also its date order, and the option close goes in as 0 for every row.
        auto joined = [](const NetPositionRow& r) {
            return QStringList{r.code,
                               r.name,
                               r.instrumentType,
                               r.symbol,
                               r.expiry.toString(Qt::ISODate),
                               positions::keyOf(r.closeRate),
                               r.optionType,
                               positions::keyOf(r.strike),
                               r.mobile,
                               positions::keyOf(Decimal(0))}
                .join(QChar(0x1f));
        };
        // From here on the name read means this list and hides the member function, so the rows
        // had to be fetched before.
        QStringList read, ordered;
        for (const NetPositionRow& r : rows) read << joined(r);
        ordered = read;
        // QString::compare goes by character code and not by locale, so the expected order is the
        // same on every machine.
        std::sort(ordered.begin(), ordered.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
        EXPECT_EQ(read, ordered);
    }
}

// report.txt is the text of the report of the rows, and the rows handed over one at a time are the
// report's rows, for every kind of report, also when two clients share a heading and their rows
// lie apart.
TEST_P(NetPositionTest, ExportedTextIsTheTextOfTheReport) {
    // Code and name are joined by a space in the heading, so "A" with "B X" and "A B" with "X"
    // both give "A B X". "A A" sorts between them. The mobile numbers are shared across these
    // clients to give the summary something to merge.
    client("A", "B X", "555");
    client("A A", "Q", "555");
    client("A B", "X", "777");
    // The name's literal is split because the letter e after \xe9 is a hex digit and would be
    // taken into the escape.
    client("C\xe9",
           "Ren\xe9"
           "e",
           "777");  // Latin-1 é in code and name
    // Z9 has no master row, so the reports also cover a client without name or number.
    for (const char* code : {"A", "A A", "A B", "C\xe9", "Z9"}) {
        for (int i = 0; i < 15; ++i) {
            const QByteArray contract = QStringLiteral("FUTSTKS%1").arg(i, 2, 10, QChar('0')).toLatin1();
            // Every third contract, five of the fifteen, is an opening position; the case of
            // today's trades only leaves these out and so yields a shorter report.
            trade({code, contract.constData(), "", "", i % 3 ? "11" : "13", "2", "10.5", "0.25"});
        }
        trade({code, "OPTSTKAAA", "PE", "250", "11", "-3", "4.05"});
        trade({code, "OPTSTKAAA", "PE", "250", "11", "", "4.05"});  // no quantity
        trade({code, "FUTSTKS00", "", "", "11", "1", "11", "", kToday, "", "", kExpiry.addMonths(2)});
    }
    price(kToday, "FUTSTKS00", "", "", "11.5");
    // The put has a close for the previous day only, which gives the option MTM case a price to
    // value it at.
    price(kYesterday, "OPTSTKAAA", "250", "PE", "3.9");

    struct Case {
        const char* name;
        bool summary, optionMtm, todayOnly;
    };
    QTemporaryDir dir;
    // Every case but the first turns on exactly one switch, so a difference points to the kind of
    // report that caused it.
    for (const Case& c : {Case{"clients", false, false, false}, Case{"summary", true, false, false},
                          Case{"option MTM", false, true, false}, Case{"today only", false, false, true}}) {
        SCOPED_TRACE(c.name);
        NetPositionFilter filter = NetPositionFilter::fromGlobals();
        filter.groupSummary = c.summary;
        filter.optionMtm = c.optionMtm;
        filter.todayOnly = c.todayOnly;
        // The same path serves every case, so the export has to replace the old text; appending to
        // it would break the comparison below.
        const QString path = dir.filePath(QStringLiteral("report.txt"));
        ASSERT_TRUE(positions::exportNetPosition(db(), filter, path).changed);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const core::report::Report report = positions::netPositionReport(read(filter), filter);
        // The whole file is compared as UTF-8 bytes, with the page length of 60 lines that the
        // export uses.
        EXPECT_TRUE(written == core::report::toText(report, 60).toUtf8());
        // The same rows are now taken through the streaming path, which fills the spooled report
        // row by row instead of from a complete list.
        core::report::SpooledReport streamed;
        positions::streamNetPosition(db(), filter, streamed);
        EXPECT_EQ(streamed.title(), report.title);
        // This has to stop the test on a mismatch, since the loop below uses one report's row
        // number as an index into the other.
        ASSERT_EQ(streamed.rowCount(), report.rows.size());
        QStringList cells;
        for (qsizetype r = 0; r < streamed.rowCount(); ++r) {
            // cells() fills the list it is given, so one list serves all rows.
            streamed.cells(r, cells);
            ASSERT_EQ(cells, report.rows[r].cells) << "row " << r;
            ASSERT_EQ(streamed.kind(r), report.rows[r].kind) << "row " << r;
        }
        const QString text = QString::fromUtf8(written);
        EXPECT_GT(text.count(QChar('\f')), 0) << "several pages";
        EXPECT_EQ(text.count(QStringLiteral("Grand Total")), 1);
        // Summary rows have no client code or name, so the client headings are looked for only in
        // the other reports.
        if (!c.summary) {
            // "A" and "A B" share their heading; the rows of "A A" come between theirs.
            EXPECT_EQ(text.count(QStringLiteral("Client: A B X")), 1);
            EXPECT_EQ(text.count(QStringLiteral("Client: Cé Renée")), 1);
            // Counts the data rows under the shared heading. The wanted heading sets the counter
            // to 0 and any other heading to -1000, which the 90 trades loaded can never lift back
            // to zero. A row that is neither heading nor data ends the count once the counter is
            // not negative, that is, after the wanted group.
            int rowsUnderShared = 0;
            for (const core::report::Row& row : report.rows)
                if (row.kind == core::report::RowKind::Group)
                    rowsUnderShared = row.cells.first() == QStringLiteral("Client: A B X") ? 0 : -1000;
                else if (row.kind == core::report::RowKind::Data)
                    ++rowsUnderShared;
                else if (rowsUnderShared >= 0)
                    break;
            // The expected number comes from the rows themselves: all rows of both clients must
            // lie under the one heading, though those of "A A" separate them in reading order.
            const QList<NetPositionRow> rows = read(filter);
            EXPECT_EQ(rowsUnderShared, std::count_if(rows.begin(), rows.end(), [](const NetPositionRow& r) {
                          return r.code == QStringLiteral("A") || r.code == QStringLiteral("A B");
                      }));
        }
    }
}

// Futures: C1 gives 10 x 110 - 1005 = 95, C2 gives -10 and the unpriced contract -31.25, together
// 53.75. Options: 4 bought at 2.5 cost 10 and 1 sold at 3 brings 3, together -7.
TEST_P(NetPositionTest, FirmObligationOfFuturesAndOptions) {
    // Nothing at all: both zero.
    EXPECT_EQ(positions::obligationText(positions::futuresObligation(db(), kToday, kYesterday)), "0.00");
    EXPECT_EQ(positions::obligationText(positions::optionsObligation(db())), "0.00");

    trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});                 // close 110: 100 - 5
    // An opening position of an earlier date counts here, unlike in the obligation of a client's
    // option row: sold 2 at 105 and now at 110, it loses 10.
    trade({"C2", "FUTSTKAAA", "", "", "13", "-2", "105", "", kYesterday});      // earlier date: 2 x -5
    trade({"C2", "FUTSTKBBB", "", "", "11", "3", "10.25", "0.5", kYesterday});  // unpriced: -(30.75 + 0.5)
    price(kToday, "FUTSTKAAA", "", "", "110");
    trade({"C1", "OPTSTKAAA", "CE", "100", "11", "4", "2.5"});
    trade({"C2", "OPTSTKAAA", "CE", "100", "11", "-1", "3", "", kYesterday});
    // Options of status 12 and 13 stay out of the firm's obligation; these two would otherwise
    // take off another 50 and 70.
    trade({"C1", "OPTSTKAAA", "CE", "100", "12", "50", "1"});
    trade({"C1", "OPTSTKAAA", "CE", "100", "13", "70", "1"});

    EXPECT_EQ(positions::futuresObligation(db(), kToday, kYesterday), dec("53.75"));
    EXPECT_EQ(positions::obligationText(positions::futuresObligation(db(), kToday, kYesterday)), "53.75");
    EXPECT_EQ(positions::optionsObligation(db()), dec("-7"));
    EXPECT_EQ(positions::obligationText(positions::optionsObligation(db())), "-7.00");

    // Codes are compared as the desk stores them, upper case: rows typed in lower case count in
    // neither obligation, on either backend.
    trade({"C3", "futstkAAA", "", "", "11", "10", "100", "5"});
    trade({"C3", "optstkAAA", "CE", "100", "11", "4", "2.5"});
    // Had the lower-case rows counted, the futures would have grown by 95 and the options fallen
    // by 10.
    EXPECT_EQ(positions::futuresObligation(db(), kToday, kYesterday), dec("53.75"));
    EXPECT_EQ(positions::optionsObligation(db()), dec("-7"));
}

TEST_P(NetPositionTest, FuturesObligationSumsEachClientsContractAtItsClose) {
    // Per client and contract at a close: the net quantity at the close less quantity x price +
    // brokerage; NULL (adding nothing) when the quantities or those values all are.
    struct Case {
        const char* name;
        // A std::function, because the loaders capture the test object to reach its helpers. They
        // run only in the loop, after the tables have been emptied.
        std::function<void()> load;
        const char* obligation;  // "" for none
    };
    const Case cases[] = {
        {"priced",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
         },
         "95"},  // 10 x 110 - 1005
        {"unpriced beside a priced row",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             // The missing price makes this trade's value NULL, which a sum skips, but its
             // quantity of 4 still joins that of the same client and contract.
             trade({"C1", "FUTSTKAAA", "", "", "11", "4", ""});
         },
         "535"},  // 14 x 110 - 1005
        {"unpriced alone in its group",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             // As a different client this trade forms its own group. With no value in it the
             // group's result is NULL, so it does not add 4 x 110 = 440.
             trade({"C2", "FUTSTKAAA", "", "", "11", "4", ""});
         },
         "95"},
        {"only unpriced",
         [this] {
             // With no group left that has a value the total is NULL, which is not the same as an
             // obligation of 0.
             trade({"C2", "FUTSTKAAA", "", "", "11", "4", ""});
         },
         ""},
        {"no quantity",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             // Without a quantity the value is NULL, brokerage included, so the 7 is not taken off
             // and the result stays 95 instead of 88.
             trade({"C1", "FUTSTKAAA", "", "", "11", "", "100", "7"});
         },
         "95"},
        {"client code listed twice",
         [this] {
             // Two master rows with one code make the client's trades count twice: C1 adds 95 two
             // times, and C2 once adds 110 - 100 = 10.
             client("C1", "One", "1");
             client("C1", "Again", "2");
             client("C2", "Two", "3");
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             trade({"C2", "FUTSTKAAA", "", "", "11", "1", "100"});
         },
         "200"},  // 2 x 95 + 10
        {"two price rows of the day",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             // The second price row brings a second close for the contract, and the position is
             // valued once at each of them.
             price(kToday, "FUTSTKAAA", "", "X1", "120");
         },
         "290"},  // 95 + (10 x 120 - 1005)
        // Codes are compared as the desk stores them, upper case, on either backend.
        {"a future in lower case is left out",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             trade({"C1", "futstkAAA", "", "", "11", "10", "90"});
             // The lower-case contract even has a price, so only its spelling keeps it out; it
             // would otherwise add 10 x 110 - 900 = 200.
             price(kToday, "futstkAAA", "", "", "110");
         },
         "95"},
        {"an unpriced future in lower case is left out",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             trade({"C2", "futstkAAA", "", "", "11", "4", ""});
         },
         "95"},
        {"only futures in lower case",
         [this] {
             trade({"C1", "futstkAAA", "", "", "11", "10", "100", "5"});
         },
         ""},
        {"a close of 0 takes the previous one",
         [this] {
             trade({"C1", "FUTSTKBBB", "", "", "11", "10", "100", "5"});
             // A price row with close 0 is present today, so finding a row is not enough to settle
             // the close.
             price(kToday, "FUTSTKBBB", "", "", "0");
             price(kYesterday, "FUTSTKBBB", "", "", "90");
         },
         "-105"},  // 10 x 90 - 1005
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client master is emptied as well, because the doubled C1 would otherwise double the
        // result of each later case.
        for (const char* table : {"fotrnmast", "fodailyprice", "partymst"})
            db().exec(QStringLiteral("delete from sysadm.") + QLatin1String(table));
        // Written after the deletes and before the case's own rows, so every case can rely on
        // FUTSTKAAA closing at 110.
        price(kToday, "FUTSTKAAA", "", "", "110");
        c.load();
        const core::Decimal obligation = positions::futuresObligation(db(), kToday, kYesterday);
        // An empty expectation asks for a NULL result; comparing with zero would not tell the two
        // apart.
        if (*c.obligation)
            EXPECT_EQ(obligation, dec(c.obligation));
        else
            EXPECT_TRUE(obligation.isNull());
    }
}

// Parameterised tests run only once their suite is instantiated; this line supplies the databases
// for all tests above.
BRENIT_DATABASE_TEST_SUITE(NetPositionTest);

}  // namespace
