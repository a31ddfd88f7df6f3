#pragma once

#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/downloader.h"

namespace core {
class Progress;
}  // namespace core

// The market-wide position limit import ("MPL Import"): the clearing corporation's limit file
// (imports/market/mplfile.h), picked by the user or fetched from the web, into SYSADM.MPL, which
// the position-limit tracker reads. The file is read whole and checked first; a line that
// cannot be stored refuses it and nothing changes. Then the table is replaced in one
// transaction; a failure keeps the limits as they were.
namespace market::limits {

struct MplRequest {
    QString fileName;      // the file-name box (some text must stand in it, also for a fetch)
    bool fromWeb = false;  // "Direct Import From Web"
    core::DownloadSettings downloads;
};

struct MplResult {
    core::Outcome outcome;  // the number of rows stored (none when none) and the messages
    QString fetchedFile;    // the fetched copy, for the file-name box; empty without a fetch
};

class MplImport {
public:
    explicit MplImport(db::Database& db) : db_(db) {}

    // Progress gets the lines read.
    MplResult run(const MplRequest& request, core::Progress& progress);

private:
    db::Database& db_;
};

}  // namespace market::limits
