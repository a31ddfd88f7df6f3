// The obligation report: its figures from the live margin table, the client selection, and the
// report window around it (grid rows, View, Dos Print, the keys).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/db/query.h"
#include "core/report/printing.h"
#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "margin/reports/obligation.h"
#include "margin/ui/obligation.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"

namespace {

// One live margin row; an empty text is NULL.
struct Live {
    // The fields are bare pointers: the text a row points to must stay alive until insert() has
    // bound it.
    const char* client;
    // SPAN and MTMVALUE are the two parts of the Total Margin column: 1000.10 and 200.20 give
    // 1200.30.
    const char* span;
    const char* mtmvalue;
    // Shown as Deposit; the Total Margin is taken from it to give the Margin Short column.
    const char* finbal;
    // PL and OPT_PREM add up to Total MTM P/L: -300.30 and 50.05 give -250.25.
    const char* pl;
    const char* optPrem;
};

// Each test gets a livemargin table, a temporary folder for the printed text and a recorder that
// collects message boxes, so a test can count the errors a window reports.
class ObligationTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { testsupport::createTables(db(), {schema::livemarginTable()}); }

    // All six values are bound as text, so a decimal such as 0.10 reaches the database as written
    // and never passes through a double.
    void insert(const Live& row) {
        db().exec(
            QStringLiteral("insert into sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, OPT_PREM) "
                           "values (:c, :s, :m, :f, :p, :o)"),
            {{QStringLiteral(":c"), QString::fromLatin1(row.client)},
             {QStringLiteral(":s"), QString::fromLatin1(row.span)},
             {QStringLiteral(":m"), QString::fromLatin1(row.mtmvalue)},
             {QStringLiteral(":f"), QString::fromLatin1(row.finbal)},
             {QStringLiteral(":p"), QString::fromLatin1(row.pl)},
             {QStringLiteral(":o"), QString::fromLatin1(row.optPrem)}});
    }
    // Adds C000, C001 and so on, all with the same figures. Numbering restarts at C000 on each
    // call, so a second call adds rows with codes already there; it doesn't replace them.
    void insertClients(int count) {
        for (int i = 0; i < count; ++i) {
            // The named byte array keeps the characters alive while insert() reads them through
            // the pointer in Live. Padding to three digits keeps text order equal to number order.
            const QByteArray code = QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
            insert({code.constData(), "100", "10", "500", "5", "1"});
        }
    }

