#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <cmath>

#include "core/base/decimal.h"
#include "core/base/rounding.h"
#include "core/dates.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "positions/greeks/greeksrebuild.h"
#include "positions/pricing/blacksch.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"

namespace {

const QDate kRebuildDay(2024, 7, 24);
const QDate kPrevClose(2024, 7, 23);
const QDate kNear(2024, 7, 25);  // the near month's expiry
const QDate kNext(2024, 8, 29);  // the month after
const QDate kPast(2024, 6, 27);  // expired a month ago

const QString kSelect = QStringLiteral(
    "SELECT INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, RATE, FUT_RATE, SIGMA, DELTA, "
    "GAMMA,"
    " THETA, VEGA FROM SYSADM.GREEKS");

// A figure as SYSADM.GREEKS holds it: rounded half-even to 4 decimals.
QString stored(double x) {
    return QString::fromStdString(core::Decimal::fromDouble(core::roundHalfEven(x, 4)).toShortString());
}

// SIGMA to VEGA of an option valued at S, K, its premium and the days to expiry, r 0.
QString figures(bool call, double S, double K, double price, int days) {
    const double T = days / 365.0;
    const BlackSch::ImpliedVolResult iv = BlackSch::ImpliedVolSearch(S, K, 0, price, T, !call);
    const double sigma = iv.Status == "success" ? iv.Value : 0;
    return QStringList{
        stored(sigma),
        stored(call ? BlackSch::CallDelta(S, K, 0, sigma, T) : BlackSch::PutDelta(S, K, 0, sigma, T)),
        stored(BlackSch::CallGamma(S, K, 0, sigma, T)),
        stored(call ? BlackSch::CallTheta(S, K, 0, sigma, T) : BlackSch::PutTheta(S, K, 0, sigma, T)),
        stored(BlackSch::CallVega(S, K, 0, sigma, T))}
        .join(QLatin1Char('|'));
}

double premium(bool call, double S, double K, double sigma, int days) {
    const double T = days / 365.0;
    const double p = call ? BlackSch::CallPrice(S, K, 0, sigma, T) : BlackSch::PutPrice(S, K, 0, sigma, T);
    return std::round(p * 100) / 100;
}

class GreeksRebuildTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fodailypriceTable(), schema::ratefileTable(),
                   schema::greeksTable(), schema::parameterTable()});
        db().exec(QStringLiteral("INSERT INTO sysadm.parameter (PCLOSDATE) VALUES (:d)"),
                  {{QStringLiteral(":d"), kPrevClose}});
        savedCurDate_ = functions::gCurDate;
        functions::gCurDate = dates::toText(kRebuildDay);
    }
    void TearDown() override {
        functions::gCurDate = savedCurDate_;
        DatabaseTest::TearDown();
    }

    void trade(const char* type, const char* symbol, const QDate& expiry, double strike, const char* option,
               const char* status = "11", const QDate& tradeDay = kRebuildDay) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.fotrnmast (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                           " OPTIONTYPE, SECURITYNAME, TRADESTATUS, TRADE_DATE, TRN_QTY, TRADEPRICE)"
                           " VALUES (:t, :s, :e, :k, :o, :n, :st, :d, 50, 1)"),
            {{QStringLiteral(":t"), QString::fromLatin1(type)},
             {QStringLiteral(":s"), QString::fromLatin1(symbol)},
             {QStringLiteral(":e"), expiry},
             {QStringLiteral(":k"), strike},
             {QStringLiteral(":o"), QString::fromLatin1(option)},
             {QStringLiteral(":n"),
              dates::contractName(QString::fromLatin1(type), QString::fromLatin1(symbol), expiry)},
             {QStringLiteral(":st"), QString::fromLatin1(status)},
             {QStringLiteral(":d"), tradeDay}});
    }
    // A closing price, named by the contract name given.
    void price(const QDate& day, const QString& name, const QDate& expiry, double strike, const char* option,
               double close) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE,"
                      " CLOSPRICE, FLAG) VALUES (:d, :n, :e, :k, :o, :c, 'C')"),
                  {{QStringLiteral(":d"), day},
                   {QStringLiteral(":n"), name},
                   {QStringLiteral(":e"), expiry},
                   {QStringLiteral(":k"), strike},
                   {QStringLiteral(":o"), QString::fromLatin1(option)},
                   {QStringLiteral(":c"), close}});
    }
    void price(const QDate& day, const char* type, const char* symbol, const QDate& expiry, double strike,
               const char* option, double close) {
        price(day, dates::contractName(QString::fromLatin1(type), QString::fromLatin1(symbol), expiry),
              expiry, strike, option, close);
    }
    void cash(const char* symbol, const QVariant& close) {
        db().exec(QStringLiteral("INSERT INTO sysadm.ratefile (RATE_SYMBOL, CLOS) VALUES (:s, :c)"),
                  {{QStringLiteral(":s"), QString::fromLatin1(symbol)}, {QStringLiteral(":c"), close}});
    }

    QStringList greeks() { return testsupport::sortedRows(db(), kSelect); }

    // Runs the rebuild as the window does; no message may come.
    void rebuild() {
        testsupport::MessageRecorder messages;
        EXPECT_TRUE(positions::GreeksRebuild(db()).run());
        EXPECT_EQ(messages.texts(), QStringList());
    }

    QString savedCurDate_;
};

