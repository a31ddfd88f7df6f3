/*
 * Reads the peak margins of sysadm.margin_max, as a client list with deposit and branch or as a
 * detail grouped by branch or by client and time. The detail's grouping is done here on sorted
 * maps, so the maps' keys also set the order of its rows. Each of the two lists has its own total,
 * and they treat rounding differently.
 */
#include "margin/reports/peakmargin.h"

#include <QMap>
#include <tuple>
#include <utility>

#include "core/db/query.h"

namespace margin {

namespace {

// MAX as the database takes it: NULLs passed over.
void takeMax(core::Decimal& best, const core::Decimal& value) {
    if (value.isNull()) return;
    if (best.isNull() || best < value) best = value;
}

// The maximum starts as NULL, not 0, so that a group with only negative margins keeps its negative
// peak and one with only NULLs stays NULL.
struct Aggregate {
    core::Decimal maxMargin = core::Decimal::null();
    core::DecimalSum span;
    core::DecimalSum mtm;
};

}  // namespace

// The joins are inner: a code without a row in livemargin or partymst drops out. The client and
// branch filters are independent, and when both are given both must hold.
QList<PeakClientRow> readPeakClients(db::Database& db, const QString& client, const QString& branch) {
    QString sql = QStringLiteral(
        "SELECT M.CODE, M.MAX_TIME, M.MAX_MARGIN, L.FINBAL, P.BRANCHIND FROM sysadm.margin_max M"
        " JOIN sysadm.livemargin L ON M.CODE = L.CLIENTCD JOIN sysadm.partymst P ON M.CODE = P.PAR_CODE"
        " WHERE M.CODE IS NOT NULL");
    db::Binds binds;
    if (!client.isEmpty()) {
        sql += QStringLiteral(" AND M.CODE = :client");
        binds << std::pair{QStringLiteral(":client"), QVariant(client)};
    }
    if (!branch.isEmpty()) {
        sql +=
            QStringLiteral(" AND M.CODE IN (SELECT PAR_CODE FROM SYSADM.PARTYMST WHERE BRANCHIND = :branch)");
        binds << std::pair{QStringLiteral(":branch"), QVariant(branch)};
    }
    db::Query q(db, sql);
    q.exactNumbers().bind(binds).exec();
    QList<PeakClientRow> rows;
    while (q.next()) rows << PeakClientRow{q.text(0), q.dateTime(1), q.decimal(2), q.decimal(3), q.text(4)};
    return rows;
}

// A NULL margin counts as 0, as it would otherwise make the whole total NULL. The margins are
// added unrounded; no rows give 0.
core::Decimal peakClientTotal(const QList<PeakClientRow>& rows) {
    core::Decimal total(0);
    for (const PeakClientRow& row : rows) total = total + row.maxMargin.valueOr(core::Decimal(0));
    return total;
}

// The client filter applies only to the detail by client and time; with perBranch set it is
// ignored.
QList<PeakDetailRow> readPeakDetail(db::Database& db, bool perBranch, const QString& client) {
    QList<PeakDetailRow> rows;
    if (perBranch) {
        db::Query q(db,
                    QStringLiteral("SELECT M.CODE, P.BRANCHIND, M.MAX_MARGIN, M.SPAN, M.MTM"
                                   " FROM sysadm.Margin_Max M JOIN SYSADM.PARTYMST P ON M.CODE = P.PAR_CODE"
                                   " WHERE M.CODE IS NOT NULL"));
        q.exactNumbers().exec();
        // The branch leads the key and the code follows, the reverse of the select list.
        QMap<std::pair<QString, QString>, Aggregate> perClient;
        while (q.next()) {
            Aggregate& a = perClient[{q.text(1), q.text(0)}];
            takeMax(a.maxMargin, q.decimal(2));
            a.span.add(q.decimal(3));
            a.mtm.add(q.decimal(4));
        }
        // Holds the sum of the clients' maxima first, then the pair of SPAN and MTM sums.
        QMap<QString, std::pair<core::DecimalSum, std::pair<core::DecimalSum, core::DecimalSum>>>
            perBranchSums;
        // The peak is taken per client before it is added to the branch. Clients with margins of
        // 100 and 150, and of 80, give their branch 150 + 80 = 230, while SPAN and MTM add up over
        // all the rows.
        for (auto it = perClient.cbegin(); it != perClient.cend(); ++it) {
            auto& sums = perBranchSums[it.key().first];
            sums.first.add(it->maxMargin);
            sums.second.first.add(it->span.value());
            sums.second.second.add(it->mtm.value());
        }
        // The branch stands in the row's code field, and the time is left invalid because a branch
        // total has no single moment.
        for (auto it = perBranchSums.cbegin(); it != perBranchSums.cend(); ++it)
            rows << PeakDetailRow{it.key(), it->second.first.value(), it->second.second.value(),
                                  it->first.value(), QDateTime()};
        return rows;
    }
    QString sql = QStringLiteral(
        "SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.Margin_Max"
        " WHERE CODE IS NOT NULL");
    db::Binds binds;
    if (!client.isEmpty()) {
        sql += QStringLiteral(" AND CODE = :client");
        binds << std::pair{QStringLiteral(":client"), QVariant(client)};
    }
    db::Query q(db, sql);
    q.exactNumbers().bind(binds).exec();
    // Grouped on the time's date and clock reading: comparing local date-times asks the time zone
    // at every comparison, which costs a file lookup each time.
    QMap<std::tuple<QString, QDate, QTime>, Aggregate> groups;
    while (q.next()) {
        const QDateTime time = q.dateTime(1);
        Aggregate& a = groups[{q.text(0), time.date(), time.time()}];
        takeMax(a.maxMargin, q.decimal(2));
        a.span.add(q.decimal(3));
        a.mtm.add(q.decimal(4));
    }
    // The rows come out by code, then date, then time; a group without a valid date gets an
    // invalid time again.
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const auto& [code, date, time] = it.key();
        rows << PeakDetailRow{code, it->span.value(), it->mtm.value(), it->maxMargin,
                              date.isValid() ? QDateTime(date, time) : QDateTime()};
    }
    return rows;
}

QString peakAmountText(const core::Decimal& value) {
    if (value.isNull()) return {};
    const QString text = QString::fromStdString(value.roundHalfEven(2).toString());
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0) return text + QStringLiteral(".00");
    // Pads to two decimals: "12.5" has one digit after the point and gains one zero, giving
    // "12.50". This relies on the rounding above leaving at most two.
    return text + QString(2 - (text.size() - point - 1), QLatin1Char('0'));
}

// Each margin is rounded before it is added, so the total agrees with the figures as
// peakAmountText shows them: 1.005 twice gives 1.00 + 1.00 = 2.00, not 2.01.
core::Decimal peakDetailTotal(const QList<PeakDetailRow>& rows) {
    core::Decimal total(0);
    for (const PeakDetailRow& row : rows)
        total = total + row.maxMargin.valueOr(core::Decimal(0)).roundHalfEven(2);
    return total;
}

}  // namespace margin
