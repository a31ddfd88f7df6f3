#include "monitor/refresh/marginlog.h"

#include <QSet>
#include <QTime>
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/companypattern.h"
#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"

using core::Decimal;
using core::DecimalSum;

namespace monitor {

namespace {

// The places the peak table keeps its figures to (the database's ROUND, half away from zero).
constexpr int kPeakPlaces = 6;

// The time of the refresh as the tables keep it: to the second.
QDateTime toSecond(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// A time as a statement binds it.
QString boundText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The rows the table keeps of each code: those of its latest time, side by side when several
// share it. A row without a code or a time is kept (it equals no code, and no time is above it).
void keepLatest(std::vector<PeakRow>& rows) {
    QHash<QString, QDateTime> latest;
    for (const PeakRow& r : rows) {
        if (r.code.isEmpty() || !r.time.isValid()) continue;
        auto time = latest.find(r.code);
        if (time == latest.end())
            latest.insert(r.code, r.time);
        else if (*time < r.time)
            *time = r.time;
    }
    std::erase_if(rows, [&latest](const PeakRow& r) {
        return !r.code.isEmpty() && r.time.isValid() && r.time < latest.value(r.code);
    });
}

// One code's sums over its live rows.
struct LiveSums {
    DecimalSum measure;  // SPAN + MTMVALUE + |OPT_PREM_MGN|
    DecimalSum span;     // SPAN + |OPT_PREM_MGN|
    DecimalSum mtm;      // MTMVALUE
    int rows = 0;
};

}  // namespace

void MarginLog::run(const MarginLogParams& params, const ChangedClients* changed,
                    const std::vector<LiveMarginFigures>* written) {
    db::Transaction tx(db_);
    const QDateTime now = toSecond(now_);
    logClients(now);
    // One firm keeps no peak table.
    if (!functions::CompanyLike(params.companyName, functions::kMarselo))
        keepPeaks(params, now, changed != nullptr && !changed->everyone() ? changed : nullptr, written);
    tx.commit();
}

void MarginLog::logClients(const QDateTime& now) {
    // TR_DATE and MTIME are the clock's day and time, not the business date. The figures are
    // copied as they stand, without arithmetic.
    db_.exec(QStringLiteral(
                 "INSERT INTO sysadm.LIVEMARGINLOG (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT, SELLOPT,"
                 " OPT_PREM, OPT_PREM_MGN, CMB, TR_DATE, MTIME)"
                 " SELECT CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT, SELLOPT, OPT_PREM, OPT_PREM_MGN, CMB,"
                 " :day, :time FROM sysadm.LIVEMARGIN"),
             {{QStringLiteral(":day"), now.date()},
              {QStringLiteral(":time"), now.toString(QStringLiteral("HH:mm:ss"))}});
}

std::vector<PeakRow> MarginLog::risenPeaks(const std::vector<LiveMarginFigures>& live,
                                           const QHash<QString, QList<Decimal>>& recorded,
                                           const MarginLogParams& params, const QDateTime& now) {
    std::vector<PeakRow> rows;
    // An empty member id is NULL: no client passes the comparison with it.
    if (params.memberId.isEmpty()) return rows;

    std::map<QString, LiveSums> byCode;
    for (const LiveMarginFigures& l : live) {
        if (l.code.isEmpty() || l.code == params.memberId) continue;
        if (!params.peakExcludedClient.isEmpty() && l.code == params.peakExcludedClient) continue;
        const Decimal premium = core::nvl(l.premiumMargin, 0).abs();
        LiveSums& sums = byCode[l.code];
        sums.measure.add(l.span + l.mtmValue + premium);
        sums.span.add(l.span + premium);
        sums.mtm.add(l.mtmValue);
        ++sums.rows;
    }

    for (const auto& [code, sums] : byCode) {
        // Each live row meets each recorded row of its code (or one empty one).
        const QList<Decimal> peaks = recorded.value(code);
        const Decimal joined(std::max<qsizetype>(peaks.size(), 1));
        DecimalSum recordedPeaks;
        for (const Decimal& peak : peaks) recordedPeaks.add(core::nvl(peak, 0));
        const Decimal recordedSum = recordedPeaks.value().valueOr(0) * Decimal(sums.rows);

        const Decimal measure = (sums.measure.value() * joined).round(kPeakPlaces);
        // NULL (no row with all its figures) is neither above nor different from anything.
        if (!(measure > recordedSum) || !(measure != 0)) continue;
        rows.push_back({code, now, measure, (sums.span.value() * joined).round(kPeakPlaces),
                        (sums.mtm.value() * joined).round(kPeakPlaces)});
    }
    return rows;
}

std::vector<PeakRow> MarginLog::firmRows(const std::vector<PeakRow>& clientRows, const QString& memberId) {
    std::vector<PeakRow> rows;
    if (memberId.isEmpty()) return rows;
    struct Sums {
        QDateTime time;
        DecimalSum maxMargin, span, mtm;
    };
    // By the day and the time of day as the table holds them (no time zone involved).
    std::map<std::pair<qint64, int>, Sums> byTime;
    for (const PeakRow& r : clientRows) {
        if (r.code.isEmpty() || r.code == memberId) continue;
        Sums& sums = byTime[{r.time.date().toJulianDay(), r.time.time().msecsSinceStartOfDay()}];
        sums.time = r.time;
        sums.maxMargin.add(r.maxMargin);
        sums.span.add(r.span);
        sums.mtm.add(r.mtm);
    }
    for (const auto& [key, sums] : byTime)
        rows.push_back({memberId, sums.time, sums.maxMargin.value().round(kPeakPlaces),
                        sums.span.value().round(kPeakPlaces), sums.mtm.value().round(kPeakPlaces)});
    return rows;
}

void MarginLog::keepPeaks(const MarginLogParams& params, const QDateTime& now, const ChangedClients* only,
                          const std::vector<LiveMarginFigures>* written) {
    // Rows of other days go first. Where there were some, the day's peaks are worked out anew.
    const QDate day = params.businessDate;
    const int otherDays =
        db_.exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX WHERE MAX_TIME < :from OR MAX_TIME >= :to"),
                 {{QStringLiteral(":from"), QDateTime(day, QTime(0, 0))},
                  {QStringLiteral(":to"), QDateTime(day.addDays(1), QTime(0, 0))}});
    if (otherDays > 0 && only != nullptr) {
        // Every client's peak is worked out: the rows written are only some clients'.
        only = nullptr;
        written = nullptr;
    }