// Prices of the business date, else of the previous close, else none; the future's the same way;
// a stock option is valued on its cash close, or on 0 without one.
TEST_P(GreeksRebuildTest, PricesFallBackToThePreviousCloseAndStockOptionsUseTheCashClose) {
    const int days = static_cast<int>(kRebuildDay.daysTo(kNext));
    const double todays = premium(true, 500, 500, 0.3, days);
    const double previous = premium(false, 500, 480, 0.25, days);
    trade("OPTSTK", "ACME", kNext, 500, "CE");
    trade("OPTSTK", "ACME", kNext, 500, "CE", "13", kPast);  // the same contract again: one row
    // and once more with the strike written 500.00 (PostgreSQL keeps that apart from 500)
    db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                             " OPTIONTYPE) VALUES ('OPTSTK', 'ACME', :e, CAST(:k AS NUMERIC), 'CE')"),
              {{QStringLiteral(":e"), kNext}, {QStringLiteral(":k"), QStringLiteral("500.00")}});
    trade("OPTSTK", "ACME", kNext, 480, "PE");
    trade("OPTSTK", "ACME", kNext, 520, "PE");
    trade("OPTSTK", "NOCASH", kNext, 100, "CE");
    trade("OPTSTK", "NOCASH", kNext, 110, "CA");  // not a CE or PE option
    trade("FUTSTK", "ACME", kNext, 0, "FX");
    cash("ACME", 500);
    price(kRebuildDay, "OPTSTK", "ACME", kNext, 500, "CE", todays);
    price(kPrevClose, "OPTSTK", "ACME", kNext, 500, "CE", 99);  // today's wins
    price(kPrevClose, "OPTSTK", "ACME", kNext, 480, "PE", previous);
    price(kRebuildDay, "OPTSTK", "ACME", kNext, 480, "CE", 1);  // another option type
    price(kRebuildDay, "OPTSTK", "NOCASH", kNext, 100, "CE", 4.5);
    price(kPrevClose, "FUTSTK", "ACME", kNext, 0, "FX", 503.15);
    price(kRebuildDay, "FUTSTK", "NOCASH", kNext, 0, "FX", 101.25);

    rebuild();
    const QString e = kNext.toString(Qt::ISODate);
    EXPECT_EQ(greeks(), (QStringList{
                            "OPTSTK|ACME|" + e + "|480|PE|" + stored(previous) + "|503.15|" +
                                figures(false, 500, 480, previous, days),
                            "OPTSTK|ACME|" + e + "|500|CE|" + stored(todays) + "|503.15|" +
                                figures(true, 500, 500, todays, days),
                            // No price at all: valued at 0, so no volatility (and then no gamma,
                            // theta or vega; a put out of the money has delta N(-100) - 1).
                            "OPTSTK|ACME|" + e + "|520|PE|-|503.15|0|-1|0|0|0",
                            // No cash close: S 0, no volatility whatever the price.
                            "OPTSTK|NOCASH|" + e + "|100|CE|4.5|101.25|0|0|0|0|0",
                        }));
    // The premiums were made at 30 % and 25 %.
    EXPECT_NEAR(
        db().scalar(QStringLiteral("SELECT SIGMA FROM SYSADM.GREEKS WHERE STRIKEPRICE = 500")).toDouble(),
        0.3, 0.005);
    EXPECT_NEAR(
        db().scalar(QStringLiteral("SELECT SIGMA FROM SYSADM.GREEKS WHERE STRIKEPRICE = 480")).toDouble(),
        0.25, 0.005);
}

