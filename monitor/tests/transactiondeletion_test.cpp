/*
 * Deletes one day's trades in a test database and compares the rows that are left with the rows
 * that should survive. The fixture seeds rows of several statuses, mainImport() adds two trades
 * through the importer, which also brings the day table into being, and statuses() gives the
 * picture that is compared. The deletion is run directly first and then through its window. The
 * importer's memory of known trade keys outlives a single importer object, so it has to be cleared
 * between tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/schema/backofficetables.h"
#include "monitor/tests/tradeday.h"
#include "monitor/trades/tradeimport.h"
#include "monitor/trades/transactiondeletion.h"
#include "monitor/ui/transactiondeletionwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"
#include "testsupport/tradeline.h"

namespace {

using monitor::TransactionDeletion;
using monitor::TransactionDeletionWindow;
using testsupport::TradeLine;

using monitortest::kDay;

// The importer wants somewhere to report its progress; these tests look at the result alone, so
// both reports are dropped.
class NoStatus final : public monitor::TradeImportStatus {
public:
    void showState(const QString&) override {}
    void showCount(const QString&) override {}
};

class TransactionDeletionTest : public testsupport::DatabaseTest {
protected:
    // The day table is not created here, so a test that skips mainImport() meets a day without
    // one. Of the seeded rows just the '12' of kDay falls to the deletion: '13', 'BF' and 'CF'
    // have other statuses, and the '11' belongs to the day before.
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable()});
        // Rows of the day that are no imported trades, and a trade of another day.
        for (const auto& [status, date] :
             {std::pair{"13", kDay}, std::pair{"BF", kDay}, std::pair{"CF", kDay}, std::pair{"12", kDay},
              std::pair{"11", kDay.addDays(-1)}})
            db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADENO, TRADESTATUS, TRADE_DATE)"
                                     " VALUES ('9', :s, :d)"),
                      {{QStringLiteral(":s"), QString::fromLatin1(status)}, {QStringLiteral(":d"), date}});
    }

    void TearDown() override {
        // The window was given db(), so it goes before the base class takes the database down.
        // Deleting a null pointer does nothing, which covers the tests that open no window.
        delete window;
        // Every test imports the same trade numbers, 1 and 2; keys left over from one test would
        // make them duplicates in the next.
        monitor::TradeImporter::forgetKnownTrades();
        testsupport::DatabaseTest::TearDown();
    }

    // Writes the same two trades at each call, so a second call shows whether the importer still
    // knows them. The file is closed first, so that its buffered bytes are on disk when the
    // importer reads it.
    monitor::TradeImportResult mainImport() {
        const QString path = dir.filePath(QStringLiteral("trades.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(testsupport::tradeFile({TradeLine().tradeNo("1"), TradeLine().tradeNo("2")}));
        file.close();
        monitor::TradeImportRequest request;
        request.tradeFile = path;
        request.businessDate = kDay;
        request.logFolder = dir.path();
        NoStatus status;
        return monitor::TradeImporter(db()).FOimport(request, status);
    }

    // One line for each status and date, as "12|2022-07-28|1". Sorting by status alone gives a
    // fixed order only while no status occurs on two dates, which holds wherever the tests compare
    // this list.
    QStringList statuses() {
        return testsupport::rows(
            db(), QStringLiteral("SELECT TRADESTATUS, TRADE_DATE, COUNT(*) FROM sysadm.fotrnmast"
                                 " GROUP BY TRADESTATUS, TRADE_DATE ORDER BY TRADESTATUS"));
    }

    QTemporaryDir dir;
    testsupport::MessageRecorder messages;
    // Turns null by itself if the window is destroyed earlier, so TearDown cannot delete it twice.
    QPointer<TransactionDeletionWindow> window;
};

TEST_P(TransactionDeletionTest, ADeletedDayImportsAnewAndKeepsItsOtherRows) {
    ASSERT_EQ(mainImport().inserted, 2);
    const core::Outcome outcome = TransactionDeletion(db()).run(kDay);
    ASSERT_EQ(outcome.messages.size(), 1);
    // Three trades are the two imported ones and the seeded '12'; the day table held just the two
    // imported ones.
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Transaction Successfully Deleted\n3 trades deleted; "
                                                       "2 rows of the day table FO28072022 emptied."));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Information"));
    EXPECT_EQ(statuses(),
              (QStringList{"11|2022-07-27|1", "13|2022-07-28|1", "BF|2022-07-28|1", "CF|2022-07-28|1"}));
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT COUNT(*) FROM sysadm.FO28072022")),
              QStringList{"0"});

    // The main import kept the day's keys in memory; they went with the rows.
    const monitor::TradeImportResult again = mainImport();
    EXPECT_EQ(again.inserted, 2) << again.error.toStdString();
    EXPECT_EQ(again.duplicates, 0);
}

// Without an import the seeded '12' is the one trade to delete, hence the singular "1 trade" in
// the text.
TEST_P(TransactionDeletionTest, ADateWithoutDayTableIsNamed) {
    const core::Outcome outcome = TransactionDeletion(db()).run(kDay);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(
        outcome.messages[0].text,
        QStringLiteral(
            "Transaction Successfully Deleted\n1 trade deleted; the day table FO28072022 does not exist."));
}

TEST_P(TransactionDeletionTest, TheWindowAsksFirstAndDoesNothingWithoutADate) {
    window = new TransactionDeletionWindow(db());
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Transaction Deletion"));
    const QStringList before = statuses();
    window->deleteButton->click();
    EXPECT_TRUE(messages.messages.empty());

    window->dateBox->setText(QStringLiteral("28072022"));
    // The first click is refused, so the question is the single message and the rows stay as they
    // were.
    messages.answers.push_back(msg::Answer::No);
    window->deleteButton->click();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Delete the trades ('11', '12') of 28-07-2022 and empty its day table?"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);
    EXPECT_EQ(statuses(), before);

    messages.clear();
    // No answer is queued this time and the deletion goes ahead: the question and the outcome make
    // two messages.
    window->deleteButton->click();
    EXPECT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(statuses(),
              (QStringList{"11|2022-07-27|1", "13|2022-07-28|1", "BF|2022-07-28|1", "CF|2022-07-28|1"}));
    // The picture is saved on request only; the test's result does not depend on it.
    const QString shots = qEnvironmentVariable("BRENIT_SHOT_DIR");
    if (!shots.isEmpty()) window->grab().toImage().save(shots + QStringLiteral("/trxndlt.png"));
}

BRENIT_DATABASE_TEST_SUITE(TransactionDeletionTest);

}  // namespace
