// The live margin refresh's margin stages (open positions, SPAN and exposure margin) over a
// realistic day: 10,000 clients, 1,000,000 trade rows (200,000 open positions over 200
// underlyings, closed and expired contracts beside them) and a full-size risk-parameter table
// (about 75,000 rows). SQLite always; PostgreSQL too when BRENIT_BENCH_PG_URL (or
// BRENIT_TEST_PG_URL) names a server, on a database made for the run and dropped afterwards.
//
// Beside the trades the day holds what the later stages read: 22 days of closing prices of every
// traded contract, a few ledger entries per client, holdings, the client master with limits, the
// previous day's exchange margin file, the NIFTY and BANKNIFTY baskets and five cross-margin
// clients holding basket futures.
//
// "Refresh" is one whole refresh frame with only the margin stages plugged in (one transaction,
// committed); the phases beside it show where the time goes: the open positions (one read of
// the trades that also gives the client live margin its trade figures, and the positions
// written), that read of the trades alone, the client live margin with the figures of that read
// and on its own (as "P/L Only" runs it, reading the trades itself), reading the SPAN stage's
// inputs, the arithmetic, writing the margin tables. "WholeRefresh" is the frame
// with every stage plugged in as the main window plugs them, the grid stages through the logic
// layer instead of the widgets, kept from one refresh to the next as the window keeps it;
// "FirstRefresh" the same with a new frame, as the first refresh of a session; "IncrementalRefresh"
// the window's frame keeping its trade sums, after trades were added and prices moved; "Cycle" the
// online cycle's trade import of the trades the terminals wrote since the last one, then its
// refresh with the window's frame (beside "WholeRefresh" in the same run); their counters
// give each stage's time in milliseconds (the open positions and SPAN stage read from the
// frame's timing rows in sysadm.performance) and how many clients it computed again. "ReadWriteFloor" is what
// any refresh costs at the least on the same day: its inputs read once and its output rows written once.
// "GridStage" is the grid side alone: the grid rows, the user's sort, the totals row, the status boxes and
// the exchange summary. Each is run five times and reported with its minimum and median.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/desktime.h"
#include "bench/expiryday.h"
#include "bench/tradefilegenerator.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "core/jobrunner.h"
#include "core/schema/daytable.h"
#include "core/schema/schemaupgrade.h"
#include "margin/ui/comparativepositionswindow.h"
#include "margin/ui/margintrackerwindow.h"
#include "monitor/refresh/clientlivemargin.h"
#include "monitor/refresh/crossmarginbenefit.h"
#include "monitor/refresh/exchangesummary.h"
#include "monitor/refresh/livegrid.h"
#include "monitor/refresh/marginlog.h"
#include "monitor/refresh/openpositions.h"
#include "monitor/refresh/refresh.h"
#include "monitor/refresh/spanmargin.h"
#include "monitor/refresh/tradepass.h"
#include "monitor/trades/tradeimport.h"
#include "monitor/ui/mainwindow.h"
#include "scenarios/ui/expirynetpositionwindow.h"
#include "trades/ui/tradedetailwindow.h"

using core::Clock;
using monitor::ClientLiveMarginParams;
using monitor::LiveMarginRefresh;
using monitor::RefreshContext;
using monitor::RefreshRequest;
using monitor::RefreshStages;
using monitor::SpanMarginStage;
namespace exchangesummary = monitor::exchangesummary;
namespace livegrid = monitor::livegrid;

namespace {

using namespace benchsupport::refreshday;

class BenchClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(kToday, QTime(11, 30)); }
};

class NoStatus final : public monitor::RefreshStatus {
public:
    void setRefreshLabel(const QString&) override {}
    void setSmsTimerEnabled(bool) override {}
    void repaintGrid() override {}
};

// On PostgreSQL the rows a set-up wrote over (the first refresh of a frame rewrites the margin
// tables) stay behind as dead rows, and the day's pages are not yet marked all visible, until a
// vacuum (in real use the autovacuum's); they are cleared outside the timing, so that a refresh
// reads the day as the desk's server holds it.
void vacuumDay(db::Database& database) {
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("VACUUM"));
}

// The day's database of a backend, built on first use and kept for all the benchmarks of the
// program.
db::Database& day(db::Backend backend) {
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("refresh"));
                   buildDay(made->db());
                   vacuumDay(made->db());
                   return made;
               })
        .db();
}

RefreshRequest dayRequest() {
    RefreshRequest request;
    request.businessDate = dates::toText(kToday);
    request.memberId = kMember;
    return request;
}

// Runs `body` once per iteration on the day of the benchmark's backend (argument 0: SQLite,
// 1: PostgreSQL), with the clock standing at the business day's morning; skipped when the day
// cannot be built or a statement fails. `dayOf` gives another day of the same business date.
template <class Body>
void onDay(benchmark::State& state, Body&& body, db::Database& (*dayOf)(db::Backend) = day) {
    const db::Backend backend = benchsupport::backendOfArg(state.range(0));
    db::Database* database = nullptr;
    benchsupport::orSkip(state, [&] { database = &dayOf(backend); });
    if (database == nullptr) return;
    BenchClock clock;
    Clock::install(&clock);
    state.SetLabel(db::backendName(backend).toStdString());
    benchsupport::orSkip(state, [&] {
        for (auto _ : state) body(state, *database);
    });
    Clock::install(nullptr);
}

// The whole refresh frame with the margin stages: one transaction, committed.
void Refresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        NoStatus status;
        if (LiveMarginRefresh(database, status).run(dayRequest()).outcome != monitor::RefreshOutcome::Done)
            s.SkipWithError("the refresh failed");
    });
}

// The settings the main window loads from the settings row and the company row.
void useDaySettings() {
    functions::gCurDate = dates::toText(kToday);
    functions::gPClosDate = dates::toText(kPrevClose);
    functions::gMemberId = kMember;
    functions::gOptPrem = QStringLiteral("Y");
    functions::gOptPl = QStringLiteral("SAMEDAY");
    functions::gOptPlClient = QStringLiteral("N");
    functions::gFigureIn = QStringLiteral("L");
    functions::gDetFigureIn = QStringLiteral("A");
    functions::gLimitAmt = 50000;
    functions::gCompanyName = QStringLiteral("ACME BROKING");
}

// A refresh as the main window asks for it with its boxes as they start ("Calc Option Value"
// ticked by the settings' OPT_PREM).
RefreshRequest wholeRequest() {
    RefreshRequest request = dayRequest();
    request.calcOptionValue = functions::gOptPrem == QLatin1String("Y");
    return request;
}

// What the grid stages leave where the window would show it.
struct GridShown {
    livegrid::Result grid;
    livegrid::Figures totals = livegrid::noFigures();
    livegrid::Status status;
    exchangesummary::Result summary;
    // The status boxes' figures as the window keeps them between incremental refreshes.
    livegrid::KeptTradeStatus keptStatus;
    // The grid's rows as the window keeps them between incremental refreshes.
    livegrid::KeptGrid keptGrid;
    // The summary's firm figures as the window keeps them between refreshes.
    exchangesummary::KeptFirmMargins keptMargins;
};

// The main window's boxes the grid stages read, as they start.
livegrid::Request gridRequest(const QString& clientCode) {
    livegrid::Request request;
    request.workingClientsOnly = true;  // Check2
    request.clientCode = clientCode;
    return request;
}

// The user's sort in force (total margin, largest first; empty cells last), as the grid keeps it
// over a refill.
void sortRows(std::vector<livegrid::Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const livegrid::Row& a, const livegrid::Row& b) {
        const core::Decimal& x = a.figures[livegrid::TotalMargin];
        const core::Decimal& y = b.figures[livegrid::TotalMargin];
        if (x.isNull() || y.isNull()) return !x.isNull() && y.isNull();
        return x > y;
    });
}

