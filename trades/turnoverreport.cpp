/*
 * Turns turnover lines into a printable report of 13 columns: five texts, then eight figures.
 * turnoverReport adds up the grand total first, then either lists the lines as they come or sorts
 * them into branches or client groups, each shown as a heading, its lines and a subtotal, or as
 * one row of sums. The rows with figures take them from one helper, so the figures stand in the
 * same order throughout. Sums are made on the decimals and become text last, so the texts never
 * feed a total.
 */
#include "trades/turnoverreport.h"

#include <map>

namespace trades {

namespace {

using core::report::RowKind;

// Cells are matched to columns by position alone, so this order must stay that of the last eight
// entries in turnoverReportColumns.
QStringList figureCells(const TurnoverLine& line) {
    using core::report::amountText;
    return {amountText(line.futBuy),      amountText(line.futSale),  amountText(line.futTurn),
            amountText(line.optBuy),      amountText(line.optSale),  amountText(line.optTurn),
            amountText(line.totalTurn()), amountText(line.brokerage)};
}

QStringList lineCells(const TurnoverLine& line, bool dateWise) {
    // dateWise must be the value given to turnoverReportColumns, or the first cell and its heading
    // disagree.
    const QString first = dateWise ? line.tradeDate.toString(QStringLiteral("dd-MM-yyyy")) : line.client;
    return QStringList{first, line.name, line.branch, line.group, line.tradeType} + figureCells(line);
}

// The four empty texts hold the places of name, branch, group and trade type, so that the sums
// land under the figure columns.
QStringList totalCells(const QString& caption, const TurnoverLine& total) {
    return QStringList{caption, QString(), QString(), QString(), QString()} + figureCells(total);
}

}  // namespace

QList<core::report::Column> turnoverReportColumns(bool dateWise) {
    return {{dateWise ? QStringLiteral("Date") : QStringLiteral("Code"), false},
            {QStringLiteral("Name"), false},
            {QStringLiteral("Branch"), false},
            {QStringLiteral("Group"), false},
            {QStringLiteral("Trade Type"), false},
            {QStringLiteral("Fut Buy Turnover"), true, true},
            {QStringLiteral("Fut Sale Turnover"), true, true},
            {QStringLiteral("Fut Turnover"), true, true},
            {QStringLiteral("Opt Buy Turnover"), true, true},
            {QStringLiteral("Opt Sale Turnover"), true, true},
            {QStringLiteral("Opt Turnover"), true, true},
            {QStringLiteral("Total Turnover"), true, true},
            {QStringLiteral("Brokerage"), true, true}};
}

core::report::Report turnoverReport(const QString& title, TurnoverReportType type, bool dateWise,
                                    const QList<TurnoverLine>& lines) {
    core::report::Report report;
    report.title = title;
    report.columns = turnoverReportColumns(dateWise);
    // Starts from zeros, so an empty list still yields a Total row.
    TurnoverLine total;
    for (const TurnoverLine& line : lines) total.addFigures(line);

    if (type == TurnoverReportType::Clientwise) {
        for (const TurnoverLine& line : lines) report.rows << core::report::Row{lineCells(line, dateWise)};
    } else {
        // The four remaining types are two choices crossed: GroupwiseDetail gives byBranch false
        // and detail true, so it gets "Group : " headings and "Group Total" rows.
        const bool byBranch =
            type == TurnoverReportType::BranchwiseDetail || type == TurnoverReportType::BranchwiseSummary;
        const bool detail =
            type == TurnoverReportType::BranchwiseDetail || type == TurnoverReportType::GroupwiseDetail;
        const QString heading = byBranch ? QStringLiteral("Branch : ") : QStringLiteral("Group : ");
        const QString subtotal = byBranch ? QStringLiteral("Branch Total") : QStringLiteral("Group Total");
        // The lines by branch (or group), each keeping its order within.
        std::map<QString, QList<const TurnoverLine*>> parts;
        // The map holds pointers into `lines`, which outlives it. Its keys sort by character code,
        // capitals before small letters; lines with an empty key share one part, which comes
        // first.
        for (const TurnoverLine& line : lines) parts[byBranch ? line.branch : line.group] << &line;
        for (const auto& [key, members] : parts) {
            TurnoverLine sum;
            for (const TurnoverLine* line : members) sum.addFigures(*line);
            if (detail) {
                report.rows << core::report::Row{{heading + key}, RowKind::Group};
                for (const TurnoverLine* line : members)
                    report.rows << core::report::Row{lineCells(*line, dateWise)};
                report.rows << core::report::Row{totalCells(subtotal, sum), RowKind::Total};
            } else {
                // The branch (or group) in its own column, with its sums.
                report.rows << core::report::Row{QStringList{QString(), QString(), byBranch ? key : QString(),
                                                             byBranch ? QString() : key, QString()} +
                                                 figureCells(sum)};
            }
        }
    }
    report.rows << core::report::Row{totalCells(QStringLiteral("Total"), total), RowKind::Total};
    return report;
}

}  // namespace trades
