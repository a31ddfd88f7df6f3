// The comparative margin: the previous margin day against the live margin, the filters, the
// order, and the business date's rows generated from the live margins.
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "margin/reports/compmargin.h"
#include "testsupport/databasetest.h"

namespace {

// A figure as its shortest decimal text ("12500.50" and "12500.5" alike).
QString plain(const core::Decimal& value) {
    QString text = QString::fromStdString(value.toString());
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

const QDate kToday(2022, 7, 28);

class CompMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::partyMasterTable(), schema::partytrnTable(),
                                         schema::fomarginTable(), schema::livemarginTable()});
        for (const auto& [code, group] : {std::pair{"A", "G1"}, {"B", "G1"}, {"C", "G2"}, {"D", "G2"}})
            db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, GROUPCLIENT) VALUES (:c, :g)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":g"), QString::fromLatin1(group)}});
    }
    void margin(const QDate& date, const char* code, const char* amount, const char* mtm,
                const char* type = "MG13") {
        db().exec(QStringLiteral("INSERT INTO SYSADM.FOMARGIN (WDATE, CLIENTCD, MARGIN, MTMVALUE, FILETYPE)"
                                 " VALUES (:d, :c, :m, :v, :t)"),
                  {{QStringLiteral(":d"), date},
                   {QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":m"), QString::fromLatin1(amount)},
                   {QStringLiteral(":v"), QString::fromLatin1(mtm)},
                   {QStringLiteral(":t"), QString::fromLatin1(type)}});
    }
    void live(const char* code, const char* span, const char* mtm, const char* buy = "",
              const char* sell = "", const char* prem = "") {
        db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, BUYOPT, SELLOPT,"
                                 " OPT_PREM_MGN) VALUES (:c, :s, :m, :b, :l, :p)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":s"), QString::fromLatin1(span)},
                   {QStringLiteral(":m"), QString::fromLatin1(mtm)},
                   {QStringLiteral(":b"), QString::fromLatin1(buy)},
                   {QStringLiteral(":l"), QString::fromLatin1(sell)},
                   {QStringLiteral(":p"), QString::fromLatin1(prem)}});
    }
    // "code prev today diff" per row.
    QStringList read(const QString& client = {}, const QString& group = {}) {
        QStringList result;
        for (const margin::CompMarginRow& r : margin::readCompMargin(db(), kToday, client, group))
            result << QStringLiteral("%1 %2 %3 %4")
                          .arg(r.clientcd, plain(r.prevMargin), plain(r.todayMargin), plain(r.diff));
        return result;
    }
};

TEST_P(CompMarginTest, WithoutAnEarlierDatePrevIsZero) {
    margin(kToday, "A", "999", "0");  // the business date itself is not a previous date
    live("A", "100.10", "0.20");
    live("B", "0", "0");  // both zero: absent
    EXPECT_EQ(margin::previousMarginDate(db(), kToday), QDate(2000, 1, 1));
    EXPECT_EQ(read(), (QStringList{QStringLiteral("A 0 100.3 100.3")}));
}

TEST_P(CompMarginTest, LatestEarlierDateOfAnyTypeComparedExactlyAndSortedByDifference) {
    margin(kToday.addDays(-5), "C", "1000", "0");  // older: not compared
    margin(kToday.addDays(-2), "A", "0.1", "0.2");
    margin(kToday.addDays(-2), "A", "-0.3", "0", "GEN");  // any file type; sums to exactly 0
    margin(kToday.addDays(-2), "B", "50", "5");
    margin(kToday.addDays(-2), "C", "10", "");    // a NULL operand adds nothing
    margin(kToday.addDays(-2), "ZZ", "70", "0");  // not a client
    live("B", "40", "0");
    live("C", "30", "1.5");
    live("D", "0", "0");
    EXPECT_EQ(margin::previousMarginDate(db(), kToday), kToday.addDays(-2));
    // A's previous sum is exactly 0 and it has no live row: absent. B only shrank: negative.
    EXPECT_EQ(read(), (QStringList{QStringLiteral("C 0 31.5 31.5"), QStringLiteral("B 55 40 -15")}));
}

