#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/db/database.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "margin/calc/spancallogic.h"
#include "testsupport/databasetest.h"

namespace {

using margincalc::CalcRequest;
using margincalc::CalcResult;
using margincalc::SpanCalLogic;

// True when the calculation was stored.
bool stored(SpanCalLogic& logic, const CalcRequest& request) {
    CalcResult result;
    return logic.calculate(request, result).changed;
}

// The outcome's first message, for a failure's trace.
std::string firstMessage(const core::Outcome& outcome) {
    return outcome.messages.isEmpty() ? std::string() : outcome.messages.first().text.toStdString();
}

const QDate kExp1(2022, 7, 28);
const QDate kExp2(2022, 8, 25);
const QDate kExp3(2022, 9, 29);
const QDate kExp4(2022, 10, 27);

// One row of system.repcat$_param_file; PARA01 to PARA16 from `para(i)` (i from 1), NULL when
// `para` is empty.
struct RiskRowSpec {
    QString kind;  // INSTRUMENT_TYPE, empty = NULL
    QString symbol;
    QString indexType;
    QDate expiry;
    QVariant price;
    std::function<double(int)> para;
    QVariant spread;
    QVariant delta;
    QVariant strike;
    QString callPut;
};

QVariant none() {
    return {};
}

class SpanCalTest : public testsupport::DatabaseTest {
public:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::margincalTable(), schema::repcatParamFileTable(), schema::fomtmperTable(),
                   schema::fotrnmastTable(), schema::contractsTable()});
    }

    void addRisk(const RiskRowSpec& r) {
        QString columns = QStringLiteral(
            "INSTRUMENT_TYPE, SYMBOL, INDEXTYPE, EXPDATE, PRICE, SPREADVAL, DELTA,"
            " STRIKEPRICE, CALLPUTFLAG");
        QString values =
            QStringLiteral(":kind, :symbol, :index, :expiry, :price, :spread, :delta, :strike, :cp");
        db::Binds binds{{QStringLiteral(":kind"), r.kind},
                        {QStringLiteral(":symbol"), r.symbol},
                        {QStringLiteral(":index"), r.indexType},
                        {QStringLiteral(":expiry"), r.expiry.isValid() ? QVariant(r.expiry) : QVariant()},
                        {QStringLiteral(":price"), r.price},
                        {QStringLiteral(":spread"), r.spread},
                        {QStringLiteral(":delta"), r.delta},
                        {QStringLiteral(":strike"), r.strike},
                        {QStringLiteral(":cp"), r.callPut}};
        if (r.para) {
            for (int i = 1; i <= 16; ++i) {
                const QString name = QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
                columns += QStringLiteral(", ") + name;
                values += QStringLiteral(", :p") + name;
                binds.append({QStringLiteral(":p") + name, r.para(i)});
            }
        }
        db().exec(
            QStringLiteral("INSERT INTO system.repcat$_param_file (%1) VALUES (%2)").arg(columns, values),
            binds);
    }

    void addRate(const QString& symbol, const QVariant& percent) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FOMTMPER (INSTRUMENT, MTMVALPER) VALUES (:s, :p)"),
                  {{QStringLiteral(":s"), symbol}, {QStringLiteral(":p"), percent}});
    }

    // NIFTY futures of three expiries: odd-numbered scenarios +300 a unit, even -300; the spread
    // rate 250; an exposure rate of 5 per cent; futures prices 990, 1000 and 1010 and an
    // underlying price of 1000. The price rows carry risk arrays of their own that must not count.
    void addNifty() {
        const auto oddEven = [](int i) { return i % 2 == 1 ? 300.0 : -300.0; };
        for (const QDate& e : {kExp1, kExp2, kExp3})
            addRisk({{}, QStringLiteral("NIFTY"), QStringLiteral("FUT"), e, 0, oddEven, none(), 1, 0, {}});
        addRisk(
            {{}, QStringLiteral("NIFTY"), QStringLiteral("OPT"), {}, none(), {}, 250, none(), none(), {}});
        const auto trap = [](int) { return 999.0; };
        addRisk({QStringLiteral("C"),
                 QStringLiteral("NIFTY"),
                 QStringLiteral("FUT"),
                 kExp1,
                 990,
                 trap,
                 none(),
                 none(),
                 0,
                 {}});
        addRisk({QStringLiteral("C"),
                 QStringLiteral("NIFTY"),
                 QStringLiteral("FUT"),
                 kExp2,
                 1000,
                 trap,
                 none(),
                 none(),
                 0,
                 {}});
        addRisk({QStringLiteral("C"),
                 QStringLiteral("NIFTY"),
                 QStringLiteral("FUT"),
                 kExp3,
                 1010,
                 trap,
                 none(),
                 none(),
                 0,
                 {}});
        addRisk({QStringLiteral("C"),
                 QStringLiteral("NIFTY"),
                 QStringLiteral("OPT"),
                 {},
                 1000,
                 trap,
                 none(),
                 none(),
                 none(),
                 {}});
        addRate(QStringLiteral("NIFTY"), 5);
        // Option series of NIFTY: calls 100 and 200 of the near expiry, no loss in any scenario.
        for (int strike : {100, 200})
            addRisk({QStringLiteral("C"), QStringLiteral("NIFTY"), QStringLiteral("OPT"), kExp1, 4,
                     [](int) { return 0.0; }, none(), 0.5, strike, QStringLiteral("C")});
    }

    // OPTS: a call 100 of the near expiry (every scenario -1 a unit, price 8, delta 0.5) of the
    // given kind, a future of the next expiry without scenario losses, spread rate 250 and a short
    // option minimum of `som` a unit. No exposure rate.
    void addOpts(const QString& callKind, double som) {
        addRisk({callKind, QStringLiteral("OPTS"), QStringLiteral("OPT"), kExp1, 8, [](int) { return -1.0; },
                 none(), 0.5, 100, QStringLiteral("C")});
        addRisk({{},
                 QStringLiteral("OPTS"),
                 QStringLiteral("FUT"),
                 kExp2,
                 0,
                 [](int) { return 0.0; },
                 none(),
                 1,
                 0,
                 {}});
        addRisk({{}, QStringLiteral("OPTS"), QStringLiteral("OPT"), {}, none(), {}, 250, none(), none(), {}});
        addRisk({QStringLiteral("S"),
                 QStringLiteral("OPTS"),
                 QStringLiteral("OPT"),
                 {},
                 none(),
                 {},
                 som,
                 none(),
                 none(),
                 {}});
    }

    int count(const QString& where = QString()) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.margincal") + where).toInt();
    }

    static QString day(const QDate& d) { return d.toString(QStringLiteral("dd-MM-yyyy")); }
};

