#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The day's peak margins (SYSADM.MARGIN_MAX, kept by the live refresh): the clients with their
// peak, its time and their deposit; and the peak with its SPAN and exposure parts per client and
// time, or per branch.
namespace margin {

struct PeakClientRow {
    QString code;
    QDateTime maxTime;
    core::Decimal maxMargin;
    core::Decimal deposit;  // FINBAL of the live margin
    QString branch;
};

struct PeakDetailRow {
    QString code;  // the client, or the branch for branch totals
    core::Decimal span;
    core::Decimal mtm;
    core::Decimal maxMargin;
    QDateTime maxTime;  // invalid (empty) for branch totals
};

// The upper list: codes with both a live margin row and a client master row, optionally one
// client (exact) and one branch; in the table's order. Throws db::DbError.
QList<PeakClientRow> readPeakClients(db::Database& db, const QString& client, const QString& branch);
// Their peaks summed, an empty figure counting 0.
core::Decimal peakClientTotal(const QList<PeakClientRow>& rows);

// The lower list. Per client and time (every code of the table, the firm's own included;
// optionally one client, exact): the highest peak and the sums of SPAN and exposure. Per branch:
// per client and branch the highest peak and the sums, then these added up per branch (the
// client filter is not applied). Ordered by code, then time. Throws db::DbError.
QList<PeakDetailRow> readPeakDetail(db::Database& db, bool perBranch, const QString& client);

// An amount as the lower grid shows it: "0.00", halves to the even digit (the window's own
// formatting); empty for NULL.
QString peakAmountText(const core::Decimal& value);
// The sum of the lower grid's Max Margin column as shown.
core::Decimal peakDetailTotal(const QList<PeakDetailRow>& rows);

}  // namespace margin