// The totals row and the status boxes, as the window shows them after a refresh (`tally`: what
// its read of the trades counted); `statusMs`, when given, gets the status boxes' time.
void showTotals(db::Database& database, const QDate& businessDate, GridShown& shown,
                double* statusMs = nullptr, bool incremental = false,
                const monitor::TradeTally* tally = nullptr) {
    shown.totals = livegrid::ShowGridTotal(shown.grid.rows, functions::gDetFigureIn, functions::gFigureIn);
    const auto start = std::chrono::steady_clock::now();
    shown.status = livegrid::refreshStatus(database, businessDate, incremental, &shown.keptStatus, tally);
    if (statusMs != nullptr)
        *statusMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void showSummary(db::Database& database, GridShown& shown, exchangesummary::KeptFirmMargins* kept = nullptr) {
    exchangesummary::Request request;
    request.limitText = QString::number(functions::gLimitAmt);  // Text7
    request.depositText = QStringLiteral("2500000000");         // Text18
    const auto total = [&shown](int column) {
        return core::nvl(shown.totals[static_cast<std::size_t>(column)], 0);
    };
    request.totals.span = total(livegrid::Span);
    request.totals.premiumMargin = total(livegrid::PremiumMargin);
    request.totals.profitLoss = total(livegrid::ProfitLoss);
    request.totals.optPrem = total(livegrid::OptPrem);
    shown.summary = exchangesummary::Show(database, request, kept);
}

// The wall time of each plugged stage (milliseconds) and when the frame reached it.
struct StageTimes {
    using Moment = std::chrono::steady_clock::time_point;
    QHash<QString, double> ms;
    QHash<QString, double> cpuMs;  // the thread's CPU time in the stage: what the load leaves alone
    QHash<QString, Moment> started, ended;
    // How many clients each stage computed again, as the frame named them; none: every client.
    QHash<QString, std::optional<std::size_t>> clients;
};

// Whom a stage computes again, of what the frame hands it (null or everyone: every client).
using Whom = const monitor::ChangedClients* (*)(const RefreshContext&);

// `stage`, recording first under `name` how many clients it computes again.
RefreshStages::Stage counted(StageTimes& times, const char* name, Whom whom, RefreshStages::Stage stage) {
    return [&times, name = QString::fromLatin1(name), whom,
            stage = std::move(stage)](const RefreshContext& c) {
        const monitor::ChangedClients* clients = whom(c);
        times.clients[name] =
            clients == nullptr || clients->everyone() ? std::nullopt : std::optional(clients->codes().size());
        stage(c);
    };
}

// The calling thread's CPU time, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

RefreshStages::Stage timed(StageTimes& times, const QString& name, RefreshStages::Stage stage) {
    return [&times, name, stage = std::move(stage)](const RefreshContext& c) {
        const StageTimes::Moment start = std::chrono::steady_clock::now();
        times.started[name] = start;
        const double cpuStart = threadCpuMs();
        stage(c);
        times.cpuMs[name] = threadCpuMs() - cpuStart;
        const StageTimes::Moment end = std::chrono::steady_clock::now();
        times.ended[name] = end;
        times.ms[name] = std::chrono::duration<double, std::milli>(end - start).count();
    };
}

// Every stage plugged in as MainWindow::refreshStages plugs them, the grid stages through the logic
// layer into `shown`.
RefreshStages wholeStages(GridShown& shown, StageTimes& times) {
    RefreshStages stages = monitor::computingStages(kEligible, QString());
    // Whom each stage computes again: the SPAN stage (inside the frame, seen by the stage after
    // it) the clients whose rows it wrote again, or every client; the benefit those, or whom the
    // run names; the client live margin and the grid whom the run names; the log whose peaks it
    // weighs.
    const Whom named = [](const RefreshContext& c) { return c.changed; };
    const Whom weighed = [](const RefreshContext& c) { return c.peakClients; };
    const Whom rewritten = [](const RefreshContext& c) { return c.marginsRewritten; };
    const Whom rewrittenOrNamed = [](const RefreshContext& c) {
        return c.marginsRewritten != nullptr ? c.marginsRewritten : c.changed;
    };
    stages.crossMarginBenefit =
        timed(times, "benefit",
              counted(times, "span", rewritten,
                      counted(times, "benefit", rewrittenOrNamed, std::move(stages.crossMarginBenefit))));
    stages.clientLiveMargin =
        timed(times, "live", counted(times, "live", named, std::move(stages.clientLiveMargin)));
    stages.marginLogAndPeak =
        timed(times, "log_peak", counted(times, "log_peak", weighed, std::move(stages.marginLogAndPeak)));
    const RefreshStages::Stage fill = [&shown](const RefreshContext& c) {
        shown.keptMargins.expect(c.request.incremental ? c.changed : nullptr, c.marginsRewritten, c.leftOut);
        if (c.request.incremental) {
            shown.grid = shown.keptGrid.fill(c.db, gridRequest(c.request.clientCode), c.changed);
        } else {
            shown.keptGrid.clear();
            shown.grid = livegrid::Fill(c.db, gridRequest(c.request.clientCode));
        }
    };
    stages.fillGrid = timed(times, "fill", counted(times, "fill", named, fill));
    stages.sortGrid = timed(times, "sort", [&shown](const RefreshContext&) {
        shown.keptGrid.commit();
        sortRows(shown.grid.rows);
    });
    stages.showGridTotals = timed(times, "totals", [&shown, &times](const RefreshContext& c) {
        showTotals(c.db, c.businessDate, shown, &times.ms["status"], c.request.incremental, c.tradeTally);
    });
    stages.exchangeSummary = timed(times, "summary", [&shown](const RefreshContext& c) {
        showSummary(c.db, shown, &shown.keptMargins);
    });
    return stages;
}

// A clock whose seconds are the real milliseconds since it was started, from the business day's
// 06:00: the timing rows (stored to the second) then tell each stage's time to the millisecond.
class StageClock final : public Clock {
public:
    static QDateTime origin() { return QDateTime(kToday, QTime(6, 0)); }
    void start() { timer_.start(); }
    QDateTime now() const override { return origin().addSecs(timer_.elapsed()); }

private:
    QElapsedTimer timer_;
};

// The refresh's timing rows: each tag's milliseconds after the clock's start.
QHash<QString, double> timingRows(db::Database& database) {
    QHash<QString, double> at;
    db::Query q(database, QStringLiteral("SELECT SOFT_OPTION, START_TIME FROM sysadm.performance"));
    q.exec();
    while (q.next()) at.insert(q.text(0), static_cast<double>(StageClock::origin().secsTo(q.dateTime(1))));
    return at;
}

// One refresh frame with every stage plugged in as the main window plugs them, and what its grid
// stages leave. The window keeps its frame for the session (and with it the risk parameters the
// SPAN stage read), so a refresh on the day is mostly one that finds them kept.
struct WholeFrame {
    GridShown shown;
    StageTimes times;
    NoStatus status;
    std::unique_ptr<LiveMarginRefresh> refresh;

    explicit WholeFrame(db::Database& database)
        : refresh(std::make_unique<LiveMarginRefresh>(database, status, wholeStages(shown, times))) {}
};

// Runs one refresh of `frame` with its stages timed. Counters: each stage's milliseconds
// (positions and span from the timing rows, the others measured around the stage; "commit" is
// the frame's commit between the grid's fill and sort), and how many clients the computing
// stages and the grid's fill computed again ("<stage>_clients"; every client where the run had
// a stage compute everyone).
void timedRefresh(benchmark::State& s, db::Database& database, WholeFrame& frame, const char* name,
                  bool incremental = false) {
    s.PauseTiming();
    database.exec(QStringLiteral("DELETE FROM sysadm.performance"));
    frame.times = StageTimes();
    const Clock* dayClock = &Clock::current();
    StageClock clock;
    Clock::install(&clock);
    s.ResumeTiming();

    clock.start();
    RefreshRequest request = wholeRequest();
    request.incremental = incremental;
    const monitor::RefreshResult result = frame.refresh->run(request);

    s.PauseTiming();
    Clock::install(dayClock);
    if (result.outcome != monitor::RefreshOutcome::Done) {
        s.SkipWithError(("the refresh failed: " + result.error).toUtf8().constData());
        s.ResumeTiming();
        return;
    }
    const StageTimes& times = frame.times;
    const QHash<QString, double> at = timingRows(database);
    const auto between = [&at](const char* from, const char* to) {
        return at.value(QString::fromLatin1(to)) - at.value(QString::fromLatin1(from));
    };
    s.counters["positions_ms"] = at.value(QStringLiteral("MARGINTRN_END"));
    s.counters["span_ms"] = between("MARGINTRN_END", "MARGINCAL_END");
    for (const char* stage : {"benefit", "live", "log_peak", "fill", "sort", "totals", "status", "summary"}) {
        s.counters[std::string(stage) + "_ms"] = times.ms.value(QString::fromLatin1(stage));
        s.counters[std::string(stage) + "_cpu"] = times.cpuMs.value(QString::fromLatin1(stage));
    }
    s.counters["commit_ms"] =
        std::chrono::duration<double, std::milli>(times.started.value(QStringLiteral("sort")) -
                                                  times.ended.value(QStringLiteral("fill")))
            .count();
    s.counters["grid_rows"] = static_cast<double>(frame.shown.grid.rows.size());
    // The clients each stage computed again (every client: those of sysadm.livemargin).
    const double everyone =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.livemargin")).toDouble();
    for (const char* stage : {"span", "benefit", "live", "log_peak", "fill"}) {
        const std::optional<std::size_t> named = times.clients.value(QString::fromLatin1(stage));
        s.counters[std::string(stage) + "_clients"] = named ? static_cast<double>(*named) : everyone;
    }
    s.counters["benefit_rows"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.SYMBOLMARGIN_BEN")).toDouble();
    // The timing rows as the refresh wrote them, each run on a line of its own.
    QString line = QStringLiteral("%1/%2 timing rows (ms from the start):")
                       .arg(QString::fromLatin1(name), db::backendName(database.backend()));
    for (const char* tag :
         {"MARGINTRN_START", "MARGINTRN_END", "MARGINTRNUPD_START", "MARGINCAL_END", "MARGINBEN_START:",
          "MARGINBEN_END:", "LIVEMARGIN_START:", "LIVEMARGIN_END:", "SHOWONLY_START", "SHOWONLY_END"})
        line +=
            QStringLiteral(" %1 %2").arg(QString::fromLatin1(tag)).arg(at.value(QString::fromLatin1(tag)));
    std::fprintf(stderr, "%s\n", qPrintable(line));
    s.ResumeTiming();
}

// The whole refresh as the desk has it all day: the window's frame, which a first refresh (not
// timed) has given the day's risk parameters.
void WholeRefresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        WholeFrame& frame = benchsupport::kept<WholeFrame>(database.backend(), [&database] {
            auto made = std::make_unique<WholeFrame>(database);
            made->refresh->run(wholeRequest());
            vacuumDay(database);
            return made;
        });
        s.ResumeTiming();
        timedRefresh(s, database, frame, "WholeRefresh");
    });
}

