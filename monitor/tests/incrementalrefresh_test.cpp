#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/clock.h"
#include "core/db/catalogue.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "core/schema/inputchanges.h"
#include "core/schema/programtables.h"
#include "core/schema/tradechanges.h"
#include "monitor/refresh/exchangesummary.h"
#include "monitor/refresh/marginlog.h"
#include "monitor/refresh/refresh.h"
#include "monitor/refresh/refreshinputs.h"
#include "monitor/refresh/tradepass.h"
#include "monitor/tests/refreshtestdata.h"
#include "monitor/tests/statusrecorder.h"
#include "monitor/trades/tradeimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/tradeline.h"

using monitor::LiveMarginRefresh;
using monitor::RefreshOutcome;
using monitor::RefreshRequest;
using monitor::RefreshScope;

namespace {

using namespace refreshtest;

class FixedClock final : public core::Clock {
public:
    FixedClock() { Clock::install(this); }
    ~FixedClock() override { Clock::install(nullptr); }
    QDateTime now() const override { return time; }
    QDateTime time{kBusinessDate, QTime(10, 0)};
};

class SilentStatus final : public monitor::RefreshStatus {
public:
    void setRefreshLabel(const QString&) override {}
    void setSmsTimerEnabled(bool) override {}
    void repaintGrid() override {}
};

// The tables a refresh fills, every column but the ROW_ID.
const char* const kRefreshTables[] = {"MARGIN_TRN",       "FOMARG",     "FOMARG1",    "symbolmargin",
                                      "SYMBOLMARGIN_BEN", "livemargin", "LIVEMARGIN1"};

// One account that trades: its client code and trading code (NULL where none; a NULL client code
// is a client of its own in the positions).
struct Account {
    const char* client;
    const char* trading;
};
const Account kAccounts[] = {{"C1", "C1"},    {"C2", "C2"},    {"C3", "C3"},   {"C5", "C5"},
                             {"PRO", "M001"}, {"C6", nullptr}, {"C8", "C1"},   {"N1", "N1"},
                             {"N2", "N2"},    {"N3", "M001"},  {nullptr, "N4"}};

// The incremental refresh beside a whole one over the same database: after every change, the
// refresh that keeps its trade sums runs, then one that keeps nothing; every table they fill must
// be the same, cell for cell.
class IncrementalRefreshTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        schema::tradechanges::ensure(db());
        testsupport::createTables(
            db(), {schema::fodailypriceTable(), schema::partytrnTable(), schema::partyMasterTable(),
                   schema::symbolmarginBenTable(), schema::livemarginTable(), schema::livemargin1Table(),
                   schema::crossmarginTable(), schema::holdingTable()});
        schema::inputchanges::ensure(db());
        writeRiskFile(500);
        addRate(db(), QStringLiteral("NIFTY"), 3, 5);
        addRate(db(), QStringLiteral("ABC"), 5, 7.5);
        // Baskets of NIFTY futures alone, so that the benefit's clients get rows.
        for (const auto& [index, units] : {std::pair{"BANKNIFTY", 50}, std::pair{"NIFTY", 25}})
            db().exec(QStringLiteral(
                          "INSERT INTO sysadm.crossmargin (INDEX1, SYMBOL, UNITS) VALUES (:i, 'NIFTY', :u)"),
                      {{":i", QString::fromLatin1(index)}, {":u", units}});
    }

    // The risk rows of NIFTY's futures, as a risk-parameter import replaces them.
    void writeRiskFile(double move) {
        db().exec(QStringLiteral("DELETE FROM system.repcat$_param_file"));
        for (const QDate& expiry : {kNear1, kNear2}) {
            std::array<double, 16> moves{};
            for (std::size_t i = 0; i < moves.size(); ++i) moves[i] = i % 2 ? -move : move;
            addRisk(db(), {{}, "NIFTY", "FUT", expiry, NAN, moves, NAN, 1, 0, {}});
            addRisk(db(), {"C", "NIFTY", "FUT", expiry, 24000, flat(0), NAN, NAN, NAN, {}});
        }
    }

    RefreshRequest request() const {
        RefreshRequest r;
        r.businessDate = QStringLiteral("28-07-2022");
        r.previousCloseDate = QStringLiteral("27-07-2022");
        r.memberId = QStringLiteral("M001");
        r.optPl = QStringLiteral("DAILYMTM");
        r.optPlClient = QStringLiteral("N");
        r.companyName = QStringLiteral("BROKER");
        return r;
    }

    static monitor::RefreshStages stages() {
        monitor::RefreshStages s = monitor::computingStages({QStringLiteral("C1"), QStringLiteral("C2")}, {});
        s.marginLogAndPeak = {};
        return s;
    }

    QStringList refreshTables() {
        QStringList all;
        db::Catalogue catalogue(db());
        for (const char* name : kRefreshTables) {
            const QString table = QString::fromLatin1(name);
            if (!catalogue.tableExists(table)) continue;
            QStringList columns = catalogue.columnNames(QStringLiteral("sysadm"), table);
            columns.removeIf([](const QString& c) {
                return c.compare(QLatin1String("ROW_ID"), Qt::CaseInsensitive) == 0;
            });
            all << QStringLiteral("== ") + table;
            all << sortedRows(
                db(), QStringLiteral("SELECT %1 FROM sysadm.%2").arg(columns.join(QLatin1Char(',')), table));
        }
        return all;
    }

    // Every figure of the firm as text, NULL included.
    static std::string firmFigures(const std::optional<monitor::exchangesummary::FirmMargins>& firm) {
        if (!firm) return "none";
        std::ostringstream out;
        out << firm->span << ' ' << firm->expoMargin << ' ' << firm->premiumMargin << ' '
            << firm->todayPremium << ' ' << firm->profitLoss;
        return out.str();
    }

    // Gives `contract` (a future) the closing price `price` on the business date, alone.
    void priceFuture(const QString& contract, double price) {
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE CONTNAME = :n AND WDATE = :d"),
                  {{":n", contract}, {":d", kBusinessDate}});
        db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                 " CLOSPRICE) VALUES (:d, :n, 0, 'FX', :p)"),
                  {{":d", kBusinessDate}, {":n", contract}, {":p", price}});
    }

    // Runs `incremental` on `r` (asking for an incremental run), checks that it read only the
    // trades added, then runs a refresh that keeps nothing and compares what each left and whom
    // each left out. The incremental run's result.
    monitor::RefreshResult runBesideWhole(LiveMarginRefresh& incremental, const RefreshRequest& r) {
        const int addedReads = incremental.keptTradeSums().addedReads();
        const monitor::RefreshResult result = incremental.run(r);
        EXPECT_EQ(result.outcome, RefreshOutcome::Done);
        EXPECT_EQ(incremental.keptTradeSums().addedReads(), addedReads + 1) << "an incremental run";
        const QStringList kept = refreshTables();
        LiveMarginRefresh whole(db(), status, stages());
        RefreshRequest wholeRequest = r;
        wholeRequest.incremental = false;
        const monitor::RefreshResult wholeResult = whole.run(wholeRequest);
        EXPECT_EQ(wholeResult.outcome, RefreshOutcome::Done);
        EXPECT_EQ(result.leftOut, wholeResult.leftOut);
        EXPECT_EQ(lines(kept), lines(refreshTables()));
        return result;
    }

    // Runs `incremental`, then a refresh that keeps nothing, and compares what each left.
    void expectSameAsWhole(LiveMarginRefresh& incremental, RefreshRequest r) {
        r.incremental = true;
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        const QStringList kept = refreshTables();
        r.incremental = false;
        LiveMarginRefresh whole(db(), status, stages());
        ASSERT_EQ(whole.run(r).outcome, RefreshOutcome::Done);
        EXPECT_EQ(lines(kept), lines(refreshTables()));
    }

    void addTrades(std::mt19937& rng, int n) {
        const auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
        struct Contract {
            const char* instrument;
            const char* symbol;
            QDate expiry;
            double strike;  // 0: none
            const char* type;
            double price;
        };
        const Contract contracts[] = {{"FUTIDX", "NIFTY", kNear1, 0, "FX", 24000},
                                      {"FUTSTK", "ABC", kNear1, 0, "FX", 1200},
                                      {"FUTIDX", "MINIFTY", kNear1, 0, "FX", 24000},
                                      {"OPTIDX", "NIFTY", kNear1, 24000, "CE", 180},
                                      {"OPTIDX", "NIFTY", kNear1, 24500, "CE", 60},
                                      {"OPTSTK", "ABC", kNear1, 1200, "CE", 35},
                                      {"OPTIDX", "NIFTY", kNear2, 24000, "PE", 150},
                                      {"OPTIDX", "NIFTY", QDate(2022, 6, 30), 23500, "PE", 40}};
        const char* const statuses[] = {"11", "11", "11", "13", "BF", "12"};
        db::BulkInserter trades(
            db(), QStringLiteral("sysadm.fotrnmast"),
            {"TRADE_DATE", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE",
             "SECURITYNAME", "TRN_QTY", "TRADEPRICE", "CLIENTCODE", "ORGCLIENTID", "TRADESTATUS"});
        for (int i = 0; i < n; ++i) {
            const Contract& c = contracts[pick(std::size(contracts))];
            const Account& a = kAccounts[pick(std::size(kAccounts))];
            const int days = pick(8);
            const QDate date = days == 0  ? kBusinessDate.addDays(1)
                               : days < 5 ? kBusinessDate
                                          : kBusinessDate.addDays(-days);
            const int lots = pick(13) - 6;
            trades.add({date, c.instrument, c.symbol, c.expiry,
                        c.strike > 0 ? QVariant(c.strike) : QVariant(), c.type,
                        contractName(c.instrument, c.symbol, c.expiry), (lots == 0 ? 1 : lots) * 25.0,
                        std::round(c.price * (80 + pick(40))) / 100, a.client,
                        a.trading ? QVariant(a.trading) : QVariant(), statuses[pick(std::size(statuses))]});
        }
        trades.finish();
    }

    qint64 someTrade(std::mt19937& rng) {
        const QStringList ids =
            testsupport::rows(db(), QStringLiteral("SELECT ROW_ID FROM sysadm.fotrnmast"));
        return ids.isEmpty() ? 0
                             : ids[static_cast<int>(rng() % static_cast<unsigned>(ids.size()))].toLongLong();
    }

    // The margin log's tables, where the fixture's tables lack them.
    void createPeakTables() {
        db::Catalogue catalogue(db());
        for (const db::TableDef& table : {schema::livemarginlogTable(), schema::marginMaxTable()})
            if (!catalogue.tableExists(table.name)) testsupport::createTables(db(), {table});
    }

    // How many rows SYSADM.MARGIN_MAX holds of `code`, and of `code` at `time`.
    int peakRows(const QString& code) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.MARGIN_MAX WHERE CODE = :c"), {{":c", code}})
            .toInt();
    }
    int peakRows(const QString& code, const QTime& time) {
        return db()
            .scalar(
                QStringLiteral("SELECT COUNT(*) FROM sysadm.MARGIN_MAX WHERE CODE = :c AND MAX_TIME = :t"),
                {{":c", code}, {":t", QDateTime(kBusinessDate, time)}})
            .toInt();
    }

    qint64 gap = 0;  // a free ROW_ID below the highest
    FixedClock clock;
    testsupport::MessageRecorder messages;
    SilentStatus status;
};

