// The client-wise net position (filters, figures, summary, report text) and the firm-wide
// futures and options obligation, on both backends.
#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QTemporaryDir>

#include "core/db/query.h"
#include "core/globals.h"
#include "positions/netpos/netposition.h"
#include "positions/tests/tradefixture.h"

using core::Decimal;
using positions::NetPositionFilter;
using positions::NetPositionRow;

namespace {

using namespace tradefixture;

class NetPositionTest : public TradeTest {
protected:
    QList<NetPositionRow> read(const NetPositionFilter& filter = NetPositionFilter::fromGlobals()) {
        return positions::readNetPosition(db(), filter);
    }
    static const NetPositionRow* find(const QList<NetPositionRow>& rows, const QString& code,
                                      const QString& instrument) {
        for (const NetPositionRow& r : rows)
            if (r.code == code && r.instrumentType == instrument) return &r;
        return nullptr;
    }
};

TEST_P(NetPositionTest, OneRowPerClientAndContractWithBrokerageInEveryValue) {
    client("C1", "First Client", "98");
    // Bought 10 at 100 and sold 10 at 100, brokerage 5 each: a flat future that lost the brokerage.
    trade({"C1", "FUTSTKACC", "", "", "11", "10", "100", "5"});
    trade({"C1", "FUTSTKACC", "", "", "11", "-10", "100", "5"});
    trade({"X9", "FUTSTKACC", "", "", "11", "2", "50"});                 // not in the client master
    trade({"C1", "FUTSTKACC", "", "", "11", "7", "1", "", kYesterday});  // another day: left out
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
    EXPECT_EQ(c1->avgRate, dec("0"));
    EXPECT_EQ(c1->closeRate, dec("120"));
    EXPECT_EQ(c1->mtm, dec("-10"));
    EXPECT_EQ(c1->obligation, dec("-10"));

    const NetPositionRow* x9 = find(rows, "X9", "FUTSTK");
    ASSERT_NE(x9, nullptr);
    EXPECT_TRUE(x9->name.isEmpty());
    EXPECT_EQ(x9->avgRate, dec("50"));
    EXPECT_EQ(x9->mtm, dec("140"));  // 2 x 120 - 100
}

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
        if (*c.today) price(kToday, c.contract, "", "", c.today);
        if (*c.previous) price(kYesterday, c.contract, "", "", c.previous);
    }
    const QList<NetPositionRow> rows = read();
    ASSERT_EQ(rows.size(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract);
        const NetPositionRow* row = nullptr;
        for (const NetPositionRow& r : rows)
            if ("FUTSTK" + r.symbol == QLatin1String(c.contract)) row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->closeRate, dec(c.close));
        EXPECT_EQ(row->mtm, dec(c.mtm));
        EXPECT_EQ(row->obligation, dec(c.mtm));
    }
}

TEST_P(NetPositionTest, OptionMtmOnlyWithTheSwitchAndOpeningPositionsOutOfTheObligation) {
    // Opening 5 long, bought 5 more at 20 with brokerage 1; previous close 30, today's 40.
    trade({"C1", "OPTSTKACC", "CE", "1000", "13", "5", "10"});
    trade({"C1", "OPTSTKACC", "CE", "1000", "11", "5", "20", "1"});
    price(kToday, "OPTSTKACC", "1000", "CE", "40");
    price(kYesterday, "OPTSTKACC", "1000", "CE", "30");
    price(kYesterday, "OPTSTKACC", "1000", "PE", "999");  // another option type: never matched

    struct Case {
        bool optionMtm;
        const char* mtm;
    };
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

TEST_P(NetPositionTest, FiltersAreBoundAndNarrowTheRows) {
    client("C1", "One", "1", "BR1", "G1");
    client("C2", "Two", "2", "BR2", "G2");
    trade({"C1", "FUTSTKAAA", "", "", "13", "4", "10", "", kToday, "ABCDEFGHIJKL0001", "N1"});
    trade({"C1", "FUTSTKAAA", "", "", "11", "1", "10", "", kToday, "ABCDEFGHIJKL0001", "N1"});
    trade({"C2", "FUTSTKAAA", "", "", "11", "1", "10", "", kToday, "ZZZZZZZZZZZZ", "N2"});
    db().exec(QStringLiteral(
        "insert into sysadm.fobranchfile (BRANCHCODE, CTCLID) values ('U1', 'ABCDEFGHIJKL9')"));

    struct Case {
        const char* name;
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
             f.ctclFull = "ABCDEFGHIJKL";
             return f;
         },
         {"C1"}},
        {"13 characters",
         [] {
             auto f = NetPositionFilter::fromGlobals();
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
             f.client = "C1' OR '1'='1";
             return f;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList codes;
        for (const NetPositionRow& r : read(c.make())) codes << r.code;
        EXPECT_EQ(codes, c.codes);
    }

    // Today's trades only: the opening position of C1 is gone.
    NetPositionFilter today = NetPositionFilter::fromGlobals();
    today.todayOnly = true;
    today.client = "C1";
    const QList<NetPositionRow> rows = read(today);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].bfQty, dec("0"));
    EXPECT_EQ(rows[0].netQty, dec("1"));
}

