#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "core/db/query.h"
#include "core/schema/programtables.h"
#include "monitor/marginlog.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"

namespace {

using Lines = std::vector<std::string>;

const QDate kToday(2024, 7, 25);

class MarginLogTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::createTables(
            db(), {schema::livemarginTable(), schema::livemarginlogTable(), schema::marginMaxTable()});
        params.businessDate = kToday;
        params.memberId = QStringLiteral("M001");
        params.companyName = QStringLiteral("ACME BROKING");
        params.peakExcludedClient = QStringLiteral("EXCL");
    }

    // The client rows of one refresh: code, SPAN, MTMVALUE, OPT_PREM_MGN.
    struct Live {
        const char* code;
        double span;
        double exposure;
        double premiumMargin;
    };
    void refresh(const QTime& at, std::initializer_list<Live> rows) {
        db().exec(QStringLiteral("DELETE FROM sysadm.livemargin"));
        for (const Live& r : rows)
            db().exec(QStringLiteral(
                          "INSERT INTO sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, OPT_PREM_MGN)"
                          " VALUES (:c, :s, :m, 7, :p)"),
                      {{":c", QString::fromLatin1(r.code)},
                       {":s", r.span},
                       {":m", r.exposure},
                       {":p", r.premiumMargin}});
        clock.set(QDateTime(clock.now().date(), at));
        MarginLog(db()).run(params);
    }

    // SYSADM.MARGIN_MAX as "CODE hh:mm:ss MAX_MARGIN SPAN MTM" lines, sorted.
    Lines peaks() {
        Lines lines;
        db::Query q(db(),
                    QStringLiteral("SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"));
        q.exec();
        while (q.next())
            lines.push_back(QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(q.text(0), q.dateTime(1).toString(QStringLiteral("dd hh:mm:ss")))
                                .arg(q.number(2))
                                .arg(q.number(3))
                                .arg(q.number(4))
                                .toStdString());
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    testsupport::FixedClock clock{QDateTime(kToday, QTime(9, 0))};
    MarginLogParams params;
};

TEST_P(MarginLogTest, EveryRefreshLogsEveryClientWithTheClockDayAndTime) {
    clock.set(QDateTime(kToday.addDays(1), QTime(0, 0)));  // past midnight; the business date stays
    refresh(QTime(0, 0, 10), {{"A", 1000, 200, 50}, {"B", 10, 0, 0}});
    refresh(QTime(0, 2, 15), {{"A", 900, 200, 0}});
    db::Query q(
        db(),
        QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE, FINBAL, OPT_PREM_MGN, TR_DATE, MTIME, OPT_OPEN_VAL"
                       " FROM sysadm.LIVEMARGINLOG ORDER BY MTIME, CLIENTCD"));
    q.exec();
    Lines log;
    while (q.next())
        log.push_back(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                          .arg(q.text(0))
                          .arg(q.number(1))
                          .arg(q.number(2))
                          .arg(q.number(3))
                          .arg(q.number(4))
                          .arg(q.date(5).toString(Qt::ISODate), q.text(6),
                               q.isNull(7) ? QStringLiteral("null") : q.text(7))
                          .toStdString());
    EXPECT_EQ(log, Lines({"A 1000 200 7 50 2024-07-26 00:00:10 null", "B 10 0 7 0 2024-07-26 00:00:10 null",
                          "A 900 200 7 0 2024-07-26 00:02:15 null"}));
}

TEST_P(MarginLogTest, PeaksRiseOnlyAndTheFirmRowsAreReplaced) {
    // Peak measure: SPAN + exposure + premium paid; the member and the excluded code keep none.
    refresh(
        QTime(10, 0),
        {{"A", 1000, 200, 50}, {"B", 0.1, 0.2, 0}, {"C", 0, 0, 0}, {"M001", 500, 0, 0}, {"EXCL", 700, 0, 0}});
    const Lines first = {"A 25 10:00:00 1250 1050 200", "B 25 10:00:00 0.3 0.1 0.2",
                         "M001 25 10:00:00 1250.3 1050.1 200.2"};
    EXPECT_EQ(peaks(), first);

    // A falls and B stays equal: nothing changes, and the firm keeps one row.
    refresh(QTime(10, 5), {{"A", 800, 200, 0}, {"B", 0.1, 0.2, 0}});
    EXPECT_EQ(peaks(), first);

    // A rises: its row is replaced; the firm has one row per time of the client rows.
    refresh(QTime(10, 10), {{"A", 1100, 200, 0}, {"B", 0.1, 0.2, 0}});
    EXPECT_EQ(peaks(), Lines({"A 25 10:10:00 1300 1100 200", "B 25 10:00:00 0.3 0.1 0.2",
                              "M001 25 10:00:00 0.3 0.1 0.2", "M001 25 10:10:00 1300 1100 200"}));
}

TEST_P(MarginLogTest, ANewBusinessDateClearsTheRowsOfEarlierDays) {
    clock.set(QDateTime(kToday.addDays(-1), QTime(9, 0)));
    params.businessDate = kToday.addDays(-1);
    refresh(QTime(15, 0), {{"A", 5000, 0, 0}, {"B", 100, 0, 0}});
    clock.set(QDateTime(kToday, QTime(9, 0)));
    params.businessDate = kToday;
    refresh(QTime(9, 30), {{"A", 1000, 0, 0}});
    EXPECT_EQ(peaks(), Lines({"A 25 09:30:00 1000 1000 0", "M001 25 09:30:00 1000 1000 0"}));
}

TEST_P(MarginLogTest, OneFirmLogsButKeepsNoPeakTable) {
    struct Case {
        const char* name;
        const char* company;
        bool keepsPeaks;
    };
    const Case cases[] = {{"Marselo", "MARSELO SECURITIES", false},
                          {"OtherCase", "Marselo Securities", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX"));
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN) VALUES ('OLD', :t, 9)"),
                  {{":t", QDateTime(kToday.addDays(-3), QTime(12, 0))}});
        params.companyName = QString::fromLatin1(c.company);
        refresh(QTime(11, 0), {{"A", 100, 0, 0}});
        EXPECT_EQ(peaks(), c.keepsPeaks ? Lines({"A 25 11:00:00 100 100 0", "M001 25 11:00:00 100 100 0"})
                                        : Lines({"OLD 22 12:00:00 9 0 0"}));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.LIVEMARGINLOG")).toInt(), 2);
}

BRENIT_DATABASE_TEST_SUITE(MarginLogTest);

}  // namespace