QStringList future(const QString& symbol, const QDate& expiry, int qty) {
    return {QStringLiteral("FUTURE"),
            symbol,
            expiry.toString(QStringLiteral("dd-MM-yyyy")),
            QStringLiteral("0"),
            QStringLiteral("FX"),
            QString::number(qty),
            QString()};
}
QStringList call(const QString& symbol, const QDate& expiry, int strike, int qty) {
    return {QStringLiteral("OPTION"),
            symbol,
            expiry.toString(QStringLiteral("dd-MM-yyyy")),
            QString::number(strike),
            QStringLiteral("CE"),
            QString::number(qty),
            QString()};
}

struct CalcCase {
    const char* name;
    std::function<void(SpanCalTest&)> setup;
    QList<QStringList> grid;
    QDate nonSpread;
    const char* span;      // nullptr: not checked
    const char* exposure;  // nullptr: not checked
};

class SpanCalCalculateTest : public SpanCalTest {
public:
    static void nifty(SpanCalTest& t) { t.addNifty(); }
    static std::function<void(SpanCalTest&)> opts(const char* kind, double som) {
        return [kind, som](SpanCalTest& t) { t.addOpts(QString::fromLatin1(kind), som); };
    }
    void run(const CalcCase& c) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM system.repcat$_param_file"));
        db().exec(QStringLiteral("DELETE FROM sysadm.FOMTMPER"));
        c.setup(*this);
        SpanCalLogic logic(db());
        CalcResult result;
        const core::Outcome outcome =
            logic.calculate({QStringLiteral("C1"), QStringLiteral("01-07-2022"),
                             c.nonSpread.isValid() ? day(c.nonSpread) : QString(), c.grid},
                            result);
        ASSERT_TRUE(outcome.changed) << firstMessage(outcome);
        EXPECT_TRUE(outcome.messages.isEmpty());
        if (c.span != nullptr) {
            EXPECT_EQ(result.spanText.toStdString(), c.span);
        }
        if (c.exposure != nullptr) {
            EXPECT_EQ(result.exposureText.toStdString(), c.exposure);
        }
    }
};

