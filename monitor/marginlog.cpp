#include "monitor/marginlog.h"

#include <QTime>

#include "core/clock.h"
#include "core/companypattern.h"
#include "core/db/transaction.h"

namespace {

// The time of the refresh as the tables keep it: to the second.
QDateTime toSecond(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

}  // namespace

void MarginLog::run(const MarginLogParams& params) {
    db::Transaction tx(db_);
    const QDateTime now = toSecond(Clock::current().now());
    logClients(now);
    // One firm keeps no peak table.
    if (!functions::CompanyLike(params.companyName, functions::kMarselo)) keepPeaks(params, now);
    tx.commit();
}

void MarginLog::logClients(const QDateTime& now) {
    // TR_DATE and MTIME are the clock's day and time, not the business date.
    db_.exec(QStringLiteral(
                 "INSERT INTO sysadm.LIVEMARGINLOG (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT, SELLOPT,"
                 " OPT_PREM, OPT_PREM_MGN, CMB, TR_DATE, MTIME)"
                 " SELECT CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT, SELLOPT, OPT_PREM, OPT_PREM_MGN, CMB,"
                 " :day, :time FROM sysadm.LIVEMARGIN"),
             {{QStringLiteral(":day"), now.date()},
              {QStringLiteral(":time"), now.toString(QStringLiteral("HH:mm:ss"))}});
}

void MarginLog::keepPeaks(const MarginLogParams& params, const QDateTime& now) {
    const db::Dialect& sql = db_.dialect();
    const auto round6 = [&sql](const QString& expr) { return sql.round(expr, QStringLiteral("6")); };
    // Peak measure of a client: SPAN + exposure + the premium paid. The peak table keeps its
    // figures rounded to 6 places by the database's ROUND (half away from zero); the measure is
    // compared in that form too, so the same figures never count as a rise on either backend.
    const QString measure =
        round6(QStringLiteral("SUM(L.SPAN + L.MTMVALUE + ABS(COALESCE(L.OPT_PREM_MGN, 0)))"));

    // Rows of other days go first.
    const QDate day = params.businessDate;
    db_.exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX WHERE MAX_TIME < :from OR MAX_TIME >= :to"),
             {{QStringLiteral(":from"), QDateTime(day, QTime(0, 0))},
              {QStringLiteral(":to"), QDateTime(day.addDays(1), QTime(0, 0))}});

    // A client whose measure is not 0 and above its recorded peak gets a row stamped now. An
    // empty member id is NULL: no client passes the comparison, as on the original database.
    db::Binds binds = {{QStringLiteral(":now"), now}, {QStringLiteral(":member"), params.memberId}};
    QString excluded;
    if (!params.peakExcludedClient.isEmpty()) {
        excluded = QStringLiteral(" AND L.CLIENTCD <> :excluded");
        binds.append({QStringLiteral(":excluded"), params.peakExcludedClient});
    }
    db_.exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                            " SELECT L.CLIENTCD, :now, %1, %2, %3"
                            " FROM sysadm.LIVEMARGIN L LEFT JOIN sysadm.MARGIN_MAX M ON M.CODE = L.CLIENTCD"
                            " WHERE L.CLIENTCD <> :member%4"
                            " GROUP BY L.CLIENTCD"
                            " HAVING %1 > SUM(COALESCE(M.MAX_MARGIN, 0)) AND %1 <> 0")
                 .arg(measure, round6(QStringLiteral("SUM(L.SPAN + ABS(COALESCE(L.OPT_PREM_MGN, 0)))")),
                      round6(QStringLiteral("SUM(L.MTMVALUE)")), excluded),
             binds);

    // The latest row per code. Before this refresh every code held rows of one time only, so
    // the codes with a new peak now are the ones whose older rows go.
    db_.exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX WHERE MAX_TIME < :now"
                            " AND CODE IN (SELECT CODE FROM sysadm.MARGIN_MAX WHERE MAX_TIME = :peak)"),
             {{QStringLiteral(":now"), now}, {QStringLiteral(":peak"), now}});

    // The firm's rows are replaced: one per distinct time of the client rows, summing them.
    db_.exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX WHERE CODE = :member"),
             {{QStringLiteral(":member"), params.memberId}});
    db_.exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                            " SELECT :member, MAX_TIME, %1, %2, %3 FROM sysadm.MARGIN_MAX"
                            " WHERE CODE <> :others GROUP BY MAX_TIME")
                 .arg(round6(QStringLiteral("SUM(MAX_MARGIN)")), round6(QStringLiteral("SUM(SPAN)")),
                      round6(QStringLiteral("SUM(MTM)"))),
             {{QStringLiteral(":member"), params.memberId}, {QStringLiteral(":others"), params.memberId}});
}
