#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "monitor/onlinecycle.h"
#include "monitor/refresh/refresh.h"
#include "monitor/trades/bulktradeimport.h"
#include "monitor/trades/tradeimport.h"

// The online cycle's jobs as the main window starts them: each import and the refresh as work
// on the job's connection, reporting through the job's progress (the window shows the state,
// the counter and the refresh's label from there), and what comes back to the window's thread.
namespace monitor::cyclejobs {

// Gets the day table (FOddmmyyyy) an import named, on the window's thread once it has ended.
using TableNamed = std::function<void(const QString& table)>;

// The line-by-line trade import with its validation.
CycleJob tradeImport(const TradeImportRequest& request, TableNamed tableNamed);
// The bulk-loader trade imports (Refusing: the one that refuses a file with a rejected line;
// Lenient: the one that takes the good lines), with "Update Rate".
CycleJob bulkTradeImport(BulkTradeForm form, const TradeImportRequest& request, bool updateRate,
                         TableNamed tableNamed);
// The rate import of the variant the settings choose (line by line, through the loader, from
// the broadcast feed); the settings are read when the job is made.
CycleJob rateImport(RateImportVariant variant);
// A job that is not built yet says so.
CycleJob notAvailable(const QString& what);

// The live margin refresh's work. `kept` holds the refresh from one run to the next (the risk
// parameters it read stay with it), made on the job's connection at the first run; the near
// expiries it found go to `nearExpiries`; `finish` may add messages to the outcome on the job's
// thread once the refresh has run.
core::JobRunner::Work refreshWork(std::unique_ptr<LiveMarginRefresh>* kept, const RefreshRequest& request,
                                  const RefreshStages& stages,
                                  std::shared_ptr<std::optional<NearExpiryTexts>> nearExpiries,
                                  std::function<void(core::Outcome&)> finish);

}  // namespace monitor::cyclejobs