TEST_P(SpanCalCalculateTest, SpanAndExposureOfTheCaseTable) {
    const auto N = QStringLiteral("NIFTY");
    const auto nifty = &SpanCalCalculateTest::nifty;
    QStringList ignored = future(N, kExp1, 500);
    ignored[margincalc::Ignore] = QStringLiteral("1");
    QStringList incomplete = future(N, kExp2, 500);
    incomplete[margincalc::OptionType] = QString();
    const std::vector<CalcCase> cases = {
        // Scan 12000 (the worst of the netted scenarios) + spread 60 x 250; exposure 60 netted at
        // a third of 5% of 1000, the other 40 in full at 990.
        {"CalendarSpread", nifty, {future(N, kExp1, -100), future(N, kExp2, 60)}, {}, "27000.00", "2980.00"},
        {"IgnoredAndIncompleteRowsLeftOut",
         nifty,
         {future(N, kExp1, -100), ignored, incomplete, future(N, kExp2, 60)},
         {},
         "27000.00",
         "2980.00"},
        // The near expiry stands apart: 30000 + 18000 and no spread; no netting.
        {"NonSpreadNearExpiry",
         nifty,
         {future(N, kExp1, -100), future(N, kExp2, 60)},
         kExp1,
         "48000.00",
         "7950.00"},
        // Given any date, leg 0 stays out of the netting; the scan groups follow the date itself.
        {"NonSpreadLaterExpiryStillKeepsLegZeroOut",
         nifty,
         {future(N, kExp1, -100), future(N, kExp2, 60)},
         kExp2,
         "48000.00",
         "7950.00"},
        // +100 nets -30 (at 1000) then -50 (at 1010); 20 left at 990:
        // 500 + 841.666... + 990 = 2331.666...; scan 6000 + spread 80 x 250.
        {"ThreeLegs",
         nifty,
         {future(N, kExp1, 100), future(N, kExp2, -30), future(N, kExp3, -50)},
         {},
         "26000.00",
         "2331.67"},
        // Both legs netted whole: only 50 x 5 x 1000 / 300 remains.
        {"EqualAndOppositeLegs",
         nifty,
         {future(N, kExp1, 50), future(N, kExp2, -50)},
         {},
         "12500.00",
         "833.33"},
        // No price row of the October future: its netting adds nothing, the 90 left at 990 do.
        {"MissingPriceRow", nifty, {future(N, kExp1, -100), future(N, kExp4, 10)}, {}, "30000.00", "4455.00"},
        // A short and a long strike of one expiry: the short series pays 100 x 5% x 1000.
        {"ShortAndLongStrikesOfOneExpiry",
         nifty,
         {call(N, kExp1, 100, -100), call(N, kExp1, 200, 100)},
         {},
         nullptr,
         "5000.00"},
        {"LongAndShortOfOneSeriesNetToNothing",
         nifty,
         {call(N, kExp1, 100, -100), call(N, kExp1, 100, 100)},
         {},
         "0.00",
         "0.00"},
        // Short option minimum 150 governs the scan of 50; no spread; less the NOV of -400.
        {"ShortOptionMinimumGoverns",
         opts("", 3),
         {call("OPTS", kExp1, 100, -50), future("OPTS", kExp2, 20)},
         {},
         "550.00",
         "0.00"},
        // Scan 50 equals the minimum: 50 + 400 + spread min(25, 20) x 250.
        {"ScanEqualsMinimum",
         opts("", 1),
         {call("OPTS", kExp1, 100, -50), future("OPTS", kExp2, 20)},
         {},
         "5450.00",
         nullptr},
        {"CallRowOfKindC",
         opts("C", 1),
         {call("OPTS", kExp1, 100, -50), future("OPTS", kExp2, 20)},
         {},
         "5450.00",
         nullptr},
        {"LongFutureGainsEverywhere",
         [](SpanCalTest& t) {
             t.addRisk({{},
                        QStringLiteral("GAIN"),
                        QStringLiteral("FUT"),
                        kExp1,
                        0,
                        [](int i) { return -10.0 - i; },
                        none(),
                        1,
                        0,
                        {}});
         },
         {future(QStringLiteral("GAIN"), kExp1, 10)},
         {},
         "0.00",
         "0.00"},
        // 1 x 1% x 0.5 = 0.005: half to even.
        {"HalfCentExposure",
         [](SpanCalTest& t) {
             auto& self = t;
             self.addRisk({QStringLiteral("C"),
                           QStringLiteral("TINY"),
                           QStringLiteral("FUT"),
                           kExp1,
                           0.5,
                           {},
                           none(),
                           none(),
                           0,
                           {}});
             self.addRate(QStringLiteral("TINY"), 1);
         },
         {future(QStringLiteral("TINY"), kExp1, 1)},
         {},
         "0.00",
         "0.00"},
        // A spread charge of 2.5 rounds half away to 3.
        {"HalfSpreadCharge",
         [](SpanCalTest& t) {
             auto& self = t;
             for (const QDate& e : {kExp1, kExp2})
                 self.addRisk({{},
                               QStringLiteral("HALF"),
                               QStringLiteral("FUT"),
                               e,
                               0,
                               [](int) { return 0.0; },
                               none(),
                               1,
                               0,
                               {}});
             self.addRisk({{},
                           QStringLiteral("HALF"),
                           QStringLiteral("OPT"),
                           {},
                           none(),
                           {},
                           2.5,
                           none(),
                           none(),
                           {}});
         },
         {future(QStringLiteral("HALF"), kExp1, -1), future(QStringLiteral("HALF"), kExp2, 1)},
         {},
         "3.00",
         "0.00"},
        // No exposure percentage: no exposure margin; no spread-rate row: no spread charge.
        {"NoRateRows",
         [](SpanCalTest& t) {
             for (const QDate& e : {kExp1, kExp2})
                 t.addRisk({{},
                            QStringLiteral("BARE"),
                            QStringLiteral("FUT"),
                            e,
                            0,
                            [](int) { return 10.0; },
                            none(),
                            1,
                            0,
                            {}});
         },
         {future(QStringLiteral("BARE"), kExp1, -100), future(QStringLiteral("BARE"), kExp2, 60)},
         {},
         "0.00",
         "0.00"},
        // Two instruments add up.
        {"TwoInstruments",
         [](SpanCalTest& t) {
             auto& self = t;
             self.addNifty();
             self.addOpts(QString(), 3);
         },
         {future(N, kExp1, -100), future(N, kExp2, 60), call("OPTS", kExp1, 100, -50),
          future("OPTS", kExp2, 20)},
         {},
         "27550.00",
         "2980.00"},
    };
    for (const CalcCase& c : cases) run(c);
}

