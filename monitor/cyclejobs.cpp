/*
 * Wraps the imports and the live margin refresh as work that a job runner calls later with a
 * database connection and a progress object. Small adapters turn the importers' status calls into
 * progress updates, so the importers need no window. Each import job pairs its work with an
 * optional completion step. The trade imports hand the day table's name from one to the other
 * through a shared string. The refresh instead keeps its object between runs in a pointer owned by
 * the caller.
 */
#include "monitor/cyclejobs.h"

#include "core/base/progress.h"
#include "monitor/rates/rateimport.h"

namespace monitor::cyclejobs {

namespace {

// The trade import's state and counter, passed on by the job's progress: the window shows them
// in the trade frame.
class TradeProgressStatus final : public TradeImportStatus {
public:
    explicit TradeProgressStatus(core::Progress& progress) : progress_(progress) {}
    void showState(const QString& text) override {
        state_ = text;
        show();
    }
    void showCount(const QString& text) override {
        // Empty text becomes -1, so it stays distinct from a real count of 0; "1500" becomes 1500,
        // and text that is no plain integer becomes 0.
        progress_.setValue(text.isEmpty() ? -1 : text.toLongLong());
    }
    // "Idle (1 unfinished line left for the next import)": the desk sees that the terminal is
    // still writing the file, without a box on every tick.
    void showNote(const QString& text) override {
        note_ = text;
        show();
    }

private:
    // State and note arrive separately, so both are kept and joined on each change. A note
    // therefore stays beside later states until showNote receives empty text.
    void show() {
        progress_.setStatus(note_.isEmpty() ? state_ : QStringLiteral("%1 (%2)").arg(state_, note_));
    }

    core::Progress& progress_;
    QString state_;
    QString note_;
};

// The refresh's label, passed on by the job's progress. The window stops the SMS timer while
// the refresh job runs and shows the grid when it has ended.
class RefreshProgressStatus final : public RefreshStatus {
public:
    explicit RefreshProgressStatus(core::Progress& progress) : progress_(progress) {}
    void setRefreshLabel(const QString& text) override { progress_.setStatus(text); }
    void setSmsTimerEnabled(bool) override {}
    void repaintGrid() override {}

private:
    core::Progress& progress_;
};

// What comes back to the window's thread: the day table the import named, when it named one.
std::function<void(const core::Outcome&)> namedTable(const std::shared_ptr<QString>& table,
                                                     TableNamed tableNamed) {
    // The outcome is ignored: a table named by an import that reported problems is still passed
    // on. Only an empty name or an empty callback stops it.
    return [table, tableNamed = std::move(tableNamed)](const core::Outcome&) {
        if (!table->isEmpty() && tableNamed) tableNamed(*table);
    };
}

}  // namespace

CycleJob tradeImport(const TradeImportRequest& request, TableNamed tableNamed) {
    // Shared because both lambdas outlive this function: the work writes the name, the completion
    // step reads it afterwards. It stays empty if the import throws before the assignment.
    auto table = std::make_shared<QString>();
    return CycleJob{[request, table](db::Database& db, core::Progress& progress) {
                        TradeProgressStatus status(progress);
                        TradeImportResult result = TradeImporter(db).FOimport(request, status);
                        *table = result.fotable;
                        return result.report;
                    },
                    namedTable(table, std::move(tableNamed))};
}

CycleJob bulkTradeImport(BulkTradeForm form, const TradeImportRequest& request, bool updateRate,
                         TableNamed tableNamed) {
    auto table = std::make_shared<QString>();
    return CycleJob{[form, request, updateRate, table](db::Database& db, core::Progress& progress) {
                        TradeProgressStatus status(progress);
                        BulkTradeImportResult result =
                            BulkTradeImporter(db).run(form, request, updateRate, status);
                        *table = result.fotable;
                        return result.report;
                    },
                    namedTable(table, std::move(tableNamed))};
}

CycleJob rateImport(RateImportVariant variant) {
    const RateImportRequest request = RateImportRequest::fromSettings();
    return CycleJob{[request, variant](db::Database& db, core::Progress& progress) {
                        RateImporter importer(db);
                        // Broadcast needs only the business date, while the other two take the
                        // whole request. Any variant other than Broadcast or Loader ends in
                        // RateImport.
                        const RateImportResult result =
                            variant == RateImportVariant::Broadcast
                                ? importer.RateImport_BR(request.businessDate, progress)
                            : variant == RateImportVariant::Loader
                                ? importer.RateImport_New(request, progress)
                                : importer.RateImport(request, progress);
                        return result.report;
                    },
                    {}};
}

CycleJob notAvailable(const QString& what) {
    return CycleJob{[what](db::Database&, core::Progress&) {
                        core::Outcome outcome;
                        outcome.addMessage(what + QStringLiteral(" is not available yet."),
                                           QStringLiteral("Message"), msg::Icon::Information);
                        return outcome;
                    },
                    {}};
}

core::JobRunner::Work refreshWork(std::unique_ptr<LiveMarginRefresh>* kept, const RefreshRequest& request,
                                  const RefreshStages& stages,
                                  std::shared_ptr<std::optional<NearExpiryTexts>> nearExpiries,
                                  std::function<void(core::Outcome&)> finish) {
    // Request and stages are copied, but kept is a plain pointer, so the caller's unique_ptr must
    // outlive this work. nearExpiries must not be null.
    return [kept, request, stages, nearExpiries, finish](db::Database& db, core::Progress& progress) {
        RefreshProgressStatus status(progress);
        // The status object lives only for this call, so a refresh kept from an earlier run must
        // get the current one before run() reports through it.
        if (!*kept) *kept = std::make_unique<LiveMarginRefresh>(db, status);
        (*kept)->setStatus(status);
        (*kept)->setStages(stages);
        const RefreshResult result = (*kept)->run(request);
        *nearExpiries = result.nearExpiries;
        core::Outcome outcome = result.report;
        // Runs after the near expiries are stored, and on a copy of the report, so what it adds
        // reaches the returned outcome.
        if (finish) finish(outcome);
        return outcome;
    };
}

}  // namespace monitor::cyclejobs