// Random sequences of changes; the seed is in the failure's trace (BRENIT_TEST_SEED runs one).
TEST_P(IncrementalRefreshTest, EveryIncrementalRefreshEqualsAWholeOne) {
    std::vector<unsigned> seeds = {11, 12, 13};
    if (const char* seed = std::getenv("BRENIT_TEST_SEED")) seeds = {static_cast<unsigned>(std::atoi(seed))};
    constexpr int kSteps = 12;
    int addedReads = 0;
    int partialFirmReads = 0;
    for (const unsigned seed : seeds) {
        GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), seed);
        std::mt19937 rng(seed);
        const auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
        // The exchange summary's firm figures kept beside the refresh, read on either basis.
        monitor::exchangesummary::KeptFirmMargins keptFirm;
        bool tradingCodeBasis = false;
        std::optional<monitor::exchangesummary::FirmMargins> firm;
        monitor::RefreshStages s = stages();
        s.fillGrid = [&keptFirm](const monitor::RefreshContext& c) {
            keptFirm.expect(c.changed, c.marginsRewritten, c.leftOut);
        };
        s.exchangeSummary = [&](const monitor::RefreshContext& c) {
            firm = keptFirm.read(c.db, tradingCodeBasis);
        };
        LiveMarginRefresh incremental(db(), status, s);
        RefreshRequest r = request();
        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE(QStringLiteral("seed %1, step %2").arg(seed).arg(step).toStdString());
            // Mostly new trades, the refresh's everyday case; now and then anything else.
            const int change = pick(19);
            if (change < 8) {
                addTrades(rng, 1 + pick(6));
            } else if (change == 8) {  // a trade re-assigned to another client
                db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET CLIENTCODE = :c WHERE ROW_ID = :id"),
                          {{":c", kAccounts[pick(std::size(kAccounts))].client}, {":id", someTrade(rng)}});
            } else if (change == 9) {  // a trade cancelled
                db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE ROW_ID = :id"),
                          {{":id", someTrade(rng)}});
            } else if (change == 10) {  // prices move
                db().exec(
                    QStringLiteral(
                        "UPDATE sysadm.fodailyprice SET CLOSPRICE = CLOSPRICE + :d WHERE WDATE = :day"
                        " AND CONTNAME LIKE :name"),
                    {{":d", 1.5 + pick(20)}, {":day", kBusinessDate}, {":name", pick(2) ? "FUT%" : "OPT%"}});
            } else if (change == 11) {  // a new risk-parameter file
                writeRiskFile(300 + 50 * pick(8));
            } else if (change == 12) {  // a changed limit
                db().exec(QStringLiteral("UPDATE sysadm.PARTYMST SET CLLIMIT = :l WHERE PAR_CODE = 'C1'"),
                          {{":l", 1000.0 * (1 + pick(500))}});
            } else if (change == 13) {  // a changed option
                switch (pick(5)) {
                    case 0:
                        r.calcOptionValue = !r.calcOptionValue;
                        break;
                    case 1:
                        r.scope = pick(3) ? RefreshScope::All : RefreshScope::MarginOnly;
                        break;
                    case 2:
                        r.tradingCodeBasis = !r.tradingCodeBasis;
                        break;
                    case 3:
                        r.optPlClient = r.optPlClient == QLatin1String("Y") ? "N" : "Y";
                        break;
                    default:
                        r.optPl = r.optPl == QLatin1String("SAMEDAY") ? "DAILYMTM" : "SAMEDAY";
                        break;
                }
            } else if (change == 16) {  // a ledger entry
                db().exec(
                    QStringLiteral(
                        "INSERT INTO sysadm.partytrn (PARTY_CD, CREDIT, DEBIT) VALUES (:c, :cr, 0)"),
                    {{":c", kAccounts[pick(std::size(kAccounts))].client}, {":cr", 500.0 * (1 + pick(40))}});
            } else if (change == 17) {  // an exposure percentage
                db().exec(QStringLiteral("UPDATE sysadm.FOMTMPER SET MTMVALPER = :p WHERE INSTRUMENT = :i"),
                          {{":p", 2.0 + pick(6)}, {":i", pick(2) ? "NIFTY" : "ABC"}});
            } else if (change == 18) {  // the client master: a new client with a limit, or one gone
                if (pick(2))
                    db().exec(
                        QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, CLLIMIT) VALUES (:c, :l)"),
                        {{":c", QStringLiteral("C%1").arg(20 + pick(5))}, {":l", 2500.0 * (1 + pick(9))}});
                else
                    db().exec(QStringLiteral("DELETE FROM sysadm.PARTYMST WHERE PAR_CODE = :c"),
                              {{":c", kAccounts[pick(std::size(kAccounts))].client}});
            } else {  // trades and prices between two refreshes
                addTrades(rng, 1 + pick(3));
                db().exec(QStringLiteral(
                              "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                              " CLOSPRICE) VALUES (:day, :name, 0, 'FX', :p)"),
                          {{":day", kBusinessDate},
                           {":name", contractName("FUTSTK", "ABC", kNear1)},
                           {":p", 1100.0 + pick(200)}});
            }
            tradingCodeBasis = pick(2) == 0;
            expectSameAsWhole(incremental, r);
            EXPECT_EQ(firmFigures(firm),
                      firmFigures(monitor::exchangesummary::ReadFirmMargins(db(), tradingCodeBasis)));
            if (HasFailure()) return;
        }
        addedReads += incremental.keptTradeSums().addedReads();
        partialFirmReads += keptFirm.partialReads();
    }
    // Most steps took the kept sums: the equality above is about them.
    EXPECT_GT(addedReads, kSteps * static_cast<int>(seeds.size()) / 3);
    EXPECT_GT(partialFirmReads, 0) << "the summary's kept figures were compared";
}