TEST_P(SpanCalCalculateTest, ReplacesOnlyTheClientsRowsAndNeverTouchesTheParameters) {
    addOpts(QStringLiteral("C"), 1);
    db().exec(
        QStringLiteral("INSERT INTO sysadm.margincal (CODE, INSTRUMENT, NETPOS) VALUES ('OTHER', 'X', 1)"));
    SpanCalLogic logic(db());
    const QList<QStringList> grid{call("OPTS", kExp1, 100, -50), future("OPTS", kExp2, 20)};
    for (int run = 0; run < 2; ++run) {
        CalcResult result;
        const core::Outcome outcome =
            logic.calculate({QStringLiteral("C1"), QStringLiteral("01-07-2022"), {}, grid}, result);
        ASSERT_TRUE(outcome.changed) << firstMessage(outcome);
        EXPECT_EQ(result.spanText, QStringLiteral("5450.00"));
    }
    EXPECT_EQ(count(QStringLiteral(" WHERE CODE = 'C1'")), 2);
    EXPECT_EQ(count(QStringLiteral(" WHERE CODE = 'OTHER'")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral(
                              "SELECT COUNT(*) FROM system.repcat$_param_file WHERE INSTRUMENT_TYPE = 'C'"))
                  .toInt(),
              1);
    // CAL, loaded by Show, is stored as it stands; a strike at two decimals.
    QStringList loaded = call("OPTS", kExp1, 100, -50);
    loaded[margincalc::OptionType] = QStringLiteral("CAL");
    loaded[margincalc::StrikePrice] = QStringLiteral("100.004xyz");
    ASSERT_TRUE(
        stored(logic, {QStringLiteral("LONGCLIENTCODE1"), QStringLiteral("01-07-2022"), {}, {loaded}}));
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT OPTIONTYPE FROM sysadm.margincal WHERE CODE = 'LONGCLIENTCODE1'"))
            .toString(),
        QStringLiteral("CAL"));
    EXPECT_DOUBLE_EQ(
        db().scalar(QStringLiteral("SELECT STRIKEPRICE FROM sysadm.margincal WHERE CODE = 'LONGCLIENTCODE1'"))
            .toDouble(),
        100.0);
}