// NIFTY, BANKNIFTY and MINIFTY options are valued on the near month's index future, named
// exactly, whatever month the option expires in; NIFTYNXT50's future is not NIFTY's, and a
// future of another month or of a day long past is not the near month's.
TEST_P(GreeksRebuildTest, IndexOptionsUseTheNearMonthFutureByItsExactName) {
    const int days = static_cast<int>(kRebuildDay.daysTo(kNext));
    const double nifty = premium(true, 24400, 24000, 0.15, days);
    const double bank = premium(false, 52000, 52000, 0.18, days);
    trade("OPTIDX", "NIFTY", kNext, 24000, "CE");
    trade("OPTIDX", "BANKNIFTY", kNext, 52000, "PE");
    trade("OPTIDX", "MINIFTY", kNext, 24000, "CE");
    trade("OPTIDX", "NIFTYNXT50", kNext, 70000, "CE");
    trade("FUTIDX", "NIFTY", kNear, 0, "FX");        // sets the near month: July
    trade("FUTIDX", "NIFTY", kPast, 0, "FX", "CF");  // expired long ago: not the near month
    price(kRebuildDay, "OPTIDX", "NIFTY", kNext, 24000, "CE", nifty);
    price(kRebuildDay, "OPTIDX", "BANKNIFTY", kNext, 52000, "PE", bank);
    price(kRebuildDay, "OPTIDX", "MINIFTY", kNext, 24000, "CE", 800);
    price(kRebuildDay, "OPTIDX", "NIFTYNXT50", kNext, 70000, "CE", 900);
    price(kRebuildDay, "FUTIDX", "NIFTYNXT50", kNear, 0, "FX", 71000);  // a longer symbol's future
    price(kRebuildDay, "FUTIDX", "NIFTY", kNear, 0, "FX", 24400);       // the one
    price(kPrevClose, "FUTIDX", "NIFTY", kNear, 0, "FX", 24100);        // of the day before
    price(kRebuildDay, "FUTIDX", "NIFTY", kNext, 0, "FX", 24600);       // another month
    price(kPast.addDays(-1), "FUTIDX", "NIFTY", kPast, 0, "FX", 23000);
    price(kPrevClose, "FUTIDX", "BANKNIFTY", kNear, 0, "FX", 52000);  // only the previous close
    cash("NIFTY", 1);                                                 // not read for an index
    cash("NIFTYNXT50", QVariant());                                   // a NULL close is 0

    rebuild();
    const QString e = kNext.toString(Qt::ISODate);
    EXPECT_EQ(greeks(), (QStringList{
                            "OPTIDX|BANKNIFTY|" + e + "|52000|PE|" + stored(bank) + "|-|" +
                                figures(false, 52000, 52000, bank, days),
                            "OPTIDX|MINIFTY|" + e + "|24000|CE|800|-|0|0|0|0|0",  // no future: S 0
                            "OPTIDX|NIFTYNXT50|" + e + "|70000|CE|900|-|0|0|0|0|0",
                            "OPTIDX|NIFTY|" + e + "|24000|CE|" + stored(nifty) + "|24600|" +
                                figures(true, 24400, 24000, nifty, days),
                        }));
}

