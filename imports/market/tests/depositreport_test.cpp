// The deposit report: which clients it lists with what balance, and its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "imports/market/depositreport.h"
#include "imports/market/ui/depositreportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"

namespace {

// The tests read the same eight ledger rows, seeded before the test body, so each expected balance
// can be worked out by hand as credits less debits per client code.
class DepositReportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::partytrnTable()});
        // Ledger rows of any date or kind count, a NULL amount as 0.
        const struct {
            const char* code;
            QVariant credit;
            QVariant debit;
            const char* type;
        } ledger[] = {
            {"C1", 1000, QVariant(), "OP"}, {"C1", 250.5, 100, "JV"},    {"C1", QVariant(), 0.25, "JV"},
            {"C2", 0.1, QVariant(), "JV"},  {"C2", 0.2, 0, "JV"},        {"C2", QVariant(), 0.3, "JV"},
            {"C3", QVariant(), 500, "JV"},  {"c1", 7, QVariant(), "JV"},
        };
        // The rows get consecutive days, 1 to 8 December 2026, so C1's three entries lie on
        // different dates and still have to add up to one balance.
        int day = 1;
        for (const auto& row : ledger)
            db().exec(
                "insert into sysadm.partytrn (PARTY_CD, WDATE, CREDIT, DEBIT, TRN_TYPE) values "
                "(:code, :day, :credit, :debit, :type)",
                {{":code", row.code},
                 {":day", QDate(2026, 12, day++)},
                 {":credit", row.credit},
                 {":debit", row.debit},
                 {":type", row.type}});
    }
    // Turns a result into "code|balance" texts so that a single comparison covers codes, amounts
    // and order.
    static QStringList listed(const QList<market::DepositBalance>& balances) {
        QStringList rows;
        for (const auto& b : balances)
            rows << b.code + "|" + QString::fromStdString(b.balance.toShortString());
        return rows;
    }

    testsupport::MessageRecorder messages;
};

TEST_P(DepositReportTest, EachClientsExactBalanceWhenItIsNotZero) {
    // An empty code asks for the whole list. C1 is 1000 + 250.5 - 100 - 0.25 = 1150.25, and c1 is
    // a client apart from C1 because codes differ by case.
    EXPECT_EQ(listed(market::readDepositBalances(db(), {})), (QStringList{"C1|1150.25", "C3|-500", "c1|7"}))
        << "C2's 0.1 + 0.2 - 0.3 is 0";
    // A client whose entries cancel out gives the same empty list as a code without any entry.
    const struct {
        const char* code;
        QStringList rows;
    } cases[] = {{"C1", {"C1|1150.25"}}, {"c1", {"c1|7"}}, {"C2", {}}, {"NONE", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(listed(market::readDepositBalances(db(), c.code)), c.rows);
    }
}

TEST_P(DepositReportTest, WindowShowsByF8AndSaysTheClocksDay) {
    // The clock stands on a day that no ledger row has, so the 16-12-2026 in the label can only
    // come from the clock.
    testsupport::FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
    market::DepositReportWindow w(db());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Deposit Report"));
    EXPECT_EQ(w.showButton->text(), QStringLiteral("Show(F8)"));
    EXPECT_EQ(w.exitButton->text(), QStringLiteral("Exit(Esc)"));
    QStringList headers;
    for (const ui::GridColumn& c : w.balanceGrid->grid()->columns()) headers << c.caption;
    EXPECT_EQ(headers, (QStringList{"Code", "Bal"}));
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The code box is the desk's client code box: a code typed in lower case finds the client.
    QTest::keyClicks(w.codeBox, "c3");
    EXPECT_EQ(w.codeBox->text(), QStringLiteral("C3"));
    QTest::keyClick(w.codeBox, Qt::Key_F8);
    // Stops the test on a wrong count, since the next checks read row 0.
    ASSERT_EQ(w.balanceGrid->grid()->rowCount(), 1);
    EXPECT_EQ(w.balanceGrid->grid()->text(0, 0), QStringLiteral("C3"));
    // The grid pads to two decimals, while the balance's short text above is "-500".
    EXPECT_EQ(w.balanceGrid->grid()->text(0, 1), QStringLiteral("-500.00"));
    EXPECT_EQ(w.dateLabel->text(), QStringLiteral("As On 16-12-2026"));
    // With the box empty the button lists the three clients whose balance is not zero: C1, C3 and
    // c1.
    w.codeBox->clear();
    w.showButton->click();
    EXPECT_EQ(w.balanceGrid->grid()->rowCount(), 3);
    EXPECT_TRUE(messages.messages.empty());
    QTest::keyClick(w.codeBox, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

BRENIT_DATABASE_TEST_SUITE(DepositReportTest);

}  // namespace
