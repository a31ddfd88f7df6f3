/*
 * Drives the risk parameter import window by keyboard against a test database and checks both what
 * it shows and what it stores. The single test is one story: a good import with F9, a run that
 * stops at a spoiled date, then Escape. The later steps rely on the seven rows left by the first
 * import.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "imports/market/ui/riskparameterimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"

namespace {

class FrmRiskParamFileTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { db::SchemaEditor(db()).createTable(schema::repcatParamFileTable()); }
};

TEST_P(FrmRiskParamFileTest, ImportsTheTypedFileOnF9) {
    // Fixed before the window is built, because the expected date box text 27-07-2022 and the
    // WDATE in the queries below both depend on this day.
    testsupport::FixedClock clock(QDateTime(QDate(2022, 7, 27), QTime(18, 30)));
    testsupport::MessageRecorder messages;
    QPointer<market::RiskParameterImportWindow> window = new market::RiskParameterImportWindow(db());
    window->setStartValues();  // the opening step, as the window registry runs it
    // Frees the window when a failed ASSERT leaves the test early. Once Escape has destroyed it,
    // the QPointer is null and the delete does nothing.
    const auto cleanup = qScopeGuard([&] { delete window; });
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Risk Parameter File Import"));
    EXPECT_EQ(window->fileDateBox->text(), QStringLiteral("27-07-2022"));
    EXPECT_TRUE(window->importButton->isEnabled());

    window->fileNameBox->setFocus();
    QTest::keyClicks(window->fileNameBox,
                     QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/data/riskparam_small.xml"));
    QTest::keyClick(window, Qt::Key_F9);

    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Risk Parameter File Successfully Imported"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("7"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM system.repcat$_param_file WHERE WDATE = :d"),
                          {{QStringLiteral(":d"), QDate(2022, 7, 27)}})
                  .toInt(),
              7);

    // A date box without a date disables the button; F9 still runs the import, which stops at the date.
    messages.clear();
    // Selecting the old text makes the typed digits replace it. In day-month-year order they mean
    // 31 February 2022, which does not exist.
    window->fileDateBox->selectAll();
    QTest::keyClicks(window->fileDateBox, QStringLiteral("310222"));
    EXPECT_FALSE(window->importButton->isEnabled());
    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Date"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM system.repcat$_param_file WHERE WDATE = :d"),
                          {{QStringLiteral(":d"), QDate(2022, 7, 27)}})
                  .toInt(),
              7);

    // Esc presses Exit, which closes the window.
    QTest::keyClick(window, Qt::Key_Escape);
    // Runs a pending deferred deletion now, since the test body does not return to an event loop
    // that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

BRENIT_DATABASE_TEST_SUITE(FrmRiskParamFileTest);

}  // namespace