// The heap in use, in bytes: the arena's blocks and the blocks malloc maps apart (a large vector).
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The incremental refresh as the desk has it all day: the window's frame with its kept trade sums,
// after `range(1)` trades were added and `range(2)` of the day's prices moved. Each iteration
// first takes back what the one before added (not timed: a deletion makes the next refresh a
// whole one, which runs then, untimed too). The added trades are copies of the day's first ones
// under new ROW_IDs; the prices move by a paisa. "kept_heap_mb" is the heap the kept sums hold.
void IncrementalRefresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        struct Kept {
            std::unique_ptr<WholeFrame> frame;
            qint64 dayTrades = 0;  // the highest ROW_ID of the day as built
            double keptHeap = 0;
        };
        Kept& kept = benchsupport::kept<Kept>(database.backend(), [&database] {
            auto made = std::make_unique<Kept>();
            made->frame = std::make_unique<WholeFrame>(database);
            made->dayTrades =
                database.scalar(QStringLiteral("SELECT MAX(ROW_ID) FROM sysadm.fotrnmast")).toLongLong();
            RefreshRequest request = wholeRequest();
            made->frame->refresh->run(request);
            const double before = heapInUse();
            request.incremental = true;
            made->frame->refresh->run(request);
            made->keptHeap = heapInUse() - before;
            return made;
        });
        const auto added = s.range(1);
        const auto moved = s.range(2);
        // A deletion that takes trades away moves the trade table's change stamp: the refresh
        // after it reads every trade again.
        database.exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE ROW_ID > :day"),
                      {{QStringLiteral(":day"), kept.dayTrades}});
        RefreshRequest request = wholeRequest();
        request.incremental = true;
        kept.frame->refresh->run(request);
        const QString columns = QStringLiteral(
            "TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY,"
            " TRADEPRICE, CLIENTCODE, ORGCLIENTID, TRADESTATUS");
        database.exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (%1) SELECT %1 FROM sysadm.fotrnmast"
                                     " WHERE ROW_ID <= :n")
                          .arg(columns),
                      {{QStringLiteral(":n"), static_cast<qint64>(added)}});
        if (moved > 0)
            database.exec(
                QStringLiteral("UPDATE sysadm.fodailyprice SET CLOSPRICE = CLOSPRICE + 0.01"
                               " WHERE WDATE = :day AND ROW_ID IN (SELECT ROW_ID FROM sysadm.fodailyprice"
                               " WHERE WDATE = :day ORDER BY ROW_ID LIMIT :n)"),
                {{QStringLiteral(":day"), kToday}, {QStringLiteral(":n"), static_cast<qint64>(moved)}});
        const int addedReads = kept.frame->refresh->keptTradeSums().addedReads();
        s.ResumeTiming();
        timedRefresh(s, database, *kept.frame, "IncrementalRefresh", true);
        s.counters["added_read"] = kept.frame->refresh->keptTradeSums().addedReads() - addedReads;
        s.counters["kept_heap_mb"] = kept.keptHeap / 1e6;
    });
}

// `count` lines of the day's trade file from the `first`-th on, as the terminals write them (27
// fields, CRLF): futures of the day's underlyings in open contracts, bought and sold by the day's
// clients, the trade times rising through the day.
QByteArray tradeFileLines(int first, int count) {
    const std::vector<Underlying> all = underlyings();
    std::mt19937 rng(static_cast<unsigned>(first));
    QByteArray out;
    QByteArrayList fields(27);
    for (int i = first; i < first + count; ++i) {
        const Underlying& u = all[rng() % all.size()];
        const int seconds = 9 * 3600 + 15 * 60 + i % 22000;
        const QByteArray time = (kToday.toString(QStringLiteral("dd MMM yyyy ")) +
                                 QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss")))
                                    .toLatin1();
        fields.fill(QByteArray());
        fields[0] = QByteArray::number(900000000 + i);  // the trade number
        fields[1] = "11";
        fields[2] = u.futType().toLatin1();
        fields[3] = u.symbol.toLatin1();
        fields[4] =
            kExpiries[static_cast<int>(rng() % 3)].toString(QStringLiteral("ddMMMyyyy")).toUpper().toLatin1();
        fields[6] = "XX";
        fields[11] = "20011";  // the user id
        fields[13] = rng() % 2 ? "1" : "2";
        fields[14] = QByteArray::number(25 * (1 + static_cast<int>(rng() % 4)));
        fields[15] = QByteArray::number(u.price, 'f', 2);
        fields[17] = benchsupport::clientCode(static_cast<int>(rng() % kClients)).toLatin1();
        fields[18] = "08756";
        fields[21] = time;
        fields[22] = time;
        fields[23] = QByteArray::number(qint64(1200000000000000) + i);  // the order number
        fields[25] = time;
        fields[26] = "0";
        out += fields.join(',') + "\r\n";
    }
    return out;
}

class NoImportStatus final : public monitor::TradeImportStatus {
public:
    void showState(const QString&) override {}
    void showCount(const QString&) override {}
};

// One cycle of the online desk on the day, as its timers run it: the trade import of the
// `range(1)` trades the terminals appended to the day's file since the last import, then the
// refresh with the window's frame, which keeps its trade sums (incremental, as the settings have
// it). Before the first cycle (not timed) a first import makes the day's table and a first
// refresh reads the whole day. Counters: "import_ms", the refresh's stages as WholeRefresh has
// them, "added_read" 1 when the refresh read the added trades alone.
void Cycle(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        struct Kept {
            std::unique_ptr<WholeFrame> frame;
            QTemporaryDir dir;
            QByteArray file;
            int lines = 0;
        };
        const auto import = [&database](Kept& kept, int lines) {
            kept.file += tradeFileLines(kept.lines, lines);
            kept.lines += lines;
            QFile out(kept.dir.filePath(QStringLiteral("trade.txt")));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                out.write(kept.file) != kept.file.size())
                throw std::runtime_error("the trade file could not be written");
            out.close();
            monitor::TradeImportRequest request;
            request.tradeFile = out.fileName();
            request.businessDate = kToday;
            request.ctclIdPara = QStringLiteral("1");
            request.proCode = kMember;
            request.logFolder = kept.dir.path();
            NoImportStatus status;
            const monitor::TradeImportResult result =
                monitor::TradeImporter(database).FOimport(request, status);
            if (result.outcome != monitor::TradeImportResult::Outcome::Imported)
                throw std::runtime_error(("the import failed: " + result.error).toStdString());
        };
        Kept& kept = benchsupport::kept<Kept>(database.backend(), [&] {
            auto made = std::make_unique<Kept>();
            made->frame = std::make_unique<WholeFrame>(database);
            import(*made, 1000);
            RefreshRequest request = wholeRequest();
            request.incremental = true;
            made->frame->refresh->run(request);
            vacuumDay(database);
            return made;
        });
        const int addedReads = kept.frame->refresh->keptTradeSums().addedReads();
        s.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        import(kept, static_cast<int>(s.range(1)));
        const double importMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        timedRefresh(s, database, *kept.frame, "Cycle", true);
        s.counters["import_ms"] = importMs;
        s.counters["added_read"] = kept.frame->refresh->keptTradeSums().addedReads() - addedReads;
    });
}

