// The turnover report window: its opening state, the checks made when a box is left, Show into
// the result and totals grids, the report in its five layouts, and the text, print and
// spreadsheet exports, on both backends.
#include "trades/ui/turnoverbrokeragewindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/report/printing.h"
#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"

namespace {

using trades::TurnoverBrokerageWindow;
using trades::TurnoverLine;
using trades::TurnoverReportType;

// Seeds a small back office for each test, then drives the real window through its public boxes,
// ticks and methods. Results are read back from the grids, the files in the output folder and the
// recorded messages. The clock is fixed, so the dates the window opens with can be stated as
// literals.
class TurnoverWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        schema::ensureBackOfficeTables(db());
        db().exec(QStringLiteral("insert into sysadm.para (FOCMID) values ('CM01')"));
        db().exec(
            QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('C1', 'Client One')"));
        // Two branches and one client group, which the opening test finds again in the window's
        // lists. C1 itself gets no branch, so its grid line shows "HO".
        db().exec(QStringLiteral("insert into sysadm.branchmst (CODE) values ('B1')"));
        db().exec(QStringLiteral("insert into sysadm.branchmst (CODE) values ('B2')"));
        db().exec(QStringLiteral("insert into sysadm.acgroup (GROUPID, CLIENTCD) values ('AG1', 'C1')"));
        // The same seven rows as addWorkedClient in turnoverquery_test.cpp, so both files expect
        // the same figures. Futures buy is 10 x 100 = 1000, futures sale 5 x 102 = 510 and options
        // buy 50 x 8 = 400. Brokerage is 2 + 1 + 0.5 + 3 + 4 + 1 = 11.50: the CL and EX rows count
        // there although their turnover is left out, while the row of status 13 adds nothing to
        // either.
        const struct {
            const char* instrument;
            const char* status;
            const char* qty;
            const char* price;
            const char* strike;
            const char* brokerage;
        } trades[] = {{"FUTIDX", "11", "10", "100", "", "2"},     {"FUTIDX", "11", "-5", "102", "", "1"},
                      {"FUTIDX", "CL", "-5", "101", "", "0.5"},   {"OPTIDX", "11", "50", "8", "17000", "3"},
                      {"OPTIDX", "EX", "-50", "5", "17000", "4"}, {"OPTIDX", "11", "10", "0", "17000", "1"},
                      {"FUTIDX", "13", "100", "200", "", "9"}};
        for (const auto& t : trades)
            db().exec(
                QStringLiteral("insert into sysadm.fotrnmast (trade_date, expirydate, clientcode, "
                               "instrument_type, tradestatus, trn_qty, tradeprice, strikeprice, trn_brok) "
                               "values (:d, :e, 'C1', :i, :s, :q, :p, :k, :b)"),
                {{":d", QDate(2022, 4, 5)},
                 {":e", QDate(2022, 4, 28)},
                 {":i", QString::fromLatin1(t.instrument)},
                 {":s", QString::fromLatin1(t.status)},
                 {":q", QString::fromLatin1(t.qty)},
                 {":p", QString::fromLatin1(t.price)},
                 {":k", QString::fromLatin1(t.strike)},
                 {":b", QString::fromLatin1(t.brokerage)}});
    }