TEST_P(SpanCalCalculateTest, ShortOptionMinimumFlagCarriesOverAnInstrumentOnlyInTheNonSpreadExpiry) {
    addOpts(QString(), 3);
    SpanCalLogic logic(db());
    ASSERT_TRUE(stored(logic, {QStringLiteral("C1"),
                               QStringLiteral("01-07-2022"),
                               {},
                               {call("OPTS", kExp1, 100, -50), future("OPTS", kExp2, 20)}}));
    EXPECT_TRUE(logic.somFlag());
    // Only the non-spread expiry: no group '2', the flag stays as it was.
    ASSERT_TRUE(stored(
        logic,
        {QStringLiteral("C1"), QStringLiteral("01-07-2022"), day(kExp1), {call("OPTS", kExp1, 100, -50)}}));
    EXPECT_TRUE(logic.somFlag());
    // A future alone: no minimum, the flag turns False.
    ASSERT_TRUE(
        stored(logic, {QStringLiteral("C1"), QStringLiteral("01-07-2022"), {}, {future("OPTS", kExp2, 20)}}));
    EXPECT_FALSE(logic.somFlag());
}

TEST_P(SpanCalCalculateTest, BadInputIsRefusedWithOneMessageAndNothingWritten) {
    addNifty();
    SpanCalLogic logic(db());
    ASSERT_TRUE(
        stored(logic, {QStringLiteral("C1"), QStringLiteral("01-07-2022"), {}, {future("NIFTY", kExp1, 5)}}));
    struct Bad {
        const char* name;
        QString client;
        QString nonSpread;
        int column;  // -1: the grid row is fine
        QString cell;
        const char* message;  // part of the message
    };
    const std::vector<Bad> bad = {
        {"EmptyClient", QString(), QString(), -1, {}, "Enter Client Code"},
        {"NonDateNonSpreadExpiry",
         QStringLiteral("C1"),
         QStringLiteral("31-02-2022"),
         -1,
         {},
         "Invalid Date"},
        {"UnreadableExpiry", QStringLiteral("C1"), QString(), margincalc::ExpiryDate,
         QStringLiteral("32-01-2022"), "Row 2, Expiry Date"},
        {"FractionalNetPos", QStringLiteral("C1"), QString(), margincalc::NetPos, QStringLiteral("1.5"),
         "Row 2, Net Pos"},
        {"NineDigitNetPos", QStringLiteral("C1"), QString(), margincalc::NetPos, QStringLiteral("123456789"),
         "Row 2, Net Pos"},
        {"TextNetPos", QStringLiteral("C1"), QString(), margincalc::NetPos, QStringLiteral("12A"),
         "Row 2, Net Pos"},
        {"LongInstrument", QStringLiteral("C1"), QString(), margincalc::Instrument,
         QStringLiteral("ABCDEFGHIJK"), "Row 2, Instrument"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        QStringList row = future("NIFTY", kExp2, 7);
        if (b.column >= 0) row[b.column] = b.cell;
        CalcResult result;
        const core::Outcome outcome = logic.calculate(
            {b.client, QStringLiteral("01-07-2022"), b.nonSpread, {future("NIFTY", kExp1, 7), row}}, result);
        EXPECT_FALSE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Information);
        EXPECT_TRUE(outcome.messages[0].text.contains(QLatin1String(b.message))) << firstMessage(outcome);
        EXPECT_TRUE(result.spanText.isEmpty());
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT NETPOS FROM sysadm.margincal")).toInt(), 5);
    }
}

TEST_P(SpanCalCalculateTest, AFailingStatementRollsBackTheNewRows) {
    addNifty();
    SpanCalLogic logic(db());
    CalcResult first;
    ASSERT_TRUE(
        logic
            .calculate({QStringLiteral("C1"), QStringLiteral("01-07-2022"), {}, {future("NIFTY", kExp1, 5)}},
                       first)
            .changed);
    db().exec(QStringLiteral("DROP TABLE sysadm.FOMTMPER"));
    CalcResult result;
    const core::Outcome outcome = logic.calculate({QStringLiteral("C1"),
                                                   QStringLiteral("01-07-2022"),
                                                   {},
                                                   {future("NIFTY", kExp1, 8), future("NIFTY", kExp2, 9)}},
                                                  result);
    EXPECT_FALSE(outcome.changed);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(outcome.messages[0].text.isEmpty());
    EXPECT_TRUE(result.spanText.isEmpty());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT NETPOS FROM sysadm.margincal")).toInt(), 5);
}

BRENIT_DATABASE_TEST_SUITE(SpanCalCalculateTest);

// ---------------------------------------------------------------- Show

