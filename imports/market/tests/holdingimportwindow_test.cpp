/*
 * Drives the holding import window against a test database and checks the messages it shows and
 * the rows it leaves. The fixture seeds one row, OLD, which shows whether a run touched the table:
 * a refused run must leave it, an import must replace it. The recorder collects the window's
 * messages for the tests to compare.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/schema/programtables.h"
#include "imports/market/ui/holdingimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using market::HoldingImportWindow;

class HoldValImpTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::holdingTable()});
        db().exec(QStringLiteral("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('OLD', 1)"));
        window = new HoldingImportWindow(db());
        // Keeps the window's settings inside the temporary directory made for this test.
        window->setSettingsFile(dir.filePath(QStringLiteral("brenit.ini")));
        window->show();
    }
    void TearDown() override {
        // The window was built on db(), so it goes before the base class tears the database down.
        delete window;
        testsupport::DatabaseTest::TearDown();
    }
    QStringList holdings() {
        return testsupport::rows(
            db(), QStringLiteral("SELECT PARTY_CD, VALUE FROM sysadm.holding ORDER BY PARTY_CD"));
    }

    testsupport::MessageRecorder messages;
    QTemporaryDir dir;
    QPointer<HoldingImportWindow> window;
};

// Linked, the date is needed (an empty one would find nothing and empty the table); a file run
// needs a file name; F9 is not bound.
TEST_P(HoldValImpTest, AsksForWhatTheRunNeeds) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Stock File Import"));
    EXPECT_TRUE(window->dateBox->text().isEmpty());
    EXPECT_EQ(window->darvLedgerCheck->text(), QStringLiteral("BO Darv"));
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_TRUE(messages.messages.empty());
    window->proceedButton->click();
    // The same button now asks for the date instead of the file name: the check box decides which
    // input is required.
    window->backOfficeLinkCheck->setChecked(true);
    window->proceedButton->click();
    EXPECT_EQ(messages.texts(), (QStringList{"File Name Can't Blank", "Please Specify Date"}));
    EXPECT_EQ(holdings(), QStringList{"OLD|1"});
}

TEST_P(HoldValImpTest, ImportsAFileIntoOneRowPerClient) {
    const QString path = dir.filePath(QStringLiteral("holding.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A1,100.25\nA1,0.75\nB2,3\n");
    // Closing flushes the lines to disk before the window reads them.
    file.close();
    window->fileNameBox->setText(path);
    window->proceedButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"File Successfully Updated"});
    // Counts clients, not lines: three lines give two rows, A1 with 100.25 + 0.75 = 101 and B2
    // with 3.
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(holdings(), (QStringList{"A1|101", "B2|3"}));
}

BRENIT_DATABASE_TEST_SUITE(HoldValImpTest);

}  // namespace