// Index options a day from expiry, out of the money, with a few paise of time value: the ten Newton
// passes do not reach their premiums, the bisection does, and they get their volatility, gamma
// and vega instead of 0.
TEST_P(GreeksRebuildTest, ShortDatedOptionsOutOfTheMoneyGetTheirVolatility) {
    const int days = static_cast<int>(kRebuildDay.daysTo(kNear));
    const double call = premium(true, 24400, 24800, 0.12, days);
    const double put = premium(false, 24400, 24000, 0.12, days);
    const double T = days / 365.0;
    ASSERT_EQ(BlackSch::ImpliedVolNewton(24400, 24800, 0, call, T, false).Status, "error");
    ASSERT_EQ(BlackSch::ImpliedVolNewton(24400, 24000, 0, put, T, true).Status, "error");
    trade("OPTIDX", "NIFTY", kNear, 24800, "CE");
    trade("OPTIDX", "NIFTY", kNear, 24000, "PE");
    price(kRebuildDay, "OPTIDX", "NIFTY", kNear, 24800, "CE", call);
    price(kRebuildDay, "OPTIDX", "NIFTY", kNear, 24000, "PE", put);
    price(kRebuildDay, "FUTIDX", "NIFTY", kNear, 0, "FX", 24400);

    rebuild();
    const QString e = kNear.toString(Qt::ISODate);
    EXPECT_EQ(greeks(), (QStringList{
                            "OPTIDX|NIFTY|" + e + "|24000|PE|" + stored(put) + "|24400|" +
                                figures(false, 24400, 24000, put, days),
                            "OPTIDX|NIFTY|" + e + "|24800|CE|" + stored(call) + "|24400|" +
                                figures(true, 24400, 24800, call, days),
                        }));
    for (const int strike : {24000, 24800}) {
        const QStringList row = testsupport::sortedRows(
            db(), QStringLiteral("SELECT SIGMA, GAMMA, VEGA FROM SYSADM.GREEKS WHERE STRIKEPRICE = :k"),
            {{QStringLiteral(":k"), strike}});
        ASSERT_EQ(row.size(), 1) << strike;
        const QStringList figure = row[0].split(QLatin1Char('|'));
        // Premiums valued at 12 % and rounded to the paisa.
        EXPECT_NEAR(figure[0].toDouble(), 0.12, 0.0005) << strike;
        EXPECT_GT(figure[1].toDouble(), 0) << strike;
        EXPECT_GT(figure[2].toDouble(), 10) << strike;  // rupees per 1.00 of volatility
    }
}

// Contracts expired before the business date are left out; one expiring on it stays, valued at
// T = 0 without volatility. At the money its gamma is 1E+30, which the column cannot hold: NULL.
TEST_P(GreeksRebuildTest, ExpiredContractsAreLeftOutAndTheExpiryDayIsValuedAtTimeZero) {
    trade("OPTSTK", "ACME", kPrevClose, 500, "CE");
    trade("OPTSTK", "ACME", kRebuildDay, 500, "CE");
    trade("OPTSTK", "ACME", kRebuildDay, 450, "PE");
    cash("ACME", 500);
    price(kRebuildDay, "OPTSTK", "ACME", kRebuildDay, 500, "CE", 3.5);
    price(kRebuildDay, "OPTSTK", "ACME", kPrevClose, 500, "CE", 0.05);

    rebuild();
    const QString e = kRebuildDay.toString(Qt::ISODate);
    EXPECT_EQ(greeks(), (QStringList{
                            // S above K at expiry: delta N(100) - 1, no gamma, theta or vega.
                            "OPTSTK|ACME|" + e + "|450|PE|-|-|0|0|0|0|0",
                            // S equal to K: d1 0, delta 0.5, gamma 1E+30 stored NULL.
                            "OPTSTK|ACME|" + e + "|500|CE|3.5|-|0|0.5|-|0|0",
                        }));
}