    // A window whose output stays in the test's own folder and whose print command is empty, so
    // Dos Print reports an error until a test sets a command.
    std::unique_ptr<margin::Obligation> window() {
        auto w = std::make_unique<margin::Obligation>(db());
        w->setOutputFolder(output.path());
        w->setPrintCommand(QString());
        w->setInstalledPrinters({QStringLiteral("Office")});
        return w;
    }
    // The texts of a grid row.
    static QStringList gridRow(const margin::Obligation& w, int row) {
        QStringList cells;
        for (int c = 0; c < w.reportGrid->grid()->columnCount(); ++c)
            cells << w.reportGrid->grid()->text(row, c);
        return cells;
    }
    // Gives an empty string both when the file can't be opened and when it is empty, so a test for
    // "nothing written" needs no separate check that the file exists.
    QString reportText() const {
        QFile file(core::report::reportTextPath(output.path()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir output;
    testsupport::MessageRecorder messages;
};

// The figures follow one chain: PL + premium, SPAN + MTM value, deposit less that margin, and
// lastly the first sum added to the difference. For A1: -250.25, 1200.30, 3799.70, 3549.45. A
// missing operand empties the sums it enters and no others: without PL, Margin Short still reads
// 70.00, but Total Req is empty.
TEST_P(ObligationTest, FiguresAreExactAndANullOperandEmptiesWhatItEnters) {
    const struct {
        const char* name;
        Live row;
        // Margin Short is the deposit less the margin, so a shortfall is negative: 3000.00 -
        // 5000.50 = -2000.50.
        QStringList report;  // Code .. Total Req
    } cases[] = {
        {"covered",
         {"A1", "1000.10", "200.20", "5000.00", "-300.30", "50.05"},
         {"A1", "-300.30", "50.05", "-250.25", "1200.30", "5000.00", "3799.70", "3549.45"}},
        {"deposit short of the margin",
         {"A2", "4000", "1000.50", "3000", "250.25", "-100"},
         {"A2", "250.25", "-100.00", "150.25", "5000.50", "3000.00", "-2000.50", "-1850.25"}},
        {"exact where a double is not",
         {"A3", "0.10", "0.20", "0.30", "0.10", "0.20"},
         {"A3", "0.10", "0.20", "0.30", "0.30", "0.30", "0.00", "0.30"}},
        {"no PL", {"A4", "10", "20", "100", "", "5"}, {"A4", "", "5.00", "", "30.00", "100.00", "70.00", ""}},
        {"no SPAN", {"A5", "", "20", "100", "1", "5"}, {"A5", "1.00", "5.00", "6.00", "", "100.00", "", ""}},
        {"no deposit", {"A6", "10", "20", "", "1", "5"}, {"A6", "1.00", "5.00", "6.00", "30.00", "", "", ""}},
    };
    // All rows go in before the first read, so each read below also has to pick its client out of
    // six.
    for (const auto& c : cases) insert(c.row);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = margin::readObligation(db(), QString::fromLatin1(c.row.client));
        ASSERT_EQ(rows.size(), 1);
        const core::report::Report report = margin::obligationReport(rows);
        ASSERT_EQ(report.rows.size(), 1);
        EXPECT_EQ(report.rows[0].cells, c.report);
    }
}

// The typed text is compared as a plain value: case and a trailing blank count, % is no wildcard,
// and a quote is part of the name. Only the empty text lifts the selection.
TEST_P(ObligationTest, TheClientIsMatchedExactlyAndEmptyListsAll) {
    insert({"ABC", "1", "1", "1", "1", "1"});
    insert({"ABD", "1", "1", "1", "1", "1"});
    insert({"O'NEIL", "1", "1", "1", "1", "1"});
    const struct {
        const char* typed;
        QSet<QString> clients;
    } cases[] = {
        {"", {"ABC", "ABD", "O'NEIL"}}, {"ABC", {"ABC"}},     {"abc", {}},    {"ABC ", {}}, {"AB%", {}},
        {"O'NEIL", {"O'NEIL"}},         {"X' or '1'='1", {}}, {"UNKNOWN", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A set, because this test fixes which clients come back and not their order.
        QSet<QString> got;
        for (const auto& row : margin::readObligation(db(), QString::fromLatin1(c.typed)))
            got << row.clientcd;
        EXPECT_EQ(got, c.clients);
    }
}

// The grid has the larger of ten rows and the record count plus one: 9 records give 10 rows, 10
// give 11.
TEST_P(ObligationTest, ShowFillsTenRowsAndOneEmptyRowAfterTheData) {
    const struct {
        int records;
        int rows;
    } cases[] = {{0, 10}, {9, 10}, {10, 11}, {11, 12}};
    // One window serves all the cases, so each Show must also replace the rows of the one before.
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Obligation Report"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        db().exec(QStringLiteral("delete from sysadm.livemargin"));
        insertClients(c.records);
        w->showRows();
        EXPECT_EQ(w->reportGrid->grid()->rowCount(), c.rows);
        int filled = 0;
        for (int r = 0; r < w->reportGrid->grid()->rowCount(); ++r)
            if (!w->reportGrid->grid()->isEmpty(r, 0)) ++filled;
        EXPECT_EQ(filled, c.records);
    }
    // Row 0 after the last case: 100 + 10 = 110 margin, 500 - 110 = 390, and 390 + 5 + 1 = 396.
    EXPECT_EQ(gridRow(*w, 0),
              (QStringList{"C000", "5.00", "1.00", "6.00", "110.00", "500.00", "390.00", "396.00"}));
    EXPECT_TRUE(w->reportGrid->isSortable()) << "a header click sorts";
    EXPECT_TRUE(w->reportGrid->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(w->reportGrid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(ObligationTest, ControlsCarryTheirNamesAndCaptions) {
    auto w = window();
    EXPECT_EQ(w->showButton->text(), QStringLiteral("Show(F8)"));
    EXPECT_EQ(w->viewButton->text(), QStringLiteral("View(F11)"));
    EXPECT_EQ(w->dosPrintButton->text(), QStringLiteral("Dos Print(F12)"));
    EXPECT_EQ(w->exitButton->text(), QStringLiteral("Exit (Esc)"));
    EXPECT_EQ(w->clientBox->objectName(), QStringLiteral("Text1"));
    QStringList headers;
    for (const ui::GridColumn& column : w->reportGrid->grid()->columns()) headers << column.caption;
    EXPECT_EQ(headers, (QStringList{"Code", "MTM P/L", "Premium", "Total MTM P/L", "Total Margin", "Deposit",
                                    "Margin Short", "Total Req"}));
    // Every column after Code is numeric.
    for (int c = 1; c < 8; ++c) EXPECT_EQ(w->reportGrid->grid()->column(c).kind, ui::GridKind::Number) << c;
    QStringList menu;
    for (QAction* action : w->optionsMenu->actions())
        menu << action->text() + QLatin1Char('=') + action->shortcut().toString();
    EXPECT_EQ(w->optionsMenu->title(), QStringLiteral("&Options"));
    // Exit carries no shortcut in the menu although its button caption names Esc; the key itself
    // is tested in KeysRunTheButtonsAndEscCloses.
    EXPECT_EQ(menu, (QStringList{"Show=F8", "View=F11", "Dos Print=F12", "Exit="}));
}

// The keys are sent to the client box, not the window, to show that they work while the user is
// typing there.
TEST_P(ObligationTest, KeysRunTheButtonsAndEscCloses) {
    insertClients(3);
    auto w = window();
    w->show();
    QApplication::setActiveWindow(w.get());
    // Shortcuts act only in the active window, so the keys must wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->clientBox->setFocus();
    QTest::keyClick(w->clientBox, Qt::Key_F8);
    EXPECT_EQ(w->reportGrid->grid()->text(2, 0), QStringLiteral("C002")) << "F8 runs Show";
    QTest::keyClick(w->clientBox, Qt::Key_F12);
    ASSERT_EQ(messages.messages.size(), 1u) << "F12 runs Dos Print, whose command is missing";
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    // The text is written before the command is started, so it's there even though printing
    // failed.
    EXPECT_TRUE(reportText().contains(QStringLiteral("C002")));
    QString viewed;
    QObject::connect(w.get(), &ui::ReportWindow::viewerOpened, w.get(), [&](ui::ReportViewer* viewer) {
        viewed = viewer->windowTitle();
        // The viewer is modal and holds up the key click below until it closes. The zero timer
        // fires once its event loop runs and closes it; without this the test would hang.
        QTimer::singleShot(0, viewer, &QDialog::reject);
    });
    QTest::keyClick(w->clientBox, Qt::Key_F11);
    EXPECT_EQ(viewed, QStringLiteral(" Client Obligation Report ")) << "F11 runs View";
    // The viewer took the activation, so the window needs it back before Esc is sent.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w->clientBox, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_P(ObligationTest, ViewShowsTheReportAfreshInTheModalViewer) {
    insertClients(2);
    auto w = window();
    w->showRows();
    insertClients(5);  // the report is read again: it differs from the grid
    int views = 0;
    QObject::connect(w.get(), &ui::ReportWindow::viewerOpened, w.get(), [&](ui::ReportViewer* viewer) {
        ++views;
        EXPECT_TRUE(viewer->isModal());
        EXPECT_EQ(viewer->windowTitle(), QStringLiteral(" Client Obligation Report "));
        // The 2 rows Show read plus the 5 added since.
        EXPECT_EQ(viewer->rows().rowCount(), 7);
        EXPECT_EQ(viewer->rows().columns().size(), 8);
        EXPECT_GE(viewer->pageCount(), 1);
        // Deferred until the viewer's event loop runs, so the picture is taken of the opened
        // dialog; reject() then lets viewReport() return.
        QTimer::singleShot(0, viewer, [this, viewer] {
            if (isSqlite()) {
                viewer->resize(1100, 800);
                EXPECT_TRUE(testsupport::savesAsPng(viewer->grab().toImage()));
            }
            viewer->reject();
        });
    });
    w->viewReport();
    // The checks on the viewer sit in the handler and would be skipped silently if the signal
    // never came; this count proves they ran.
    EXPECT_EQ(views, 1);
    // Show found two records, so row 2 is still the first empty one.
    EXPECT_EQ(w->reportGrid->grid()->text(2, 0), QString()) << "the grid keeps what Show read";
    if (isSqlite()) {
        w->resize(1000, 500);
        w->show();
        const QImage shot = w->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(testsupport::savesAsPng(shot));
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(ObligationTest, DosPrintWritesTheTextAndStartsTheCommand) {
    auto w = window();
    // No record: the text holds the title and headers only; without a command, one "Error".
    w->dosPrint();
    // Blank lines are dropped, so the count covers only lines that carry text.
    const QStringList empty = reportText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(empty.size(), 3);
    EXPECT_EQ(empty[0], QStringLiteral("Client Obligation Report"));
    EXPECT_TRUE(empty[1].startsWith(QStringLiteral("Code")));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));

    // The message counts below start from zero again.
    messages.clear();
    insertClients(61);
    // A command that starts and succeeds at once, so no message may appear.
    w->setPrintCommand(QStringLiteral("/bin/true"));
    w->dosPrint();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The title is printed once a page. Two also shows that the file is written anew: appended to
    // the earlier empty report, it would hold three.
    EXPECT_EQ(reportText().count(QStringLiteral("Client Obligation Report")), 2) << "61 rows take two pages";
    // Codes start at C000, so C060 is the last of the 61 records and the second page is complete.
    EXPECT_TRUE(reportText().contains(QStringLiteral("C060")));

    // Nothing creates this file in the temporary folder, so the command can't start.
    w->setPrintCommand(output.filePath(QStringLiteral("print.bat")));
    w->dosPrint();
    ASSERT_EQ(messages.messages.size(), 1u) << "a missing command is reported";
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
}

TEST_P(ObligationTest, AFailingQueryGivesOneMessageAndAnEmptyGrid) {
    insertClients(3);
    auto w = window();
    // Fills the grid first, so that the empty grid after the failure shows the old rows were
    // removed and not merely never loaded.
    w->showRows();
    db().exec(QStringLiteral("drop table sysadm.livemargin"));
    w->showRows();
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(w->reportGrid->grid()->rowCount(), 10);
    EXPECT_TRUE(w->reportGrid->grid()->isEmpty(0, 0));
    messages.clear();
    bool viewed = false;
    QObject::connect(w.get(), &ui::ReportWindow::viewerOpened, w.get(),
                     [&](ui::ReportViewer*) { viewed = true; });
    w->viewReport();
    EXPECT_FALSE(viewed) << "no viewer when the report cannot be built";
    w->dosPrint();
    // One message from View and one from Dos Print: each reads the table itself and reports its
    // own failure.
    ASSERT_EQ(messages.messages.size(), 2u);
    for (const auto& m : messages.messages) EXPECT_EQ(m.title, QStringLiteral("Error"));
    EXPECT_TRUE(reportText().isEmpty()) << "nothing written";
}

// TEST_P bodies run only once their suite is instantiated, so a test class without such a line
// would run nothing.
BRENIT_DATABASE_TEST_SUITE(ObligationTest);

}  // namespace