// The first refresh of a session: a new frame, which reads and parses the risk parameters.
void FirstRefresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        WholeFrame frame(database);
        timedRefresh(s, database, frame, "FirstRefresh");
    });
}

// The floor any refresh stands on, on the same day: every input row the refresh computes from
// read once, plainly (each value fetched as the driver holds it, nothing parsed or summed), and
// every row the refresh writes written once through the bulk helper, in one transaction (rolled
// back). Reads: the trades of the open contracts and the day (as the refresh selects them), the
// two days' prices, the risk parameters, the exposure percentages and out-of-the-money series,
// the ledger, the limits and the holdings. Writes: as many rows as the last refresh left in
// MARGIN_TRN, FOMARG and FOMARG1, symbolmargin, SYMBOLMARGIN_BEN, LIVEMARGIN1 and livemargin, and
// one LIVEMARGINLOG row per client (the rows themselves, copied). Counters split it into the
// trades, the risk parameters, the other reads and the writes.
struct FloorInput {
    const char* name;
    QString select;  // a plain SELECT; :day and :previous stand for the business and closing dates
    QString kinds;   // per column: T text, N number
};

const std::vector<FloorInput>& floorInputs() {
    static const std::vector<FloorInput> inputs = {
        {"trades",
         "SELECT INSTRUMENT_TYPE, CLIENTCODE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE,"
         " TRN_QTY, TRADEPRICE, ORGCLIENTID, TRADESTATUS FROM sysadm.fotrnmast"
         " WHERE TRADE_DATE <= :day AND EXPIRYDATE >= :day OR TRADE_DATE = :day",
         "TTTTTNTNNTT"},
        {"risk",
         "SELECT SYMBOL, INSTRUMENT_TYPE, INDEXTYPE, EXPDATE, PRICE, PARA01, PARA02, PARA03, PARA04, PARA05,"
         " PARA06, PARA07, PARA08, PARA09, PARA10, PARA11, PARA12, PARA13, PARA14, PARA15, PARA16, SPREADVAL,"
         " DELTA, STRIKEPRICE, CALLPUTFLAG FROM system.repcat$_param_file",
         "TTTTNNNNNNNNNNNNNNNNNNNNT"},
        {"other",
         "SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE FROM sysadm.fodailyprice"
         " WHERE WDATE IN (:day, :previous)",
         "TNTN"},
        {"other", "SELECT INSTRUMENT, MTMVALPER, OTM FROM sysadm.FOMTMPER", "TNN"},
        {"other", "SELECT SYM, EXPDT, STRK, CALLPUT FROM sysadm.OTM_POSITION", "TTNT"},
        {"other", "SELECT PARTY_CD, CREDIT, DEBIT FROM sysadm.partytrn", "TNN"},
        {"other", "SELECT PAR_CODE, CLLIMIT FROM sysadm.PARTYMST", "TN"},
        {"other", "SELECT PARTY_CD, VALUE FROM sysadm.holding", "TN"},
    };
    return inputs;
}