// Two closes for one contract and day: the highest, for options, futures and the index future.
TEST_P(GreeksRebuildTest, TwoClosesOfOneContractAndDayTakeTheHighest) {
    const int days = static_cast<int>(kRebuildDay.daysTo(kNext));
    trade("OPTIDX", "NIFTY", kNext, 24000, "PE");
    trade("FUTIDX", "NIFTY", kNear, 0, "FX");
    price(kRebuildDay, "OPTIDX", "NIFTY", kNext, 24000, "PE", 300);
    price(kRebuildDay, "OPTIDX", "NIFTY", kNext, 24000, "PE", 310.5);
    price(kRebuildDay, "FUTIDX", "NIFTY", kNext, 0, "FX", 24610);
    price(kRebuildDay, "FUTIDX", "NIFTY", kNext, 0, "FX", 24620);
    price(kRebuildDay, "FUTIDX", "NIFTY", kNear, 0, "FX", 24400);
    price(kRebuildDay, "FUTIDX", "NIFTY", kNear, 0, "FX", 24390);

    rebuild();
    EXPECT_EQ(greeks(), QStringList{"OPTIDX|NIFTY|" + kNext.toString(Qt::ISODate) + "|24000|PE|310.5|24620|" +
                                    figures(false, 24400, 24000, 310.5, days)});
}

// Each option contract is one row whatever its trades' days and statuses (500 and 500.00 are one
// strike), and contracts apart in any one column are rows apart.
TEST_P(GreeksRebuildTest, EachContractIsOneRowWhateverItsTrades) {
    trade("OPTSTK", "ACME", kNext, 500, "CE");
    trade("OPTSTK", "ACME", kNext, 500, "CE", "13", kPrevClose);
    trade("OPTSTK", "ACME", kNext, 500, "PE");
    trade("OPTSTK", "ACME", kNext, 500.5, "CE");
    trade("OPTSTK", "ACME", kNear, 500, "CE");
    trade("OPTSTK", "ACMEX", kNext, 500, "CE");
    db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                             " OPTIONTYPE, TRN_QTY) VALUES ('OPTSTK', 'ACME', :e, CAST('500.00' AS NUMERIC),"
                             " 'CE', 50)"),
              {{QStringLiteral(":e"), kNext}});
    cash("ACME", 510);
    rebuild();
    EXPECT_EQ(
        testsupport::sortedRows(
            db(), QStringLiteral("SELECT SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE FROM SYSADM.GREEKS")),
        (QStringList{"ACMEX|" + kNext.toString(Qt::ISODate) + "|500|CE",
                     "ACME|" + kNear.toString(Qt::ISODate) + "|500|CE",
                     "ACME|" + kNext.toString(Qt::ISODate) + "|500.5|CE",
                     "ACME|" + kNext.toString(Qt::ISODate) + "|500|CE",
                     "ACME|" + kNext.toString(Qt::ISODate) + "|500|PE"}));
}

// A symbol left NULL and one left empty show the same, and are one contract whichever comes first;
// contracts of one series interleaved with another's are each found again.
TEST_P(GreeksRebuildTest, ANullAndAnEmptySymbolAreOneContract) {
    const QString insert = QStringLiteral(
        "INSERT INTO sysadm.fotrnmast (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE)"
        " VALUES ('OPTSTK', :s, :e, 500, 'CE')");
    db().exec(insert, {{QStringLiteral(":s"), QVariant()}, {QStringLiteral(":e"), kNext}});
    trade("OPTSTK", "ACME", kNext, 500, "CE");
    db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                             " OPTIONTYPE) VALUES ('OPTSTK', '', :e, 500, 'CE')"),
              {{QStringLiteral(":e"), kNext}});
    trade("OPTSTK", "ACME", kNext, 500, "PE");
    db().exec(insert, {{QStringLiteral(":s"), QVariant()}, {QStringLiteral(":e"), kNext}});
    rebuild();
    EXPECT_EQ(
        testsupport::sortedRows(db(), QStringLiteral("SELECT COALESCE(SYMBOL, '-'), STRIKEPRICE, OPTIONTYPE"
                                                     " FROM SYSADM.GREEKS")),
        (QStringList{"-|500|CE", "ACME|500|CE", "ACME|500|PE"}));
}

