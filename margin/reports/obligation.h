#pragma once

#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "core/report/report.h"

// Each client's obligation from the live margin table of the last refresh: the
// mark-to-market with the option premium, the margin, the deposit, the shortfall of the deposit
// against the margin and the total requirement.
namespace margin {

struct ObligationRow {
    QString clientcd;
    core::Decimal pl;
    core::Decimal optPrem;
    core::Decimal totalPl;      // PL + OPT_PREM
    core::Decimal totalMargin;  // SPAN + MTMVALUE
    core::Decimal deposit;      // FINBAL
    core::Decimal marginShort;  // FINBAL - (SPAN + MTMVALUE): negative when the deposit falls short
    core::Decimal totalReq;     // the shortfall with PL and OPT_PREM added
};

// The query with its bound values.
struct ObligationQuery {
    QString sql;
    db::Binds binds;
};

// The live margin rows of one client (the code exactly as typed), or of every client when the
// code is empty; in the table's order.
ObligationQuery obligationQuery(const QString& client);

// The rows with their derived figures, computed exactly; a NULL operand leaves the figures it
// enters NULL. Throws db::DbError when the query fails.
QList<ObligationRow> readObligation(db::Database& db, const QString& client);

// The report of the obligation window: title " Client Obligation Report ", the eight fields.
QString obligationTitle();
QList<core::report::Column> obligationColumns();
core::report::Report obligationReport(const QList<ObligationRow>& rows);

}  // namespace margin
