/*
 * Checks how client margin rows are logged and how intraday peaks are kept, first through the
 * static functions MarginLog::risenPeaks and MarginLog::firmRows on in-memory rows, then through
 * MarginLog::run on real tables. The database tests fill sysadm.livemargin, set a fixed clock, run
 * the step and read back LIVEMARGINLOG and MARGIN_MAX. Rows are turned into sorted text lines, so
 * one comparison covers code, time and figures. Figures start as decimal texts, which lets the
 * tests demand exact sums and exact ties. Tables, clock and parameters carry over from one refresh
 * to the next within a test, so the order of the refreshes is part of what is tested.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/changedclients.h"
#include "monitor/refresh/marginlog.h"
#include "monitor/tests/refreshtestdata.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"
#include "testsupport/fixedclock.h"

using core::Decimal;
using core::DecimalSum;
using core::decimalVariant;
using monitor::MarginLog;
using monitor::MarginLogParams;
using monitor::PeakRow;

namespace {

using Lines = std::vector<std::string>;
using testsupport::PrintTo;

// The day number 25 in the expected peak lines comes from this date; a change here means changing
// those texts too.
const QDate kLogDay(2024, 7, 25);

using testsupport::dec;

// A null figure prints as "null" and not as 0, so a missing value and a true zero cannot pass for
// each other in the expected lines.
QString shortText(const Decimal& d) {
    return d.isNull() ? QStringLiteral("null") : QString::fromStdString(d.toShortString());
}

// "CODE hh:mm MAX_MARGIN SPAN MTM" lines of peak rows, sorted.
Lines peakLines(const std::vector<PeakRow>& rows) {
    Lines lines;
    for (const PeakRow& r : rows)
        lines.push_back(QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(r.code, r.time.toString(QStringLiteral("hh:mm")), shortText(r.maxMargin),
                                 shortText(r.span), shortText(r.mtm))
                            .toStdString());
    // Sorting makes the comparison independent of the order in which the rows arrive. The order is
    // that of the text, so expected lists must be written in text order as well.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Parameters for the tests without a database. M001 and EXCL are the two codes that must get no
// client peak, and the cases use both as live codes to show it.
MarginLogParams peakParams() {
    MarginLogParams params;
    params.businessDate = kLogDay;
    params.memberId = QStringLiteral("M001");
    params.peakExcludedClient = QStringLiteral("EXCL");
    return params;
}

// --- the peak decided on exact figures ---------------------------------------------------------

struct LiveRow {
    // Figures are texts so that dec() can build them exactly; a nullptr stands for a figure that
    // is null.
    const char* code;
    const char* span;
    const char* mtm;
    const char* premium;  // OPT_PREM_MGN
};

// One call of risenPeaks: the live rows, the peaks already recorded, and the rows that must come
// out as new. An empty expected list means that no peak rose.
struct PeakCase {
    const char* name;
    std::vector<LiveRow> live;
    // A list of pairs and not a map, because some cases need the same code recorded twice.
    std::vector<std::pair<const char*, const char*>> recorded;  // code, MAX_MARGIN
    Lines expected;                                             // the new rows at 10:00
};

class RisenPeaksTest : public ::testing::TestWithParam<PeakCase> {};

TEST_P(RisenPeaksTest, NewRowsOnlyAboveTheRecordedPeak) {
    const PeakCase& c = GetParam();
    std::vector<monitor::LiveMarginFigures> live;
    for (const LiveRow& r : c.live)
        live.push_back({QString::fromLatin1(r.code), dec(r.span), dec(r.mtm), dec(r.premium)});
    // Recorded peaks are gathered per code in a list, so two recorded rows of a code stay two
    // entries and are not merged or overwritten.
    QHash<QString, QList<Decimal>> recorded;
    for (const auto& [code, peak] : c.recorded) recorded[QString::fromLatin1(code)].append(dec(peak));
    // The time handed in is the time the new rows must carry, hence 10:00 in the expected lines.
    const QDateTime now(kLogDay, QTime(10, 0));
    EXPECT_EQ(peakLines(MarginLog::risenPeaks(live, recorded, peakParams(), now)), c.expected);
}

// Expected lines give the measure, then SPAN with the premium's amount added, then MTM. In
// PremiumByItsAmount A has 1000 + 50.25 = 1050.25 as SPAN, and 200 more makes the measure 1250.25.
// A tie is no rise: 1.0000004 rounds to 1 and stays below notice against a recorded 1. In
// CodeRecordedTwice the live 100 counts twice, so 200 is set against 60 + 30 = 90 and a row of 200
// comes out.
INSTANTIATE_TEST_SUITE_P(
    Cases, RisenPeaksTest,
    ::testing::Values(
        // 0.1 + 0.2 is exactly the recorded 0.3 (in binary doubles it is 0.30000000000000004).
        PeakCase{"ExactSumEqualsTheRecordedPeak", {{"A", "0.1", "0.2", "0"}}, {{"A", "0.3"}}, {}},
        PeakCase{"ACentAboveTheRecordedPeak",
                 {{"A", "0.1", "0.21", "0"}},
                 {{"A", "0.3"}},
                 {"A 10:00 0.31 0.1 0.21"}},
        // The measure is compared as the table keeps it, rounded to 6 places half away from
        // zero: 0.0000005 is 0.000001 (above nothing), 0.0000004 is 0 (no row).
        PeakCase{"HalfAtTheSixthPlaceRoundsAway",
                 {{"A", "0.0000005", "0", "0"}},
                 {},
                 {"A 10:00 0.000001 0.000001 0"}},
        PeakCase{"BelowHalfAtTheSixthPlaceIsZero", {{"A", "0.0000004", "0", "0"}}, {}, {}},
        PeakCase{"RoundedMeasureEqualsTheRecordedPeak", {{"A", "1.0000004", "0", "0"}}, {{"A", "1"}}, {}},
        PeakCase{"RoundedMeasureAboveTheRecordedPeak",
                 {{"A", "1.0000005", "0", "0"}},
                 {{"A", "1"}},
                 {"A 10:00 1.000001 1.000001 0"}},
        // The premium paid counts by its amount; an empty one counts 0.
        PeakCase{"PremiumByItsAmount",
                 {{"A", "1000", "200", "-50.25"}, {"B", "10", "0.5", nullptr}},
                 {},
                 {"A 10:00 1250.25 1050.25 200", "B 10:00 10.5 10 0.5"}},
        PeakCase{"ZeroNeverRecorded", {{"A", "0", "0", "0"}}, {}, {}},
        PeakCase{"NoSpanNoMeasure", {{"A", nullptr, "100", "0"}}, {}, {}},
        PeakCase{"MemberAndExcludedClientLeftOut",
                 {{"M001", "500", "0", "0"}, {"EXCL", "700", "0", "0"}, {"B", "1", "0", "0"}},
                 {},
                 {"B 10:00 1 1 0"}},
        // A code recorded twice meets each recorded row: its live figures count twice, against
        // the sum of both peaks.
        PeakCase{
            "CodeRecordedTwice", {{"A", "100", "0", "0"}}, {{"A", "60"}, {"A", "30"}}, {"A 10:00 200 200 0"}},
        // Two live rows of a code meet its recorded row twice: 100.3 against 2 x 50.15 is no
        // rise, against 2 x 50.1 it is.
        PeakCase{"TwoLiveRowsAgainstTheRecordedPeakTwice",
                 {{"A", "100", "0.1", "0"}, {"A", "0.2", "0", "0"}},
                 {{"A", "50.15"}},
                 {}},
        PeakCase{"TwoLiveRowsAboveTheRecordedPeakTwice",
                 {{"A", "100", "0.1", "0"}, {"A", "0.2", "0", "0"}},
                 {{"A", "50.1"}},
                 {"A 10:00 100.3 100.2 0.1"}}),
    testsupport::CaseName());

// A has a measure of 100 and nothing recorded against it, so with a member id set it would give a
// row. The empty result therefore comes from the cleared member id alone.
TEST(RisenPeaks, AnEmptyMemberIdLeavesEveryClientOut) {
    MarginLogParams params = peakParams();
    params.memberId.clear();
    EXPECT_TRUE(MarginLog::risenPeaks({{QStringLiteral("A"), 100, 0, 0}}, {}, params,
                                      QDateTime(kLogDay, QTime(10, 0)))
                    .empty());
}

// One call of firmRows: client peak rows at minutes after 10:00, and the firm rows summed from
// them.
struct FirmCase {
    const char* name;
    std::vector<std::tuple<const char*, int, const char*>> rows;  // code, minute after 10:00, MAX_MARGIN
    Lines expected;
};

class FirmRowsTest : public ::testing::TestWithParam<FirmCase> {};

TEST_P(FirmRowsTest, OneRowPerTimeOfTheClientRows) {
    const FirmCase& c = GetParam();
    // The same figure is used for the measure and for SPAN, and MTM is 0. That is why the expected
    // firm lines show one sum twice, followed by 0.
    std::vector<PeakRow> rows;
    for (const auto& [code, minute, maxMargin] : c.rows)
        rows.push_back({QString::fromLatin1(code), QDateTime(kLogDay, QTime(10, minute)), dec(maxMargin),
                        dec(maxMargin), Decimal(0)});
    EXPECT_EQ(peakLines(MarginLog::firmRows(rows, QStringLiteral("M001"))), c.expected);
}

// Rounding comes after the sum: three times 0.0000005 is 0.0000015, which rounds to 0.000002,
// while rounding each figure first would give 0.000003. Rows under the member's own code are not
// added, so 10:05 gives 0.5 + 0.25 = 0.75 despite the 999. A null beside a 2 leaves 2, but a time
// with nothing except nulls still gets its row, with null sums and the MTM of 0.
INSTANTIATE_TEST_SUITE_P(Cases, FirmRowsTest,
                         ::testing::Values(
                             // Ten clients of 0.1 make exactly 1 (binary doubles: 0.9999999999999999).
                             FirmCase{"ExactSumOfTenths",
                                      {{"A", 0, "0.1"},
                                       {"B", 0, "0.1"},
                                       {"C", 0, "0.1"},
                                       {"D", 0, "0.1"},
                                       {"E", 0, "0.1"},
                                       {"F", 0, "0.1"},
                                       {"G", 0, "0.1"},
                                       {"H", 0, "0.1"},
                                       {"I", 0, "0.1"},
                                       {"J", 0, "0.1"}},
                                      {"M001 10:00 1 1 0"}},
                             // Three halves of the 7th place make 0.0000015: 0.000002 half away from zero.
                             FirmCase{"SumHalfAtTheSixthPlaceRoundsAway",
                                      {{"A", 0, "0.0000005"}, {"B", 0, "0.0000005"}, {"C", 0, "0.0000005"}},
                                      {"M001 10:00 0.000002 0.000002 0"}},
                             FirmCase{
                                 "OneRowPerTimeAndTheMemberLeftOut",
                                 {{"A", 0, "100.25"}, {"B", 5, "0.5"}, {"C", 5, "0.25"}, {"M001", 5, "999"}},
                                 {"M001 10:00 100.25 100.25 0", "M001 10:05 0.75 0.75 0"}},
                             FirmCase{"EmptyFiguresPassedOver",
                                      {{"A", 0, nullptr}, {"B", 0, "2"}, {"C", 5, nullptr}},
                                      {"M001 10:00 2 2 0", "M001 10:05 null null 0"}}),
                         testsupport::CaseName());

// --- the step on both backends -----------------------------------------------------------------

class MarginLogTest : public testsupport::DatabaseTest {
protected:
    // Creates the source of the step, livemargin, and the two tables it writes, then sets the
    // parameters most tests start from. Tests change single fields of params where they need
    // another day or company.
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::livemarginTable(), schema::livemarginlogTable(), schema::marginMaxTable()});
        params.businessDate = kLogDay;
        params.memberId = QStringLiteral("M001");
        params.companyName = QStringLiteral("ACME BROKING");
        params.peakExcludedClient = QStringLiteral("EXCL");
    }

    // The client rows of one refresh: code, SPAN, MTMVALUE, OPT_PREM_MGN (exact texts).
    struct Live {
        const char* code;
        const char* span;
        // Stored as MTMVALUE, and it comes back as the MTM figure of the peak rows.
        const char* exposure;
        const char* premiumMargin;
    };
    // Runs one whole refresh, with no changed clients named. Only the time of the clock moves and
    // its date stays, so a test that needs another day must set the clock before calling this. The
    // live rows must be in place before run, which is given none of them here.
    void refresh(const QTime& at, std::initializer_list<Live> rows) {
        setLive(rows);
        clock.set(QDateTime(clock.now().date(), at));
        MarginLog(db()).run(params);
    }

    // Replaces the whole content of livemargin, so a client left out of the list has no live row
    // any more. FINBAL is a fixed 7, which the log test expects to find copied.
    void setLive(const std::vector<Live>& rows) {
        db().exec(QStringLiteral("DELETE FROM sysadm.livemargin"));
        for (const Live& r : rows)
            db().exec(QStringLiteral(
                          "INSERT INTO sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, OPT_PREM_MGN)"
                          " VALUES (:c, :s, :m, 7, :p)"),
                      {{":c", QString::fromLatin1(r.code)},
                       {":s", decimalVariant(dec(r.span))},
                       {":m", decimalVariant(dec(r.exposure))},
                       {":p", decimalVariant(dec(r.premiumMargin))}});
    }

    // SYSADM.MARGIN_MAX as "CODE dd hh:mm:ss MAX_MARGIN SPAN MTM" lines, sorted, each figure as
    // the exact decimal the table holds.
    Lines peaks() {
        // MAX_TIME is printed with its day, so a row left over from an earlier date shows up as a
        // different line.
        Lines lines;
        db::Query q(db(),
                    QStringLiteral("SELECT CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM FROM sysadm.MARGIN_MAX"));
        q.exactNumbers().exec();
        while (q.next())
            lines.push_back(QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(q.text(0), q.dateTime(1).toString(QStringLiteral("dd hh:mm:ss")),
                                     shortText(q.decimal(2)), shortText(q.decimal(3)),
                                     shortText(q.decimal(4)))
                                .toStdString());
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The step is handed no time; the times it writes follow this clock. It starts at 09:00 on the
    // log day, before the first refresh of the tests that do not set it themselves.
    testsupport::FixedClock clock{QDateTime(kLogDay, QTime(9, 0))};
    // Kept between refreshes, so a change of business date or company holds for the later runs of
    // the same test.
    MarginLogParams params;
};

TEST_P(MarginLogTest, EveryRefreshLogsEveryClientWithTheClockDayAndTime) {
    clock.set(QDateTime(kLogDay.addDays(1), QTime(0, 0)));  // past midnight; the business date stays
    // B is live only in the first refresh. The second must add a row for A and leave both earlier
    // rows in the log.
    refresh(QTime(0, 0, 10), {{"A", "1000", "200", "50"}, {"B", "10", "0", "0"}});
    refresh(QTime(0, 2, 15), {{"A", "900", "200", "0"}});
    // OPT_OPEN_VAL is read along with the copied columns to show that the step leaves it null.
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
    // TR_DATE is the 26th, the day of the clock, although params.businessDate is still the 25th.
    // The 900 of A is logged though it is lower than before: the log takes every refresh, unlike
    // the peak table.
    EXPECT_EQ(log, Lines({"A 1000 200 7 50 2024-07-26 00:00:10 null", "B 10 0 7 0 2024-07-26 00:00:10 null",
                          "A 900 200 7 0 2024-07-26 00:02:15 null"}));
}

TEST_P(MarginLogTest, PeaksRiseOnlyAndTheFirmRowsAreReplaced) {
    // Peak measure: SPAN + exposure + premium paid; the member and the excluded code keep none.
    refresh(QTime(10, 0), {{"A", "1000", "200", "50"},
                           {"B", "0.1", "0.2", "0"},
                           {"C", "0", "0", "0"},
                           {"M001", "500", "0", "0"},
                           {"EXCL", "700", "0", "0"}});
    // A has 1000 + 50 = 1050 as SPAN and 1250 with the exposure of 200. The firm row adds A and B:
    // 1250 + 0.3 = 1250.3. C measures 0 and gets no row, and the 500 of M001 and the 700 of EXCL
    // do not enter the sum.
    const Lines first = {"A 25 10:00:00 1250 1050 200", "B 25 10:00:00 0.3 0.1 0.2",
                         "M001 25 10:00:00 1250.3 1050.1 200.2"};
    EXPECT_EQ(peaks(), first);

    // A falls and B stays equal: nothing changes, and the firm keeps one row.
    refresh(QTime(10, 5), {{"A", "800", "200", "0"}, {"B", "0.1", "0.2", "0"}});
    EXPECT_EQ(peaks(), first);

    // A rises: its row is replaced; the firm has one row per time of the client rows.
    refresh(QTime(10, 10), {{"A", "1100", "200", "0"}, {"B", "0.1", "0.2", "0"}});
    // A now has 1100 + 200 = 1300, above 1250, so its row moves to 10:10 while B keeps 10:00. The
    // firm's 10:00 row has to shrink from 1250.3 to the 0.3 of B, which shows that the firm rows
    // are worked out again from the client rows and not just added to.
    EXPECT_EQ(peaks(), Lines({"A 25 10:10:00 1300 1100 200", "B 25 10:00:00 0.3 0.1 0.2",
                              "M001 25 10:00:00 0.3 0.1 0.2", "M001 25 10:10:00 1300 1100 200"}));
}

TEST_P(MarginLogTest, ANewBusinessDateClearsTheRowsOfEarlierDays) {
    // The clock and the business date are moved together, here to the 24th and below to the 25th,
    // because refresh changes only the time of day.
    clock.set(QDateTime(kLogDay.addDays(-1), QTime(9, 0)));
    params.businessDate = kLogDay.addDays(-1);
    // Both rows are chosen to show if they survive: A's 5000 would hide its 1000 of the next day,
    // and B has no live row then, so nothing else would replace its 100.
    refresh(QTime(15, 0), {{"A", "5000", "0", "0"}, {"B", "100", "0", "0"}});
    clock.set(QDateTime(kLogDay, QTime(9, 0)));
    params.businessDate = kLogDay;
    refresh(QTime(9, 30), {{"A", "1000", "0", "0"}});
    EXPECT_EQ(peaks(), Lines({"A 25 09:30:00 1000 1000 0", "M001 25 09:30:00 1000 1000 0"}));
}

TEST_P(MarginLogTest, OneFirmLogsButKeepsNoPeakTable) {
    struct Case {
        const char* name;
        const char* company;
        bool keepsPeaks;
    };
    // The two company names differ in case only. The comparison is exact, so just the spelling in
    // capitals turns the peak table off.
    const Case cases[] = {{"Marselo", "MARSELO SECURITIES", false},
                          {"OtherCase", "Marselo Securities", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one database, so the peaks of the first must go before the second
        // starts.
        db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX"));
        // A row from three days earlier would be cleared if the step touched the peak table at
        // all. If it is still there afterwards, the table was left alone entirely. SPAN and MTM
        // are not given, hence the two nulls in its expected line.
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN) VALUES ('OLD', :t, 9)"),
                  {{":t", QDateTime(kLogDay.addDays(-3), QTime(12, 0))}});
        params.companyName = QString::fromLatin1(c.company);
        refresh(QTime(11, 0), {{"A", "100", "0", "0"}});
        EXPECT_EQ(peaks(), c.keepsPeaks ? Lines({"A 25 11:00:00 100 100 0", "M001 25 11:00:00 100 100 0"})
                                        : Lines({"OLD 22 12:00:00 9 null null"}));
    }
    // The log is not emptied between the cases, so two rows mean one from each: the log is written
    // whether or not peaks are kept.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.LIVEMARGINLOG")).toInt(), 2);
}

TEST_P(MarginLogTest, PeaksAndFirmSumsAreExact) {
    // 0.1 + 0.2 is the recorded 0.3 exactly: no new row. Ten clients of 0.1 make a firm row of
    // exactly 1.
    refresh(QTime(10, 0), {{"A", "0.3", "0", "0"}});
    // The split between SPAN and MTM differs from the recorded row while the measure is the same
    // 0.3, so a rewritten row would show as 0.1 and 0.2.
    refresh(QTime(10, 5), {{"A", "0.1", "0.2", "0"}});
    EXPECT_EQ(peaks(), Lines({"A 25 10:00:00 0.3 0.3 0", "M001 25 10:00:00 0.3 0.3 0"}));

    // One cent more, 0.1 + 0.21 = 0.31, is enough for a rise, and A's only row moves to 10:10
    // together with the firm's.
    refresh(QTime(10, 10), {{"A", "0.1", "0.21", "0"}});
    EXPECT_EQ(peaks(), Lines({"A 25 10:10:00 0.31 0.1 0.21", "M001 25 10:10:00 0.31 0.1 0.21"}));

    // A has no live row here but keeps its peak of 10:10. B9 splits its 0.1 into halves, so the
    // firm's SPAN is 9 x 0.1 + 0.05 = 0.95 and its MTM 0.05, and the measure is exactly 1.
    refresh(QTime(10, 15), {{"B0", "0.1", "0", "0"},
                            {"B1", "0.1", "0", "0"},
                            {"B2", "0.1", "0", "0"},
                            {"B3", "0.1", "0", "0"},
                            {"B4", "0.1", "0", "0"},
                            {"B5", "0.1", "0", "0"},
                            {"B6", "0.1", "0", "0"},
                            {"B7", "0.1", "0", "0"},
                            {"B8", "0.1", "0", "0"},
                            {"B9", "0.05", "0.05", "0"}});
    const Lines after = peaks();
    // One row for A, ten for B0 to B9 and two for the firm. This must stop the test on failure,
    // since the lines below read positions 11 and 12, where the sort puts the firm's rows.
    ASSERT_EQ(after.size(), 13u);
    EXPECT_EQ(after[11], "M001 25 10:10:00 0.31 0.1 0.21");
    EXPECT_EQ(after[12], "M001 25 10:15:00 1 0.95 0.05");
}

TEST_P(MarginLogTest, NamingTheChangedClientsLeavesWhatAWholeRunLeaves) {
    // Each step sets the live rows (a client not named keeps its row) and runs the log with the
    // clients named, then, from the same tables, without: both must leave the same log and peaks.
    struct Step {
        const char* name;
        QDateTime at;
        std::vector<Live> live;
        // Holds the clients whose live rows differ from the step before. An empty list is not the
        // same as none: it names nobody.
        std::optional<std::vector<monitor::ClientCode>> changed;  // none: everyone
    };
    const QDate nextDay = kLogDay.addDays(1);
    // The row with an empty code stands for the client without a code, which the lists of changed
    // clients name as std::nullopt.
    const std::vector<Live> first = {{"A", "1000", "200", "50"}, {"B", "0.1", "0.2", "0"},
                                     {"C", "10", "0", "0"},      {"M001", "500", "0", "0"},
                                     {"EXCL", "700", "0", "0"},  {"", "300", "0", "0"}};
    // The steps build on each other: each starts from the log and peaks that the whole run of the
    // step before left. A stands at 1250, falls to 1000, then rises to 1300 and 1400 within the
    // same second, which leaves it with two rows at 10:10. On the next business day only A is
    // named, yet the old peaks are gone, so B and D need new rows as well.
    const Step steps[] = {
        {"First", QDateTime(kLogDay, QTime(10, 0)), first, std::nullopt},
        {"FallNewAndClosed",
         QDateTime(kLogDay, QTime(10, 5)),
         {{"A", "800", "200", "0"},
          {"B", "0.1", "0.2", "0"},
          {"D", "400", "0", "0"},
          {"M001", "500", "0", "0"},
          {"EXCL", "700", "0", "0"},
          {"", "300", "0", "0"}},
         std::vector<monitor::ClientCode>{"A", "C", "D"}},
        {"Rise",
         QDateTime(kLogDay, QTime(10, 10)),
         {{"A", "1100", "200", "0"},
          {"B", "0.1", "0.2", "0"},
          {"D", "400", "0", "0"},
          {"M001", "500", "0", "0"},
          {"EXCL", "700", "0", "0"},
          {"", "300", "0", "0"}},
         std::vector<monitor::ClientCode>{"A"}},
        {"RiseInTheSameSecond",
         QDateTime(kLogDay, QTime(10, 10)),
         {{"A", "1200", "200", "0"},
          {"B", "0.1", "0.2", "0"},
          {"D", "400", "0", "0"},
          {"M001", "500", "0", "0"},
          {"EXCL", "700", "0", "0"},
          {"", "300", "0", "0"}},
         std::vector<monitor::ClientCode>{"A"}},
        {"RecordedTwiceThoughNotNamed",
         QDateTime(kLogDay, QTime(10, 15)),
         {{"A", "1200", "200", "0"},
          {"B", "5", "0", "-1"},
          {"D", "400", "0", "0"},
          {"M001", "500", "0", "0"},
          {"EXCL", "700", "0", "0"},
          {"", "300", "0", "0"}},
         std::vector<monitor::ClientCode>{"B"}},
        {"NoPeakRises",
         QDateTime(kLogDay, QTime(10, 20)),
         {{"A", "1200", "200", "0"},
          {"B", "5", "0", "-1"},
          {"D", "1", "0", "0"},
          {"M001", "900", "0", "0"},
          {"EXCL", "900", "0", "0"},
          {"", "900", "0", "0"}},
         std::vector<monitor::ClientCode>{"D", "M001", "EXCL", std::nullopt}},
        {"NobodyNamed",
         QDateTime(kLogDay, QTime(10, 25)),
         {{"A", "1200", "200", "0"},
          {"B", "5", "0", "-1"},
          {"D", "1", "0", "0"},
          {"M001", "900", "0", "0"},
          {"EXCL", "900", "0", "0"},
          {"", "900", "0", "0"}},
         std::vector<monitor::ClientCode>{}},
        {"NextBusinessDay",
         QDateTime(nextDay, QTime(9, 0)),
         {{"A", "1", "0", "0"},
          {"B", "5", "0", "-1"},
          {"D", "1", "0", "0"},
          {"M001", "900", "0", "0"},
          {"EXCL", "900", "0", "0"},
          {"", "900", "0", "0"}},
         std::vector<monitor::ClientCode>{"A"}},
    };
    // Takes all that a run leaves, the log and the peaks, as one list of rows, so that two runs
    // can be compared as a whole.
    const auto tables = [this] {
        QStringList all = testsupport::sortedRows(
            db(), QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT, SELLOPT, OPT_PREM,"
                                 " OPT_PREM_MGN, CMB, TR_DATE, MTIME FROM sysadm.LIVEMARGINLOG"));
        for (const std::string& line : peaks()) all << QString::fromStdString(line);
        return all;
    };
    // Live rows of the step before; empty at first, when there is nothing to compare with.
    std::vector<Live> last;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.changed)
            for (const Live& was : last) {
                // Codes are compared as strings, since comparing the const char* members would
                // compare addresses.
                const auto now = std::find_if(step.live.begin(), step.live.end(), [&was](const Live& l) {
                    return std::string(l.code) == was.code;
                });
                const monitor::ClientCode code =
                    *was.code ? monitor::ClientCode(was.code) : monitor::ClientCode();
                if (std::find(step.changed->begin(), step.changed->end(), code) == step.changed->end()) {
                    // Guards the test data itself. A client that is not named must have the same
                    // live row as before, or a difference between the named and the whole run
                    // would be the fault of the step's list.
                    ASSERT_TRUE(now != step.live.end() && std::string(now->span) == was.span &&
                                std::string(now->exposure) == was.exposure &&
                                std::string(now->premiumMargin) == was.premiumMargin)
                        << was.code << " changed but is not named";
                }
            }
        last = step.live;
        setLive(step.live);
        clock.set(step.at);
        // Follows the clock, so the last step changes the business date too.
        params.businessDate = step.at.date();
        const monitor::ChangedClients changed =
            step.changed ? monitor::ChangedClients::only(*step.changed) : monitor::ChangedClients();
        // The rows the live margin would hand on: those of the clients it computed.
        std::vector<monitor::LiveMarginFigures> written;
        // Clients outside the named set are left out of the rows handed on, so the run has to
        // manage without their figures.
        for (const Live& l : step.live)
            if (changed.contains(*l.code ? monitor::ClientCode(l.code) : monitor::ClientCode()))
                written.push_back({*l.code ? QString::fromLatin1(l.code) : QString(), dec(l.span),
                                   dec(l.exposure), dec(l.premiumMargin)});
        // Named, without and with the rows written; then the whole run, committed.
        QStringList named[2];
        for (int withWritten = 0; withWritten < 2; ++withWritten) {
            // Never committed, so the run is undone at the end of each pass and the next one
            // starts from the same tables. The result must be read while the transaction is still
            // open.
            db::Transaction rolledBack(db());
            MarginLog(db()).run(params, &changed, withWritten ? &written : nullptr);
            named[withWritten] = tables();
        }
        // Runs outside the transaction, so its result stays and is what the next step starts from.
        MarginLog(db()).run(params);
        const QStringList whole = tables();
        EXPECT_EQ(refreshtest::lines(named[0]), refreshtest::lines(whole));
        EXPECT_EQ(refreshtest::lines(named[1]), refreshtest::lines(whole)) << "with the rows written";
        // Found by name, so the text here and the name of the step must change together. A's live
        // 1400 is counted once per recorded row: 2800 against 1300 + 1400 = 2700 is a rise, though
        // A itself did not change.
        if (std::string(step.name) == "RecordedTwiceThoughNotNamed") {
            EXPECT_TRUE(whole.contains(QStringLiteral("A 25 10:15:00 2800 2400 400")))
                << "A, recorded twice at 10:10, rises though its row stands" << refreshtest::lines(whole);
        }
    }
}

// Each code keeps only its rows of the latest time, also where one is later than the clock (a
// clock set back, another desk's clock ahead): a peak rising behind it is not kept until the
// clock has passed it, and a code held at two times keeps the later. The firm's rows sum the rows
// kept. Whole runs, and runs naming the clients whose live rows changed (nobody in the second
// refresh); the refresh runs whole once the clock passes a row that was later than it.
TEST_P(MarginLogTest, EachCodeKeepsOnlyItsLatestRowsThoughTheyAreLaterThanTheClock) {
    // Writes a peak row directly, at a time of its own choosing; the peak serves as MAX_MARGIN and
    // as SPAN, with an MTM of 0.
    const auto record = [this](const char* code, const QTime& time, const char* peak) {
        db().exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                                 " VALUES (:c, :t, :m, :m, 0)"),
                  {{":c", QString::fromLatin1(code)},
                   {":t", QDateTime(kLogDay, time)},
                   {":m", decimalVariant(dec(peak))}});
    };
    // A's 500 is above its 100, but the row at 11:00 is later than the clock, so 100 stays. B
    // rises from 50 to 80 and C is new, which gives the firm 80 + 30 = 110 at 10:00. D has no live
    // row and keeps just the later of its two.
    const Lines behindTheLaterRow = {"A 25 11:00:00 100 100 0",   "B 25 10:00:00 80 80 0",
                                     "C 25 10:00:00 30 30 0",     "D 25 09:30:00 15 15 0",
                                     "M001 25 09:30:00 15 15 0",  "M001 25 10:00:00 110 110 0",
                                     "M001 25 11:00:00 100 100 0"};
    // The same times and expectations serve both ways of running; the rows are set up again for
    // each.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "whole");
        db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_MAX"));
        record("A", QTime(11, 0), "100");
        record("B", QTime(9, 0), "50");
        record("D", QTime(9, 0), "10");
        record("D", QTime(9, 30), "15");
        setLive({{"A", "500", "0", "0"}, {"B", "80", "0", "0"}, {"C", "30", "0", "0"}});
        const auto run = [&](const QTime& at, std::optional<std::vector<monitor::ClientCode>> changed) {
            clock.set(QDateTime(kLogDay, at));
            const monitor::ChangedClients clients =
                changed ? monitor::ChangedClients::only(*changed) : monitor::ChangedClients();
            MarginLog(db()).run(params, &clients);
        };
        // D is not named, though it is held at two times: its earlier row must go all the same.
        run(QTime(10, 0),
            named ? std::optional(std::vector<monitor::ClientCode>{"A", "B", "C"}) : std::nullopt);
        EXPECT_EQ(peaks(), behindTheLaterRow);
        // The clock is still behind A's row at 11:00 and the live rows are unchanged, so nothing
        // may move.
        run(QTime(10, 30), named ? std::optional(std::vector<monitor::ClientCode>{}) : std::nullopt);
        EXPECT_EQ(peaks(), behindTheLaterRow);
        run(QTime(11, 5), std::nullopt);
        // With the clock past 11:00 the 500 of A is kept at last. The firm's row at 11:00 goes
        // with the client row it summed, and one of 500 at 11:05 takes its place.
        EXPECT_EQ(peaks(), Lines({"A 25 11:05:00 500 500 0", "B 25 10:00:00 80 80 0", "C 25 10:00:00 30 30 0",
                                  "D 25 09:30:00 15 15 0", "M001 25 09:30:00 15 15 0",
                                  "M001 25 10:00:00 110 110 0", "M001 25 11:05:00 500 500 0"}));
    }
}

// Rows whose times the table holds in another form than the refresh writes (SQLite: a "T"
// between day and time; PostgreSQL: a fraction of a second) are compared as the table compares
// them: the firm's rows are still the sums of the client rows the table holds after the refresh.
TEST_P(MarginLogTest, FirmRowsSumTheClientRowsHeldWhateverTheFormOfTheirTimes) {
    const bool sqlite = db().backend() == db::Backend::Sqlite;
    // Takes the time as text, so that the test decides the form in which the table gets it.
    const auto record = [this](const char* code, const char* time, const char* peak) {
        db().exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                                 " VALUES (:c, :t, :m, :m, 0)"),
                  {{":c", QString::fromLatin1(code)},
                   {":t", QString::fromLatin1(time)},
                   {":m", decimalVariant(dec(peak))}});
    };
    record("A", sqlite ? "2024-07-25T09:00:00" : "2024-07-25 09:00:00.5", "100");
    // B falls from 50 to 10, so this row stays and keeps its unusual form, while A and C rise to
    // 10:00. The firm needs 200 + 20 = 220 at 10:00 and B's 50 at the older time.
    record("B", sqlite ? "2024-07-25T09:00:00" : "2024-07-25 09:00:00.5", "50");
    record("C", "2024-07-25 09:30:00", "10");
    refresh(QTime(10, 0), {{"A", "200", "0", "0"}, {"B", "10", "0", "0"}, {"C", "20", "0", "0"}});
    // The firm's rows, and the sums per time of the client rows the table holds.
    std::map<std::string, DecimalSum> firm, clients;
    db::Query q(db(), QStringLiteral("SELECT CODE, MAX_TIME, MAX_MARGIN FROM sysadm.MARGIN_MAX"));
    q.exactNumbers().exec();
    while (q.next()) {
        // Formatting to whole seconds gives one key for a time however it is held, so the firm's
        // row and the client rows meet under the same entry.
        const std::string time = q.dateTime(1).toString(QStringLiteral("hh:mm:ss")).toStdString();
        (q.text(0) == params.memberId ? firm : clients)[time].add(q.decimal(2));
    }
    // Without client rows the loop below would check nothing and the test would pass empty.
    ASSERT_FALSE(clients.empty());
    EXPECT_TRUE(clients.count("10:00:00")) << "A and C rose";
    // Equal counts, together with finding every client time among the firm's below, mean that the
    // firm has no row for a time without clients.
    ASSERT_EQ(firm.size(), clients.size());
    for (const auto& [time, sum] : clients) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(firm.count(time));
        EXPECT_EQ(firm[time].value(), sum.value());
    }
}

// Supplies the parameter for the TEST_P bodies of MarginLogTest; without an instantiation none of
// them would run.
BRENIT_DATABASE_TEST_SUITE(MarginLogTest);

}  // namespace
