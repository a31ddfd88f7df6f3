// The peak margin lists: which codes each grid lists, the branch totals and the filters.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "margin/reports/peakmargin.h"
#include "testsupport/databasetest.h"

namespace {

const QDateTime kMorning(QDate(2022, 7, 28), QTime(10, 15, 0));
const QDateTime kNoon(QDate(2022, 7, 28), QTime(12, 0, 0));

class PeakMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::partyMasterTable(), schema::livemarginTable(), schema::marginMaxTable()});
        for (const auto& [code, branch] : {std::pair{"A", "HO"}, {"B", "HO"}, {"C", "TR"}, {"D", "TR"}})
            db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, BRANCHIND) VALUES (:c, :b)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":b"), QString::fromLatin1(branch)}});
        for (const char* code : {"A", "C", "D", "ZZ"})
            db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, FINBAL) VALUES (:c, 1000)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)}});
        peak("A", kMorning, "100.125", "80", "20.125");
        peak("A", kNoon, "150", "120", "30");
        peak("B", kNoon, "70", "60", "10");  // no live row: lower grid only
        peak("C", kMorning, "40.005", "30", "10.005");
        peak("M01", kNoon, "500", "400", "100");  // the firm's own row: no master row
    }
    void peak(const char* code, const QDateTime& time, const char* max, const char* span, const char* mtm) {
        db().exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                                 " VALUES (:c, :t, :x, :s, :m)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":t"), time},
                   {QStringLiteral(":x"), QString::fromLatin1(max)},
                   {QStringLiteral(":s"), QString::fromLatin1(span)},
                   {QStringLiteral(":m"), QString::fromLatin1(mtm)}});
    }
    QStringList upper(const QString& client, const QString& branch) {
        QStringList codes;
        for (const margin::PeakClientRow& r : margin::readPeakClients(db(), client, branch))
            codes << r.code + QLatin1Char('@') + r.maxTime.toString(QStringLiteral("HH:mm"));
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    QStringList lower(bool perBranch, const QString& client) {
        QStringList cells;
        for (const margin::PeakDetailRow& r : margin::readPeakDetail(db(), perBranch, client))
            cells << QStringList{r.code, margin::peakAmountText(r.span), margin::peakAmountText(r.mtm),
                                 margin::peakAmountText(r.maxMargin),
                                 r.maxTime.toString(QStringLiteral("HH:mm"))}
                         .join(QLatin1Char(' '));
        return cells;
    }
};

TEST_P(PeakMarginTest, UpperListsOnlyCodesWithLiveAndMasterRows) {
    const struct {
        const char* client;
        const char* branch;
        QStringList expected;
    } cases[] = {
        {"", "", {QStringLiteral("A@10:15"), QStringLiteral("A@12:00"), QStringLiteral("C@10:15")}},
        {"A", "", {QStringLiteral("A@10:15"), QStringLiteral("A@12:00")}},
        {"", "TR", {QStringLiteral("C@10:15")}},
        {"A", "TR", {}},
        {"B", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.client) + "/" + c.branch);
        EXPECT_EQ(upper(QString::fromLatin1(c.client), QString::fromLatin1(c.branch)), c.expected);
    }
    const QList<margin::PeakClientRow> all = margin::readPeakClients(db(), {}, {});
    EXPECT_EQ(margin::peakClientTotal(all), *core::Decimal::parse("290.13"));
    for (const margin::PeakClientRow& r : all) EXPECT_EQ(r.deposit, core::Decimal(1000));
}

TEST_P(PeakMarginTest, LowerListsEveryCodePerTimeOrPerBranch) {
    EXPECT_EQ(lower(false, {}),
              (QStringList{
                  QStringLiteral("A 80.00 20.12 100.12 10:15"), QStringLiteral("A 120.00 30.00 150.00 12:00"),
                  QStringLiteral("B 60.00 10.00 70.00 12:00"), QStringLiteral("C 30.00 10.00 40.00 10:15"),
                  QStringLiteral("M01 400.00 100.00 500.00 12:00")}));
    EXPECT_EQ(lower(false, QStringLiteral("B")), (QStringList{QStringLiteral("B 60.00 10.00 70.00 12:00")}));
    // Per branch: per client the highest peak and the summed parts, then per branch; no time;
    // the client filter is not applied and the firm's row has no branch.
    const QStringList perBranch = {QStringLiteral("HO 260.00 60.12 220.00 "),
                                   QStringLiteral("TR 30.00 10.00 40.00 ")};
    EXPECT_EQ(lower(true, {}), perBranch);
    EXPECT_EQ(lower(true, QStringLiteral("C")), perBranch);
    EXPECT_EQ(margin::peakDetailTotal(margin::readPeakDetail(db(), false, {})),
              *core::Decimal::parse("860.12"));
}

BRENIT_DATABASE_TEST_SUITE(PeakMarginTest);

}  // namespace