// Reads the rows of one input, fetching every value; returns the rows read.
qint64 readPlainly(db::Database& database, const FloorInput& input) {
    const bool sqlite = database.backend() == db::Backend::Sqlite;
    QString select = input.select;
    db::Binds binds;
    if (sqlite) {
        binds = {{QStringLiteral(":day"), kToday}, {QStringLiteral(":previous"), kPrevClose}};
    } else {
        // PostgreSQL streams, as the refresh reads its trades; the dates come from the
        // transaction's settings, as there.
        db::setTransactionSetting(database, QStringLiteral("brenit.business_date"),
                                  kToday.toString(Qt::ISODate));
        db::setTransactionSetting(database, QStringLiteral("brenit.previous_close"),
                                  kPrevClose.toString(Qt::ISODate));
        select.replace(QStringLiteral(":day"),
                       QStringLiteral("(SELECT CAST(current_setting('brenit.business_date') AS DATE))"));
        select.replace(QStringLiteral(":previous"),
                       QStringLiteral("(SELECT CAST(current_setting('brenit.previous_close') AS DATE))"));
    }
    db::RowReader read(database, select, binds);
    qint64 rows = 0;
    std::size_t bytes = 0;
    double sum = 0;
    while (read.next()) {
        // SQLite's numbers come as numbers; PostgreSQL's values all come as text.
        for (int c = 0; c < input.kinds.size(); ++c) {
            if (sqlite && input.kinds[c] == QLatin1Char('N'))
                sum += read.isNull(c) ? 0 : read.number(c);
            else
                bytes += read.text(c).size();
        }
        ++rows;
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(sum);
    return rows;
}

struct FloorOutput {
    QString table;   // written
    QString source;  // the rows copied (the table as the last refresh left it)
    QStringList columns;
    bool emptiedFirst = true;
};

const std::vector<FloorOutput>& floorOutputs() {
    static const QStringList fomarg = {"CLIENTCODE", "SYMBOL",     "SCAN",     "SOM",      "INTRA",
                                       "INTRA1",     "NOV",        "SPAN",     "EXPO_MGN", "TODAY_PREM_VALUE",
                                       "DELVMGN",    "CASHMARGIN", "SPAN_NEW", "FLAG",     "FLAG1"};
    static const QStringList live = {"CLIENTCD",     "SPAN",         "MTMVALUE", "FINBAL",      "PL",
                                     "BUYOPT",       "SELLOPT",      "CMB",      "OPTPREM_MTM", "OPT_PREM",
                                     "OPT_PREM_MGN", "OPT_OPEN_VAL", "CL_LIMIT"};
    static const std::vector<FloorOutput> outputs = {
        {"sysadm.MARGIN_TRN",
         "sysadm.MARGIN_TRN",
         {"TRADE_DATE", "TRADESTATUS", "INSTRUMENT_TYPE", "CLIENTCODE", "SYMBOL", "EXPIRYDATE",
          "SECURITYNAME", "STRIKEPRICE", "OPTIONTYPE", "TRN_QTY"}},
        {"sysadm.FOMARG", "sysadm.FOMARG", fomarg},
        {"sysadm.FOMARG1", "sysadm.FOMARG1", fomarg},
        {"sysadm.symbolmargin", "sysadm.symbolmargin", {"CLIENTCD", "SYMBOL", "SPAN", "MTMVALUE"}},
        {"sysadm.SYMBOLMARGIN_BEN",
         "sysadm.SYMBOLMARGIN_BEN",
         {"CLIENTCD", "INDEX1", "SYMBOL", "MIN_QTY", "SPAN_BEN", "EXPO_BEN", "EXPIRYDATE", "PARA"}},
        {"sysadm.LIVEMARGIN1", "sysadm.LIVEMARGIN1", live},
        {"sysadm.livemargin", "sysadm.livemargin", live},
        {"sysadm.LIVEMARGINLOG",
         "sysadm.livemargin",
         {"CLIENTCD", "SPAN", "MTMVALUE", "FINBAL", "PL", "BUYOPT", "SELLOPT", "OPT_PREM", "OPT_PREM_MGN",
          "CMB"},
         false},
    };
    return outputs;
}

void ReadWriteFloor(benchmark::State& state) {
    // The rows to write, read once from what the last refresh left.
    static std::vector<std::vector<QVariantList>> rowsOf[2];
    onDay(state, [](benchmark::State& s, db::Database& database) {
        std::vector<std::vector<QVariantList>>& rows =
            rowsOf[database.backend() == db::Backend::Sqlite ? 0 : 1];
        if (rows.empty()) {
            s.PauseTiming();
            NoStatus status;
            GridShown unused;
            StageTimes times;
            LiveMarginRefresh(database, status, wholeStages(unused, times)).run(wholeRequest());
            vacuumDay(database);
            for (const FloorOutput& out : floorOutputs()) {
                std::vector<QVariantList>& table = rows.emplace_back();
                db::Query q(database, QStringLiteral("SELECT %1 FROM %2")
                                          .arg(out.columns.join(QStringLiteral(", ")), out.source));
                q.exactNumbers().exec();
                while (q.next()) {
                    QVariantList row;
                    for (int c = 0; c < out.columns.size(); ++c)
                        row << (q.isNull(c) ? QVariant() : q.value(c));
                    table.push_back(row);
                }
            }
            s.ResumeTiming();
        }
        const auto now = [] { return std::chrono::steady_clock::now(); };
        const auto ms = [](std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        db::Transaction tx(database);
        double trades = 0, risk = 0, other = 0;
        qint64 rowsRead = 0;
        for (const FloorInput& input : floorInputs()) {
            const auto start = now();
            rowsRead += readPlainly(database, input);
            const double took = ms(start, now());
            (std::string(input.name) == "trades" ? trades
             : std::string(input.name) == "risk" ? risk
                                                 : other) += took;
        }
        const auto writeStart = now();
        qint64 rowsWritten = 0;
        const std::vector<FloorOutput>& outputs = floorOutputs();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const FloorOutput& out = outputs[i];
            if (out.emptiedFirst) database.exec(database.dialect().truncateSql(out.table));
            QStringList columns = out.columns;
            const bool log = !out.emptiedFirst;
            if (log) columns << QStringLiteral("TR_DATE") << QStringLiteral("MTIME");
            db::BulkInserter bulk(database, out.table, columns);
            for (QVariantList row : rows[i]) {
                if (log) row << kToday << QStringLiteral("11:30:00");
                bulk.add(row);
            }
            rowsWritten += bulk.finish();
        }
        const double writes = ms(writeStart, now());
        s.counters["trades_read_ms"] = trades;
        s.counters["risk_read_ms"] = risk;
        s.counters["other_read_ms"] = other;
        s.counters["write_ms"] = writes;
        s.counters["rows_read"] = static_cast<double>(rowsRead);
        s.counters["rows_written"] = static_cast<double>(rowsWritten);
    });
}

// The grid side alone, on the tables the last refresh left: the grid rows, the user's sort, the
// totals row, the status boxes and the exchange summary.
void GridStage(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        if (database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.livemargin")).toInt() == 0) {
            s.PauseTiming();
            NoStatus status;
            GridShown unused;
            StageTimes times;
            LiveMarginRefresh(database, status, wholeStages(unused, times)).run(wholeRequest());
            s.ResumeTiming();
        }
        GridShown shown;
        shown.grid = livegrid::Fill(database, gridRequest(QString()));
        sortRows(shown.grid.rows);
        showTotals(database, kToday, shown);
        showSummary(database, shown);
        s.counters["grid_rows"] = static_cast<double>(shown.grid.rows.size());
    });
}

// The client live margin's options as the whole refresh gives them.
ClientLiveMarginParams wholeLiveParams(db::Database& database) {
    const RefreshRequest request = wholeRequest();
    return monitor::clientLiveMarginParams(RefreshContext{database, request, kToday});
}

// The phases, each in a transaction rolled back (the tables hold the last refresh's rows).
// The open positions stage as the whole refresh runs it: one read of the trades for the
// positions and the client live margin's trade figures, and the positions written.
void OpenPositionsPhase(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        const ClientLiveMarginParams live = wholeLiveParams(database);
        std::optional<monitor::TradeFigures> figures;
        s.counters["positions"] =
            monitor::OpenPositions(database).rebuild(wholeRequest(), kToday, &live, &figures);
        s.counters["live_clients"] = figures ? static_cast<double>(figures->clients.size()) : 0;
    });
}

// The read of the trades alone (the day's prices, the trades summed), nothing written.
void TradeReadPhase(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        monitor::PositionOptions positions;
        positions.businessDate = kToday;
        positions.memberId = kMember;
        const ClientLiveMarginParams live = wholeLiveParams(database);
        const monitor::TradePassResult read = monitor::readTrades(database, &positions, &live);
        s.counters["positions"] = static_cast<double>(read.positions.rows.size());
    });
}

// The client live margin stage as the whole refresh runs it (its trade figures from the open
// positions stage, read outside the timing), and on its own as a "P/L Only" run has it (reading
// the trades itself).
void ClientLiveMarginPhase(benchmark::State& state) {
    std::optional<monitor::TradeFigures> figures;
    onDay(state, [&figures](benchmark::State& s, db::Database& database) {
        const ClientLiveMarginParams live = wholeLiveParams(database);
        if (!figures) {
            s.PauseTiming();
            db::Transaction read(database);
            figures = monitor::readTrades(database, nullptr, &live).figures;
            s.ResumeTiming();
        }
        db::Transaction tx(database);
        monitor::ClientLiveMargin(database).run(live, &*figures);
        s.counters["rows"] =
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.LIVEMARGIN1")).toDouble();
    });
}

void ClientLiveMarginAlonePhase(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        monitor::ClientLiveMargin(database).run(wholeLiveParams(database));
        s.counters["rows"] =
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.LIVEMARGIN1")).toDouble();
    });
}

void ReadInputsPhase(benchmark::State& state) {
    // Timed: the inputs as a stage without a risk-parameter cache reads them (the row-kind
    // UPDATE, the risk rows of the underlyings that have positions). Counters: "load_all_ms", a
    // stage with a cache reading every risk row the first time; "cached_ms", the next stage
    // finding the table unchanged and using what the cache keeps.
    onDay(state, [](benchmark::State& s, db::Database& database) {
        db::Transaction tx(database);
        SpanMarginStage stage(database);
        const SpanMarginStage::NearExpiries near = stage.findNearExpiries(Clock::current().now());
        const SpanMarginStage::Inputs inputs = stage.readInputs(near);
        s.counters["positions"] = static_cast<double>(inputs.positions.size());
        s.counters["risk_rows"] = static_cast<double>(inputs.risk->size());

        s.PauseTiming();
        const auto ms = [](std::chrono::steady_clock::time_point since) {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
                .count();
        };
        monitor::RiskParameterCache cache;
        auto start = std::chrono::steady_clock::now();
        SpanMarginStage(database, &cache).readInputs(near);
        s.counters["load_all_ms"] = ms(start);
        cache.commit();  // the cache is this iteration's own, dropped with its transaction
        start = std::chrono::steady_clock::now();
        SpanMarginStage(database, &cache).readInputs(near);
        s.counters["cached_ms"] = ms(start);
        s.ResumeTiming();
    });
}

void ComputePhase(benchmark::State& state) {
    std::unique_ptr<SpanMarginStage::Inputs> inputs;
    onDay(state, [&inputs](benchmark::State& s, db::Database& database) {
        if (!inputs) {
            s.PauseTiming();
            SpanMarginStage stage(database);
            inputs = std::make_unique<SpanMarginStage::Inputs>(
                stage.readInputs(stage.findNearExpiries(Clock::current().now())));
            s.ResumeTiming();
        }
        s.counters["margin_rows"] = static_cast<double>(SpanMarginStage::compute(*inputs).size());
    });
}

