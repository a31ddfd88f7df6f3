#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

#include "core/base/decimal.h"
#include "core/clock.h"
#include "core/db/database.h"
#include "monitor/refresh/changedclients.h"

namespace monitor {

// What the margin log and the day's peak need besides sysadm.livemargin.
struct MarginLogParams {
    QDate businessDate;   // gCurDate: the day whose peaks sysadm.MARGIN_MAX keeps
    QString memberId;     // gMemberId: left out of the client peaks, holds the firm rows
    QString companyName;  // gCompanyName: a "MARSELO*" firm keeps no peak table
    // The site's one client code that, like the member id, gets no client peak row; empty: none.
    QString peakExcludedClient;
};

// A row of sysadm.livemargin as the peak reads it.
struct LiveMarginFigures {
    QString code;
    core::Decimal span;
    core::Decimal mtmValue;
    core::Decimal premiumMargin;  // OPT_PREM_MGN
};

// A row of SYSADM.MARGIN_MAX.
struct PeakRow {
    QString code;
    QDateTime time;  // MAX_TIME
    core::Decimal maxMargin;
    core::Decimal span;  // SPAN plus the premium paid
    core::Decimal mtm;
};

// The refresh step that follows the client live margin: it logs every client row of
// sysadm.livemargin into SYSADM.LIVEMARGINLOG with the time of the refresh, and keeps the day's
// peak margin per client and the firm's rows in SYSADM.MARGIN_MAX. "Now" is the refresh's one
// reading of the program's clock.
// A code keeps only its rows of the latest MAX_TIME: a peak that rises now behind a row of its
// code recorded later than now (a clock set back, another desk's clock ahead) is not kept.
//
// The log is a plain copy in the database. The peaks are decided here on exact decimals, as the
// database's NUMBER decides them: the client rows and the recorded peaks are read, the risen
// peaks and the firm's sums worked out, and the new rows written with the bulk helper.
// Runs inside the caller's transaction (a savepoint of its own guards its statements); the
// caller writes the timing rows around it.
class MarginLog {
public:
    // `now`: the time of the refresh, which the log and the peaks take (to the second).
    explicit MarginLog(db::Database& db, QDateTime now = core::Clock::current().now())
        : db_(db), now_(std::move(now)) {}

    // `changed` (when given and not everyone): only those clients' live rows changed since the
    // last run; the log still takes every client's row, and the peaks and the firm's rows come
    // out as a whole run leaves them, as long as `now` has not reached a row's time that was
    // later than the last run's "now" (a rise kept behind such a row is recorded by the first
    // run after it that names everyone, as the refresh's then does: RefreshContext::peakClients).
    // `written` (when given): the rows the client live margin wrote to sysadm.livemargin in this
    // run, as the table holds them: every row in a whole run, else at least those of the
    // `changed` clients (which have no other). The peaks take them instead of reading the table,
    // which is read only for a client not named that is recorded more than once.
    void run(const MarginLogParams& params, const ChangedClients* changed = nullptr,
             const std::vector<LiveMarginFigures>* written = nullptr);

    // The clients whose peak rose, each as a new row stamped `now`. A client's peak measure is
    // the sum over its rows of SPAN + MTMVALUE + the amount of OPT_PREM_MGN (empty: 0), rounded
    // to 6 places by the database's ROUND (half away from zero), the form the table keeps; it
    // is recorded when it is not 0 and above the client's recorded MAX_MARGIN (0 without one).
    // The sums are those of the live rows joined to the recorded rows of the code, as the
    // database's join gives them (a code recorded twice counts its live rows twice). The member
    // id (an empty one leaves every client out, as a NULL compares with nothing) and the
    // excluded client get no row.
    static std::vector<PeakRow> risenPeaks(const std::vector<LiveMarginFigures>& live,
                                           const QHash<QString, QList<core::Decimal>>& recorded,
                                           const MarginLogParams& params, const QDateTime& now);
    // The firm's rows under the member id: one per distinct time of the other codes' rows, with
    // their MAX_MARGIN, SPAN and MTM summed (empty values passed over) and rounded to 6 places
    // half away from zero. None for an empty member id.
    static std::vector<PeakRow> firmRows(const std::vector<PeakRow>& clientRows, const QString& memberId);

private:
    void logClients(const QDateTime& now);
    // `only`: the clients whose live rows changed (null: any); `written`: as run() has it.
    void keepPeaks(const MarginLogParams& params, const QDateTime& now, const ChangedClients* only,
                   const std::vector<LiveMarginFigures>* written);
    void insertPeaks(const std::vector<PeakRow>& rows);

    db::Database& db_;
    QDateTime now_;
};

}  // namespace monitor
