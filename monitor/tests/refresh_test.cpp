#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>
#include <optional>

#include "core/base/decimalvariant.h"
#include "core/clock.h"
#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/jobguard.h"
#include "core/jobrunner.h"
#include "monitor/onlinecycle.h"
#include "monitor/refresh/clientlivemargin.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/openpositions.h"
#include "monitor/refresh/refresh.h"
#include "monitor/refresh/spanmargin.h"
#include "monitor/refresh/tradepass.h"
#include "monitor/tests/refreshtestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

using core::Clock;
using core::JobGuard;
using monitor::LiveMarginRefresh;
using monitor::RefreshContext;
using monitor::RefreshOutcome;
using monitor::RefreshRequest;
using monitor::RefreshResult;
using monitor::RefreshScope;
using monitor::RefreshStages;

namespace {

using namespace refreshtest;

// A clock one second further at every reading, so the timing rows sort in the order written.
class TickingClock final : public Clock {
public:
    TickingClock() { Clock::install(this); }
    ~TickingClock() override { Clock::install(nullptr); }
    QDateTime now() const override {
        now_ = now_.addSecs(1);
        return now_;
    }

private:
    mutable QDateTime now_{kBusinessDate, QTime(10, 0)};
};

// The main window's jobs as the online cycle starts them; only the refresh does anything.
class CycleJobs final : public monitor::OnlineJobs {
public:
    monitor::CycleJob tradeImport(monitor::TradeImportVariant) override { return nothing(); }
    monitor::CycleJob rateImport(monitor::RateImportVariant) override { return nothing(); }
    monitor::CycleJob refresh() override {
        return {[this](db::Database&, core::Progress&) {
                    runRefresh();
                    return core::Outcome();
                },
                {}};
    }
    monitor::CycleJob tradeSms() override { return nothing(); }
    std::function<void()> runRefresh;

private:
    static monitor::CycleJob nothing() {
        return {[](db::Database&, core::Progress&) { return core::Outcome(); }, {}};
    }
};

class RecordingStatus final : public monitor::RefreshStatus {
public:
    void setRefreshLabel(const QString& text) override { labels << text; }
    void setSmsTimerEnabled(bool enabled) override { smsTimer << enabled; }
    void repaintGrid() override { ++repaints; }
    QStringList labels;
    QList<bool> smsTimer;
    int repaints = 0;
};

const QStringList kAllTags = {"MARGINTRN_START",  "MARGINTRN_END",  "MARGINTRNUPD_START", "MARGINCAL_END",
                              "MARGINBEN_START:", "MARGINBEN_END:", "LIVEMARGIN_START:",  "LIVEMARGIN_END:",
                              "SHOWONLY_START",   "SHOWONLY_END"};
const QStringList kAllStages = {"benefit", "livemargin", "log", "fillgrid", "sortgrid", "totals", "summary"};

class RefreshTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        const QString nifty = QStringLiteral("NIFTY");
        for (const QDate& expiry : {kNear1, kNear2}) {
            addRisk(db(), {{},
                           nifty,
                           "FUT",
                           expiry,
                           NAN,
                           scenarioValues([](int i) { return i % 2 ? 500.0 : -500.0; }),
                           NAN,
                           1,
                           0,
                           {}});
            addRisk(db(), {"C", nifty, "FUT", expiry, 17000, flat(0), NAN, NAN, NAN, {}});
        }
        addRate(db(), nifty, 3, 5);
        addTrade(db(), {"A1", "FUTIDX", nifty, kNear1, std::nullopt, "FX", 2, "A1"});
        addTrade(db(), {"B1", "FUTIDX", nifty, kNear2, std::nullopt, "FX", -1, "B1"});
    }

    // Stages that record their calls; `fail` names one that throws a database error.
    RefreshStages recordingStages(const QString& fail = {}) {
        const auto stage = [this, fail](const char* name) {
            return [this, fail, name](const RefreshContext& context) {
                calls << QString::fromLatin1(name);
                inTransaction << context.db.inTransaction();
                if (fail == QLatin1String(name))
                    context.db.exec(QStringLiteral("SELECT * FROM sysadm.no_such_table"));
            };
        };
        RefreshStages s;
        s.crossMarginBenefit = stage("benefit");
        s.clientLiveMargin = stage("livemargin");
        s.marginLogAndPeak = stage("log");
        s.fillGrid = stage("fillgrid");
        s.sortGrid = stage("sortgrid");
        s.showGridTotals = stage("totals");
        s.exchangeSummary = stage("summary");
        return s;
    }

    RefreshResult refresh(const RefreshRequest& request, RefreshStages stages) {
        LiveMarginRefresh frame(db(), status, std::move(stages));
        return frame.run(request);
    }

    RefreshRequest request(RefreshScope scope = RefreshScope::All, bool showSaved = false) {
        RefreshRequest r;
        r.businessDate = QStringLiteral("28-07-2022");
        r.memberId = QStringLiteral("M1");
        r.scope = scope;
        r.showSavedData = showSaved;
        return r;
    }

    QStringList tags() {
        return sortedRows(db(), QStringLiteral("SELECT START_TIME, SOFT_OPTION FROM sysadm.performance"));
    }
    QStringList tagNames() {
        QStringList names;
        for (const QString& row : tags()) names << row.section(QLatin1Char('|'), 1);
        return names;
    }

    // Everything the margin stages write.
    QStringList marginTables() {
        QStringList all;
        all << sortedRows(
            db(), QStringLiteral("SELECT CLIENTCODE, SYMBOL, EXPIRYDATE, TRN_QTY FROM sysadm.MARGIN_TRN"));
        all << sortedRows(db(),
                          QStringLiteral("SELECT CLIENTCD, SYMBOL, SPAN, MTMVALUE FROM sysadm.symbolmargin"));
        for (const char* table : {"FOMARG", "FOMARG1"}) {
            if (db::Catalogue(db()).tableExists(QString::fromLatin1(table)))
                all << sortedRows(db(),
                                  QStringLiteral("SELECT CLIENTCODE, SYMBOL, SPAN, EXPO_MGN FROM sysadm.%1")
                                      .arg(QLatin1String(table)));
        }
        return all;
    }

    TickingClock clock;
    testsupport::MessageRecorder messages;
    RecordingStatus status;
    QStringList calls;
    QList<bool> inTransaction;
};