class SpanCalShowTest : public SpanCalTest {
protected:
    void trade(const QString& client, const QString& type, const QString& symbol, const QDate& expiry,
               const QVariant& strike, const QString& optionType, int qty, const QDate& traded,
               const QString& status = QStringLiteral("11")) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.fotrnmast (CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                           " STRIKEPRICE, OPTIONTYPE, TRN_QTY, TRADE_DATE, TRADESTATUS)"
                           " VALUES (:c, :t, :s, :e, :k, :o, :q, :d, :st)"),
            {{QStringLiteral(":c"), client},
             {QStringLiteral(":t"), type},
             {QStringLiteral(":s"), symbol},
             {QStringLiteral(":e"), expiry},
             {QStringLiteral(":k"), strike},
             {QStringLiteral(":o"), optionType},
             {QStringLiteral(":q"), qty},
             {QStringLiteral(":d"), traded},
             {QStringLiteral(":st"), status}});
    }
    void SetUpDatabase() override {
        SpanCalTest::SetUpDatabase();
        const QDate t(2022, 7, 1);
        trade("C1", "FUTIDX", "NIFTY", kExp1, {}, "XX", 50, t);
        trade("C1", "FUTIDX", "NIFTY", kExp1, {}, "XX", -20, t.addDays(-3));
        trade("C1", "OPTIDX", "NIFTY", kExp2, 16000, "CE", -25, t);
        trade("C1", "OPTSTK", "ACC", kExp1, 2000.5, "PA", 10, t);
        trade("C1", "FUTSTK", "ACC", kExp2, {}, "FX", 5, t, "BF");       // brought forward: left out
        trade("C1", "FUTSTK", "ACC", kExp3, {}, "FX", 5, t.addDays(1));  // traded after the date
        trade("C1", "FUTSTK", "SBIN", kExp1, {}, "FX", 5, t);
        trade("C1", "FUTSTK", "SBIN", kExp1, {}, "FX", -5, t);                          // nets to nothing
        trade("C1", "FUTSTK", "INFY", QDate(2022, 6, 30), {}, "FX", 5, t.addDays(-5));  // expired before
        trade("C1", "FUTSTK", "TCS", t, {}, "FX", 3, t);                                // expires that day
        trade("C2", "FUTIDX", "NIFTY", kExp1, {}, "XX", 7, t);
        db().exec(QStringLiteral(
            "INSERT INTO sysadm.contracts (SYMBOL) VALUES ('NIFTY'), ('ACC'), ('NIFTY'), (NULL)"));
    }
};

TEST_P(SpanCalShowTest, LoadsTheNetOpenPositionsOfTheClient) {
    SpanCalLogic logic(db());
    EXPECT_EQ(logic.symbolList(), (QStringList{"All", "ACC", "NIFTY"}));
    const auto joined = [](const QList<QStringList>& rows) {
        QStringList out;
        for (const QStringList& r : rows) out << r.join(QLatin1Char('|'));
        return out;
    };
    struct ShowCase {
        const char* name;
        QString client, upto, symbol;
        QStringList rows;
    };
    const std::vector<ShowCase> cases = {
        {"All",
         "C1",
         "01-07-2022",
         "All",
         {"OPTION|ACC|28-07-2022|2000.5|PUT|10|", "FUTURE|NIFTY|28-07-2022|0|FUT|30|",
          "OPTION|NIFTY|25-08-2022|16000|CAL|-25|", "FUTURE|TCS|01-07-2022|0|FUT|3|"}},
        {"OneSymbol",
         "C1",
         "01-07-2022",
         "NIFTY",
         {"FUTURE|NIFTY|28-07-2022|0|FUT|30|", "OPTION|NIFTY|25-08-2022|16000|CAL|-25|"}},
        {"TypedAllIsASymbol", "C1", "01-07-2022", "ALL", {}},
        {"SixDigitDate", "C1", "010722", "TCS", {"FUTURE|TCS|01-07-2022|0|FUT|3|"}},
        {"EmptyDate", "C1", "", "All", {}},
        {"EmptyClient", "", "01-07-2022", "All", {}},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joined(logic.show(c.client, c.upto, c.symbol)), c.rows);
    }
    EXPECT_EQ(SpanCalLogic::gridRowsFor(0), 30);
    EXPECT_EQ(SpanCalLogic::gridRowsFor(29), 30);
    EXPECT_EQ(SpanCalLogic::gridRowsFor(30), 31);
}

BRENIT_DATABASE_TEST_SUITE(SpanCalShowTest);

}  // namespace