// What makes the next refresh read every trade again, and what lets it add the new ones only.
TEST_P(IncrementalRefreshTest, AChangeTheSumsCannotFollowMakesAWholeRead) {
    struct Case {
        const char* name;
        std::function<void(RefreshRequest&)> change;
        bool wholeRead;
    };
    const Case cases[] = {
        {"nothing", [](RefreshRequest&) {}, false},
        {"new trades",
         [this](RefreshRequest&) {
             std::mt19937 rng(1);
             addTrades(rng, 5);
         },
         false},
        {"a new risk-parameter file", [this](RefreshRequest&) { writeRiskFile(350); }, false},
        {"a trade re-assigned",
         [this](RefreshRequest&) {
             db().exec(
                 QStringLiteral("UPDATE sysadm.fotrnmast SET CLIENTCODE = 'C9' WHERE CLIENTCODE = 'C1'"));
         },
         true},
        {"a trade's SMS flag set",
         [this](RefreshRequest&) {
             db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET SMS_SEND = 'Y' WHERE CLIENTCODE = 'C1'"));
         },
         false},
        {"a trade deleted",
         [this](RefreshRequest&) {
             db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE CLIENTCODE = 'C2'"));
         },
         true},
        // The sums keep the quantities a price values: a moved price revalues them.
        {"a price moved",
         [this](RefreshRequest&) {
             db().exec(QStringLiteral("UPDATE sysadm.fodailyprice SET CLOSPRICE = CLOSPRICE + 1"));
         },
         false},
        // Nothing shows a change without them: the refresh reads every trade until the start-up
        // makes them again.
        {"the change triggers dropped",
         [this](RefreshRequest&) {
             db().exec(isSqlite() ? QStringLiteral("DROP TRIGGER sysadm.fotrnmast_changed_upd")
                                  : QStringLiteral("DROP TRIGGER fotrnmast_changed_upd ON sysadm.fotrnmast"));
         },
         true},
        {"a setting changed", [](RefreshRequest& r) { r.optPl = QStringLiteral("SAMEDAY"); }, true},
        {"an option changed", [](RefreshRequest& r) { r.tradingCodeBasis = true; }, true},
        {"the business date", [](RefreshRequest& r) { r.businessDate = QStringLiteral("27-07-2022"); }, true},
        // Another connection's insert that took its ROW_ID before one that committed first.
        {"a trade committed under a lower ROW_ID",
         [this](RefreshRequest&) {
             db().exec(
                 QStringLiteral(
                     "INSERT INTO sysadm.fotrnmast (ROW_ID, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                     " STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY, TRADEPRICE, CLIENTCODE, ORGCLIENTID,"
                     " TRADESTATUS) SELECT :gap, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, "
                     "STRIKEPRICE,"
                     " OPTIONTYPE, SECURITYNAME, TRN_QTY, TRADEPRICE, CLIENTCODE, ORGCLIENTID, TRADESTATUS"
                     " FROM sysadm.fotrnmast WHERE ROW_ID = (SELECT MAX(ROW_ID) FROM sysadm.fotrnmast)"),
                 {{":gap", gap}});
         },
         true},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 4);
    // A ROW_ID left free below the others, before the refresh watches the table.
    gap = db().scalar(QStringLiteral("SELECT MIN(ROW_ID) + 1 FROM sysadm.fotrnmast")).toLongLong();
    db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE ROW_ID = :gap"), {{":gap", gap}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        schema::tradechanges::ensure(db());
        LiveMarginRefresh incremental(db(), status, stages());
        RefreshRequest r = request();
        r.incremental = true;
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        c.change(r);
        const int wholeReads = incremental.keptTradeSums().wholeReads();
        expectSameAsWhole(incremental, r);
        EXPECT_EQ(incremental.keptTradeSums().wholeReads() - wholeReads, c.wholeRead ? 1 : 0);
        EXPECT_EQ(incremental.keptTradeSums().addedReads(), c.wholeRead ? 0 : 1);
    }
}

// Whom a run names as changed: everyone after a whole read of the trades; after a read of the
// added trades, the clients (and with the trading-code basis the pseudo-clients) of the trades
// that count and the holders of a contract whose price moved, and no one else.
TEST_P(IncrementalRefreshTest, AnIncrementalRunNamesTheClientsItsTradesReach) {
    const auto open = [](const char* client, const char* trading) {
        return refreshtest::Trade{client, "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 50, trading};
    };
    // A future of its own, priced on the business date, held by C3 alone.
    const refreshtest::Trade held{
        "C3", "FUTSTK", "XYZ", kNear1, std::nullopt, "FX", -75, "C3", kBusinessDate.addDays(-2)};
    const auto priceHeld = [this, &held](double price) {
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE CONTNAME = :n"),
                  {{":n", contractName(held.instrument, held.symbol, held.expiry)}});
        db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                 " CLOSPRICE) VALUES (:d, :n, 0, 'FX', :p)"),
                  {{":d", kBusinessDate},
                   {":n", contractName(held.instrument, held.symbol, held.expiry)},
                   {":p", price}});
    };
    struct Case {
        const char* name;
        bool tradingCodeBasis;
        std::vector<refreshtest::Trade> trades;
        std::function<void()> otherChange;
        QString changed;
    };
    const Case cases[] = {
        {"nothing new", false, {}, {}, ""},
        {"trades of two clients", false, {open("C1", "C1"), open("C2", "C2"), open("C1", "C1")}, {}, "C1,C2"},
        {"a trade without a client code", false, {open(nullptr, "C5")}, {}, "(null)"},
        {"a pseudo-client's trade", true, {open("C8", "C1")}, {}, "*#C1#*,C8"},
        {"a trade with no trading code", true, {open("C6", nullptr)}, {}, "*#M001#*,C6"},
        {"a trade in an expired contract, not of the day",
         false,
         {refreshtest::Trade{"C3", "FUTIDX", "NIFTY", QDate(2022, 6, 30), std::nullopt, "FX", 50, "C3",
                             kBusinessDate.addDays(-30)}},
         {},
         ""},
        {"a price moved", false, {open("C1", "C1")}, [&priceHeld] { priceHeld(512.35); }, "C1,C3"},
        {"a price written again as it was", false, {}, [&priceHeld] { priceHeld(512.35); }, ""},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 5);
    addTrade(db(), held);
    priceHeld(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList named;
        monitor::RefreshStages s = stages();
        s.marginLogAndPeak = [&named](const monitor::RefreshContext& context) {
            named.clear();
            if (!context.changed || context.changed->everyone()) {
                named << QStringLiteral("everyone");
                return;
            }
            for (const monitor::ClientCode& code : context.changed->codes())
                named << (code ? QString::fromStdString(*code) : QStringLiteral("(null)"));
        };
        LiveMarginRefresh incremental(db(), status, s);
        RefreshRequest r = request();
        r.tradingCodeBasis = c.tradingCodeBasis;
        r.incremental = true;
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        EXPECT_EQ(named.join(QLatin1Char(',')), QStringLiteral("everyone"));
        for (const refreshtest::Trade& t : c.trades) addTrade(db(), t);
        if (c.otherChange) c.otherChange();
        expectSameAsWhole(incremental, r);
        EXPECT_EQ(named.join(QLatin1Char(',')), c.changed);
    }
}

