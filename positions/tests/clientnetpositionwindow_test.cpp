// The client-wise net position window and the obligation window: the client check, the
// export with its message, a failing export, the viewer and both obligation figures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/ui/reportviewer.h"
#include "positions/ui/clientnetpositionwindow.h"
#include "positions/ui/futuresoptionsobligationwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/settle.h"
#include "testsupport/wholetext.h"

namespace {

// One client, C1, with two purchases on 25 January 2024: 10 futures at 100.5 (1005 in all) and 5
// call options at 2 (10 in all). The figures the tests expect are worked out from these two trades
// and the one closing price, so changing a quantity or price here changes the expected values
// below.
class ClientwiseNetPositionWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fodailypriceTable(),
                                         schema::partyMasterTable(), schema::fobranchfileTable()});
        // The same day as the TRADE_DATE and WDATE values inserted below; the rows and this global
        // have to move together.
        functions::gCurDate = QStringLiteral("25-01-2024");
        functions::gPClosDate = QStringLiteral("24-01-2024");
        db().exec(
            QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('C1', 'First Client')"));
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, SYMBOL, "
                           "EXPIRYDATE, TRADESTATUS, TRN_QTY, TRADEPRICE, TRADE_DATE) values ('C1', "
                           "'FUTSTKACC', 'FUTSTK', 'ACC', :e, '11', 10, 100.5, :d)"),
            {{QStringLiteral(":e"), QDate(2024, 2, 29)}, {QStringLiteral(":d"), QDate(2024, 1, 25)}});
        db().exec(QStringLiteral(
                      "insert into sysadm.fotrnmast (CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, SYMBOL, "
                      "EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADESTATUS, TRN_QTY, TRADEPRICE, TRADE_DATE) "
                      "values ('C1', 'OPTSTKACC', 'OPTSTK', 'ACC', :e, 100, 'CE', '11', 5, 2, :d)"),
                  {{QStringLiteral(":e"), QDate(2024, 2, 29)}, {QStringLiteral(":d"), QDate(2024, 1, 25)}});
        // Only the future gets a closing price. At 101 its 10 units are worth 1010 against 1005
        // paid, which is where the obligation's 5.00 comes from.
        db().exec(QStringLiteral("insert into sysadm.fodailyprice (WDATE, CONTNAME, CLOSPRICE) values (:w, "
                                 "'FUTSTKACC', 101)"),
                  {{QStringLiteral(":w"), QDate(2024, 1, 25)}});
    }
    // The caller owns the window. Its output goes to the fixture's temporary folder, where the
    // export test looks for the file.
    std::unique_ptr<positions::ClientNetPositionWindow> window() {
        auto w = std::make_unique<positions::ClientNetPositionWindow>(db());
        w->setOutputFolder(output.path());
        w->setInstalledPrinters({});
        return w;
    }

    // QTemporaryDir deletes its folder when the fixture is destroyed, so exported reports do not
    // outlive the test.
    QTemporaryDir output;
    testsupport::RestoreGlobals globals;
    testsupport::MessageRecorder messages;
};

