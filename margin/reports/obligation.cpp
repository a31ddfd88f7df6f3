/*
 * Turns the rows of sysadm.livemargin into the client obligation report. The statement and its
 * binds are built first, the rows are then read and their sums derived in exact decimals, and the
 * finished rows are formatted as text last. The steps are tied together by position: the select
 * list fixes the field indexes of the read, and the report's cells follow the order of its
 * columns.
 */
#include "margin/reports/obligation.h"

#include "core/db/query.h"

namespace margin {

ObligationQuery obligationQuery(const QString& client) {
    ObligationQuery query;
    // The condition 1=1 is there so that a filter can be appended as a plain "and".
    query.sql = QStringLiteral(
        "select CLIENTCD, PL, OPT_PREM, SPAN, MTMVALUE, FINBAL from sysadm.livemargin where 1=1");
    if (!client.isEmpty()) {
        query.sql += QStringLiteral(" and CLIENTCD = :client");
        query.binds << std::pair{QStringLiteral(":client"), QVariant(client)};
    }
    return query;
}

QList<ObligationRow> readObligation(db::Database& db, const QString& client) {
    const ObligationQuery statement = obligationQuery(client);
    db::Query q(db, statement.sql);
    q.exactNumbers().bind(statement.binds).exec();
    QList<ObligationRow> rows;
    while (q.next()) {
        ObligationRow row;
        row.clientcd = q.text(0);
        row.pl = q.decimal(1);
        row.optPrem = q.decimal(2);
        const core::Decimal span = q.decimal(3);
        const core::Decimal exposure = q.decimal(4);
        row.deposit = q.decimal(5);
        // No NVL: a NULL operand makes its results NULL (the Decimal's arithmetic carries it).
        row.totalPl = row.pl + row.optPrem;
        row.totalMargin = span + exposure;
        // With a deposit of 100, a SPAN of 70 and an MTMVALUE of 50 this is 100 - 120 = -20; a PL
        // of 10 and a premium of 5 then bring the total requirement to -5.
        row.marginShort = row.deposit - row.totalMargin;
        row.totalReq = row.marginShort + row.pl + row.optPrem;
        rows << row;
    }
    return rows;
}

QString obligationTitle() {
    return QStringLiteral(" Client Obligation Report ");
}

// The order must match the cells built in obligationReport, since nothing but position links a
// heading to its figure.
QList<core::report::Column> obligationColumns() {
    // Every column but the code is an amount.
    return {{QStringLiteral("Code"), false},
            {QStringLiteral("MTM P/L"), true, true},
            {QStringLiteral("Premium"), true, true},
            {QStringLiteral("Total MTM P/L"), true, true},
            {QStringLiteral("Total Margin"), true, true},
            {QStringLiteral("Deposit"), true, true},
            {QStringLiteral("Margin Short"), true, true},
            {QStringLiteral("Total Req"), true, true}};
}

core::report::Report obligationReport(const QList<ObligationRow>& rows) {
    using core::report::amountText;
    core::report::Report report;
    report.title = obligationTitle();
    report.columns = obligationColumns();
    for (const ObligationRow& row : rows) {
        report.rows << core::report::Row{{row.clientcd, amountText(row.pl), amountText(row.optPrem),
                                          amountText(row.totalPl), amountText(row.totalMargin),
                                          amountText(row.deposit), amountText(row.marginShort),
                                          amountText(row.totalReq)}};
    }
    return report;
}

}  // namespace margin
