/*
 * Exercises the index basket window through its grid, index list, buttons and link, on a table
 * with one NIFTY row and two BANKNIFTY rows. Grid contents are compared as text together with the
 * blank row kept at the end for a new entry. The link test puts its own handler in place of the
 * browser and looks at the address passed to it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "imports/market/ui/indexbasketwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using market::IndexBasketWindow;

// Takes the addresses handed to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt finds the slot by the name "open" at run time, so it must stay a slot of that name in a
    // Q_OBJECT class.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Without this Qt would keep a handler pointing at a destroyed object.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class IndexListTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::crossmarginTable()});
        db().exec(QStringLiteral(
            "INSERT INTO sysadm.crossmargin (INDEX1, SYMBOL, UNITS) VALUES"
            " ('NIFTY', 'RELIANCE', 12), ('BANKNIFTY', 'SBIN', 40), ('BANKNIFTY', 'AXIS', 9)"));
        window = new IndexBasketWindow(db());
        window->show();
    }
    void TearDown() override {
        delete window;
        testsupport::DatabaseTest::TearDown();
    }
    // Gives one "symbol|units" string per grid row; the blank last row comes out as a bare "|".
    QStringList shown() {
        QStringList rows;
        const ui::GridModel& grid = *window->basketGrid->grid();
        for (int r = 0; r < grid.rowCount(); ++r)
            rows << grid.text(r, 0) + QLatin1Char('|') + grid.text(r, 1);
        return rows;
    }

    testsupport::MessageRecorder messages;
    QPointer<IndexBasketWindow> window;
};

TEST_P(IndexListTest, StartsOnBankNiftyAndAPickDropsTheEdits) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Index List"));
    ASSERT_EQ(window->indexList->count(), 4);
    EXPECT_EQ(window->indexList->itemText(3), QStringLiteral("NFTYMCAP50"));
    EXPECT_EQ(window->indexList->currentText(), QStringLiteral("BANKNIFTY"));
    EXPECT_EQ(window->addRowButton->toolTip(), QStringLiteral("Add Row"));
    EXPECT_EQ(window->removeButton->toolTip(), QStringLiteral("Remove Row"));
    EXPECT_EQ(window->crossMarginLink->text(), QStringLiteral("Click here to Download Cross_Mrg.xls"));
    EXPECT_EQ(shown(), (QStringList{"AXIS|9", "SBIN|40", "|"}));
    // An edit that is never saved: AXIS goes from 9 to 10, and must read 9 again once BANKNIFTY is
    // picked a second time.
    window->basketGrid->grid()->setText(0, 1, QStringLiteral("10"));
    window->indexList->setCurrentIndex(0);
    // Changing the current index from code does not emit activated, which Qt keeps for a user's
    // choice, so the test emits it itself.
    emit window->indexList->activated(0);
    EXPECT_EQ(shown(), (QStringList{"RELIANCE|12", "|"}));
    window->indexList->setCurrentIndex(1);
    emit window->indexList->activated(1);
    EXPECT_EQ(shown(), (QStringList{"AXIS|9", "SBIN|40", "|"}));
}

TEST_P(IndexListTest, SavesTheBasketShownAndRemovesRows) {
    ui::GridModel& grid = *window->basketGrid->grid();
    // The current cell tells removeBasketRow which row to take out, here AXIS.
    window->basketGrid->setCurrentIndex(grid.index(0, 0));
    window->removeBasketRow();
    // With AXIS gone SBIN moves up to row 0, so row 1 is the blank row and is filled in as a new
    // entry.
    grid.setText(1, 0, QStringLiteral("HDFCBANK"));
    grid.setText(1, 1, QStringLiteral("7"));
    window->saveBasketRows();
    EXPECT_EQ(messages.texts(), QStringList{"Index List Saved Successfully"});
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT INDEX1, SYMBOL, UNITS FROM sysadm.crossmargin"
                                                     " ORDER BY INDEX1, SYMBOL")),
              (QStringList{"BANKNIFTY|HDFCBANK|7", "BANKNIFTY|SBIN|40", "NIFTY|RELIANCE|12"}));
    // After the save the grid is in symbol order, with HDFCBANK above SBIN, and has a fresh blank
    // row.
    EXPECT_EQ(shown(), (QStringList{"HDFCBANK|7", "SBIN|40", "|"}));
}

TEST_P(IndexListTest, TheLabelOpensTheCrossMarginListInTheBrowser) {
    // Must exist before the click, or the address would go to the desktop's real browser.
    UrlCatcher catcher;
    QTest::mouseClick(window->crossMarginLink, Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(catcher.opened[0].path().endsWith(QStringLiteral("/content/nsccl/cross_mrg.xls")));
}

BRENIT_DATABASE_TEST_SUITE(IndexListTest);

}  // namespace

#include "indexbasketwindow_test.moc"