    // Sets the folder, print command and printers before Form_Load, so that loading already sees
    // the test's surroundings and not the machine's. The empty print command is what makes
    // dosPrint fail later on. The caller keeps the window in a local, which goes before the
    // fixture's database does.
    std::unique_ptr<TurnoverBrokerageWindow> window() {
        auto w = std::make_unique<TurnoverBrokerageWindow>(db());
        w->setOutputFolder(output.path());
        w->setPrintCommand(QString());
        w->setInstalledPrinters({QStringLiteral("Office")});
        w->Form_Load();
        return w;
    }
    // Widens the period to April 2022. The window opens on 18-04-2022 for both dates, which would
    // miss the trades of 5 April. Setting the text moves no focus, so the check made on leaving a
    // box is not started from here.
    static void setPeriod(TurnoverBrokerageWindow& w) {
        w.fromDateBox->setText(QStringLiteral("01-04-2022"));
        w.toDateBox->setText(QStringLiteral("30-04-2022"));
    }
    // Reads the texts of the grid's model, so amounts come back as displayed, with their thousands
    // separators.
    static QStringList row(const ui::GridView* grid, int r) {
        QStringList cells;
        for (int c = 0; c < grid->grid()->columnCount(); ++c) cells << grid->grid()->text(r, c);
        return cells;
    }
    // Gives an empty string when the file cannot be opened. A check that some text is absent would
    // pass on that too, so a test first checks for text that must be there.
    QString reportText() const {
        QFile file(core::report::reportTextPath(output.path()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Shows the window and makes it the active one, so leaving a box runs its check.
    static void activate(TurnoverBrokerageWindow& w) {
        // Focus changes reach the boxes reliably only in an active window, hence the wait. A
        // failed ASSERT leaves this function alone, not the test that called it, and it compiles
        // here because the function returns void.
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // Receives the report text and the workbook, and is deleted with its contents when the fixture
    // goes.
    QTemporaryDir output;
    // Collects the messages the window raises, so a test can count them and compare text and
    // title. A test that expects none checks that the list is empty.
    testsupport::MessageRecorder messages;
    testsupport::FixedClock clock{QDateTime(QDate(2022, 4, 18), QTime(10, 0))};
};

TEST_P(TurnoverWindowTest, OpensWithTheDesksDefaultsCaptionsAndMenu) {
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Turnover Brokerage Report"));
    EXPECT_EQ(w->fromDateBox->text(), QStringLiteral("18-04-2022"));
    EXPECT_EQ(w->toDateBox->text(), QStringLiteral("18-04-2022"));
    EXPECT_EQ(w->instrumentList->currentText(), QStringLiteral("All"));
    // Nothing is preselected, although both seeded branches are in the list.
    EXPECT_EQ(w->branchList->currentText(), QString());
    EXPECT_EQ(w->branchList->count(), 2);
    EXPECT_EQ(w->clientGroupList->currentText(), QString());
    EXPECT_EQ(w->clientGroupList->itemText(0), QStringLiteral("AG1"));
    EXPECT_TRUE(w->exchangeBasisOption->isChecked());
    EXPECT_TRUE(w->marketRateOption->isChecked());
    EXPECT_TRUE(w->clientwiseOption->isChecked());
    // Goes through every tick box the window owns, so a newly added one that starts ticked fails
    // here, with its object name in the output.
    for (QCheckBox* check : w->findChildren<QCheckBox*>())
        EXPECT_FALSE(check->isChecked()) << check->objectName().toStdString();
    EXPECT_TRUE(w->groupNameBox->isReadOnly());

    // Buttons are looked up by object name, so renaming one breaks this test. Captions are
    // compared whole, with the mnemonic ampersand and the trailing blank of Command8.
    const QList<std::pair<const char*, const char*>> buttons = {{"Command7", "Show(F8)"},
                                                                {"Command1", "&View (F11)"},
                                                                {"Command2", "&Dos Print (F12)"},
                                                                {"Command3", "E&xport (F7)"},
                                                                {"Command4", "&Exit (Esc)"},
                                                                {"Command8", "E&xport "},
                                                                {"Command5", "F3"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = w->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
    }
    QStringList headings;
    for (const ui::GridColumn& column : w->resultGrid->grid()->columns()) headings << column.caption;
    EXPECT_EQ(headings, trades::turnoverHeadings(trades::TurnoverGridMode::Client));
    // The totals grid has its one row before anything has been shown.
    EXPECT_EQ(w->totalsGrid->grid()->rowCount(), 1);

    // Joins text and shortcut so that one comparison covers the order, the captions and the keys.
    // Exit has no shortcut of its own, hence "Exit=" with nothing after it.
    QStringList menu;
    for (QAction* action : w->optionsMenu->actions())
        menu << action->text() + QLatin1Char('=') + action->shortcut().toString();
    EXPECT_EQ(menu, QStringList({"Full Screen=Ctrl+F", "Show=F8", "Client Help=F3", "View=F11",
                                 "Dos Print=F12", "Export=F7", "Exit="}));

    // The desk's tab order from Date From.
    QStringList order;
    QWidget* at = w->fromDateBox;
    // Walks the focus chain for ten stops. The chain also holds widgets that take no tab focus,
    // such as labels, and the inner loop steps over those before a name is noted.
    for (int i = 0; i < 10; ++i, at = at->nextInFocusChain()) {
        // An editable list's own text box takes the list's place.
        while (!(at->focusPolicy() & Qt::TabFocus) || qobject_cast<QComboBox*>(at->parentWidget()))
            at = at->nextInFocusChain();
        order << at->objectName();
    }
    EXPECT_EQ(order, QStringList({"Text1", "Text2", "Combo1", "Text5", "Text3", "Text4", "Command1",
                                  "Command2", "Command3", "Command4"}));
}

// The cases share one window and run in order, each starting from what the one before left. The
// first turns 010422 into 01-04-2022 and carries it to Date To, which had opened on 18-04-2022;
// the impossible date after it leaves Date To alone. In the same way C1 is carried to the upper
// client box and the unknown ZZ is not.
TEST_P(TurnoverWindowTest, LeavingTheBoxesChecksDatesAndClients) {
    auto w = window();
    activate(*w);
    struct Case {
        const char* name;
        // A pointer to member, so a case can name its box and the repair step below can ask which
        // box it was.
        QLineEdit* TurnoverBrokerageWindow::*box;
        const char* typed;
        const char* fromAfter;
        const char* toAfter;
        const char* clientToAfter;
        const char* message;
    };
    const QList<Case> cases = {
        {"ddmmyy", &TurnoverBrokerageWindow::fromDateBox, "010422", "01-04-2022", "01-04-2022", "", ""},
        {"no date", &TurnoverBrokerageWindow::fromDateBox, "31-02-2022", "31-02-2022", "01-04-2022", "",
         "Invalid Date"},
        {"known client", &TurnoverBrokerageWindow::clientFromBox, "C1", "01-04-2022", "01-04-2022", "C1", ""},
        {"unknown client", &TurnoverBrokerageWindow::clientFromBox, "ZZ", "01-04-2022", "01-04-2022", "C1",
         "Invalid Client Code!"},
        {"unknown upper bound", &TurnoverBrokerageWindow::clientToBox, "YY", "01-04-2022", "01-04-2022", "YY",
         "Invalid Client Code!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        QLineEdit* box = (*w).*(c.box);
        // The order matters: take the focus, type, then move the focus elsewhere, because it is
        // the leaving that starts the check. Processing events afterwards lets anything the check
        // has queued finish before the results are read.
        box->setFocus();
        box->setText(QString::fromLatin1(c.typed));
        w->subBranchBox->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->fromDateBox->text(), QString::fromLatin1(c.fromAfter));
        EXPECT_EQ(w->toDateBox->text(), QString::fromLatin1(c.toAfter));
        EXPECT_EQ(w->clientToBox->text(), QString::fromLatin1(c.clientToAfter));
        // An empty expected message means that none may appear.
        if (*c.message) {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
            EXPECT_EQ(QApplication::focusWidget(), box) << "the focus goes back";
            // Puts a valid value back. The focus is still in this box, so the next case leaves it
            // after clearing the messages, and a bad value would then raise a message that case
            // does not expect.
            box->setText(c.box == &TurnoverBrokerageWindow::fromDateBox ? QStringLiteral("01-04-2022")
                                                                        : QStringLiteral("C1"));
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

// Shows the same trades per client, per date and per expiry. They share one client, one date and
// one expiry, so the figures stay the same and only the first three cells and the first heading
// change.
TEST_P(TurnoverWindowTest, ShowFillsTheGridAndItsTotalsAndExchangeBasisClearsTheStatusTicks) {
    auto w = window();
    setPeriod(*w);
    // Shown as the desk reads amounts; the report file keeps them plain.
    const QStringList figures = {"1,000.00", "510.00", "1,510.00", "400.00",
                                 "0.00",     "400.00", "1,910.00", "11.50"};
    w->showRows();
    ASSERT_EQ(w->resultGrid->grid()->rowCount(), 1);
    EXPECT_EQ(row(w->resultGrid, 0), QStringList({"C1", "Client One", "HO"}) + figures);
    EXPECT_EQ(row(w->totalsGrid, 0), QStringList({"", "", ""}) + figures);

    w->dateWiseCheck->setChecked(true);
    w->showRows();
    EXPECT_EQ(w->resultGrid->grid()->column(0).caption, QStringLiteral("Date"));
    EXPECT_EQ(row(w->resultGrid, 0), QStringList({"05-04-2022", "", ""}) + figures);
    // The date-wise tick is still set here; with both ticked, the expiry grouping wins.
    w->expiryWiseCheck->setChecked(true);
    w->showRows();
    EXPECT_EQ(w->resultGrid->grid()->column(0).caption, QStringLiteral("Expiry date"));
    EXPECT_EQ(row(w->resultGrid, 0), QStringList({"28-04-2022", "", ""}) + figures);
    EXPECT_TRUE(messages.messages.empty());

    w->closingCheck->setChecked(true);
    w->exerciseAssignmentCheck->setChecked(true);
    // This option is already chosen when the window opens, so setChecked(true) would change
    // nothing and emit no signal. A click emits clicked() even then, and that is how choosing it
    // again can clear the two ticks.
    w->exchangeBasisOption->click();
    EXPECT_FALSE(w->closingCheck->isChecked());
    EXPECT_FALSE(w->exerciseAssignmentCheck->isChecked());

    // A period that is no date: one "Error", the grids as they were.
    w->toDateBox->setText(QStringLiteral("31-13-2022"));
    w->showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(row(w->resultGrid, 0), QStringList({"28-04-2022", "", ""}) + figures);
    EXPECT_EQ(row(w->totalsGrid, 0), QStringList({"", "", ""}) + figures);
}

// The figure columns widen to their widest figure, the totals row under them included, so no
// figure is cut; the totals stay under their columns.
TEST_P(TurnoverWindowTest, FigureColumnsWidenToTheirWidestFigureAndTotal) {
    // C2 is added to bring one very wide figure: 1000000 x 47303.43 = 47303430000. With C1's 1000
    // the total is 47303431000, wider than the default column.
    db().exec(QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('C2', 'Client Two')"));
    db().exec(
        QStringLiteral("insert into sysadm.fotrnmast (trade_date, expirydate, clientcode, instrument_type,"
                       " tradestatus, trn_qty, tradeprice, trn_brok)"
                       " values (:d, :e, 'C2', 'FUTIDX', '11', 1000000, 47303.43, 0)"),
        {{":d", QDate(2022, 4, 5)}, {":e", QDate(2022, 4, 28)}});
    auto w = window();
    setPeriod(*w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Column 3 is the first figure column, after code, name and branch. Its width is taken before
    // the fill for the last check of this test.
    const int before = w->resultGrid->columnWidth(3);
    w->showRows();
    QCoreApplication::processEvents();  // the widening follows the fill's events

    const ui::GridModel& totals = *w->totalsGrid->grid();
    // Checks the text that is about to be measured. The last three digits stand together and the
    // ones before them go in pairs.
    ASSERT_EQ(totals.text(0, 3), QStringLiteral("47,30,34,31,000.00"));
    // The width a cell needs to show its text uncut: the text in the grid's font plus a margin on
    // both sides. Qt's item views pad text by the focus frame margin plus one, so a margin metric
    // of 2 adds 6 pixels.
    const auto needed = [&w](const QString& text) {
        const ui::GridView& view = *w->resultGrid;
        const int cellMargin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
        return QFontMetrics(view.font()).horizontalAdvance(text) + 2 * cellMargin;
    };
    for (int c = 3; c < totals.columnCount(); ++c) {
        SCOPED_TRACE(c);
        int widest = needed(totals.text(0, c));
        for (int r = 0; r < w->resultGrid->grid()->rowCount(); ++r)
            widest = std::max(widest, needed(w->resultGrid->grid()->text(r, c)));
        // A column may be wider than its figures need, but the totals column must match it exactly
        // or the totals drift out of line.
        EXPECT_GE(w->resultGrid->columnWidth(c), widest);
        EXPECT_EQ(w->totalsGrid->columnWidth(c), w->resultGrid->columnWidth(c));
    }
    // Without this the test would also pass on columns that had been wide enough from the start.
    EXPECT_GT(w->resultGrid->columnWidth(3), before);
}

TEST_P(TurnoverWindowTest, ViewExportAndDosPrintMakeTheReportOfTheFilters) {
    auto w = window();
    setPeriod(*w);
    w->expiryWiseCheck->setChecked(true);  // the report never groups by expiry
    QString caption;
    QString title;
    // Notes what the viewer shows in variables that outlive it. The zero timer closes it from the
    // event loop, so a viewer that waits for its user does not hold up the test.
    QObject::connect(w.get(), &ui::ReportWindow::viewerOpened, w.get(), [&](ui::ReportViewer* viewer) {
        caption = viewer->windowTitle();
        title = viewer->rows().title();
        QTimer::singleShot(0, viewer, &QDialog::reject);
    });
    EXPECT_TRUE(w->viewReport());
    EXPECT_EQ(caption, QStringLiteral("Turnover/Brokerage Report"));
    EXPECT_EQ(title, QStringLiteral("01-04-2022 To 30-04-2022"));

    EXPECT_TRUE(w->exportReport());
    EXPECT_TRUE(messages.messages.empty());
    const QString text = reportText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("01-04-2022 To 30-04-2022")));
    EXPECT_TRUE(text.contains(QStringLiteral("Client One")));
    // The grid's form "1,910.00" does not contain this text, so the check also proves that the
    // report leaves out the separators.
    EXPECT_TRUE(text.contains(QStringLiteral("1910.00")));

    // An empty period still writes the file; the print command is missing here: one "Error".
    w->fromDateBox->setText(QStringLiteral("01-05-2022"));
    w->toDateBox->setText(QStringLiteral("31-05-2022"));
    // Printing fails only after the text is written, so the call returns false and yet replaces
    // the file of the export above.
    EXPECT_FALSE(w->dosPrint());
    // The new period must be found first; a missing file would also lack the client's name and
    // satisfy the next check.
    EXPECT_TRUE(reportText().startsWith(QStringLiteral("01-05-2022 To 31-05-2022")));
    EXPECT_FALSE(reportText().contains(QStringLiteral("Client One")));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
}

TEST_P(TurnoverWindowTest, TheGridExportWritesTheGridAsShownAndSaysWhere) {
    auto w = window();
    setPeriod(*w);
    // The export takes what the grid holds, so the rows have to be shown first.
    w->showRows();
    ASSERT_TRUE(w->exportGrid());
    const QString path = QDir(output.path()).filePath(QStringLiteral("TurnOverReport.xlsx"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(QDir(output.path()).filePath(QStringLiteral("123.log"))));
    ASSERT_EQ(messages.messages.size(), 1u);
    // The message gives the path with the platform's own separators, so the expected text is
    // converted the same way.
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("File Successfully Exported : ") + QDir::toNativeSeparators(path));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
}

BRENIT_DATABASE_TEST_SUITE(TurnoverWindowTest);

// Needs no database, so it is a plain TEST outside the fixture. The brokerages 1, 2 and 4 make
// each sum tell which lines it holds: 3 is A and B, 5 is A and C, 7 is all three. The first line
// has branch B2, so finding B1 first in the branch reports shows that they order by branch and not
// by input.
TEST(TurnoverReport, EachTypeLaysOutTheLines) {
    // Sets just the fields the layouts are told apart by; the rest keep their defaults.
    auto line = [](const char* client, const char* branch, const char* group, int brokerage) {
        TurnoverLine l;
        l.client = QString::fromLatin1(client);
        l.branch = QString::fromLatin1(branch);
        l.group = QString::fromLatin1(group);
        l.brokerage = core::Decimal(brokerage);
        return l;
    };
    const QList<TurnoverLine> lines = {line("A", "B2", "G1", 1), line("B", "B1", "G1", 2),
                                       line("C", "B2", "G2", 4)};
    // Each row as its first cells and brokerage, with its kind: D data, G heading, T total.
    auto layout = [&](TurnoverReportType type) {
        QStringList rows;
        for (const core::report::Row& r : trades::turnoverReport("T", type, false, lines).rows) {
            const char kind = r.kind == core::report::RowKind::Data    ? 'D'
                              : r.kind == core::report::RowKind::Group ? 'G'
                                                                       : 'T';
            // Cells 0 to 3 hold client, name, branch and group, and cell 12 the brokerage. A
            // heading row is shorter, so its brokerage is left off and it reads "G Branch : B1".
            rows << QString(QLatin1Char(kind)) + QLatin1Char(' ') + r.cells.mid(0, 4).join('|') +
                        (r.cells.size() > 12 ? QLatin1Char('|') + r.cells.at(12) : QString());
        }
        return rows;
    };
    EXPECT_EQ(layout(TurnoverReportType::Clientwise),
              QStringList({"D A||B2|G1|1.00", "D B||B1|G1|2.00", "D C||B2|G2|4.00", "T Total||||7.00"}));
    EXPECT_EQ(
        layout(TurnoverReportType::BranchwiseDetail),
        QStringList({"G Branch : B1", "D B||B1|G1|2.00", "T Branch Total||||2.00", "G Branch : B2",
                     "D A||B2|G1|1.00", "D C||B2|G2|4.00", "T Branch Total||||5.00", "T Total||||7.00"}));
    // The summaries drop the client lines and leave the client cell empty; the branch keeps the
    // column it has in the detail report, as the group does below.
    EXPECT_EQ(layout(TurnoverReportType::BranchwiseSummary),
              QStringList({"D ||B1||2.00", "D ||B2||5.00", "T Total||||7.00"}));
    EXPECT_EQ(layout(TurnoverReportType::GroupwiseDetail),
              QStringList({"G Group : G1", "D A||B2|G1|1.00", "D B||B1|G1|2.00", "T Group Total||||3.00",
                           "G Group : G2", "D C||B2|G2|4.00", "T Group Total||||4.00", "T Total||||7.00"}));
    EXPECT_EQ(layout(TurnoverReportType::GroupwiseSummary),
              QStringList({"D |||G1|3.00", "D |||G2|4.00", "T Total||||7.00"}));
}

}  // namespace