void WriteTablesPhase(benchmark::State& state) {
    std::vector<span::ClientSymbolMargin> rows;
    onDay(state, [&rows](benchmark::State& s, db::Database& database) {
        SpanMarginStage stage(database);
        if (rows.empty()) {
            s.PauseTiming();
            rows = SpanMarginStage::compute(stage.readInputs(stage.findNearExpiries(Clock::current().now())));
            s.ResumeTiming();
        }
        db::Transaction tx(database);
        stage.writeMargins(rows, false);
    });
}

// The SPAN stage of an incremental refresh on its own, after a whole refresh of the day: the stage
// with the frame's risk-parameter cache, computing and replacing only the rows of `range(1)`
// clients (every n-th of the day's clients with positions, so they are spread over the tables)
// from those clients' positions; with `range(1)` 0, every client (the whole stage, as every run
// had it before). Each run is rolled back. Counters: the clients named, their positions and the
// rows SYSADM.FOMARG holds after the stage.
void SpanStageChangedClients(benchmark::State& state) {
    struct Kept {
        monitor::RiskParameterCache cache;
        std::vector<span::Position> positions;     // every position, as the tables hold them
        std::vector<monitor::ClientCode> clients;  // the clients with positions, sorted
    };
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        Kept& kept = benchsupport::kept<Kept>(database.backend(), [&database] {
            auto made = std::make_unique<Kept>();
            NoStatus status;
            LiveMarginRefresh(database, status).run(wholeRequest());
            db::Transaction tx(database);
            SpanMarginStage stage(database, &made->cache);
            stage.rebuild(wholeRequest());
            made->positions = stage.readInputs(stage.findNearExpiries(Clock::current().now())).positions;
            tx.commit();
            made->cache.commit();
            for (const span::Position& p : made->positions) made->clients.push_back(p.client);
            made->clients = monitor::ChangedClients::only(std::move(made->clients)).codes();
            return made;
        });
        const auto named = static_cast<std::size_t>(s.range(1));
        std::optional<monitor::ChangedClients> changed;
        std::vector<span::Position> positions;
        if (named > 0) {
            std::vector<monitor::ClientCode> codes;
            const std::size_t step = std::max<std::size_t>(1, kept.clients.size() / named);
            for (std::size_t i = 0; i < kept.clients.size() && codes.size() < named; i += step)
                codes.push_back(kept.clients[i]);
            changed = monitor::ChangedClients::only(std::move(codes));
            for (const span::Position& p : kept.positions)
                if (changed->contains(p.client)) positions.push_back(p);
        } else {
            positions = kept.positions;
        }
        s.counters["clients"] = changed ? static_cast<double>(changed->codes().size()) : 0;
        s.counters["positions"] = static_cast<double>(positions.size());
        db::Transaction tx(database);
        SpanMarginStage stage(database, &kept.cache);
        s.ResumeTiming();

        stage.rebuild(wholeRequest(), &positions, nullptr, changed ? &*changed : nullptr);

        s.PauseTiming();
        if (changed && stage.computedEveryone()) s.SkipWithError("the stage computed every client");
        s.counters["fomarg_rows"] =
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.FOMARG")).toDouble();
        tx.rollback();
        s.ResumeTiming();
    });
}

// ---------------------------------------------------------------- the desk while a refresh runs

// The main window on the day's database with its timers stopped (the benchmark starts the
// refresh itself).
struct Desk {
    explicit Desk(db::Database& database) {
        window.resize(1366, 768);
        if (!window.startUp(database.settings())) return;
        for (QTimer* timer : {window.tradeTimer, window.rateTimer, window.dataTimer, window.smsTimer})
            timer->stop();
        useDaySettings();
        window.show();
        started = true;
    }
    monitor::MainWindow window;
    bool started = false;
};

// How long the window's event loop went without turning while `run` waited, scrolling the desk's
// grid as a user would meanwhile (benchsupport::longestStallMs).
template <class Run>
double longestStallMs(monitor::MainWindow& window, Run&& run) {
    return benchsupport::longestStallMs(run, [&window] {
        QScrollBar* bar = window.marginGrid->verticalScrollBar();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 1);
    });
}

// The "Show" button on the desk: the whole refresh runs on the job thread and the grid of 10,000
// clients is shown when it has ended. Counters: the event loop's longest stall in that time (the
// refresh's own time, which is what the desk froze for before, is the benchmark's time).
void DeskStallDuringRefresh(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        Desk desk(database);
        if (!desk.started) {
            s.SkipWithError("the main window did not start");
            return;
        }
        s.ResumeTiming();
        const double stall = longestStallMs(desk.window, [&] {
            desk.window.showButton->click();
            desk.window.jobRunner().waitForIdle();
        });
        s.counters["stall_ms"] = stall;
        s.counters["rows"] = desk.window.marginGrid->grid()->rowCount();
    });
}

// The trade file the desk's Import reads: the busy day's file of kImportLines trades, moved to
// the business day.
constexpr int kImportLines = 300000;
const QString& importFile() {
    static QTemporaryDir folder;
    static const QString path = [] {
        QByteArray lines = benchsupport::tradeFile(kImportLines);
        const QByteArray day =
            QLocale(QLocale::English).toString(kToday, QStringLiteral("dd MMM yyyy")).toLatin1();
        lines.replace("28 Jul 2022", day);
        for (const auto& [from, to] :
             {std::pair{"28JUL2022", "25JUL2024"}, {"25AUG2022", "29AUG2024"}, {"29SEP2022", "26SEP2024"}})
            lines.replace(from, to);
        const QString p = folder.filePath(QStringLiteral("trade.txt"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            qFatal("cannot write the trade file");
        return p;
    }();
    return path;
}

// The trade Import button on the desk with that file, through the bulk loader: the import runs on
// the job thread in one transaction; once it has read its first lines, Show is pressed in Trade
// Details and in the Margin Tracker, the second while the first waits (on SQLite both wait for
// the import, which holds the database; on PostgreSQL they read beside it). Counters: the event
// loop's longest stall from the click until the import and both reads have ended, and the
// trades the import posted. The import's rows are taken out again after each run, untimed.
void DeskStallDuringImportWithReads(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        const qint64 before =
            database.scalar(QStringLiteral("SELECT MAX(ROW_ID) FROM sysadm.fotrnmast")).toLongLong();
        const bool dayTableThere =
            db::Catalogue(database).tableExists(daytable::name(kToday), db::SchemaScope::Sysadm);
        double stall = 0;
        {
            Desk desk(database);
            if (!desk.started) {
                s.SkipWithError("the main window did not start");
                return;
            }
            functions::gTradeFile = importFile();
            functions::gTradeLoaderImp = QStringLiteral("Y");
            trades::TradeDetailWindow details(monitor::MainWindow::sharedConnection());
            margin::MarginTrackerWindow tracker(monitor::MainWindow::sharedConnection());
            details.show();
            tracker.show();
            core::JobRunner& jobs = desk.window.jobRunner();
            s.ResumeTiming();
            stall = longestStallMs(desk.window, [&] {
                QEventLoop importing;
                QObject::connect(&jobs, &core::JobRunner::valueChanged, &importing,
                                 [&importing](const QString&, qint64 done, qint64) {
                                     if (done > 0) importing.quit();
                                 });
                QObject::connect(&jobs, &core::JobRunner::jobEnded, &importing, &QEventLoop::quit);
                desk.window.importTradeButton->click();
                importing.exec();
                // The tracker's Show comes while the one of Trade Details waits or runs.
                QMetaObject::invokeMethod(
                    &tracker, [&tracker] { tracker.showButton->click(); }, Qt::QueuedConnection);
                details.showButton->click();
                jobs.waitForIdle();
            });
            s.PauseTiming();
            for (QTimer* timer :
                 {desk.window.tradeTimer, desk.window.rateTimer, desk.window.dataTimer, desk.window.smsTimer})
                timer->stop();
        }
        s.counters["stall_ms"] = stall;
        s.counters["posted"] =
            database.exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE ROW_ID > :before"),
                          {{QStringLiteral(":before"), before}});
        if (!dayTableThere) database.exec(QStringLiteral("DROP TABLE ") + daytable::qualifiedName(kToday));
        vacuumDay(database);
        s.ResumeTiming();
    });
}