// Many trade rows of a few contracts, in an order where a contract comes again right after
// itself, a few rows later and many rows later, and a new one comes late: one row per contract,
// each with its strike as traded.
TEST_P(GreeksRebuildTest, ManyRowsOfFewContractsInAnyOrderAreOneRowEach) {
    struct Contract {
        double strike;
        const char* option;
    };
    const Contract contracts[] = {{500, "CE"}, {510, "CE"}, {500, "PE"}, {520.5, "CE"}, {530, "PE"}};
    for (int row = 0; row < 60; ++row) {
        const int which = row < 40 ? (row * row + row / 7) % 4 : (row % 3 == 0 ? 4 : row % 5);
        trade("OPTSTK", "ACME", kNext, contracts[which].strike, contracts[which].option);
    }
    rebuild();
    EXPECT_EQ(
        testsupport::sortedRows(db(), QStringLiteral("SELECT STRIKEPRICE, OPTIONTYPE FROM SYSADM.GREEKS")),
        (QStringList{"500|CE", "500|PE", "510|CE", "520.5|CE", "530|PE"}));
}

// SQLite keeps a strike that is no number as its text, which reads as the number 0. Such a row of
// a contract already read (strike 0) is that contract, whatever rows come between; as a contract's
// first row it fails the rebuild, and the old rows stay.
TEST_P(GreeksRebuildTest, AStrikeThatIsNoNumberFailsOnlyAsAContractsFirstRow) {
    if (!isSqlite()) GTEST_SKIP() << "PostgreSQL's numeric column holds no such strike";
    struct Case {
        const char* name;
        int rowsBefore;  // rows of the contract of strike 0 before the one of no number
        int rowsAfter;   // rows of other contracts after it
        bool fails;
    };
    const Case cases[] = {{"first of all", 0, 0, true},
                          {"first, many rows follow", 0, 20, true},
                          {"right after its contract", 1, 0, false},
                          {"many rows after its contract", 12, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
        db().exec(QStringLiteral("DELETE FROM SYSADM.GREEKS"));
        db().exec(
            QStringLiteral("INSERT INTO SYSADM.GREEKS (INSTRUMENT_TYPE, SYMBOL, OPTIONTYPE) VALUES "
                           "('OPTSTK', 'OLD', 'CE')"));
        for (int row = 0; row < c.rowsBefore; ++row) {
            trade("OPTSTK", "ACME", kNext, 0, "CE");
            trade("OPTSTK", "ACME", kNext, 500 + row, "PE");
        }
        db().exec(
            QStringLiteral("INSERT INTO sysadm.fotrnmast (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE,"
                           " OPTIONTYPE) VALUES ('OPTSTK', 'ACME', :e, 'none', 'CE')"),
            {{QStringLiteral(":e"), kNext}});
        for (int row = 0; row < c.rowsAfter; ++row) trade("OPTSTK", "ACME", kNext, 600 + row % 3, "CE");
        testsupport::MessageRecorder messages;
        EXPECT_EQ(positions::GreeksRebuild(db()).run(), !c.fails);
        EXPECT_EQ(messages.messages.size(), c.fails ? 1U : 0U);
        const QStringList rows =
            testsupport::sortedRows(db(), QStringLiteral("SELECT SYMBOL, STRIKEPRICE FROM SYSADM.GREEKS"));
        if (c.fails)
            EXPECT_EQ(rows, QStringList{"OLD|-"});
        else
            EXPECT_EQ(rows.filter(QStringLiteral("ACME|0")), QStringList{"ACME|0"});
    }
}

// Nothing to value: an empty trade table leaves the table empty, a missing previous closing date
// leaves only the business date's prices; neither is a failure.
TEST_P(GreeksRebuildTest, NothingToValueIsNoFailure) {
    db().exec(QStringLiteral(
        "INSERT INTO SYSADM.GREEKS (INSTRUMENT_TYPE, SYMBOL, OPTIONTYPE) VALUES ('OPTSTK', 'OLD', 'CE')"));
    rebuild();
    EXPECT_EQ(greeks(), QStringList());

    db().exec(QStringLiteral("UPDATE sysadm.parameter SET PCLOSDATE = NULL"));
    trade("OPTSTK", "ACME", kNext, 500, "CE");
    trade("OPTSTK", "ACME", kNext, 510, "CE");
    price(kPrevClose, "OPTSTK", "ACME", kNext, 500, "CE", 20);
    price(kRebuildDay, "OPTSTK", "ACME", kNext, 510, "CE", 15);
    rebuild();
    EXPECT_EQ(testsupport::sortedRows(db(), QStringLiteral("SELECT STRIKEPRICE, RATE FROM SYSADM.GREEKS")),
              (QStringList{"500|-", "510|15"}));
}

// A failure on the way rolls everything back: the old rows stay, and the failure is shown in a
// box without a title of its own.
TEST_P(GreeksRebuildTest, AFailureKeepsTheOldRowsAndIsShown) {
    db().exec(
        QStringLiteral("INSERT INTO SYSADM.GREEKS (INSTRUMENT_TYPE, SYMBOL, OPTIONTYPE, RATE) VALUES "
                       "('OPTSTK', 'OLD', 'CE', 1)"));
    if (isSqlite()) {
        db().exec(QStringLiteral(
            "CREATE TRIGGER sysadm.greeks_refuse BEFORE INSERT ON GREEKS WHEN NEW.SYMBOL = 'BROKEN'"
            " BEGIN SELECT RAISE(ABORT, 'row refused'); END"));
    } else {
        db().exec(
            QStringLiteral("CREATE FUNCTION sysadm.greeks_refuse() RETURNS trigger LANGUAGE plpgsql AS"
                           " $$ BEGIN IF NEW.SYMBOL = 'BROKEN' THEN RAISE EXCEPTION 'row refused'; END IF;"
                           " RETURN NEW; END $$"));
        db().exec(
            QStringLiteral("CREATE TRIGGER greeks_refuse BEFORE INSERT ON SYSADM.GREEKS FOR EACH ROW"
                           " EXECUTE FUNCTION sysadm.greeks_refuse()"));
    }
    trade("OPTSTK", "ACME", kNext, 500, "CE");
    trade("OPTSTK", "BROKEN", kNext, 500, "CE");
    trade("OPTSTK", "ZETA", kNext, 500, "CE");

    testsupport::MessageRecorder messages;
    EXPECT_FALSE(positions::GreeksRebuild(db()).run());
    ASSERT_EQ(messages.messages.size(), 1U);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("row refused")))
        << messages.messages[0].text.toStdString();
    EXPECT_EQ(messages.messages[0].title, QString());
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::Ok);
    EXPECT_EQ(greeks(), QStringList{"OPTSTK|OLD|-|-|CE|1|-|-|-|-|-|-"});
    // The connection goes on.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fotrnmast")).toInt(), 3);
}

TEST_P(GreeksRebuildTest, AnInvalidBusinessDateIsShownAndChangesNothing) {
    db().exec(QStringLiteral(
        "INSERT INTO SYSADM.GREEKS (INSTRUMENT_TYPE, SYMBOL, OPTIONTYPE) VALUES ('OPTSTK', 'OLD', 'CE')"));
    trade("OPTSTK", "ACME", kNext, 500, "CE");
    functions::gCurDate.clear();
    testsupport::MessageRecorder messages;
    EXPECT_FALSE(positions::GreeksRebuild(db()).run());
    EXPECT_EQ(messages.messages.size(), 1U);
    EXPECT_EQ(greeks().size(), 1);
}

BRENIT_DATABASE_TEST_SUITE(GreeksRebuildTest);

}  // namespace