TEST_P(RefreshTest, FullRunInOrderUnderTheGuard) {
    bool guardHeld = false;
    RefreshStages stages = recordingStages();
    stages.marginLogAndPeak = [&](const RefreshContext& context) {
        calls << QStringLiteral("log");
        inTransaction << context.db.inTransaction();
        guardHeld = JobGuard::busy() && JobGuard::currentJob() == monitor::kDataRefreshJob;
    };
    const RefreshResult result = refresh(request(), stages);

    EXPECT_EQ(result.outcome, RefreshOutcome::Done);
    ASSERT_TRUE(result.nearExpiries.has_value());
    EXPECT_EQ(result.nearExpiries->text6, QStringLiteral("25-08-2022"));
    EXPECT_EQ(result.nearExpiries->text26, QStringLiteral("29-09-2022"));
    EXPECT_EQ(result.nearExpiries->text27, QStringLiteral("27-10-2022"));
    EXPECT_EQ(lines(tagNames()), lines(kAllTags));
    EXPECT_EQ(lines(calls), lines(kAllStages));
    EXPECT_EQ(inTransaction, (QList<bool>{true, true, true, true, false, false, false}))
        << "committed after the grid";
    EXPECT_TRUE(guardHeld);
    EXPECT_FALSE(JobGuard::busy());
    EXPECT_EQ(lines(status.labels), "Refreshing....\n");
    EXPECT_EQ(status.smsTimer, (QList<bool>{false, true}));
    EXPECT_EQ(status.repaints, 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(result.report.messages.empty());
    // Near months 1 and 2: 2 long, 1 short; one symbolmargin row per client.
    EXPECT_EQ(
        lines(sortedRows(db(), QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE FROM sysadm.symbolmargin"))),
        "A1|1000|1020\nB1|500|510");

    EXPECT_TRUE(LiveMarginRefresh::check11Enabled(true));
    EXPECT_FALSE(LiveMarginRefresh::check11Enabled(false));
}

TEST_P(RefreshTest, OptionsChooseTheStagesAndTheirTimingRows) {
    struct OptionCase {
        const char* name;
        RefreshScope scope;
        bool showSaved;
        bool stagesPlugged;
        QStringList tags;
        QStringList calls;
        bool marginRebuilt;
    };
    const QStringList noMargin = {"livemargin", "log", "fillgrid", "sortgrid", "totals", "summary"};
    const OptionCase cases[] = {
        {"ShowSavedData",
         RefreshScope::All,
         true,
         true,
         {"SHOWONLY_START", "SHOWONLY_END"},
         {"fillgrid", "sortgrid", "totals", "summary"},
         false},
        {"ProfitLossOnly",
         RefreshScope::ProfitLossOnly,
         false,
         true,
         {"LIVEMARGIN_START:", "LIVEMARGIN_END:", "SHOWONLY_START", "SHOWONLY_END"},
         noMargin,
         false},
        {"MarginOnly", RefreshScope::MarginOnly, false, true, kAllTags, kAllStages, true},
        {"WithoutLaterStages",
         RefreshScope::All,
         false,
         false,
         {"MARGINTRN_START", "MARGINTRN_END", "MARGINTRNUPD_START", "MARGINCAL_END"},
         {},
         true},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous margin run, then a new trade.
        ASSERT_EQ(refresh(request(), {}).outcome, RefreshOutcome::Done);
        db().exec(QStringLiteral("DELETE FROM sysadm.performance"));
        const QStringList before = marginTables();
        addTrade(db(), {"C1", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 3, "C1"});
        calls.clear();

        const RefreshResult result =
            refresh(request(c.scope, c.showSaved), c.stagesPlugged ? recordingStages() : RefreshStages{});
        EXPECT_EQ(result.outcome, RefreshOutcome::Done);
        EXPECT_EQ(lines(tagNames()), lines(c.tags));
        EXPECT_EQ(lines(calls), lines(c.calls));
        EXPECT_EQ(result.nearExpiries.has_value(), c.marginRebuilt);
        if (c.marginRebuilt) {
            EXPECT_NE(lines(marginTables()), lines(before));
        } else {
            EXPECT_EQ(lines(marginTables()), lines(before));
        }
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE CLIENTCODE = 'C1'"));
    }
}

TEST_P(RefreshTest, ClientBoxAndTradingCodesReachEveryMarginTable) {
    struct ScopeCase {
        const char* name;
        QString clientCode;  // Text2
        bool check10;
        bool check11;
        QStringList fomargCodes;  // SYSADM.FOMARG and SYSADM.FOMARG1
        QStringList symbolMarginCodes;
    };
    const ScopeCase cases[] = {
        {"EveryClient", {}, false, false, {"A1", "B1"}, {"A1", "B1"}},
        {"OneClientOnly", "A1", false, false, {"A1"}, {"A1"}},
        {"PseudoClientsStayOutOfSymbolMargin",
         {},
         true,
         false,
         {"*#A1#*", "*#B1#*", "A1", "B1"},
         {"A1", "B1"}},
        {"AllUnderTheMemberId", {}, true, true, {"*#M1#*", "A1", "B1"}, {"A1", "B1"}},
        {"ClearedCheck10IgnoresCheck11", {}, false, true, {"A1", "B1"}, {"A1", "B1"}},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshRequest r = request();
        r.clientCode = c.clientCode;
        r.tradingCodeBasis = c.check10;
        r.allCodesAsPro = c.check11;
        ASSERT_EQ(refresh(r, {}).outcome, RefreshOutcome::Done);
        for (const char* table : {"FOMARG", "FOMARG1"})
            EXPECT_EQ(
                lines(sortedRows(
                    db(), QStringLiteral("SELECT CLIENTCODE FROM sysadm.%1").arg(QLatin1String(table)))),
                lines(c.fomargCodes))
                << table;
        EXPECT_EQ(lines(sortedRows(db(), QStringLiteral("SELECT CLIENTCD FROM sysadm.symbolmargin"))),
                  lines(c.symbolMarginCodes));
    }
}

TEST_P(RefreshTest, AFailingStatementRollsTheWholeRefreshBack) {
    struct FailureCase {
        const char* name;
        bool firstRun;             // no margin run before: SYSADM.FOMARG does not exist yet
        QString failingStage;      // a later stage whose statement fails
        bool breakSpanInputs;      // SYSADM.OTM_POSITION missing: the SPAN stage fails
        bool committed;            // the failure comes after the commit
        bool breakTrades = false;  // sysadm.fotrnmast missing: the read of the trades fails
    };
    const FailureCase cases[] = {
        {"LaterStageFails", false, "livemargin", false, false},
        {"GridFails", false, "fillgrid", false, false},
        {"SpanStageFails", false, {}, true, false},
        {"FirstRunLeavesNoTable", true, "livemargin", false, false},
        {"SummaryFailsAfterTheCommit", false, "summary", false, true},
        {"TradesCannotBeRead", false, {}, false, false, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_TRN"));
        for (const char* table : {"FOMARG", "FOMARG1"})
            if (db::Catalogue(db()).tableExists(QString::fromLatin1(table)))
                db().exec(QStringLiteral("DROP TABLE sysadm.%1").arg(QLatin1String(table)));
        if (!c.firstRun) {
            ASSERT_EQ(refresh(request(), {}).outcome, RefreshOutcome::Done);
        }
        addTrade(db(), {"C1", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 3, "C1"});
        if (c.breakSpanInputs) db().exec(QStringLiteral("DROP TABLE sysadm.OTM_POSITION"));
        if (c.breakTrades) db().exec(QStringLiteral("DROP TABLE sysadm.fotrnmast"));
        const QStringList before = marginTables();
        const QStringList tagsBefore = tags();
        messages.clear();
        status.labels.clear();
        status.smsTimer.clear();
        calls.clear();

        const RefreshResult result = refresh(request(), recordingStages(c.failingStage));

        EXPECT_EQ(result.outcome, RefreshOutcome::Failed);
        EXPECT_TRUE(messages.messages.empty()) << "the refresh opens no box";
        ASSERT_EQ(result.report.messages.size(), 1);
        EXPECT_EQ(result.report.messages.front().title, QStringLiteral("Error"));
        EXPECT_EQ(result.report.messages.front().icon, msg::Icon::Information);
        EXPECT_EQ(result.report.messages.front().text, result.error);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_FALSE(db().inTransaction());
        EXPECT_FALSE(JobGuard::busy());
        EXPECT_EQ(lines(status.labels), "Refreshing....\n");
        EXPECT_EQ(status.smsTimer, (QList<bool>{false, true}));
        if (c.committed) {
            EXPECT_NE(lines(marginTables()), lines(before));
            EXPECT_TRUE(result.nearExpiries.has_value());
            EXPECT_EQ(calls.last(), QStringLiteral("summary"));
        } else {
            EXPECT_EQ(lines(marginTables()), lines(before));
            EXPECT_EQ(lines(tags()), lines(tagsBefore));
            EXPECT_FALSE(result.nearExpiries.has_value());
            EXPECT_FALSE(calls.contains(QStringLiteral("summary")));
        }
        if (c.firstRun) {
            EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FOMARG")));
        }

        if (c.breakTrades) {
            db::SchemaEditor(db()).createTable(schema::fotrnmastTable());
            addTrade(db(), {"A1", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 2, "A1"});
            addTrade(db(), {"B1", "FUTIDX", "NIFTY", kNear2, std::nullopt, "FX", -1, "B1"});
        }
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE CLIENTCODE = 'C1'"));
        if (c.breakSpanInputs) db::SchemaEditor(db()).createTable(schema::otmPositionTable());
    }
}

TEST_P(RefreshTest, AnotherConnectionNeverSeesHalfRebuiltTables) {
    ASSERT_EQ(refresh(request(), {}).outcome, RefreshOutcome::Done);
    addTrade(db(), {"C1", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 3, "C1"});
    auto reader = db::Database::open(connectionSettings());
    if (!isSqlite()) reader->exec(QStringLiteral("SET lock_timeout = '200ms'"));

    QList<int> seen;
    RefreshStages stages;
    stages.fillGrid = [&](const RefreshContext&) {
        // Every margin table is rebuilt by now, inside the open transaction.
        for (const char* table : {"MARGIN_TRN", "symbolmargin", "FOMARG"}) {
            try {
                seen << reader
                            ->scalar(
                                QStringLiteral("SELECT COUNT(*) FROM sysadm.%1").arg(QLatin1String(table)))
                            .toInt();
            } catch (const db::DbError&) {
                EXPECT_FALSE(isSqlite()) << "PostgreSQL makes readers wait for the commit";
                seen << -1;
            }
        }
    };
    ASSERT_EQ(refresh(request(), stages).outcome, RefreshOutcome::Done);
    for (int n : seen) EXPECT_TRUE(n == 2 || n == -1) << n << ": the previous run's two rows, or wait";
    EXPECT_EQ(reader->scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.symbolmargin")).toInt(), 3);
}

TEST_P(RefreshTest, TheGuardKeepsTheRefreshFromRunningInsideAnotherJob) {
    {
        JobGuard other(QStringLiteral("Trade import"));
        EXPECT_EQ(refresh(request(), recordingStages()).outcome, RefreshOutcome::Busy);
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(status.labels.isEmpty());
        EXPECT_EQ(count(db(), QStringLiteral("sysadm.MARGIN_TRN")), 0);
    }
    {
        // The online cycle takes the guard for its refresh job and calls the refresh inside it.
        db::SchemaEditor(db()).createTable(schema::parameterTable());
        db().exec(QStringLiteral("INSERT INTO sysadm.parameter (REFTIME) VALUES (2)"));
        CycleJobs jobs;
        bool guardHeldByCycle = false;
        std::optional<RefreshOutcome> outcome;
        jobs.runRefresh = [&] {
            guardHeldByCycle = JobGuard::busy();
            outcome = refresh(request(), {}).outcome;
        };
        core::InlineJobRunner runner(db());
        monitor::OnlineCycle cycle(db(), jobs, runner);
        std::optional<core::Outcome> report;
        QObject::connect(&cycle, &monitor::OnlineCycle::jobReported,
                         [&](monitor::OnlineCycle::Timer, bool, const core::Outcome& o) { report = o; });
        const testsupport::Restore refreshCountdown(functions::gRefreshCountdown, 1);
        cycle.tickData();
        ASSERT_TRUE(report.has_value());
        EXPECT_TRUE(report->messages.empty());
        EXPECT_TRUE(guardHeldByCycle);
        EXPECT_EQ(outcome, RefreshOutcome::Done);
        EXPECT_EQ(functions::gRefreshCountdown, 120);
    }
    {
        db::Transaction open(db());
        EXPECT_EQ(refresh(request(), {}).outcome, RefreshOutcome::Busy);
    }
    EXPECT_FALSE(JobGuard::busy());
    EXPECT_TRUE(messages.messages.empty());
}

// One client whose figures a margin table cannot hold (or beyond the 38 digits of an exact
// decimal) is left out of every table the refresh rebuilds and reported by its code; every
// other client gets exactly the figures it gets without it.
TEST_P(RefreshTest, AClientWithFiguresTooLargeToStoreIsLeftOutAndTheOthersRefreshed) {
    struct OverflowCase {
        const char* name;
        std::function<void(db::Database&)> add;  // the client X and what it holds
        QString reason;                          // why X is left out
    };
    const QDate optionExpiry = kNear1;
    const OverflowCase cases[] = {
        {"BoughtOptionsWorthMoreThanTheColumnHolds",
         [&](db::Database& d) {
             // 9,999,999,999 x 99.99 fits the live margin's amounts; valued at today's close of
             // 150, the open option value does not.
             addPricedTrade(d, {"X", "OPTIDX", "NIFTY", optionExpiry, 17000.0, "CE", 9999999999.0, "X"},
                            99.99);
             d.exec(
                 QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                " CLOSPRICE) VALUES (:d, :c, 17000, 'CE', 150)"),
                 {{QStringLiteral(":d"), kBusinessDate},
                  {QStringLiteral(":c"), contractName("OPTIDX", "NIFTY", optionExpiry)}});
         },
         "OPT_OPEN_VAL 1499999999850 does not fit sysadm.LIVEMARGIN1 (NUMBER(14,2))"},
        {"OpeningPosition",
         [](db::Database& d) {
             addTrade(d,
                      {"X", "FUTIDX", "NIFTY", kNear2, std::nullopt, "FX", 1e15, "X", kBusinessDate, "13"});
         },
         "SPAN 500000000000000000 does not fit sysadm.symbolmargin (NUMBER(14,2))"},
        {"ExposurePercentage",
         [](db::Database& d) {
             addRisk(d, {{}, "XYZ", "FUT", kNear1, NAN, flat(10), NAN, 1, 0, {}});
             addRisk(d, {"C", "XYZ", "FUT", kNear1, 17000, flat(0), NAN, NAN, NAN, {}});
             addRate(d, "XYZ", 1e30, 5);
             addTrade(d, {"X", "FUTSTK", "XYZ", kNear1, std::nullopt, "FX", 1, "X"});
         },
         "MTMVALUE 170000000000000000000000000000000 does not fit sysadm.symbolmargin (NUMBER(14,2))"},
        {"TradeBeyondExactDigits",
         [](db::Database& d) {
             addPricedTrade(d, {"X", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 1e20, "X"}, 1e20);
         },
         "the figures of its trades go beyond 38 digits"},
        {"BasketUnitsOfTheCrossMarginBenefit",
         [](db::Database& d) {
             d.exec(QStringLiteral(
                 "INSERT INTO sysadm.crossmargin (INDEX1, SYMBOL, UNITS) VALUES ('NIFTY', 'NIFTY', 1)"));
             addTrade(d, {"X", "FUTIDX", "NIFTY", kNear1, std::nullopt, "FX", 1e9, "X"});
         },
         "MIN_QTY 1000000000 does not fit sysadm.SYMBOLMARGIN_BEN (NUMBER(8,0))"},
    };
    testsupport::createTables(
        db(), {schema::fodailypriceTable(), schema::partytrnTable(), schema::partyMasterTable(),
               schema::symbolmarginBenTable(), schema::livemarginTable(), schema::livemargin1Table(),
               schema::livemarginlogTable(), schema::marginMaxTable(), schema::crossmarginTable()});
    const auto clientRows = [this] {
        QStringList all;
        all << sortedRows(db(), QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE FROM sysadm.symbolmargin"));
        for (const char* table : {"FOMARG", "FOMARG1"})
            all << sortedRows(
                db(), QStringLiteral("SELECT CLIENTCODE, SYMBOL, SPAN, EXPO_MGN, SPAN_NEW FROM sysadm.%1")
                          .arg(QLatin1String(table)));
        all << sortedRows(db(), QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT, SELLOPT,"
                                               " OPT_OPEN_VAL, CMB FROM sysadm.livemargin"));
        all << sortedRows(db(), QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE FROM sysadm.LIVEMARGINLOG"));
        all << sortedRows(db(), QStringLiteral("SELECT CODE, MAX_MARGIN FROM sysadm.MARGIN_MAX"));
        all << sortedRows(db(), QStringLiteral("SELECT CLIENTCD, SPAN_BEN FROM sysadm.SYMBOLMARGIN_BEN"));
        return all;
    };
    const auto refreshAll = [this] {
        return refresh(request(), monitor::computingStages({QStringLiteral("X")}, {}));
    };
    const auto emptyLogs = [this] {
        for (const char* table : {"LIVEMARGINLOG", "MARGIN_MAX", "performance"})
            db().exec(QStringLiteral("DELETE FROM sysadm.%1").arg(QLatin1String(table)));
    };
    const RefreshResult alone = refreshAll();
    ASSERT_EQ(alone.outcome, RefreshOutcome::Done) << alone.error.toStdString();
    const QStringList others = clientRows();
    ASSERT_TRUE(others.contains(QStringLiteral("A1|1000|1020"))) << lines(others);

    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        emptyLogs();
        {
            db::Transaction tx(db());
            c.add(db());
            tx.commit();
        }
        for (int run = 0; run < 2; ++run) {  // and the refresh after it
            const RefreshResult result = refreshAll();
            ASSERT_EQ(result.outcome, RefreshOutcome::Done) << result.error.toStdString();
            EXPECT_EQ(lines(clientRows()), lines(others));
            EXPECT_EQ(result.leftOut, QStringList{QStringLiteral("X")});
            ASSERT_EQ(result.report.messages.size(), 1);
            EXPECT_EQ(result.report.messages.front().title, QStringLiteral("Alert"));
            EXPECT_EQ(result.report.messages.front().text,
                      QStringLiteral("1 client left out of the refresh: a figure too large to store.\nX: ") +
                          c.reason);
            emptyLogs();
        }
        for (const char* statement :
             {"DELETE FROM sysadm.fotrnmast WHERE CLIENTCODE = 'X'", "DELETE FROM sysadm.fodailyprice",
              "DELETE FROM sysadm.crossmargin", "DELETE FROM system.repcat$_param_file WHERE SYMBOL = 'XYZ'",
              "DELETE FROM sysadm.FOMTMPER WHERE INSTRUMENT = 'XYZ'"})
            db().exec(QString::fromLatin1(statement));
    }
    EXPECT_TRUE(messages.messages.empty()) << "the refresh opens no box";
}

// The report names each client once, with its first reason, at most twenty of them.
TEST(LeftOutClients, ReportsEachClientOnceAndAtMostTwenty) {
    monitor::LeftOutClients leftOut;
    for (int i = 24; i >= 0; --i)
        leftOut.add(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(),
                    QStringLiteral("reason %1").arg(i));
    leftOut.add("C07", QStringLiteral("a later reason"));
    leftOut.add("", QStringLiteral("no code"));

    const QStringList lines = leftOut.message().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.front(),
              QStringLiteral("26 clients left out of the refresh: figures too large to store."));
    EXPECT_EQ(lines[1], QStringLiteral("(no code): no code"));
    EXPECT_EQ(lines[8], QStringLiteral("C06: reason 6"));
    EXPECT_EQ(lines[9], QStringLiteral("C07: reason 7"));
    EXPECT_EQ(lines.back(), QStringLiteral("and 6 more"));
    EXPECT_EQ(leftOut.size(), 26U);
    EXPECT_EQ(leftOut.addedSince(24), (std::vector<std::string>{"C00", ""}));
    EXPECT_TRUE(leftOut.contains("C24"));
    EXPECT_FALSE(leftOut.contains("C25"));
    EXPECT_TRUE(monitor::LeftOutClients().message().isEmpty());
}

// A run that computed some clients reports those as it found them and every other client as the
// last committed run did, whose rows of theirs stand.
TEST(LeftOutClients, AnUnchangedClientIsReportedAsTheLastRunReportedIt) {
    monitor::LeftOutClients earlier;
    earlier.add("A", QStringLiteral("A before"));
    earlier.add("B", QStringLiteral("B before"));    // unchanged: still left out
    earlier.add("", QStringLiteral("NULL before"));  // changed, fits now
    earlier.add("E", QStringLiteral("E before"));    // changed, fits now
    monitor::LeftOutClients now;
    now.add("D", QStringLiteral("D now"));  // unchanged: the last run kept it
    now.add("A", QStringLiteral("A now"));
    now.add("C", QStringLiteral("C now"));
    now.add("B", QStringLiteral("B now"));
    now.keepUnchanged(earlier, monitor::ChangedClients::only({"A", "C", std::nullopt, "E"}));
    EXPECT_EQ(now.codes(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(now.message(), QStringLiteral("3 clients left out of the refresh: figures too large to store.\n"
                                            "A: A now\nB: B before\nC: C now"));

    // A whole run keeps what it found.
    monitor::LeftOutClients whole;
    whole.add("D", QStringLiteral("D now"));
    whole.keepUnchanged(earlier, monitor::ChangedClients());
    EXPECT_EQ(whole.codes(), QStringList({"D"}));
}

// The SPAN stage takes the positions the open positions stage hands it instead of reading them
// back: they are the rows SYSADM.MARGIN_TRN holds, field for field (NULL texts, ISO expiries,
// strikes and quantities as stored), for clients and pseudo-clients alike.
TEST_P(RefreshTest, PositionsHandedToTheSpanStageAreTheRowsWritten) {
    testsupport::createTables(db(), {schema::fodailypriceTable(), schema::partytrnTable(),
                                     schema::partyMasterTable(), schema::symbolmarginBenTable()});
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 5);
    const auto text = [](const span::Position& p) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(QString::fromStdString(p.client), QString::fromStdString(p.symbol),
                 QString::fromStdString(p.instrumentType))
            .arg(p.expiry)
            .arg(core::decimalText(p.strike), QString::fromStdString(p.optionType),
                 core::decimalText(p.quantity));
    };
    for (const bool tradingCodes : {false, true}) {
        SCOPED_TRACE(tradingCodes ? "trading codes" : "clients");
        RefreshRequest r = request();
        r.tradingCodeBasis = tradingCodes;
        db::Transaction tx(db());
        std::vector<span::Position> handed;
        monitor::OpenPositions(db()).rebuild(r, kBusinessDate, nullptr, nullptr, &handed);
        const monitor::SpanMarginStage::Inputs readBack = monitor::SpanMarginStage(db()).readInputs({});
        QStringList a, b;
        for (const span::Position& p : handed) a << text(p);
        for (const span::Position& p : readBack.positions) b << text(p);
        a.sort();
        b.sort();
        EXPECT_GT(a.size(), 10);
        EXPECT_EQ(a, b);
    }
}

TEST_P(RefreshTest, TheClientLiveMarginTakesTheTradeFiguresOfThePositionsRead) {
    struct ScopeCase {
        const char* name;
        RefreshScope scope;
        bool figuresFromPositions;  // a margin run reads the trades once, for both stages
    };
    const ScopeCase cases[] = {{"All", RefreshScope::All, true},
                               {"MarginOnly", RefreshScope::MarginOnly, true},
                               {"ProfitLossOnly", RefreshScope::ProfitLossOnly, false}};
    testsupport::createTables(
        db(), {schema::fodailypriceTable(), schema::partytrnTable(), schema::partyMasterTable(),
               schema::symbolmarginBenTable(), schema::livemarginTable(), schema::livemargin1Table()});
    GeneratedDay{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)}.write(db(), 3);
    // The program-wide settings the client live margin reads.
    const testsupport::Restore previousClose(functions::gPClosDate, QStringLiteral("27-07-2022"));
    const testsupport::Restore optPl(functions::gOptPl, QStringLiteral("SAMEDAY"));
    const testsupport::Restore optPlClient(functions::gOptPlClient, QStringLiteral("Y"));
    const QString livemargin = QStringLiteral(
        "SELECT CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT, SELLOPT, CMB, OPTPREM_MTM, OPT_PREM, "
        "OPT_PREM_MGN,"
        " OPT_OPEN_VAL, CL_LIMIT FROM sysadm.livemargin");
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The client live margin as the window plugs it in; the benefit and the log stay out.
        RefreshStages stages = monitor::computingStages({}, {});
        stages.crossMarginBenefit = {};
        stages.marginLogAndPeak = {};
        bool given = false;
        bool answering = false;
        stages.clientLiveMargin = [&given, &answering,
                                   stage = stages.clientLiveMargin](const RefreshContext& context) {
            given = context.tradeFigures != nullptr;
            answering = given && context.tradeFigures->computedFor(monitor::clientLiveMarginParams(context));
            stage(context);
        };
        RefreshRequest r = request(c.scope);
        r.calcOptionValue = true;
        ASSERT_EQ(refresh(r, stages).outcome, RefreshOutcome::Done);
        EXPECT_EQ(given, c.figuresFromPositions);
        EXPECT_EQ(answering, c.figuresFromPositions);
        const QStringList fromRefresh = sortedRows(db(), livemargin);
        EXPECT_FALSE(fromRefresh.isEmpty());

        // The same stage on its own reads the trades itself.
        monitor::ClientLiveMargin(db()).run(
            monitor::clientLiveMarginParams(RefreshContext{db(), r, kBusinessDate}));
        EXPECT_EQ(lines(sortedRows(db(), livemargin)), lines(fromRefresh));
    }
}

BRENIT_DATABASE_TEST_SUITE(RefreshTest);

}  // namespace
