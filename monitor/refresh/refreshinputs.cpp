#include "monitor/refresh/refreshinputs.h"

#include <QVariant>
#include <tuple>
#include <vector>

#include "core/db/catalogue.h"
#include "core/schema/inputchanges.h"
#include "monitor/tablestate.h"

namespace monitor {

namespace {

// Every field of the request but `incremental` (off, nothing is kept at all).
auto optionsOf(const RefreshRequest& r) {
    return std::tie(r.showSavedData, r.scope, r.clientCode, r.selection, r.tradingCodeBasis, r.allCodesAsPro,
                    r.saveForComparison, r.calcOptionValue, r.businessDate, r.memberId, r.previousCloseDate,
                    r.optPl, r.optPlClient, r.companyName);
}

// The first day an expiry must reach to be a near one, as the SPAN stage counts from the clock
// (SpanMarginStage::findNearExpiries): today at midnight sharp, else tomorrow.
QDate nearExpiriesFrom(const QDateTime& now) {
    const QTime time = now.time();
    const bool midnight = time.hour() == 0 && time.minute() == 0 && time.second() == 0;
    return midnight ? now.date() : now.date().addDays(1);
}

// Whether SYSADM.MARGIN_MAX holds a MAX_TIME after `since` and not after `now`, as the table
// compares them; false without the table (or with `now` before `since`).
bool peakBetween(db::Database& db, const QDateTime& since, const QDateTime& now) {
    if (!db::Catalogue(db).tableExists(QStringLiteral("MARGIN_MAX"), db::SchemaScope::Sysadm)) return false;
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.MARGIN_MAX"
                                    " WHERE MAX_TIME > :since AND MAX_TIME <= :now"),
                     {{QStringLiteral(":since"), since}, {QStringLiteral(":now"), now}})
               .toLongLong() > 0;
}

}  // namespace

struct KeptRefreshInputs::Inputs {
    QString connection;
    std::optional<qint64> stamp;
    RefreshRequest request;
    QStringList stageSettings;
    QDate nearFrom;
    QDateTime clock;  // the run's clock (not compared: the next run's peakPassed() starts from it)
    // The tables whose inserts and deletes the stamp leaves out (SQLite's risk parameters), as
    // they stand; none where the table does not exist.
    std::vector<std::optional<TableState>> unstampedTables;

    bool sameAs(const Inputs& o) const {
        return connection == o.connection && stamp && o.stamp && *stamp == *o.stamp &&
               unstampedTables == o.unstampedTables && optionsOf(request) == optionsOf(o.request) &&
               stageSettings == o.stageSettings && nearFrom == o.nearFrom;
    }
};

KeptRefreshInputs::KeptRefreshInputs() = default;
KeptRefreshInputs::~KeptRefreshInputs() = default;

bool KeptRefreshInputs::changedSince(db::Database& db, const RefreshRequest& request,
                                     const QStringList& stageSettings, const QDateTime& now) {
    pending_ = std::make_unique<Inputs>();
    // The stamp first: a change committed after it shows at the next run.
    pending_->stamp = schema::inputchanges::stamp(db);
    for (const schema::inputchanges::WatchedTable& t : schema::inputchanges::watchedTables()) {
        if (schema::inputchanges::countsInsertsAndDeletes(db.backend(), t)) continue;
        pending_->unstampedTables.push_back(
            db::Catalogue(db).tableExists(t.name, t.schema == QLatin1String("system")
                                                      ? db::SchemaScope::System
                                                      : db::SchemaScope::Sysadm)
                ? std::optional(currentTableState(db, t.schema, t.name))
                : std::nullopt);
    }
    pending_->connection = tableOutline(db, QStringLiteral("sysadm"), QStringLiteral("PARTYMST")).connection;
    pending_->request = request;
    pending_->stageSettings = stageSettings;
    pending_->nearFrom = nearExpiriesFrom(now);
    pending_->clock = now;
    const bool changed = !kept_ || !pending_->sameAs(*kept_);
    peakPassed_ = !changed && peakBetween(db, kept_->clock, now);
    ++(changed ? changedRuns_ : unchangedRuns_);
    return changed;
}

void KeptRefreshInputs::commit() {
    if (pending_) kept_ = std::move(pending_);
}

void KeptRefreshInputs::clear() {
    kept_.reset();
    pending_.reset();
    peakPassed_ = false;
}

}  // namespace monitor