    // The day's rows, read once: their peaks decide whose peak rose, and with what this run
    // writes they give the firm's rows. The table is read whole: a condition on the clients'
    // codes would still pass over every row (no index on them).
    std::vector<PeakRow> table;
    // The recorded peaks by their code's bytes (NULL and the empty code alike), in the order read
    // within a code.
    std::vector<std::pair<std::string, Decimal>> peaks;
    // Whether every time read is NULL or the very text a bound time has: then comparing the times
    // here compares them as the statements below do.
    bool timesAsBound = true;
    {
        db::RowReader rows(
            db_, QStringLiteral("SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"));
        // The rows share a few times: each is read from its text once.
        std::map<std::string, QDateTime, std::less<>> times;
        while (rows.next()) {
            const std::string_view code = rows.text(0);
            const std::string_view timeText = rows.text(1);
            auto time = times.find(timeText);
            if (time == times.end()) {
                const QString text = textOf(timeText);
                time = times.emplace(std::string(timeText), db::Query::toDateTime(text)).first;
                if (!text.isEmpty() && (!time->second.isValid() || boundText(time->second) != text))
                    timesAsBound = false;
            }
            peaks.emplace_back(std::string(code), rows.decimal(2));
            table.push_back(
                {textOf(code), time->second, peaks.back().second, rows.decimal(3), rows.decimal(4)});
        }
    }
    // Whether each client code holds rows of one time only, as every run leaves the table (the
    // member id's rows are the firm's, one per time), and the codes with a row later than now (a
    // clock set back, another desk's clock ahead): a peak rising now stays behind it.
    bool oneTimePerCode = timesAsBound;
    QSet<QString> laterCodes;
    {
        QHash<QString, QDateTime> timeOf;
        for (const PeakRow& r : table) {
            if (r.code.isEmpty() || !r.time.isValid() || r.code == params.memberId) continue;
            if (r.time > now) laterCodes.insert(r.code);
            const auto time = timeOf.constFind(r.code);
            if (time == timeOf.constEnd())
                timeOf.insert(r.code, r.time);
            else if (*time != r.time)
                oneTimePerCode = false;
        }
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto peaksOf = [&peaks](std::string_view code) {
        return std::equal_range(peaks.begin(), peaks.end(), code, [](const auto& x, const auto& y) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string_view>)
                return x < std::string_view(y.first);
            else
                return std::string_view(x.first) < y;
        });
    };