// Many clients' positions, and runs one after another on the same kept sums whose trades reach
// a few of them (their rows replaced among many others'), then most of them, then a few again;
// then a run after another refresh of the database wrote the tables. The tables equal a whole
// rebuild's (between the first runs no whole refresh writes them).
TEST_P(IncrementalRefreshTest, TheRowsOfAFewClientsAmongManyAreReplacedAsAWholeRunWritesThem) {
    const auto future = [](const QString& client, double quantity) {
        return refreshtest::Trade{client, "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", quantity, client};
    };
    const auto option = [](const QString& client, double quantity) {
        return refreshtest::Trade{client, "OPTIDX", "NIFTY", kNear1, 24000.0, "CE", quantity, client};
    };
    const auto many = [](int from, int to) {
        QStringList clients;
        for (int i = from; i < to; ++i) clients << QStringLiteral("M%1").arg(i);
        return clients;
    };
    const std::vector<std::vector<refreshtest::Trade>> runs = {
        {option("M3", 25)},                                        // a client's new contract
        {future("M7", -50)},                                       // a position closed
        {future("NEW", 75)},                                       // a client's first trade
        {future("M3", 25), option("M3", -25), future("M11", 25)},  // two clients, one twice
        {future(QString(), 25)},                                   // no client code
        {future(QString(), -25)},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 6);
    for (const QString& client : many(0, 60)) {
        addTrade(db(), future(client, 50));
        addTrade(db(), option(client, -25));
    }
    LiveMarginRefresh incremental(db(), status, stages());
    RefreshRequest r = request();
    r.incremental = true;
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    for (const std::vector<refreshtest::Trade>& trades : runs) {
        for (const refreshtest::Trade& t : trades) addTrade(db(), t);
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    }
    for (const QString& client : many(0, 50)) addTrade(db(), option(client, 25));
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    addTrade(db(), future(QStringLiteral("M5"), 25));
    expectSameAsWhole(incremental, r);
    addTrade(db(), future(QStringLiteral("M9"), 25));
    expectSameAsWhole(incremental, r);
    EXPECT_EQ(incremental.keptTradeSums().wholeReads(), 1);
    EXPECT_EQ(incremental.keptTradeSums().addedReads(), static_cast<int>(runs.size()) + 3);
}

// The rows a test's own triggers count as inserted into some of the refresh's tables since the
// last reset (a row the refresh replaces is deleted and inserted again): what a run wrote.
class WrittenRows {
public:
    WrittenRows(db::Database& db, const QStringList& tables) : db_(db) {
        const bool sqlite = db.backend() == db::Backend::Sqlite;
        db.exec(QStringLiteral("CREATE TABLE sysadm.TEST_WRITTEN (TABLE_NAME VARCHAR(30), WRITTEN INTEGER)"));
        if (!sqlite)
            db.exec(QStringLiteral(
                "CREATE FUNCTION sysadm.test_written() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN"
                " UPDATE sysadm.TEST_WRITTEN SET WRITTEN = WRITTEN + (SELECT COUNT(*) FROM new_rows)"
                " WHERE TABLE_NAME = TG_TABLE_NAME; RETURN NULL; END $body$"));
        for (const QString& table : tables) {
            db.exec(QStringLiteral("INSERT INTO sysadm.TEST_WRITTEN (TABLE_NAME, WRITTEN) VALUES (:t, 0)"),
                    {{":t", table.toLower()}});
            db.exec(sqlite ? QStringLiteral("CREATE TRIGGER sysadm.%1_written AFTER INSERT ON %1 BEGIN UPDATE"
                                            " TEST_WRITTEN SET WRITTEN = WRITTEN + 1 WHERE TABLE_NAME ="
                                            " lower('%1'); END")
                                 .arg(table)
                           : QStringLiteral("CREATE TRIGGER %1_written AFTER INSERT ON sysadm.%1 REFERENCING"
                                            " NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION"
                                            " sysadm.test_written()")
                                 .arg(table));
        }
    }
    void reset() { db_.exec(QStringLiteral("UPDATE sysadm.TEST_WRITTEN SET WRITTEN = 0")); }
    int rows(const QString& table) {
        return db_
            .scalar(QStringLiteral("SELECT WRITTEN FROM sysadm.TEST_WRITTEN WHERE TABLE_NAME = :t"),
                    {{":t", table.toLower()}})
            .toInt();
    }

private:
    db::Database& db_;
};

