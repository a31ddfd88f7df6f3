#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/report/report.h"

// Each client's margin of the previous margin day (SYSADM.FOMARGIN, any file type) against its
// live margin now (sysadm.livemargin), the largest increase first; and the business date's
// margin rows generated from the live margins, so that the next day has a previous day.
namespace margin {

struct CompMarginRow {
    QString clientcd;
    core::Decimal prevMargin;   // MARGIN + MTMVALUE summed over the previous date's rows
    core::Decimal todayMargin;  // SPAN + MTMVALUE of the live margin
    core::Decimal diff;         // today - previous
};

// The latest date before the business date that has a margin row; 01-01-2000 when none has.
QDate previousMarginDate(db::Database& db, const QDate& business);

// The clients of the client master within the filters (exact as typed; empty: all) with a
// non-zero previous or today's margin, the missing side 0, in descending order of the
// difference (then by code). Figures are summed exactly; a row with a NULL operand adds
// nothing, as the database's SUM passes it over. Throws db::DbError.
QList<CompMarginRow> readCompMargin(db::Database& db, const QDate& business, const QString& client,
                                    const QString& group);

// The report: title " Comparative Margin Report ", the business date, code, the three figures,
// and a totals row.
QString compMarginTitle();
core::report::Report compMarginReport(const QList<CompMarginRow>& rows, const QDate& business);

// Replaces every margin row of the business date by one 'MG13' row per live margin row, in one
// transaction; refused when the day's margin has been posted to the ledger.
core::Outcome generateNextDayMargin(db::Database& db, const QDate& business);

}  // namespace margin
