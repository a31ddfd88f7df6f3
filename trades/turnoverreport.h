#pragma once

#include <QList>
#include <QString>

#include "core/report/report.h"
#include "trades/turnoverquery.h"

// The printable turnover and brokerage report: the lines of a period laid out by the report type
// the window's "Report Type" chooses.
namespace trades {

enum class TurnoverReportType {
    Clientwise,         // the lines
    BranchwiseDetail,   // the lines under a heading per branch, each branch subtotalled
    BranchwiseSummary,  // a subtotal per branch
    GroupwiseDetail,    // the lines under a heading per client group, each group subtotalled
    GroupwiseSummary,   // a subtotal per client group
};

// The report's columns: the code (or the date of a date-wise report), name, branch, group, trade
// type, the six turnovers, the total turnover and the brokerage.
QList<core::report::Column> turnoverReportColumns(bool dateWise);

// The report titled `title` (the two date boxes joined by " To "): the lines in the layout of
// the type, then the total of every line.
core::report::Report turnoverReport(const QString& title, TurnoverReportType type, bool dateWise,
                                    const QList<TurnoverLine>& lines);

}  // namespace trades