// The online cycle's trade import and the refresh after it: an import of new trades of known
// clients leaves the refresh incremental, reading the added trades alone and writing only the rows
// of the clients they reach, and the tables equal a whole run's; an import that posts nothing
// leaves every row as it was.
TEST_P(IncrementalRefreshTest, ARefreshAfterATradeImportWritesOnlyTheRowsOfTheClientsItReached) {
    testsupport::createTables(db(), {schema::fobranchfileTable()});
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 10);
    QTemporaryDir dir;
    QList<testsupport::TradeLine> file;
    const auto importFile = [&] {
        QFile out(dir.filePath(QStringLiteral("trade.txt")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(testsupport::tradeFile(file));
        out.close();
        monitor::TradeImportRequest request;
        request.tradeFile = out.fileName();
        request.businessDate = kBusinessDate;
        request.proCode = QStringLiteral("PRO");
        request.logFolder = dir.path();
        monitortest::StatusRecorder importStatus;
        const monitor::TradeImportResult result =
            monitor::TradeImporter(db()).FOimport(request, importStatus);
        ASSERT_EQ(result.outcome, monitor::TradeImportResult::Outcome::Imported) << qPrintable(result.error);
    };
    const auto trade = [](int number, const char* client, const char* buySell) {
        return testsupport::TradeLine()
            .tradeNo(QByteArray::number(number))
            .orderNo(QByteArray::number(number))
            .client(client)
            .expiry("25AUG2022")
            .buySell(buySell)
            .qty("25");
    };
    // The first import also gives the client master the codes of the day's trades it lacks.
    file << trade(1, "C3", "1");
    importFile();
    LiveMarginRefresh incremental(db(), status, stages());
    RefreshRequest r = request();
    r.incremental = true;
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    const QStringList tables = {"MARGIN_TRN", "FOMARG", "livemargin"};
    const QStringList clientColumns = {"CLIENTCODE", "CLIENTCODE", "CLIENTCD"};
    WrittenRows written(db(), tables);

    struct Case {
        const char* name;
        QList<testsupport::TradeLine> added;
        QStringList reached;
    };
    QList<testsupport::TradeLine> tenTrades;
    for (int i = 0; i < 10; ++i) tenTrades << trade(100 + i, i % 2 ? "C1" : "C2", i % 3 ? "1" : "2");
    const Case cases[] = {
        {"ten trades of two clients", tenTrades, {"C1", "C2"}},
        {"the same file again", {}, {}},
        {"a trade of another client", {trade(200, "C4", "2")}, {"C4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file += c.added;
        importFile();
        written.reset();
        const int addedReads = incremental.keptTradeSums().addedReads();
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        EXPECT_EQ(incremental.keptTradeSums().addedReads(), addedReads + 1) << "an incremental run";
        for (int t = 0; t < tables.size(); ++t) {
            SCOPED_TRACE(tables[t].toStdString());
            int reachedRows = 0;
            for (const QString& client : c.reached)
                reachedRows += db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.%1 WHERE %2 = :c")
                                               .arg(tables[t], clientColumns[t]),
                                           {{":c", client}})
                                   .toInt();
            EXPECT_EQ(reachedRows > 0, !c.reached.isEmpty());
            EXPECT_EQ(written.rows(tables[t]), reachedRows);
            EXPECT_LT(reachedRows, count(db(), QStringLiteral("sysadm.") + tables[t]));
        }
        const QStringList kept = refreshTables();
        LiveMarginRefresh whole(db(), status, stages());
        RefreshRequest wholeRequest = r;
        wholeRequest.incremental = false;
        ASSERT_EQ(whole.run(wholeRequest).outcome, RefreshOutcome::Done);
        EXPECT_EQ(lines(kept), lines(refreshTables()));
    }
}

// The day's prices changed by another connection between two runs, each way a row can change:
// only the trades' holders of a contract whose rows changed are valued again, and the tables
// equal a whole rebuild's.
TEST_P(IncrementalRefreshTest, PricesAnotherConnectionWritesReachTheRun) {
    const QString future = contractName("FUTIDX", "NIFTY", kNear1);
    const QString option = contractName("OPTIDX", "NIFTY", kNear1);
    struct Case {
        const char* name;
        const char* statement;  // :future, :option, :today and :previous bound
    };
    const Case cases[] = {
        {"a close moved",
         "UPDATE sysadm.fodailyprice SET CLOSPRICE = CLOSPRICE + 2.5 WHERE CONTNAME = :future"},
        {"a second, higher row of the day",
         "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE)"
         " VALUES (:today, :future, 0, 'FX', 99999)"},
        {"the higher row gone", "DELETE FROM sysadm.fodailyprice WHERE CLOSPRICE = 99999"},
        {"the day's rows of a contract gone: the previous close stands",
         "DELETE FROM sysadm.fodailyprice WHERE CONTNAME = :option AND WDATE = :today"},
        {"a row moved to the previous close",
         "UPDATE sysadm.fodailyprice SET WDATE = :previous WHERE CONTNAME = :future AND WDATE = :today"},
        {"a row given another contract's name",
         "UPDATE sysadm.fodailyprice SET CONTNAME = :option, STRIKEPRICE = 24000, OPTIONTYPE = 'CE'"
         " WHERE CONTNAME = :future AND WDATE = :previous"},
        {"a close emptied", "UPDATE sysadm.fodailyprice SET CLOSPRICE = NULL WHERE CONTNAME = :option"},
        {"a strike changed", "UPDATE sysadm.fodailyprice SET STRIKEPRICE = 24500 WHERE CONTNAME = :option"},
        {"every row gone", "DELETE FROM sysadm.fodailyprice"},
        {"a row back",
         "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE)"
         " VALUES (:previous, :future, NULL, 'XX', 23000)"},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 8);
    std::mt19937 rng(8);
    LiveMarginRefresh incremental(db(), status, stages());
    RefreshRequest r = request();
    r.incremental = true;
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->exec(QString::fromLatin1(c.statement), {{":future", future},
                                                       {":option", option},
                                                       {":today", kBusinessDate},
                                                       {":previous", kBusinessDate.addDays(-1)}});
        addTrades(rng, 2);
        expectSameAsWhole(incremental, r);
    }
    EXPECT_EQ(incremental.keptTradeSums().wholeReads(), 1);
    EXPECT_EQ(incremental.keptTradeSums().addedReads(), static_cast<int>(std::size(cases)));
}

// A run that read only the added trades while a later stage must compute every client (another
// input changed, or the SPAN stage cannot keep the other clients' rows) hands every client on:
// the tables equal a whole rebuild's, and the run after it computes only the changed ones again.
TEST_P(IncrementalRefreshTest, TradesAddedToARunThatComputesEveryoneReachEveryone) {
    struct Case {
        const char* name;
        QTime start;  // of the clock on the business date
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a limit changed", QTime(10, 0),
         [this] {
             db().exec(QStringLiteral("UPDATE sysadm.PARTYMST SET CLLIMIT = 98765 WHERE PAR_CODE = 'C1'"));
         }},
        {"a new risk-parameter file", QTime(10, 0), [this] { writeRiskFile(450); }},
        // An expiry on the business date is near at midnight sharp and past a second later.
        {"the near expiries moved", QTime(0, 0), [this] { clock.time = clock.time.addSecs(1); }},
        {"a margin table lost a column", QTime(10, 0),
         [this] { db().exec(QStringLiteral("ALTER TABLE sysadm.FOMARG1 DROP COLUMN FLAG1")); }},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 9);
    std::mt19937 rng(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.time = {kBusinessDate, c.start};
        bool everyone = false;
        monitor::RefreshStages s = stages();
        s.marginLogAndPeak = [&everyone](const monitor::RefreshContext& context) {
            everyone = !context.changed || context.changed->everyone();
        };
        LiveMarginRefresh incremental(db(), status, s);
        RefreshRequest r = request();
        r.incremental = true;
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        addTrades(rng, 3);
        c.change();
        expectSameAsWhole(incremental, r);
        EXPECT_TRUE(everyone);
        addTrades(rng, 3);
        expectSameAsWhole(incremental, r);
        EXPECT_FALSE(everyone);
        EXPECT_EQ(incremental.keptTradeSums().wholeReads(), 1) << "the trades added were read alone";
        EXPECT_EQ(incremental.keptTradeSums().addedReads(), 2);
    }
}

// A moved price alone that leaves a client out (its figures no longer fit their columns), and
// then lets it back in: the client's SPAN rows go and come back as a whole run's do, though its
// positions never changed.
TEST_P(IncrementalRefreshTest, AClientAPriceLeavesOutAndLetsBackHasTheRowsOfAWholeRun) {
    const refreshtest::Trade held{
        "C9", "FUTIDX", "NIFTY", kNear2, std::nullopt, "FX", 50, "C9", kBusinessDate.addDays(-2)};
    const QString contract = contractName(held.instrument, held.symbol, held.expiry);
    const auto price = [this, &contract](double p) { priceFuture(contract, p); };
    struct PriceStep {
        const char* name;
        double price;
        bool leftOut;  // C9 is left out
    };
    const PriceStep steps[] = {{"beyond the columns", 9e11, true},
                               {"back", 512.35, false},
                               {"beyond again", 8e11, true},
                               {"beyond still, another price", 7e11, true},
                               {"back again", 500, false}};
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 7);
    addTrade(db(), held);
    price(500);
    LiveMarginRefresh incremental(db(), status, stages());
    RefreshRequest r = request();
    r.incremental = true;
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    for (const PriceStep& step : steps) {
        SCOPED_TRACE(step.name);
        price(step.price);
        const monitor::RefreshResult result = runBesideWhole(incremental, r);
        EXPECT_EQ(result.leftOut.contains(QStringLiteral("C9")), step.leftOut);
    }
}

// A benefit client's rows after changes that reach it in different ways: a moved price alone
// (its positions and SPAN rows stand, and so does its benefit), a price that leaves it out and
// one that lets it back, its own trade, another client's trade. The benefit of a run that
// computes some clients takes only the positions of the clients whose SPAN rows were written
// again; every table must equal a whole run's all the same.
TEST_P(IncrementalRefreshTest, ABenefitClientReachedOnlyByAPriceKeepsTheRowsOfAWholeRun) {
    const refreshtest::Trade held{
        "C1", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 500, "C1", kBusinessDate.addDays(-2)};
    const QString contract = contractName(held.instrument, held.symbol, held.expiry);
    const auto price = [this, &contract](double p) { priceFuture(contract, p); };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool leftOut;  // C1 is left out
    };
    const Step steps[] = {
        {"its price moved", [&price] { price(24100.5); }, false},
        {"its price beyond the columns", [&price] { price(9e11); }, true},
        {"its price back", [&price] { price(24050); }, false},
        {"its own trade",
         [this] {
             addTrade(db(), {"C1", "FUTIDX", "NIFTY", kNear2, std::nullopt, "FX", -250, "C1"});
         },
         false},
        {"its price moved again", [&price] { price(23990.25); }, false},
        {"another client's trade",
         [this] {
             addTrade(db(), {"C3", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 75, "C3"});
         },
         false},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 8);
    addTrade(db(), held);
    price(24000);
    LiveMarginRefresh incremental(db(), status, stages());
    RefreshRequest r = request();
    r.incremental = true;
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    const auto benefitRows = [this] {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.SYMBOLMARGIN_BEN WHERE CLIENTCD = 'C1'"))
            .toLongLong();
    };
    ASSERT_GT(benefitRows(), 0) << "the benefit client has rows to keep";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const monitor::RefreshResult result = runBesideWhole(incremental, r);
        EXPECT_EQ(result.leftOut.contains(QStringLiteral("C1")), step.leftOut);
        EXPECT_EQ(benefitRows() == 0, step.leftOut) << "the tables now equal the incremental run's";
    }
}

