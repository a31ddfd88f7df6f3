#include "monitor/refresh/refresh.h"

#include <QTime>
#include <exception>
#include <functional>
#include <string>

#include "core/clock.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/jobguard.h"
#include "monitor/onlinecycle.h"
#include "monitor/refresh/clientlivemargin.h"
#include "monitor/refresh/crossmarginbenefit.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/marginlog.h"
#include "monitor/refresh/openpositions.h"
#include "monitor/refresh/refreshinputs.h"
#include "monitor/refresh/spanmargin.h"
#include "monitor/refresh/tradepass.h"

using core::JobGuard;

namespace monitor {

namespace {

// The clock's "now" to the second, as the tables keep times.
QDateTime clockToSecond() {
    const QDateTime now = core::Clock::current().now();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

}  // namespace

namespace performancelog {

void write(db::Database& db, const QString& tag) {
    db.exec(QStringLiteral("INSERT INTO sysadm.performance (SOFT_OPTION, START_TIME) VALUES (:tag, :now)"),
            {{QStringLiteral(":tag"), tag}, {QStringLiteral(":now"), core::Clock::current().now()}});
}

}  // namespace performancelog

LiveMarginRefresh::LiveMarginRefresh(db::Database& db, RefreshStatus& status, RefreshStages stages)
    : db_(db),
      status_(&status),
      stages_(std::move(stages)),
      riskParameters_(std::make_unique<RiskParameterCache>()),
      keptTrades_(std::make_unique<KeptTradeSums>()),
      keptInputs_(std::make_unique<KeptRefreshInputs>()),
      keptLiveMargin_(std::make_unique<KeptLiveMarginInputs>()),
      keptBaskets_(std::make_unique<KeptBasketInputs>()),
      keptLeftOut_(std::make_unique<LeftOutClients>()) {}

LiveMarginRefresh::~LiveMarginRefresh() = default;

RefreshResult RefreshResult::busy() {
    RefreshResult result;
    result.outcome = RefreshOutcome::Busy;
    return result;
}

RefreshResult LiveMarginRefresh::run(const RefreshRequest& request) {
    // The online cycle takes the guard for its refresh job before it calls the refresh; the
    // "Show" button leaves it to the refresh. Another job holding it means no refresh now.
    if (JobGuard::busy()) {
        if (JobGuard::currentJob() != kDataRefreshJob) return RefreshResult::busy();
        return runGuarded(request);
    }
    JobGuard jobGuard(kDataRefreshJob.toString());
    return runGuarded(request);
}

void LiveMarginRefresh::runStage(const RefreshStages::Stage& stage, const RefreshContext& context,
                                 const char* startTag, const char* endTag) {
    if (!stage) return;
    performancelog::write(db_, QString::fromLatin1(startTag));
    stage(context);
    performancelog::write(db_, QString::fromLatin1(endTag));
}

RefreshResult LiveMarginRefresh::runGuarded(const RefreshRequest& request) {
    // Never inside another operation's transaction: its commit would be ours to make.
    if (db_.inTransaction()) return RefreshResult::busy();

    status_->setRefreshLabel(QStringLiteral("Refreshing...."));
    status_->setSmsTimerEnabled(false);

    RefreshResult result;
    bool committed = false;
    // Off: nothing is kept. On: what the run reads stays pending until it has committed.
    if (!request.incremental) {
        keptTrades_->clear();
        keptInputs_->clear();
        keptLiveMargin_->clear();
    }
    QString leftOutMessage;
    try {
        const QDate businessDate = dates::fromText(request.businessDate);
        if (!businessDate.isValid())
            throw std::runtime_error("The business date is not a date (dd-mm-yyyy).");
        LeftOutClients leftOut;
        RefreshContext context{db_, request, businessDate, clockToSecond()};
        context.leftOut = &leftOut;
        if (request.incremental) context.keptLiveMargin = keptLiveMargin_.get();
        context.keptBaskets = keptBaskets_.get();
        std::optional<std::vector<LiveMarginFigures>> liveMarginWritten;
        context.liveMarginWritten = &liveMarginWritten;
        std::optional<TradeFigures> tradeFigures;
        std::optional<TradeTally> tradeTally;
        ChangedClients changed;
        // The clients whose SPAN rows the SPAN stage wrote again (context.marginsRewritten, read
        // by the stages up to the grid's).
        ChangedClients spanChanged;

        db::Transaction transaction(db_);
        // ---- Every input besides the trades and prices (KeptRefreshInputs) ----
        // Read before any stage reads: the tables' change stamp, the options and settings, the
        // day the near expiries count from. Any change since the last committed run makes this
        // run a whole one for every stage, whatever the trades and prices say.
        static const ChangedClients everyone;
        const bool inputsChanged = request.incremental && !request.showSavedData &&
                                   keptInputs_->changedSince(db_, request, stages_.settings, context.now);
        const auto wholeIfInputsChanged = [&] {
            if (inputsChanged) context.changed = &everyone;
        };
        // ----
        if (!request.showSavedData) {
            // How many clients were left out when the SPAN stage and the benefit had written
            // their rows; none: those stages did not run.
            std::optional<std::size_t> afterSpan, afterBenefit;
            if (request.runsMarginStages()) {
                // One read of the trades: the positions, and the client live margin's figures
                // when its stage takes them from here.
                const std::optional<ClientLiveMarginParams> live =
                    stages_.clientLiveMargin && stages_.liveMarginFromPositionsRead
                        ? std::optional(clientLiveMarginParams(context))
                        : std::nullopt;
                std::vector<span::Position> positions;
                ChangedClients positionsChanged;
                // Who this run computes again: everyone after a whole read of the trades; after a
                // read of the trades added since the last committed run (the kept sums), only the
                // clients and pseudo-clients those trades reached and the holders of a contract
                // whose price moved. A change of any other input makes every later stage whole
                // (wholeIfInputsChanged); the positions depend on the trades and the options
                // alone, which the kept sums watch themselves. Only the changed codes' positions
                // and figures are handed on, unless the later stages are to compute everyone.
                // Of the other changed codes, only the positions of the clients left out (now or by
                // the last committed run) are handed on: the SPAN stage computes those too
                // (SpanMarginStage::clientsToCompute), and the benefit after a partial SPAN stage
                // computes only the clients whose SPAN rows were written again.
                const PositionsAlsoOf positionsAlsoOf = [&](const ClientCode& code) {
                    const std::string client = code.value_or(std::string());
                    return leftOut.contains(client) || keptLeftOut_->contains(client);
                };
                // The SPAN stage reads its inputs once the trades are read, and computes the
                // margins while the positions are written (SpanMarginStage::rebuild).
                const OpenPositions::WriteWithin spanStageAround = [&](const std::function<void()>& write) {
                    context.changed = &changed;
                    if (tradeFigures) context.tradeFigures = &*tradeFigures;
                    if (tradeTally) context.tradeTally = &*tradeTally;
                    wholeIfInputsChanged();
                    SpanMarginStage spanStage(db_, riskParameters_.get(), context.now);
                    // SPAN and exposure take no live price: a moved price alone changes no row of
                    // theirs.
                    spanChanged = SpanMarginStage::clientsToCompute(*context.changed, positionsChanged,
                                                                    leftOut, *keptLeftOut_);
                    result.nearExpiries =
                        spanStage.rebuild(request, &positions, &leftOut, &spanChanged, write);
                    // A SPAN stage that had to compute every client makes the stages after it do
                    // so and hands back every position; one that computed some left them as they
                    // were.
                    if (spanStage.computedEveryone())
                        context.changed = &everyone;
                    else
                        context.marginsRewritten = &spanChanged;
                };
                OpenPositions(db_).rebuild(
                    request, businessDate, live ? &*live : nullptr, &tradeFigures, &positions, &leftOut,
                    request.incremental ? keptTrades_.get() : nullptr, &changed,
                    inputsChanged ? HandOn::Everyone : HandOn::Changed, &positionsChanged, &positionsAlsoOf,
                    request.incremental ? nullptr : &tradeTally, spanStageAround);
                context.positions = &positions;
                afterSpan = leftOut.size();
                runStage(stages_.crossMarginBenefit, context, "MARGINBEN_START:", "MARGINBEN_END:");
                if (stages_.crossMarginBenefit) afterBenefit = leftOut.size();
                // The positions end with this block; only the benefit takes them.
                context.positions = nullptr;
            }
            wholeIfInputsChanged();
            // A live margin that computes everyone takes everyone's figures (the SPAN stage may
            // have made the run whole after the positions stage handed on the changed clients').
            if (tradeFigures && !tradeFigures->everyone &&
                (context.changed == nullptr || context.changed->everyone())) {
                tradeFigures = keptTrades_->everyonesFigures();
                context.tradeFigures = tradeFigures ? &*tradeFigures : nullptr;
            }
            runStage(stages_.clientLiveMargin, context, "LIVEMARGIN_START:", "LIVEMARGIN_END:");
            // A client a later stage left out loses the rows the earlier ones gave it this run.
            if (afterSpan) removeRows(spanTables(request.saveForComparison), leftOut.addedSince(*afterSpan));
            if (afterBenefit)
                removeRows({{QStringLiteral("sysadm.SYMBOLMARGIN_BEN"), QStringLiteral("CLIENTCD")}},
                           leftOut.addedSince(*afterBenefit));
            // The log weighs the peaks of the clients computed again, and every client's once the
            // clock has reached a peak time the last committed run found later than its clock.
            context.peakClients =
                context.changed != nullptr && !context.changed->everyone() && keptInputs_->peakPassed()
                    ? &everyone
                    : context.changed;
            if (stages_.marginLogAndPeak) stages_.marginLogAndPeak(context);
            // The clients this run did not compute are left out as the last run left them out.
            if (context.changed != nullptr) leftOut.keepUnchanged(*keptLeftOut_, *context.changed);
        }
        if (stages_.fillGrid) {
            performancelog::write(db_, QStringLiteral("SHOWONLY_START"));
            stages_.fillGrid(context);
        }
        transaction.commit();
        committed = true;
        result.leftOut = leftOut.codes();
        leftOutMessage = leftOut.message();
        // What the SPAN stage read in this run is kept only now that it stands in the database.
        riskParameters_->commit();
        keptBaskets_->commit();
        keptTrades_->commit();
        if (request.incremental && !request.showSavedData) {
            keptInputs_->commit();
            keptLiveMargin_->commit();
        }
        if (!request.showSavedData) *keptLeftOut_ = leftOut;

        if (stages_.fillGrid) {
            if (stages_.sortGrid) stages_.sortGrid(context);
            performancelog::write(db_, QStringLiteral("SHOWONLY_END"));
        }
        if (stages_.showGridTotals) stages_.showGridTotals(context);
        if (stages_.exchangeSummary) stages_.exchangeSummary(context);
    } catch (const std::exception& e) {
        // The transaction is rolled back by now (left its scope uncommitted).
        result.outcome = RefreshOutcome::Failed;
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        result.error = dbError ? dbError->message() : QString::fromUtf8(e.what());
        if (!committed) {
            result.nearExpiries.reset();
            // What the run read was never committed.
            keptTrades_->clear();
            keptInputs_->clear();
            keptLiveMargin_->clear();
            keptBaskets_->clear();
        }
    }

    status_->repaintGrid();
    status_->setRefreshLabel(QString());
    status_->setSmsTimerEnabled(true);
    if (result.outcome == RefreshOutcome::Failed)
        result.report.addMessage(result.error, QStringLiteral("Error"), msg::Icon::Information);
    else if (!leftOutMessage.isEmpty())
        result.report.addMessage(leftOutMessage, QStringLiteral("Alert"), msg::Icon::Warning);
    return result;
}

std::vector<LiveMarginRefresh::ClientTable> LiveMarginRefresh::spanTables(bool saveForComparison) {
    std::vector<ClientTable> tables = {{QStringLiteral("sysadm.FOMARG"), QStringLiteral("CLIENTCODE")},
                                       {QStringLiteral("sysadm.FOMARG1"), QStringLiteral("CLIENTCODE")},
                                       {QStringLiteral("sysadm.symbolmargin"), QStringLiteral("CLIENTCD")}};
    if (saveForComparison)
        tables.push_back({QStringLiteral("sysadm.FOMARG1_PRV"), QStringLiteral("CLIENTCODE")});
    return tables;
}

void LiveMarginRefresh::removeRows(const std::vector<ClientTable>& tables,
                                   const std::vector<std::string>& clients) {
    for (const std::string& client : clients) {
        for (const auto& [table, column] : tables) {
            // The empty code is NULL.
            if (client.empty())
                db_.exec(QStringLiteral("DELETE FROM %1 WHERE %2 IS NULL").arg(table, column));
            else
                db_.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = :client").arg(table, column),
                         {{QStringLiteral(":client"), QString::fromStdString(client)}});
        }
    }
}

ClientLiveMarginParams clientLiveMarginParams(const RefreshContext& c) {
    ClientLiveMarginParams params;
    params.businessDate = c.businessDate;
    params.previousCloseDate = dates::fromText(c.request.previousCloseDate);
    params.clientCode = c.request.clientCode;
    params.accounts = c.request.selection == ClientSelection::Clients ? AccountSelection::Clients
                      : c.request.selection == ClientSelection::Pro   ? AccountSelection::Own
                                                                      : AccountSelection::All;
    params.scope = c.request.scope == RefreshScope::ProfitLossOnly ? LiveMarginScope::PlOnly
                   : c.request.scope == RefreshScope::MarginOnly   ? LiveMarginScope::MarginOnly
                                                                   : LiveMarginScope::All;
    params.calcOptionValue = c.request.calcOptionValue;
    params.memberId = c.request.memberId;
    params.optPl = c.request.optPl;
    params.optPlClient = c.request.optPlClient;
    return params;
}

RefreshStages computingStages(const QStringList& benefitClients, const QString& peakExcludedClient) {
    RefreshStages stages;
    stages.settings << QStringLiteral("benefit:") + benefitClients.join(QLatin1Char(','))
                    << QStringLiteral("peak excluded:") + peakExcludedClient;
    stages.crossMarginBenefit = [benefitClients](const RefreshContext& c) {
        // A client's benefit follows from its positions and its being left out (and the
        // baskets, which a run that computes some clients finds as the last committed one did):
        // after a SPAN stage that computed some clients, it changes only for those.
        CrossMarginBenefit(c.db).run(CrossMarginBenefitParams{benefitClients}, c.leftOut,
                                     c.marginsRewritten != nullptr ? c.marginsRewritten : c.changed,
                                     c.positions, c.keptBaskets);
    };
    stages.clientLiveMargin = [](const RefreshContext& c) {
        // The trade figures of the open positions stage's read, when it ran with these options.
        ClientLiveMargin(c.db, c.keptLiveMargin, c.marginsRewritten)
            .run(clientLiveMarginParams(c), c.tradeFigures, c.leftOut, c.changed, c.liveMarginWritten);
    };
    stages.liveMarginFromPositionsRead = true;
    stages.marginLogAndPeak = [peakExcludedClient](const RefreshContext& c) {
        // The rows the client live margin wrote stand for the table's where the log weighs the
        // clients it computed; one weighing everyone after it computed some reads the table.
        const bool writtenWeighed = c.peakClients == c.changed && c.liveMarginWritten != nullptr;
        MarginLog(c.db, c.now)
            .run(MarginLogParams{c.businessDate, c.request.memberId, c.request.companyName,
                                 peakExcludedClient},
                 c.peakClients, writtenWeighed && *c.liveMarginWritten ? &**c.liveMarginWritten : nullptr);
    };
    return stages;
}

}  // namespace monitor
