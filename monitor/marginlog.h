#pragma once

#include <QDate>
#include <QString>

#include "core/db/database.h"

// What the margin log and the day's peak need besides sysadm.livemargin.
struct MarginLogParams {
    QDate businessDate;   // gCurDate: the day whose peaks sysadm.MARGIN_MAX keeps
    QString memberId;     // gMemberId: left out of the client peaks, holds the firm rows
    QString companyName;  // gCompanyName: a "MARSELO*" firm keeps no peak table
    // The site's one client code that, like the member id, gets no client peak row; empty: none.
    QString peakExcludedClient;
};

// The refresh step that follows the client live margin: it logs every client row of
// sysadm.livemargin into SYSADM.LIVEMARGINLOG with the time of the refresh, and keeps the day's
// peak margin per client and the firm's rows in SYSADM.MARGIN_MAX. "Now" is the program's clock.
// Runs inside the caller's transaction (a savepoint of its own guards its statements); the
// caller writes the timing rows around it.
class MarginLog {
public:
    explicit MarginLog(db::Database& db) : db_(db) {}

    void run(const MarginLogParams& params);

private:
    void logClients(const QDateTime& now);
    void keepPeaks(const MarginLogParams& params, const QDateTime& now);

    db::Database& db_;
};