// With the setting off the refresh keeps nothing, and drops what an earlier run kept.
TEST_P(IncrementalRefreshTest, OffKeepsNothing) {
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 6);
    LiveMarginRefresh refresh(db(), status, stages());
    RefreshRequest r = request();
    ASSERT_EQ(refresh.run(r).outcome, RefreshOutcome::Done);
    EXPECT_FALSE(refresh.keptTradeSums().holdsSums());
    EXPECT_EQ(refresh.keptTradeSums().wholeReads(), 0);
    r.incremental = true;
    ASSERT_EQ(refresh.run(r).outcome, RefreshOutcome::Done);
    EXPECT_TRUE(refresh.keptTradeSums().holdsSums());
    r.incremental = false;
    ASSERT_EQ(refresh.run(r).outcome, RefreshOutcome::Done);
    EXPECT_FALSE(refresh.keptTradeSums().holdsSums());
    EXPECT_EQ(refresh.keptTradeSums().wholeReads(), 1);
}

// Every input besides the trades and prices, when it changes, makes the next run a whole one for
// every stage, and the run after it may take what that run computed again; the tables equal a
// whole rebuild's each time.
TEST_P(IncrementalRefreshTest, AnyOtherInputChangedMakesTheNextRunWhole) {
    struct Case {
        const char* name;
        std::function<void(RefreshRequest&, LiveMarginRefresh&)> change;
        bool whole;
        bool staysWhole = false;  // until the start-up mends what is missing
    };
    const auto sql = [this](const char* statement) {
        return [this, statement](RefreshRequest&, LiveMarginRefresh&) {
            db().exec(QString::fromLatin1(statement));
        };
    };
    const Case cases[] = {
        {"nothing", [](RefreshRequest&, LiveMarginRefresh&) {}, false},
        {"new trades",
         [this](RefreshRequest&, LiveMarginRefresh&) {
             std::mt19937 rng(2);
             addTrades(rng, 5);
         },
         false},
        {"a new risk-parameter file", [this](RefreshRequest&, LiveMarginRefresh&) { writeRiskFile(350); },
         true},
        {"an exposure percentage", sql("UPDATE sysadm.FOMTMPER SET MTMVALPER = MTMVALPER + 1"), true},
        {"an out-of-the-money series",
         sql("INSERT INTO sysadm.OTM_POSITION (INSTRU, SYM, STRK, CALLPUT) VALUES ('OPTIDX', 'NIFTY', 24500, "
             "'CE')"),
         true},
        {"a limit", sql("UPDATE sysadm.PARTYMST SET CLLIMIT = 123456 WHERE PAR_CODE = 'C1'"), true},
        {"a client added", sql("INSERT INTO sysadm.PARTYMST (PAR_CODE, CLLIMIT) VALUES ('C7', 5000)"), true},
        {"a ledger entry",
         sql("INSERT INTO sysadm.partytrn (PARTY_CD, CREDIT, DEBIT) VALUES ('C3', 0, 7500)"), true},
        {"a holding", sql("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('C1', 100000)"), true},
        {"an index basket",
         sql("INSERT INTO sysadm.crossmargin (INDEX1, SYMBOL, UNITS) VALUES ('NIFTY', 'ABC', 2)"), true},
        {"a contract",
         sql("INSERT INTO sysadm.CONTRACTS (INSTRUMENT_TYPE, SYMBOL, CONTNAME, LOTSIZE) VALUES ('FUTSTK', "
             "'XYZ',"
             " 'FUTSTKXYZ', 100)"),
         true},
        {"the company name",
         [](RefreshRequest& r, LiveMarginRefresh&) { r.companyName = QStringLiteral("OTHER"); }, true},
        {"all codes as PRO", [](RefreshRequest& r, LiveMarginRefresh&) { r.allCodesAsPro = true; }, true},
        {"save for comparison", [](RefreshRequest& r, LiveMarginRefresh&) { r.saveForComparison = true; },
         true},
        {"the business date",
         [](RefreshRequest& r, LiveMarginRefresh&) { r.businessDate = QStringLiteral("27-07-2022"); }, true},
        // The whole run beside it has the stages' own settings: one the tables do not show.
        {"the client left out of the peak",
         [](RefreshRequest&, LiveMarginRefresh& refresh) {
             monitor::RefreshStages s =
                 monitor::computingStages({QStringLiteral("C1"), QStringLiteral("C2")}, QStringLiteral("C3"));
             s.marginLogAndPeak = {};
             refresh.setStages(s);
         },
         true},
        {"a day later on the clock",
         [this](RefreshRequest&, LiveMarginRefresh&) { clock.time = clock.time.addDays(1); }, true},
        {"another connection's ledger entry",
         [this](RefreshRequest&, LiveMarginRefresh&) {
             const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
             other->exec(QStringLiteral("UPDATE sysadm.partytrn SET CREDIT = CREDIT + 1"));
         },
         true},
        {"a change trigger dropped",
         [this](RefreshRequest&, LiveMarginRefresh&) {
             db().exec(isSqlite() ? QStringLiteral("DROP TRIGGER sysadm.partytrn_inputs_ins")
                                  : QStringLiteral("DROP TRIGGER partytrn_inputs_ins ON sysadm.partytrn"));
         },
         true, true},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        schema::inputchanges::ensure(db());
        clock.time = {kBusinessDate, QTime(10, 0)};
        LiveMarginRefresh incremental(db(), status, stages());
        RefreshRequest r = request();
        r.incremental = true;
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        const monitor::KeptRefreshInputs& inputs = incremental.keptInputs();
        EXPECT_EQ(inputs.changedRuns(), 1) << "nothing kept before the first run";
        c.change(r, incremental);
        expectSameAsWhole(incremental, r);
        EXPECT_EQ(inputs.changedRuns(), c.whole ? 2 : 1);
        expectSameAsWhole(incremental, r);
        EXPECT_EQ(inputs.changedRuns(), (c.whole ? 2 : 1) + (c.staysWhole ? 1 : 0));
        EXPECT_EQ(inputs.unchangedRuns(), (c.whole ? 0 : 1) + (c.staysWhole ? 0 : 1));
    }
}

