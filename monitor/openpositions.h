#pragma once

#include <QDate>
#include <QString>

#include "core/db/database.h"
#include "monitor/refresh.h"

// The first margin stage of the live refresh: the open positions of the business date into
// SYSADM.MARGIN_TRN, one row per client (or pseudo-client) and contract with a non-zero net
// quantity. MINIFTY folds into NIFTY; trades of every status count, dated on or before the
// business date, in contracts expiring on or after it.
//
// Pseudo-clients ("Calc Mgn on Trading Code Basis"): the code "*#" + trading code + "#*", the
// trading code being the trade's ORGCLIENTID or, where that is empty or "Compulsory Consider
// all Code as PRO" is ticked, the member id.
class OpenPositions {
public:
    explicit OpenPositions(db::Database& db) : db_(db) {}

    // Empties SYSADM.MARGIN_TRN and fills it; writes MARGINTRN_START before the inserts and
    // MARGINTRN_END and MARGINTRNUPD_START after them. Runs inside the refresh's transaction.
    // Returns the number of rows written.
    int rebuild(const RefreshRequest& request, const QDate& businessDate);

private:
    int insertClientPositions(const RefreshRequest& request, const QDate& businessDate);
    int insertPseudoClientPositions(const RefreshRequest& request, const QDate& businessDate);

    db::Database& db_;
};
