#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/downloader.h"
#include "imports/market/banliststore.h"

// The ban-period list ("Symbol in BAN Period"): the securities in the exchange's F&O ban period,
// kept in SYSADM.SYMBOL_BAN, and the clients' trades in them.
namespace market::banlist {

struct SaveRequest {
    QStringList cells;     // the list's cells as they stand, row by row
    bool fromWeb = false;  // "Read Direct From Web": the exchange's list replaces the cells first
    core::DownloadSettings downloads;
};

struct SaveResult {
    core::Outcome outcome;
    // The fetched list, which the window's list shows from now on; none without a fetch or
    // when the fetch failed.
    std::optional<QStringList> fetched;
};

// Save: with a fetch, the exchange's list (banlistfile.h) is fetched and read first; a fetch
// that fails says "Unable Read File From Web." and the cells are saved as they stand, a list
// that cannot be read is refused. The table then becomes the non-empty cells, trimmed and in
// upper case, in one transaction; a cell over 10 characters refuses the save and nothing
// changes.
SaveResult saveBanList(db::Database& db, const SaveRequest& request);

// The sum of the trades' quantities (sells are negative, so buys and sells net out).
core::Decimal netQuantity(const QList<BannedTrade>& trades);

}  // namespace market::banlist