// A change of the ledger or the client master makes the next run whole and is read; the runs
// after it that compute only the clients new trades reach take the changed balance or limit from
// what that run kept.
TEST_P(IncrementalRefreshTest, AChangedBalanceOrLimitHoldsForTheRunsAfter) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a ledger entry",
         [this] {
             db().exec(QStringLiteral(
                 "INSERT INTO sysadm.partytrn (PARTY_CD, CREDIT, DEBIT) VALUES ('C3', 0, 7500)"));
         }},
        {"another connection's ledger entry",
         [this] {
             const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
             other->exec(QStringLiteral(
                 "INSERT INTO sysadm.partytrn (PARTY_CD, CREDIT, DEBIT) VALUES ('C3', 1250.75, 0)"));
         }},
        {"a limit",
         [this] {
             db().exec(QStringLiteral("DELETE FROM sysadm.PARTYMST WHERE PAR_CODE = 'C3'"));
             db().exec(
                 QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, CLLIMIT) VALUES ('C3', 98765)"));
         }},
    };
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 9);
    std::mt19937 rng(9);
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        LiveMarginRefresh incremental(db(), status, stages());
        RefreshRequest r = request();
        expectSameAsWhole(incremental, r);
        change();
        expectSameAsWhole(incremental, r);
        EXPECT_EQ(incremental.keptInputs().changedRuns(), 2);
        // A trade of C3's: the next run computes C3 (and whoever else the trades reach) alone.
        db().exec(
            QStringLiteral(
                "INSERT INTO sysadm.fotrnmast (TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, OPTIONTYPE,"
                " SECURITYNAME, TRN_QTY, TRADEPRICE, CLIENTCODE, ORGCLIENTID, TRADESTATUS)"
                " VALUES (:d, 'FUTIDX', 'NIFTY', :e, 'FX', :n, 50, 23990, 'C3', 'C3', '11')"),
            {{":d", kBusinessDate}, {":e", kNear1}, {":n", contractName("FUTIDX", "NIFTY", kNear1)}});
        expectSameAsWhole(incremental, r);
        addTrades(rng, 3);
        expectSameAsWhole(incremental, r);
        EXPECT_EQ(incremental.keptInputs().unchangedRuns(), 2);
        // The trade sums are the kept ones from the second run on (they watch the trades alone).
        EXPECT_EQ(incremental.keptTradeSums().addedReads(), 3);
    }
}

// What a run read of the other inputs is kept only once it has committed: a run that fails keeps
// nothing, and the run after it is a whole one.
TEST_P(IncrementalRefreshTest, AFailedRunKeepsNoInputs) {
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 7);
    LiveMarginRefresh refresh(db(), status, stages());
    RefreshRequest r = request();
    r.incremental = true;
    ASSERT_EQ(refresh.run(r).outcome, RefreshOutcome::Done);
    EXPECT_TRUE(refresh.keptInputs().holdsInputs());

    monitor::RefreshStages failing = stages();
    failing.clientLiveMargin = [](const monitor::RefreshContext&) {
        throw std::runtime_error("the stage failed");
    };
    refresh.setStages(failing);
    db().exec(QStringLiteral("UPDATE sysadm.PARTYMST SET CLLIMIT = 99"));
    EXPECT_EQ(refresh.run(r).outcome, RefreshOutcome::Failed);
    EXPECT_FALSE(refresh.keptInputs().holdsInputs());

    refresh.setStages(stages());
    expectSameAsWhole(refresh, r);
    expectSameAsWhole(refresh, r);
    EXPECT_EQ(refresh.keptInputs().changedRuns(), 3);
    EXPECT_EQ(refresh.keptInputs().unchangedRuns(), 1);

    r.incremental = false;
    ASSERT_EQ(refresh.run(r).outcome, RefreshOutcome::Done);
    EXPECT_FALSE(refresh.keptInputs().holdsInputs()) << "off, nothing is kept";
}

// The margin log's peaks in runs that compute some clients, taken from the rows the live margin
// hands on: each run leaves SYSADM.MARGIN_MAX and the log as the same step leaves them reading
// sysadm.livemargin (run first and rolled back, at the same second).
TEST_P(IncrementalRefreshTest, ThePeaksOfTheRowsHandedOnAreThoseOfTheTable) {
    db::Catalogue catalogue(db());
    for (const db::TableDef& table : {schema::livemarginlogTable(), schema::marginMaxTable()})
        if (!catalogue.tableExists(table.name)) testsupport::createTables(db(), {table});
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 17);
    const auto logAndPeaks = [this] {
        return sortedRows(db(), QStringLiteral(
                                    "SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"))
               << sortedRows(db(),
                             QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE, OPT_PREM_MGN, TR_DATE, MTIME"
                                            " FROM sysadm.LIVEMARGINLOG"));
    };
    monitor::RefreshStages s = monitor::computingStages({QStringLiteral("C1"), QStringLiteral("C2")}, {});
    const monitor::RefreshStages::Stage handedOn = s.marginLogAndPeak;
    QStringList fromTable;
    int someClients = 0;
    s.marginLogAndPeak = [&](const monitor::RefreshContext& c) {
        ASSERT_TRUE(c.liveMarginWritten != nullptr && c.liveMarginWritten->has_value());
        if (c.changed != nullptr && !c.changed->everyone()) ++someClients;
        {
            db::Transaction rolledBack(c.db);
            monitor::MarginLog(c.db).run(
                {c.businessDate, c.request.memberId, c.request.companyName, QString()}, c.changed);
            fromTable = logAndPeaks();
        }
        handedOn(c);
    };
    LiveMarginRefresh incremental(db(), status, s);
    RefreshRequest r = request();
    r.incremental = true;
    std::mt19937 rng(17);
    int risen = 0;
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE(QStringLiteral("step %1").arg(step).toStdString());
        if (step % 3 == 2)
            db().exec(
                QStringLiteral("UPDATE sysadm.fodailyprice SET CLOSPRICE = CLOSPRICE + 7 WHERE WDATE = :day"
                               " AND CONTNAME LIKE 'FUT%'"),
                {{":day", kBusinessDate}});
        else
            addTrades(rng, 3);
        clock.time = clock.time.addSecs(step % 4 == 3 ? 0 : 60);  // now and then in the same second
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        EXPECT_EQ(lines(logAndPeaks()), lines(fromTable));
        if (db().scalar(QStringLiteral(
                            "SELECT COUNT(*) FROM sysadm.MARGIN_MAX WHERE MAX_TIME = :t AND CODE <> 'M001'"),
                        {{QStringLiteral(":t"), clock.time}})
                .toInt() > 0)
            ++risen;
    }
    EXPECT_GT(someClients, 5) << "most runs computed some clients";
    EXPECT_GT(risen, 0);
}

// A client's peak recorded later than the clock (another desk's clock ahead) holds its rises back
// until the clock passes it; the run after that weighs every client's peak, so the rise a run
// computing some clients would not see is recorded as a whole run records it. Each run leaves
// SYSADM.MARGIN_MAX as the same step computing everyone leaves it (run first and rolled back).
TEST_P(IncrementalRefreshTest, APeakLaterThanTheClockIsPassedAsAWholeRunPassesIt) {
    db::Catalogue catalogue(db());
    for (const db::TableDef& table : {schema::livemarginlogTable(), schema::marginMaxTable()})
        if (!catalogue.tableExists(table.name)) testsupport::createTables(db(), {table});
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 19);
    const auto peaks = [this] {
        return sortedRows(
            db(), QStringLiteral("SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"));
    };
    monitor::RefreshStages s = monitor::computingStages({QStringLiteral("C1"), QStringLiteral("C2")}, {});
    const monitor::RefreshStages::Stage handedOn = s.marginLogAndPeak;
    QStringList whole;
    QStringList peaksWeighedAlone;  // the runs whose log weighed everyone, computing some clients
    s.marginLogAndPeak = [&](const monitor::RefreshContext& c) {
        {
            db::Transaction rolledBack(c.db);
            monitor::MarginLog(c.db).run(
                {c.businessDate, c.request.memberId, c.request.companyName, QString()});
            whole = peaks();
        }
        if (c.changed != nullptr && !c.changed->everyone() &&
            (c.peakClients == nullptr || c.peakClients->everyone()))
            peaksWeighedAlone << c.now.time().toString();
        handedOn(c);
    };
    LiveMarginRefresh incremental(db(), status, s);
    RefreshRequest r = request();
    r.incremental = true;
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    // The client of the highest peak: its rise above the later row's 1 shows.
    const QStringList byPeak = testsupport::rows(
        db(), QStringLiteral("SELECT CODE FROM sysadm.MARGIN_MAX WHERE CODE <> 'M001' AND MAX_MARGIN > 1"
                             " ORDER BY MAX_MARGIN DESC, CODE"));
    ASSERT_FALSE(byPeak.isEmpty());
    const QString client = byPeak.first();
    db().exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                             " VALUES (:c, :t, 1, 1, 0)"),
              {{":c", client}, {":t", QDateTime(kBusinessDate, QTime(10, 30))}});
    for (const QTime& at : {QTime(10, 5), QTime(10, 20), QTime(10, 31), QTime(10, 40)}) {
        SCOPED_TRACE(at.toString().toStdString());
        clock.time = {kBusinessDate, at};
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        EXPECT_EQ(lines(peaks()), lines(whole));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.MARGIN_MAX WHERE CODE = :c"),
                              {{":c", client}})
                      .toInt(),
                  1);
    }
    EXPECT_EQ(db().scalar(QStringLiteral(
                              "SELECT COUNT(*) FROM sysadm.MARGIN_MAX WHERE CODE = :c AND MAX_TIME = :t"),
                          {{":c", client}, {":t", QDateTime(kBusinessDate, QTime(10, 31))}})
                  .toInt(),
              1)
        << "its peak recorded once the clock passed the later row";
    EXPECT_EQ(incremental.keptInputs().unchangedRuns(), 4) << "no run after the first computed everyone";
    EXPECT_EQ(peaksWeighedAlone, QStringList{QStringLiteral("10:31:00")});
}