TEST_P(NetPositionTest, GroupSummaryMergesClientsSharingAMobileNumber) {
    client("C1", "One", "999");
    client("C2", "Two", "999");
    client("C3", "Three", "777");
    for (const char* code : {"C1", "C2", "C3"}) trade({code, "FUTSTKAAA", "", "", "11", "3", "10", "1"});
    NetPositionFilter filter = NetPositionFilter::fromGlobals();
    filter.groupSummary = true;
    const QList<NetPositionRow> rows = read(filter);
    ASSERT_EQ(rows.size(), 2);
    const NetPositionRow& shared = rows[0].mobile == "999" ? rows[0] : rows[1];
    const NetPositionRow& alone = rows[0].mobile == "999" ? rows[1] : rows[0];
    EXPECT_EQ(shared.mobile, "999");
    EXPECT_TRUE(shared.code.isEmpty());
    EXPECT_TRUE(shared.name.isEmpty());
    EXPECT_EQ(shared.netQty, dec("6"));
    EXPECT_EQ(shared.purValue, dec("62"));
    EXPECT_EQ(shared.avgRate, dec("0"));
    EXPECT_EQ(alone.mobile, "777");
    EXPECT_EQ(alone.netQty, dec("3"));
}

TEST_P(NetPositionTest, ReportTextInPagesOfSixtyLines) {
    client("C1", "One", "1");
    for (int i = 0; i < 80; ++i) {
        const QByteArray contract = QStringLiteral("FUTSTKS%1").arg(i, 3, 10, QChar('0')).toLatin1();
        trade({"C1", contract.constData(), "", "", "11", "1", "10"});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    QString error;
    ASSERT_TRUE(positions::exportNetPosition(db(), NetPositionFilter::fromGlobals(), path, &error))
        << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList pages = text.split(QChar('\f'));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].count('\n'), 60);
    EXPECT_TRUE(pages[0].startsWith("Net Position as on 25-01-2024"));
    EXPECT_TRUE(pages[1].contains("Grand Total"));
    EXPECT_TRUE(text.contains("Client: C1 One"));

    // An unwritable path fails with the reason.
    EXPECT_FALSE(positions::exportNetPosition(db(), NetPositionFilter::fromGlobals(),
                                              dir.filePath("missing/report.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(NetPositionTest, FirmObligationOfFuturesAndOptions) {
    // Nothing at all: both zero.
    EXPECT_EQ(positions::obligationText(positions::futuresObligation(db(), kToday, kYesterday)), "0.00");
    EXPECT_EQ(positions::obligationText(positions::optionsObligation(db())), "0.00");

    trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});                 // close 110: 100 - 5
    trade({"C2", "FUTSTKAAA", "", "", "13", "-2", "105", "", kYesterday});      // earlier date: 2 x -5
    trade({"C2", "FUTSTKBBB", "", "", "11", "3", "10.25", "0.5", kYesterday});  // unpriced: -(30.75 + 0.5)
    price(kToday, "FUTSTKAAA", "", "", "110");
    trade({"C1", "OPTSTKAAA", "CE", "100", "11", "4", "2.5"});
    trade({"C2", "OPTSTKAAA", "CE", "100", "11", "-1", "3", "", kYesterday});
    trade({"C1", "OPTSTKAAA", "CE", "100", "12", "50", "1"});
    trade({"C1", "OPTSTKAAA", "CE", "100", "13", "70", "1"});

    EXPECT_EQ(positions::futuresObligation(db(), kToday, kYesterday), dec("53.75"));
    EXPECT_EQ(positions::obligationText(positions::futuresObligation(db(), kToday, kYesterday)), "53.75");
    EXPECT_EQ(positions::optionsObligation(db()), dec("-7"));
    EXPECT_EQ(positions::obligationText(positions::optionsObligation(db())), "-7.00");
}

TEST_P(NetPositionTest, FuturesObligationSumsEachClientsContractAtItsClose) {
    // Per client and contract at a close: the net quantity at the close less quantity x price +
    // brokerage; NULL (adding nothing) when the quantities or those values all are.
    struct Case {
        const char* name;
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
             trade({"C1", "FUTSTKAAA", "", "", "11", "4", ""});
         },
         "535"},  // 14 x 110 - 1005
        {"unpriced alone in its group",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             trade({"C2", "FUTSTKAAA", "", "", "11", "4", ""});
         },
         "95"},
        {"only unpriced",
         [this] {
             trade({"C2", "FUTSTKAAA", "", "", "11", "4", ""});
         },
         ""},
        {"no quantity",
         [this] {
             trade({"C1", "FUTSTKAAA", "", "", "11", "10", "100", "5"});
             trade({"C1", "FUTSTKAAA", "", "", "11", "", "100", "7"});
         },
         "95"},
        {"client code listed twice",
         [this] {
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
             price(kToday, "FUTSTKAAA", "", "X1", "120");
         },
         "290"},  // 95 + (10 x 120 - 1005)
        {"a close of 0 takes the previous one",
         [this] {
             trade({"C1", "FUTSTKBBB", "", "", "11", "10", "100", "5"});
             price(kToday, "FUTSTKBBB", "", "", "0");
             price(kYesterday, "FUTSTKBBB", "", "", "90");
         },
         "-105"},  // 10 x 90 - 1005
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* table : {"fotrnmast", "fodailyprice", "partymst"})
            db().exec(QStringLiteral("delete from sysadm.") + QLatin1String(table));
        price(kToday, "FUTSTKAAA", "", "", "110");
        c.load();
        const core::Decimal obligation = positions::futuresObligation(db(), kToday, kYesterday);
        if (*c.obligation)
            EXPECT_EQ(obligation, dec(c.obligation));
        else
            EXPECT_TRUE(obligation.isNull());
    }
}

BRENIT_DATABASE_TEST_SUITE(NetPositionTest);

}  // namespace