using benchsupport::clickHeader;
using benchsupport::clickOn;
using benchsupport::runEventsFor;
using benchsupport::waitForSort;

// The expiry window (Net Position on Expiry) opened on the desk at the screen's size over the
// expiry window's day of 1,000,000 trades (bench/expiryday.h: about 200,000 position lines of
// 10,000 clients), the business day's closes set; range(1) 1 ticks "Open Position".
struct ExpiryDesk {
    ExpiryDesk(db::Database& database, bool openPositions)
        : desk(database), expiry(monitor::MainWindow::sharedConnection()) {
        expiry.setStartValues();
        expiry.openPositionCheck->setChecked(openPositions);
        expiry.setOutputFolder(folder.path());
        expiry.resize(1366, 768);
        expiry.show();
        runEventsFor(100);
    }
    // Presses View and waits for its job and the window's events after it.
    void view() {
        clickOn(expiry.viewButton);
        desk.window.jobRunner().waitForIdle();
        runEventsFor(300);
    }
    ui::GridModel& grid() { return *expiry.positionGrid->grid(); }

    Desk desk;
    scenarios::ExpiryNetPositionWindow expiry;
    QTemporaryDir folder;
};

constexpr int kMtmColumn = 23;  // the expiry grid's MTM

// Runs a benchmark of the expiry window once per iteration on its day: the window opened on the
// desk (ExpiryDesk, "Open Position" as range(1) says), `before` done on it (untimed), then the
// floor idle_ms measured, the longest stall of the desk with the window open for 1.5 s without a
// job. `timed` then does and times what the benchmark measures, pausing the timing once its timed
// part is done, and writes its counters; it gives an error to skip the benchmark with, or null.
// Reported with idle_ms and the grid's rows.
template <class Before, class Timed>
void onExpiryDesk(benchmark::State& state, Before before, Timed timed) {
    onDay(
        state,
        [&](benchmark::State& s, db::Database& database) {
            s.PauseTiming();
            std::map<std::string, double> counters;
            const char* error = nullptr;
            {
                ExpiryDesk on(database, s.range(1) != 0);
                if (!on.desk.started) {
                    s.SkipWithError("the main window did not start");
                    return;
                }
                before(on);
                counters["idle_ms"] = longestStallMs(on.desk.window, [] { runEventsFor(1500); });
                s.ResumeTiming();
                error = timed(s, on, counters);
                counters["rows"] = on.grid().rowCount();
            }
            if (error != nullptr) {
                s.SkipWithError(error);
                return;
            }
            for (const auto& [name, value] : counters) s.counters[name] = value;
            s.ResumeTiming();
        },
        benchsupport::expiryday::day);
}

// "View" of the expiry window: every line valued at the eighteen prices of the percent ladder, the
// read and the valuation a job, the rows handed to the grid and its columns fitted to their widest
// texts once the job has ended. Counters: the event loop's longest stall from the click until the
// job has ended and the window's events after it have run; sort_stall_ms, the longest stall while
// a user's click on the MTM header (which selects the column) sorts the lines afterwards, until
// they stand in the new order (untimed).
void DeskStallExpiryView(benchmark::State& state) {
    onExpiryDesk(
        state, [](ExpiryDesk&) {},
        [](benchmark::State& s, ExpiryDesk& on, std::map<std::string, double>& counters) -> const char* {
            counters["stall_ms"] = longestStallMs(on.desk.window, [&] { on.view(); });
            s.PauseTiming();
            bool inOrder = false;
            counters["sort_stall_ms"] = longestStallMs(on.desk.window, [&] {
                clickHeader(*on.expiry.positionGrid, kMtmColumn);
                inOrder = waitForSort(on.grid());
            });
            if (!inOrder || on.grid().sortColumn() != kMtmColumn)
                return "the header click did not sort the grid";
            if (!on.expiry.positionGrid->selectionModel()->isColumnSelected(kMtmColumn, {}))
                return "the header click did not leave its column selected";
            return nullptr;
        });
}

// A View pressed again over the lines of the last one (untimed), the user clicking the MTM header
// every quarter of a second while its job runs: each click sorts the lines shown (aside), the next
// one overtaking it, and the new lines come while a sort may still run. Counters: the event loop's
// longest stall from the View until its lines are shown and the last sort asked for is in; the
// clicks.
void DeskStallExpiryViewClicks(benchmark::State& state) {
    onExpiryDesk(
        state, [](ExpiryDesk& on) { on.view(); },
        [](benchmark::State& s, ExpiryDesk& on, std::map<std::string, double>& counters) -> const char* {
            bool inOrder = false;
            int clicks = 0;
            counters["stall_ms"] = longestStallMs(on.desk.window, [&] {
                clickOn(on.expiry.viewButton);
                while (on.expiry.isRunningJob() || on.expiry.isWaitingForJob()) {
                    clickHeader(*on.expiry.positionGrid, kMtmColumn);
                    ++clicks;
                    runEventsFor(250);
                }
                on.desk.window.jobRunner().waitForIdle();
                runEventsFor(300);
                inOrder = waitForSort(on.grid());
            });
            s.PauseTiming();
            counters["clicks"] = clicks;
            return inOrder ? nullptr : "the last sort asked for never came";
        });
}

// "CSV" of the expiry window after a View (untimed): the lines written to REPORT.CSV aside, the
// desk going on. Counters: the event loop's longest stall from the click until the file is
// written and its message shown; the file's megabytes.
void DeskStallExpiryExport(benchmark::State& state) {
    onExpiryDesk(
        state, [](ExpiryDesk& on) { on.view(); },
        [](benchmark::State& s, ExpiryDesk& on, std::map<std::string, double>& counters) -> const char* {
            counters["stall_ms"] = longestStallMs(on.desk.window, [&] {
                clickOn(on.expiry.csvButton);
                runEventsFor(100);
            });
            s.PauseTiming();
            const double megabytes =
                double(QFileInfo(on.folder.filePath(QStringLiteral("REPORT.CSV"))).size()) / 1e6;
            counters["file_mb"] = megabytes;
            return megabytes > 0 ? nullptr : "no file was written";
        });
}

// The floor of the stalls above: the same event loop with the same window for the same length of
// time, without a job.
void DeskStallIdle(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        Desk desk(database);
        if (!desk.started) {
            s.SkipWithError("the main window did not start");
            return;
        }
        desk.window.showButton->click();  // the same grid on show
        desk.window.jobRunner().waitForIdle();
        const double stall = longestStallMs(desk.window, [] { runEventsFor(1500); });
        s.counters["stall_ms"] = stall;
    });
}

// ------------------------------------------------- the desk's windows worked as a user works them

// The second "Show" on the desk, the first refresh after the whole refresh of the first: it reads
// only what changed, and the grid of 10,000 clients is shown again once it has ended. Counters:
// the event loop's longest stall from the click until the job has ended and the window's events
// after it have run; later_ms, the same for the third "Show"; idle_ms, the longest stall of the
// same desk without a job for as long, measured just before.
void DeskStallRefreshAfterWhole(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        Desk desk(database);
        if (!desk.started) {
            s.SkipWithError("the main window did not start");
            return;
        }
        const auto show = [&] {
            clickOn(desk.window.showButton);
            desk.window.jobRunner().waitForIdle();
            runEventsFor(300);
        };
        show();  // the whole refresh
        const double idle = longestStallMs(desk.window, [] { runEventsFor(1500); });
        s.ResumeTiming();
        const double stall = longestStallMs(desk.window, show);
        s.PauseTiming();
        const double later = longestStallMs(desk.window, show);
        s.counters["stall_ms"] = stall;
        s.counters["later_ms"] = later;
        s.counters["idle_ms"] = idle;
        s.counters["rows"] = desk.window.marginGrid->grid()->rowCount();
        s.ResumeTiming();
    });
}