// A clock set back behind the day's peaks (a desk's clock put right, another desk's ahead of it)
// changes nothing a run computed: the runs after it compute only the clients their trades reach,
// in every stage and in the day's peaks, and leave the tables as a whole refresh leaves them and
// SYSADM.MARGIN_MAX as the log for every client at their clock leaves it (run first and rolled
// back).
TEST_P(IncrementalRefreshTest, AClockSetBackBehindTheDaysPeaksLeavesTheRunsIncremental) {
    createPeakTables();
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 23);
    const auto peaks = [this] {
        return sortedRows(
            db(), QStringLiteral("SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"));
    };
    monitor::RefreshStages s = monitor::computingStages({QStringLiteral("C1"), QStringLiteral("C2")}, {});
    const monitor::RefreshStages::Stage handedOn = s.marginLogAndPeak;
    QStringList whole;
    int someClients = 0;  // runs whose every stage computed some clients only
    s.marginLogAndPeak = [&](const monitor::RefreshContext& c) {
        {
            db::Transaction rolledBack(c.db);
            monitor::MarginLog(c.db).run(
                {c.businessDate, c.request.memberId, c.request.companyName, QString()});
            whole = peaks();
        }
        if (c.marginsRewritten != nullptr && c.changed != nullptr && !c.changed->everyone() &&
            c.peakClients == c.changed)
            ++someClients;
        handedOn(c);
    };
    LiveMarginRefresh incremental(db(), status, s);
    RefreshRequest r = request();
    r.incremental = true;
    clock.time = {kBusinessDate, QTime(11, 30)};
    ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
    ASSERT_GT(peakRows(QStringLiteral("M001"), QTime(11, 30)), 0);
    std::mt19937 rng(23);
    for (const QTime& at : {QTime(10, 0), QTime(10, 5)}) {
        SCOPED_TRACE(at.toString().toStdString());
        clock.time = {kBusinessDate, at};
        addTrades(rng, 4);
        runBesideWhole(incremental, r);
        EXPECT_EQ(lines(peaks()), lines(whole));
    }
    EXPECT_EQ(someClients, 2);
}

// A run reads the clock once: a peak stored later than the time a run starts at (another desk's
// clock ahead) and passed by the clock before the run's log stage stays ahead of the whole run,
// which logs and records peaks at the time it started with, as the log for every client at that
// time does. The next run, whose clock is past the stored time, weighs every client's peak (its
// other stages computing only what changed) and records the rise the stored row kept back. Each
// run leaves SYSADM.MARGIN_MAX and SYSADM.LIVEMARGINLOG as the log for every client at the run's
// start leaves them (run first and rolled back).
TEST_P(IncrementalRefreshTest, ARunTakesOneClockThoughTheClockMovesOnWhileItRuns) {
    createPeakTables();
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 31);
    const auto logAndPeaks = [this] {
        return sortedRows(db(), QStringLiteral(
                                    "SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"))
               << sortedRows(db(),
                             QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE, OPT_PREM_MGN, TR_DATE, MTIME"
                                            " FROM sysadm.LIVEMARGINLOG"));
    };
    QDateTime startsAt, logsAt;  // the clock as a run starts, and from its log stage on
    monitor::RefreshStages s = monitor::computingStages({QStringLiteral("C1"), QStringLiteral("C2")}, {});
    const monitor::RefreshStages::Stage liveMargin = s.clientLiveMargin;
    s.clientLiveMargin = [&](const monitor::RefreshContext& c) {
        liveMargin(c);
        clock.time = logsAt;
    };
    const monitor::RefreshStages::Stage handedOn = s.marginLogAndPeak;
    QStringList whole;
    bool peaksWeighedAlone = false;  // the log weighed everyone, the other stages some clients
    s.marginLogAndPeak = [&](const monitor::RefreshContext& c) {
        clock.time = startsAt;
        {
            db::Transaction rolledBack(c.db);
            monitor::MarginLog(c.db).run(
                {c.businessDate, c.request.memberId, c.request.companyName, QString()});
            whole = logAndPeaks();
        }
        clock.time = logsAt;
        peaksWeighedAlone = c.changed != nullptr && !c.changed->everyone() &&
                            (c.peakClients == nullptr || c.peakClients->everyone());
        handedOn(c);
    };
    LiveMarginRefresh incremental(db(), status, s);
    RefreshRequest r = request();
    r.incremental = true;
    const auto runAt = [&](const QTime& start, const QTime& log) {
        SCOPED_TRACE(start.toString().toStdString());
        startsAt = {kBusinessDate, start};
        logsAt = {kBusinessDate, log};
        clock.time = startsAt;
        ASSERT_EQ(incremental.run(r).outcome, RefreshOutcome::Done);
        EXPECT_EQ(lines(logAndPeaks()), lines(whole));
    };
    runAt(QTime(10, 0), QTime(10, 0));
    // The client of the highest peak gets a row later than the clock, below its measure.
    const QStringList byPeak = testsupport::rows(
        db(), QStringLiteral("SELECT CODE FROM sysadm.MARGIN_MAX WHERE CODE <> 'M001' AND MAX_MARGIN > 1"
                             " ORDER BY MAX_MARGIN DESC, CODE"));
    ASSERT_FALSE(byPeak.isEmpty());
    const QString client = byPeak.first();
    db().exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                             " VALUES (:c, :t, 1.5, 1.5, 0)"),
              {{":c", client}, {":t", QDateTime(kBusinessDate, QTime(10, 30))}});
    runAt(QTime(10, 5), QTime(10, 5));
    std::mt19937 rng(31);
    addTrades(rng, 4);
    // The clock passes the stored 10:30 after the run has started at 10:20.
    runAt(QTime(10, 20), QTime(10, 31));
    EXPECT_FALSE(peaksWeighedAlone);
    EXPECT_EQ(peakRows(client), 1);
    EXPECT_EQ(peakRows(client, QTime(10, 30)), 1) << "the rise still behind the stored row";
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.LIVEMARGINLOG WHERE MTIME = :t"),
                          {{":t", QStringLiteral("10:31:00")}})
                  .toInt(),
              0)
        << "logged at the run's start";
    addTrades(rng, 4);
    runAt(QTime(10, 40), QTime(10, 40));
    EXPECT_TRUE(peaksWeighedAlone);
    EXPECT_EQ(peakRows(client), 1);
    EXPECT_EQ(peakRows(client, QTime(10, 40)), 1) << "the rise recorded once a run's clock passed the row";
}

BRENIT_DATABASE_TEST_SUITE(IncrementalRefreshTest);

}  // namespace