    // The client rows and their peaks, exactly. With some clients only: their rows, and those of
    // every code recorded more than once. Any other client's live row and its one peak (or none)
    // stand as the last run left them, which recorded its measure when it rose, or left it behind
    // a row of the code later than that run's clock, one this run's clock has not reached either
    // (see run()): its peak cannot rise now.
    std::vector<LiveMarginFigures> live;
    QHash<QString, QList<Decimal>> recorded;
    const auto take = [&](std::optional<std::string_view> code, const QString& text) {
        // With some clients only: their rows, and those of every code recorded more than once.
        // A row without a code has no peak.
        if (only != nullptr) {
            if (!code || code->empty()) return false;
            if (!only->contains(std::string(*code))) {
                const auto [first, last] = peaksOf(*code);
                if (last - first < 2) return false;
            }
        }
        // The peaks of the codes of the rows taken, once each.
        if (!recorded.contains(text)) {
            QList<Decimal>& list = recorded[text];
            const auto [first, last] = peaksOf(code.value_or(std::string_view()));
            for (auto p = first; p != last; ++p) list.append(p->second);
            if (list.isEmpty()) recorded.remove(text);
        }
        return true;
    };
    // The rows written stand for the table unless a code not named is recorded more than once:
    // its live row is in the table alone.
    bool readLive = written == nullptr;
    if (!readLive && only != nullptr) {
        for (auto p = peaks.begin(); p != peaks.end() && !readLive;) {
            const auto last = peaksOf(p->first).second;
            readLive = last - p >= 2 && !p->first.empty() && !only->contains(p->first);
            p = last;
        }
    }
    if (readLive) {
        db::RowReader rows(
            db_, QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE, OPT_PREM_MGN FROM sysadm.LIVEMARGIN"));
        while (rows.next()) {
            const std::optional<std::string_view> code = rows.nullableText(0);
            const QString text = code ? textOf(*code) : QString();
            if (take(code, text)) live.push_back({text, rows.decimal(1), rows.decimal(2), rows.decimal(3)});
        }
    } else {
        for (const LiveMarginFigures& row : *written) {
            const std::string code = row.code.toStdString();
            if (take(row.code.isNull() ? std::nullopt : std::optional<std::string_view>(code), row.code))
                live.push_back(row);
        }
    }

    // A client whose measure is not 0 and above its recorded peak gets a row stamped now. Where
    // every code holds rows of one time, one whose time is later than now keeps its row: a new
    // one would not stay (the latest rows below).
    std::vector<PeakRow> risen = risenPeaks(live, recorded, params, now);
    if (oneTimePerCode)
        std::erase_if(risen, [&laterCodes](const PeakRow& r) { return laterCodes.contains(r.code); });
    // No peak rose and each code holds rows of one time only: the client rows stand, and the
    // firm's rows summing them with them.
    if (only != nullptr && risen.empty() && oneTimePerCode) return;
    insertPeaks(risen);

    // Each code keeps only the rows of its latest time. Where every code held rows of one time,
    // the codes with a new peak now, none of them later, are the ones whose older rows go.
    // Otherwise every code's rows are weighed: a new peak behind a later row of its code goes,
    // and so do the rows of a code held at two earlier times.
    if (oneTimePerCode)
        db_.exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX WHERE MAX_TIME < :now"
                                " AND CODE IN (SELECT CODE FROM sysadm.MARGIN_MAX WHERE MAX_TIME = :peak)"),
                 {{QStringLiteral(":now"), now}, {QStringLiteral(":peak"), now}});
    else
        db_.exec(QStringLiteral(
            "DELETE FROM sysadm.MARGIN_MAX WHERE (CODE, MAX_TIME) IN (SELECT M.CODE, M.MAX_TIME"
            " FROM sysadm.MARGIN_MAX M JOIN (SELECT CODE, MAX(MAX_TIME) AS LATEST FROM sysadm.MARGIN_MAX"
            " GROUP BY CODE) L ON L.CODE = M.CODE WHERE M.MAX_TIME < L.LATEST)"));

    // The firm's rows are replaced: one per distinct time of the client rows, summing them.
    db_.exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX WHERE CODE = :member"),
             {{QStringLiteral(":member"), params.memberId}});
    std::vector<PeakRow> clients;
    if (timesAsBound) {
        // The rows of this second, as the table holds them (those just written and not behind a
        // later row of their code, and any an earlier run wrote in the same second); every other
        // row is as read above, less those the statement above took: the rows of each code
        // before its latest time. Few rows: read through a plain query, which binds the time as
        // the statements above do. (A row without a code counts in no sum, whatever the
        // statement took of those.)
        db::Query atNow(db_, QStringLiteral("SELECT CODE, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"
                                            " WHERE MAX_TIME = :now"));
        atNow.exactNumbers().bind(QStringLiteral(":now"), now).exec();
        while (atNow.next())
            clients.push_back({atNow.text(0), now, atNow.decimal(1), atNow.decimal(2), atNow.decimal(3)});
        for (PeakRow& r : table) {
            if (r.time.isValid() && r.time == now) continue;
            clients.push_back(std::move(r));
        }
        keepLatest(clients);
    } else {
        db::RowReader rows(
            db_, QStringLiteral("SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"));
        // The rows share a few times: each is read from its text once.
        QHash<QString, QDateTime> times;
        while (rows.next()) {
            const QString timeText = textOf(rows.text(1));
            auto time = times.constFind(timeText);
            if (time == times.constEnd()) time = times.insert(timeText, db::Query::toDateTime(timeText));
            clients.push_back(
                {textOf(rows.text(0)), *time, rows.decimal(2), rows.decimal(3), rows.decimal(4)});
        }
    }
    insertPeaks(firmRows(clients, params.memberId));
}

void MarginLog::insertPeaks(const std::vector<PeakRow>& rows) {
    if (rows.empty()) return;
    db::BulkInserter bulk(db_, QStringLiteral("sysadm.MARGIN_MAX"),
                          {QStringLiteral("CODE"), QStringLiteral("MAX_TIME"), QStringLiteral("MAX_MARGIN"),
                           QStringLiteral("SPAN"), QStringLiteral("MTM")});
    for (const PeakRow& r : rows)
        bulk.text(r.code).dateTime(r.time).decimal(r.maxMargin).decimal(r.span).decimal(r.mtm).endRow();
    bulk.finish();
}

}  // namespace monitor