TEST_P(CompMarginTest, FiltersAreExactAndApplyToBothSides) {
    margin(kToday.addDays(-1), "A", "10", "0");
    margin(kToday.addDays(-1), "C", "10", "0");
    live("A", "20", "0");
    live("C", "5", "0");
    const struct {
        const char* client;
        const char* group;
        QStringList expected;
    } cases[] = {
        {"", "", {QStringLiteral("A 10 20 10"), QStringLiteral("C 10 5 -5")}},
        {"C", "", {QStringLiteral("C 10 5 -5")}},
        {"c", "", {}},
        {"", "G1", {QStringLiteral("A 10 20 10")}},
        {"", "G9", {}},
        {"A", "G2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.client) + "/" + c.group);
        EXPECT_EQ(read(QString::fromLatin1(c.client), QString::fromLatin1(c.group)), c.expected);
    }
}

TEST_P(CompMarginTest, ReportCarriesTheFieldsAndTotals) {
    live("A", "20", "0");
    live("B", "5.005", "0");
    const core::report::Report report =
        margin::compMarginReport(margin::readCompMargin(db(), kToday, {}, {}), kToday);
    EXPECT_EQ(report.title, QStringLiteral(" Comparative Margin Report "));
    ASSERT_EQ(report.rows.size(), 3);
    EXPECT_EQ(report.rows[0].cells,
              (QStringList{QStringLiteral("28-07-2022"), QStringLiteral("A"), QStringLiteral("0.00"),
                           QStringLiteral("20.00"), QStringLiteral("20.00")}));
    EXPECT_EQ(report.rows[2].kind, core::report::RowKind::Total);
    EXPECT_EQ(report.rows[2].cells[3], QStringLiteral("25.01"));
}

TEST_P(CompMarginTest, GenerateReplacesTheDayOnceAndObeysThePosting) {
    margin(kToday, "A", "1", "1", "MG13");
    margin(kToday, "B", "1", "1", "GEN");
    margin(kToday.addDays(-1), "B", "7", "0");
    live("A", "100", "10", "30", "5", "");
    live("C", "50", "", "", "", "2");
    for (int round = 0; round < 2; ++round) {
        const core::Outcome outcome = margin::generateNextDayMargin(db(), kToday);
        ASSERT_TRUE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Margin Generated Successfully"));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
    }
    db::Query q(db(),
                QStringLiteral("SELECT CLIENTCD, ACTUALCODE, MARGIN, MTMVALUE, INITMARGIN, FILETYPE, SLNO"
                               " FROM SYSADM.FOMARGIN WHERE WDATE = :d ORDER BY CLIENTCD"));
    q.exactNumbers().bind(QStringLiteral(":d"), kToday).exec();
    const auto figure = [&q](int column) {
        return q.isNull(column) ? QStringLiteral("-") : plain(q.decimal(column));
    };
    QStringList got;
    while (q.next())
        got << QStringList{q.text(0), q.text(1), figure(2), figure(3), figure(4), q.text(5), figure(6)}.join(
            QLatin1Char(' '));
    EXPECT_EQ(got,
              (QStringList{QStringLiteral("A A 100 10 125 MG13 -"), QStringLiteral("C C 50 - 48 MG13 -")}));
    // The next business day compares with the generated rows.
    const QList<margin::CompMarginRow> next =
        margin::readCompMargin(db(), kToday.addDays(1), QStringLiteral("A"), {});
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].prevMargin, core::Decimal(110));
    EXPECT_EQ(next[0].diff, core::Decimal(0));

    db().exec(QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, WDATE, NARR) VALUES ('A', :d, :n)"),
              {{QStringLiteral(":d"), kToday}, {QStringLiteral(":n"), QStringLiteral("Daily Margin(MG13)")}});
    db().exec(QStringLiteral("DELETE FROM sysadm.livemargin"));
    const core::Outcome refused = margin::generateNextDayMargin(db(), kToday);
    EXPECT_FALSE(refused.changed);
    ASSERT_EQ(refused.messages.size(), 1);
    EXPECT_EQ(refused.messages[0].text, QStringLiteral("Margin Posted for this Date! Can't Delete Now!"));
    q.exec();
    int left = 0;
    while (q.next()) ++left;
    EXPECT_EQ(left, 2);
}

BRENIT_DATABASE_TEST_SUITE(CompMarginTest);

}  // namespace