// "Show" of Comparative Positions opened on the desk at the screen's size, every client's
// positions in every contract of the day: the read runs off the window's thread, and the rows land
// in the grid with their totals under it once it has ended. Counters: the longest stall from the
// click until the rows are in and the window's events after it have run, beside idle_ms; the rows.
void DeskStallComparativePositions(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        Desk desk(database);
        if (!desk.started) {
            s.SkipWithError("the main window did not start");
            return;
        }
        margin::ComparativePositionsWindow positions(monitor::MainWindow::sharedConnection());
        positions.resize(1366, 768);
        positions.show();
        runEventsFor(100);
        const double idle = longestStallMs(desk.window, [] { runEventsFor(1500); });
        s.ResumeTiming();
        const double stall = longestStallMs(desk.window, [&] {
            clickOn(positions.showButton);
            runEventsFor(300);
        });
        s.PauseTiming();
        s.counters["stall_ms"] = stall;
        s.counters["idle_ms"] = idle;
        s.counters["rows"] = positions.positionsGrid->grid()->rowCount();
        s.ResumeTiming();
    });
}

// Exit of Trade Details opened on the desk (deleted once closed, as the desk's windows are), after
// "Show" listed every trade of the business day (untimed). Counters: the longest stall from the click until
// the window is gone and the desk's events after it have run, beside idle_ms; the trades listed.
void DeskStallTradeDetailsClose(benchmark::State& state) {
    onDay(state, [](benchmark::State& s, db::Database& database) {
        s.PauseTiming();
        Desk desk(database);
        if (!desk.started) {
            s.SkipWithError("the main window did not start");
            return;
        }
        QPointer<trades::TradeDetailWindow> details =
            new trades::TradeDetailWindow(monitor::MainWindow::sharedConnection());
        details->setAttribute(Qt::WA_DeleteOnClose);
        details->resize(1366, 768);
        details->show();
        clickOn(details->showButton);
        runEventsFor(300);
        const int rows = details->tradeGrid->grid()->rowCount();
        const double idle = longestStallMs(desk.window, [] { runEventsFor(1500); });
        s.ResumeTiming();
        const double stall = longestStallMs(desk.window, [&] {
            // Clicked as the event loop delivers a click, so that the closed window goes as it
            // goes on the desk.
            QMetaObject::invokeMethod(
                details->exitButton, [button = details->exitButton] { clickOn(button); },
                Qt::QueuedConnection);
            for (int wait = 0; wait < 500 && details; ++wait) runEventsFor(10);
            runEventsFor(300);
        });
        s.PauseTiming();
        if (details) {
            s.SkipWithError("Exit did not close Trade Details");
            return;
        }
        s.counters["stall_ms"] = stall;
        s.counters["idle_ms"] = idle;
        s.counters["rows"] = rows;
        s.ResumeTiming();
    });
}

// The expiry window on the desk after a View of its Net Position (untimed; about 200,000 lines
// with their clients' subtotals, bench/expiryday.h): "Scrip wise P&L" chosen and View pressed.
// Counters: the longest stall from the first click until the job has ended and the window's
// events after it have run, beside idle_ms; the rows the grid held before, and holds after.
void DeskStallScripPlAfterNetPosition(benchmark::State& state) {
    onDay(
        state,
        [](benchmark::State& s, db::Database& database) {
            s.PauseTiming();
            Desk desk(database);
            if (!desk.started) {
                s.SkipWithError("the main window did not start");
                return;
            }
            scenarios::ExpiryNetPositionWindow expiry(monitor::MainWindow::sharedConnection());
            expiry.setStartValues();
            expiry.resize(1366, 768);
            expiry.show();
            clickOn(expiry.viewButton);
            desk.window.jobRunner().waitForIdle();
            runEventsFor(300);
            const int before = expiry.positionGrid->grid()->rowCount();
            const double idle = longestStallMs(desk.window, [] { runEventsFor(1500); });
            s.ResumeTiming();
            const double stall = longestStallMs(desk.window, [&] {
                clickOn(expiry.scripPlOption);
                clickOn(expiry.viewButton);
                desk.window.jobRunner().waitForIdle();
                runEventsFor(300);
            });
            s.PauseTiming();
            s.counters["stall_ms"] = stall;
            s.counters["idle_ms"] = idle;
            s.counters["rows_before"] = before;
            s.counters["rows"] = expiry.positionGrid->grid()->rowCount();
            s.ResumeTiming();
        },
        benchsupport::expiryday::day);
}

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void phases(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ComputeStatistics("min", minimum)
        ->ReportAggregatesOnly(true);
}
// Each on the backends the run measures on (argument 0: SQLite, 1: PostgreSQL); the arithmetic
// alone on SQLite's day only. The globals as the main window sets them from the settings rows.
const benchsupport::AtStart registered([] {
    useDaySettings();
    using Run = void (*)(benchmark::State&);
    const std::pair<const char*, Run> all[] = {
        {"Refresh", Refresh},
        {"DeskStallDuringRefresh", DeskStallDuringRefresh},
        {"DeskStallIdle", DeskStallIdle},
        {"DeskStallDuringImportWithReads", DeskStallDuringImportWithReads},
        {"WholeRefresh", WholeRefresh},
        {"FirstRefresh", FirstRefresh},
        {"ReadWriteFloor", ReadWriteFloor},
        {"GridStage", GridStage},
        {"OpenPositionsPhase", OpenPositionsPhase},
        {"TradeReadPhase", TradeReadPhase},
        {"ClientLiveMarginPhase", ClientLiveMarginPhase},
        {"ClientLiveMarginAlonePhase", ClientLiveMarginAlonePhase},
        {"ReadInputsPhase", ReadInputsPhase},
        {"ComputePhase", ComputePhase},
        {"WriteTablesPhase", WriteTablesPhase}};
    for (const auto& [name, run] : all) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, run);
        for (std::int64_t arg : benchsupport::backendArgs())
            if (arg == 0 || run != ComputePhase) b->Arg(arg);
        b->Apply(phases);
    }
    // Backend, trades added, prices moved.
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark("IncrementalRefresh", IncrementalRefresh);
    for (std::int64_t arg : benchsupport::backendArgs())
        for (const auto& [trades, prices] : {std::pair{1000, 0}, {10000, 0}, {1000, 500}, {10000, 500}})
            b->Args({arg, trades, prices});
    b->Apply(phases);
    // Backend, "Open Position" ticked.
    const std::pair<const char*, Run> expiry[] = {{"DeskStallExpiryView", DeskStallExpiryView},
                                                  {"DeskStallExpiryViewClicks", DeskStallExpiryViewClicks},
                                                  {"DeskStallExpiryExport", DeskStallExpiryExport}};
    for (const auto& [name, run] : expiry) {
        b = benchmark::RegisterBenchmark(name, run);
        for (std::int64_t arg : benchsupport::backendArgs())
            for (const int open : {0, 1}) b->Args({arg, open});
        b->Apply(phases);
    }
    // Backend: the desk's windows worked as a user works them.
    for (const auto& [name, run] :
         {std::pair<const char*, Run>{"DeskStallRefreshAfterWhole", DeskStallRefreshAfterWhole},
          {"DeskStallComparativePositions", DeskStallComparativePositions},
          {"DeskStallTradeDetailsClose", DeskStallTradeDetailsClose},
          {"DeskStallScripPlAfterNetPosition", DeskStallScripPlAfterNetPosition}}) {
        b = benchmark::RegisterBenchmark(name, run);
        for (std::int64_t arg : benchsupport::backendArgs()) b->Arg(arg);
        b->Apply(phases);
    }
    // Backend, trades imported.
    b = benchmark::RegisterBenchmark("Cycle", Cycle);
    for (std::int64_t arg : benchsupport::backendArgs()) b->Args({arg, 1000});
    b->Apply(phases);
    // Backend, clients computed again (0: every client).
    b = benchmark::RegisterBenchmark("SpanStageChangedClients", SpanStageChangedClients);
    for (std::int64_t arg : benchsupport::backendArgs())
        for (const int clients : {0, 100, 1000, 5000}) b->Args({arg, clients});
    b->Apply(phases);
});

}  // namespace