TEST_P(ClientwiseNetPositionWindowTest, ClientCheckNamesTheClientOrRefusesTheCode) {
    auto w = window();
    EXPECT_EQ(w->clientBox->maxLength(), 15);
    struct Case {
        const char* code;
        const char* name;
        QStringList messages;
    };
    // The cases share one window and run in order, an accepted code before the refused one, so
    // leftovers of an earlier case have to be cleared in the loop.
    const Case cases[] = {
        {"C1", "First Client", {}},
        {"c1", "First Client", {}},  // compared as the desk stores codes, in capitals
        {"ZZ", "", {"Invalid Client Code!"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Without clearing both, the "First Client" of the second case would still stand in the
        // box for "ZZ", and the refusal's message would be counted again for the empty code.
        messages.clear();
        w->clientNameBox->clear();
        w->clientBox->setText(c.code);
        w->checkClient();
        EXPECT_EQ(w->clientNameBox->text(), c.name);
        EXPECT_EQ(messages.texts(), c.messages);
        // Accepted and empty codes give no message, so there is no first entry whose title could
        // be read.
        if (!messages.messages.empty()) {
            EXPECT_EQ(messages.messages[0].title, "Validate");
        }
    }
}

TEST_P(ClientwiseNetPositionWindowTest, ExportWritesReportTextThenSaysSo) {
    auto w = window();
    w->exportReport();
    EXPECT_EQ(messages.texts(), QStringList{"Report Exported Successfully"});
    EXPECT_EQ(messages.messages[0].title, "Message");
    QFile file(output.filePath("report.txt"));
    // Stops the test here if the export left no file, since the text checks below would then say
    // nothing about the report.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Client: C1 First Client"));
    EXPECT_TRUE(text.contains("1005.00"));  // 10 x 100.5 bought

    // An output folder that cannot be written: one error, no success message.
    messages.clear();
    // The subfolder is never created, so a report file cannot be opened inside it.
    w->setOutputFolder(output.filePath("missing"));
    w->exportReport();
    // An assertion rather than an expectation, because the next line reads the first entry and
    // must not do so on an empty list.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Error");
}

TEST_P(ClientwiseNetPositionWindowTest, ViewShowsTheReportCaptionedAsTheStatement) {
    auto w = window();
    QString caption;
    int rows = 0;
    // Connected before viewReport is called, because the viewer is inspected while that call is
    // running. The lambda writes to the locals by reference, so they must outlive the connection;
    // they do, as the window is not used after this test.
    QObject::connect(w.get(), &positions::ClientNetPositionWindow::viewerOpened, w.get(),
                     [&](ui::ReportViewer* viewer) {
                         caption = viewer->windowTitle();
                         const core::report::ReportSource& shown = viewer->rows();
                         // Counts data rows alone, so rows of other kinds in the report do not
                         // change the figure.
                         for (qsizetype r = 0; r < shown.rowCount(); ++r)
                             rows += shown.kind(r) == core::report::RowKind::Data ? 1 : 0;
                         if (backend() == db::Backend::Sqlite) viewer->grab().save("/tmp/netrep-viewer.png");
                         // The zero timer closes the viewer on a later pass of the event loop,
                         // after this handler has returned. A viewer run modally would otherwise
                         // wait for a user and hang the test. With the viewer as context object
                         // the call is dropped if the viewer is destroyed first.
                         QTimer::singleShot(0, viewer, &QDialog::reject);
                     });
    w->optionMtmCheck->setChecked(true);
    w->viewReport();
    EXPECT_EQ(caption, "Statement of Securities Transaction Tax for Derivative ");
    // One row for the future and one for the option.
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(messages.messages.empty());
    if (backend() == db::Backend::Sqlite) {
        w->show();
        w->grab().save("/tmp/netrep-fonetpos.png");
    }
}

TEST_P(ClientwiseNetPositionWindowTest, ObligationShowsBothFiguresOnOpening) {
    positions::FuturesOptionsObligationWindow w(db());
    w.computeObligation();
    EXPECT_EQ(w.windowTitle(), "Obligation");
    EXPECT_EQ(w.futuresBox->text(), "5.00");    // 10 x 101 - 1005
    EXPECT_EQ(w.optionsBox->text(), "-10.00");  // minus 5 x 2
    EXPECT_TRUE(messages.messages.empty());
    if (backend() == db::Backend::Sqlite) {
        w.show();
        w.grab().save("/tmp/netrep-obligation.png");
    }
}

// A firm's figures read as every money box reads them, grouped the Indian way, and shown whole;
// at its smallest the window is still wide enough for its title bar to show "Obligation" whole
// beside the window's icon and its three buttons.
TEST_P(ClientwiseNetPositionWindowTest, ObligationGroupsItsFiguresAndHoldsItsTitle) {
    // The same contract as the fixture's future, so the two purchases add up: 10 + 100000 = 100010
    // units, bought for 1005 + 81652000 = 81653005.
    db().exec(
        QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, SYMBOL, "
                       "EXPIRYDATE, TRADESTATUS, TRN_QTY, TRADEPRICE, TRADE_DATE) values ('C1', "
                       "'FUTSTKACC', 'FUTSTK', 'ACC', :e, '11', 100000, 816.52, :d)"),
        {{QStringLiteral(":e"), QDate(2024, 2, 29)}, {QStringLiteral(":d"), QDate(2024, 1, 25)}});
    db().exec(
        QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, SYMBOL, "
                       "EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADESTATUS, TRN_QTY, TRADEPRICE, "
                       "TRADE_DATE) values ('C1', 'OPTSTKACC', 'OPTSTK', 'ACC', :e, 100, 'CE', '11', "
                       "1000, 12345.67, :d)"),
        {{QStringLiteral(":e"), QDate(2024, 2, 29)}, {QStringLiteral(":d"), QDate(2024, 1, 25)}});
    positions::FuturesOptionsObligationWindow w(db());
    w.computeObligation();
    // Worth 10101010 at the close, less 81653005 paid, gives -71551995. Indian grouping sets off
    // the last three digits and then pairs: 7,15,51,995.
    EXPECT_EQ(w.futuresBox->text(), QStringLiteral("-7,15,51,995.00"));  // 100010 x 101 - (1005 + 81652000)
    EXPECT_EQ(w.optionsBox->text(), QStringLiteral("-1,23,45,680.00"));  // minus (5 x 2 + 1000 x 12345.67)
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A window is not made smaller than its minimum size, so asking for 1 x 1 brings it to the
    // smallest width it allows, the worst case for the boxes and the title.
    w.resize(1, 1);
    testsupport::settle();
    for (QLineEdit* box : {w.futuresBox, w.optionsBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(testsupport::showsWholeText(*box)) << box->width();
    }
    QFont titleFont = w.font();
    titleFont.setBold(true);
    const int bar = w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w);
    // Allows one title bar height for the icon and for each of the three buttons. With a title 80
    // pixels wide and a bar of 24, the window must be at least 80 + 4 x 24 = 176 pixels wide.
    EXPECT_GE(w.width(), QFontMetrics(titleFont).horizontalAdvance(w.windowTitle()) + 4 * bar) << w.width();
}

// Opened modally over the desk, the obligation gives it back with Esc as with its Close button.
TEST_P(ClientwiseNetPositionWindowTest, ObligationClosesWithEscAndItsCloseButton) {
    // Each entry pairs a name for the failure trace with the action that should close the window.
    const std::pair<const char*, std::function<void(positions::FuturesOptionsObligationWindow&)>> ways[] = {
        {"Esc", [](positions::FuturesOptionsObligationWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Close",
         [](positions::FuturesOptionsObligationWindow& w) {
             QTest::mouseClick(w.closeButton, Qt::LeftButton);
         }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        // A new window for each way, so the second is not tried on one that the first has already
        // closed.
        positions::FuturesOptionsObligationWindow w(db());
        w.computeObligation();
        EXPECT_EQ(w.closeButton->text(), QStringLiteral("Close (Esc)"));
        w.show();
        w.activateWindow();
        // Makes sure the window was really up before the closing action; otherwise the check for a
        // hidden window would also pass for one that had never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        close(w);
        EXPECT_FALSE(w.isVisible());
    }
}

// Tests written with TEST_P run only for the parameters their suite is instantiated with, so a new
// fixture in this namespace needs such a line as well.
BRENIT_DATABASE_TEST_SUITE(ClientwiseNetPositionWindowTest);

}  // namespace
