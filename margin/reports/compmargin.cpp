/*
 * Compares margins per client by reading stored and live figures separately and merging the two in
 * memory. The previous date is looked up first, each query is reduced to one exact sum per client,
 * and the sums meet in a map keyed by client code before sorting. The report builder only formats
 * and totals the rows it is handed. Generation writes the live figures into the same table the
 * previous date is read from, so a run for one business date becomes the previous side of a later
 * one.
 */
#include "margin/reports/compmargin.h"

#include <QMap>
#include <algorithm>

#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "margin/reports/mg13import.h"

namespace margin {

namespace {

// Per client: the sum of a + b over its rows (a row with a NULL operand adds nothing).
QMap<QString, core::DecimalSum> sumsByClient(db::Query& q) {
    // Column order matters here: client code first, then the two operands. A client whose rows all
    // have a NULL operand still gets an entry, but its sum stays empty, which the callers test
    // before reading the value.
    QMap<QString, core::DecimalSum> sums;
    while (q.next()) sums[q.text(0)].add(q.decimal(1) + q.decimal(2));
    return sums;
}

// Returns the SQL tail and appends the matching values to `binds`, so it must run before the binds
// are handed to the query. The group condition needs the client master joined under the alias P.
QString filters(const QString& code, const QString& client, const QString& group, db::Binds& binds) {
    QString sql;
    if (!client.isEmpty()) {
        sql += QStringLiteral(" AND %1 = :client").arg(code);
        binds << std::pair{QStringLiteral(":client"), QVariant(client)};
    }
    if (!group.isEmpty()) {
        sql += QStringLiteral(" AND P.GROUPCLIENT = :grp");
        binds << std::pair{QStringLiteral(":grp"), QVariant(group)};
    }
    return sql;
}

}  // namespace

QDate previousMarginDate(db::Database& db, const QDate& business) {
    db::Query q(db, QStringLiteral("SELECT MAX(WDATE) FROM SYSADM.FOMARGIN WHERE WDATE < :d"));
    q.bind(QStringLiteral(":d"), business).exec();
    // MAX without matching rows still returns one row holding NULL, so a fetched row alone does
    // not prove that a date exists.
    if (q.next() && !q.isNull(0)) {
        const QDate date = q.date(0);
        if (date.isValid()) return date;
    }
    return QDate(2000, 1, 1);
}

QList<CompMarginRow> readCompMargin(db::Database& db, const QDate& business, const QString& client,
                                    const QString& group) {
    db::Binds prevBinds{{QStringLiteral(":p"), previousMarginDate(db, business)}};
    db::Query prev(db,
                   QStringLiteral("SELECT F.CLIENTCD, F.MARGIN, F.MTMVALUE FROM SYSADM.FOMARGIN F"
                                  " JOIN SYSADM.PARTYMST P ON F.CLIENTCD = P.PAR_CODE WHERE F.WDATE = :p") +
                       filters(QStringLiteral("F.CLIENTCD"), client, group, prevBinds));
    prev.exactNumbers().bind(prevBinds).exec();
    const QMap<QString, core::DecimalSum> prevSums = sumsByClient(prev);

    db::Binds liveBinds;
    // Live rows carry no date condition; the business date only picks the previous side. WHERE 1 =
    // 1 lets the filters append their AND clauses even when nothing else is restricted.
    db::Query live(db, QStringLiteral("SELECT L.CLIENTCD, L.SPAN, L.MTMVALUE FROM sysadm.livemargin L"
                                      " JOIN SYSADM.PARTYMST P ON L.CLIENTCD = P.PAR_CODE WHERE 1 = 1") +
                           filters(QStringLiteral("L.CLIENTCD"), client, group, liveBinds));
    live.exactNumbers().bind(liveBinds).exec();
    const QMap<QString, core::DecimalSum> liveSums = sumsByClient(live);

    // HAVING SUM(...) <> 0 on each side: a NULL or zero sum leaves that side out.
    QMap<QString, CompMarginRow> byClient;
    const core::Decimal zero(0);
    for (auto it = prevSums.cbegin(); it != prevSums.cend(); ++it) {
        if (it->empty() || it->value() == zero) continue;
        CompMarginRow& row = byClient[it.key()];
        row.clientcd = it.key();
        row.prevMargin = it->value();
    }
    for (auto it = liveSums.cbegin(); it != liveSums.cend(); ++it) {
        if (it->empty() || it->value() == zero) continue;
        // Finds the row the first loop made or creates one, so a client present on only one side
        // is kept.
        CompMarginRow& row = byClient[it.key()];
        row.clientcd = it.key();
        row.todayMargin = it->value();
    }
    QList<CompMarginRow> rows;
    rows.reserve(byClient.size());
    for (CompMarginRow row : byClient) {
        // A side neither loop filled is still NULL and becomes 0 before the subtraction: previous
        // 500 with no live margin gives 0 - 500 = -500.
        if (row.prevMargin.isNull()) row.prevMargin = zero;
        if (row.todayMargin.isNull()) row.todayMargin = zero;
        row.diff = row.todayMargin - row.prevMargin;
        rows << row;
    }
    // The map yields rows in code order and the stable sort keeps it among equal differences: A
    // +50, B -20, C +50 becomes A, C, B.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CompMarginRow& a, const CompMarginRow& b) { return b.diff < a.diff; });
    return rows;
}

QString compMarginTitle() {
    return QStringLiteral(" Comparative Margin Report ");
}

core::report::Report compMarginReport(const QList<CompMarginRow>& rows, const QDate& business) {
    using core::report::amountText;
    core::report::Report report;
    report.title = compMarginTitle();
    report.columns = {{QStringLiteral("Date"), false},
                      {QStringLiteral("Code"), false},
                      {QStringLiteral("Prev Margin"), true, true},
                      {QStringLiteral("Today Margin"), true, true},
                      {QStringLiteral("Difference"), true, true}};
    const QString date = business.toString(QStringLiteral("dd-MM-yyyy"));
    core::DecimalSum prev, today, diff;
    for (const CompMarginRow& row : rows) {
        report.rows << core::report::Row{{date, row.clientcd, amountText(row.prevMargin),
                                          amountText(row.todayMargin), amountText(row.diff)}};
        prev.add(row.prevMargin);
        today.add(row.todayMargin);
        diff.add(row.diff);
    }
    const core::Decimal zero(0);
    // Without rows the sums are empty, and the totals row shows zeros.
    report.rows << core::report::Row{{QStringLiteral("Total"), QString(), amountText(prev.valueOr(zero)),
                                      amountText(today.valueOr(zero)), amountText(diff.valueOr(zero))},
                                     core::report::RowKind::Total};
    return report;
}

core::Outcome generateNextDayMargin(db::Database& db, const QDate& business) {
    core::Outcome outcome;
    try {
        if (marginPosted(db, business)) {
            outcome.addMessage(QStringLiteral("Margin Posted for this Date! Can't Delete Now!"),
                               QStringLiteral("Validate"), msg::Icon::Information);
            return outcome;
        }
        const db::Binds day{{QStringLiteral(":d"), business}};
        db::Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM sysadm.fomargin WHERE WDATE = :d"), day);
        // INITMARGIN example: SPAN 1000, BUYOPT 200, SELLOPT 50 and OPT_PREM_MGN 100 give 1050.
        // Missing option figures count as 0, but a NULL SPAN leaves the result NULL.
        db.exec(
            QStringLiteral("INSERT INTO sysadm.fomargin (WDATE, CLIENTCD, ACTUALCODE, MARGIN, MTMVALUE,"
                           " INITMARGIN, FILETYPE) SELECT :d, CLIENTCD, CLIENTCD, SPAN, MTMVALUE,"
                           " SPAN + COALESCE(BUYOPT, 0) - COALESCE(SELLOPT, 0) - COALESCE(OPT_PREM_MGN, 0),"
                           " 'MG13' FROM sysadm.livemargin"),
            day);
        tx.commit();
        // Set only after the commit; a database error skips this and is returned as a message
        // instead of being thrown.
        outcome.changed = true;
        outcome.addMessage(QStringLiteral("Margin Generated Successfully"), QStringLiteral("Message"),
                           msg::Icon::Information);
    } catch (const db::DbError& error) {
        outcome.addMessage(error.message(), QStringLiteral("Error"), msg::Icon::Information);
    }
    return outcome;
}

}  // namespace margin
