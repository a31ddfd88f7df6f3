// The comparative margin: the previous margin day against the live margin, the filters, the
// order, the business date's rows generated from the live margins, and the window around them
// (grid, Generate, Export, View).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "core/db/query.h"
#include "core/gui/gridexport.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "margin/reports/compmargin.h"
#include "margin/ui/compmarginwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"
#include "testsupport/restore.h"

namespace {

using testsupport::plain;

// Must name the same day as the text in `business`: the direct calls get this date as an argument,
// while the window is given only the database.
const QDate kBusinessDay(2022, 7, 28);

// Gives each test four clients with no margins yet. A test then writes previous days through
// margin() and the live side through live(), and reads the comparison either directly through
// read() or on screen through window().
class CompMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::partyMasterTable(), schema::partytrnTable(),
                                         schema::fomarginTable(), schema::livemarginTable()});
        // The filters and the client check rest on this split: A and B are in G1, C and D in G2. A
        // code that is not written here, such as ZZ, is no client and must stay out of the
        // comparison.
        for (const auto& [code, group] : {std::pair{"A", "G1"}, {"B", "G1"}, {"C", "G2"}, {"D", "G2"}})
            db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, GROUPCLIENT) VALUES (:c, :g)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":g"), QString::fromLatin1(group)}});
    }
    // The figures are bound as text, not as doubles, so a test can write an amount like 0.1
    // exactly. An empty text stands for a figure that is missing.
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
    // Only SPAN and MTMVALUE enter today's margin; the three option figures matter for the
    // INITMARGIN of a generated row, so most tests leave them empty.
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
        for (const margin::CompMarginRow& r : margin::readCompMargin(db(), kBusinessDay, client, group))
            result << QStringLiteral("%1 %2 %3 %4")
                          .arg(r.clientcd, plain(r.prevMargin), plain(r.todayMargin), plain(r.diff));
        return result;
    }

    // Exports go to the temporary folder, so a test leaves nothing behind in the real output
    // folder.
    std::unique_ptr<margin::CompMarginWindow> window() {
        auto w = std::make_unique<margin::CompMarginWindow>(db());
        w->setOutputFolder(output.path());
        return w;
    }
    // The grid as Export writes it: the visible columns, captions first.
    static QString shown(const margin::CompMarginWindow& w) {
        return gridexport::csvText(*w.reportGrid->grid());
    }
    // Counts rows of every client and file type, so a row left over from an earlier generation
    // shows up whatever its type.
    int rowsOn(const QDate& date) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.FOMARGIN WHERE WDATE = :d"),
                    {{QStringLiteral(":d"), date}})
            .toInt();
    }
    // Marks the day as posted by one entry of client A. That single entry is enough for generation
    // to be refused for the whole date, not just for A.
    void post(const QDate& date) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, WDATE, NARR) VALUES ('A', :d, :n)"),
            {{QStringLiteral(":d"), date}, {QStringLiteral(":n"), QStringLiteral("Daily Margin(MG13)")}});
    }

    const testsupport::Restore<QString> business{functions::gCurDate, QStringLiteral("28-07-2022")};
    QTemporaryDir output;
    // Collects what the window would show, so a test can check the text, title and number of
    // messages. Tests that expect exactly one message per step clear it between steps.
    testsupport::MessageRecorder messages;
};

// With no earlier date to compare, the date falls back to 1 January 2000 and the previous figure
// to 0. A's own 999 on the business date is ignored, and today's margin is 100.10 + 0.20 = 100.3.
TEST_P(CompMarginTest, WithoutAnEarlierDatePrevIsZero) {
    margin(kBusinessDay, "A", "999", "0");  // the business date itself is not a previous date
    live("A", "100.10", "0.20");
    live("B", "0", "0");  // both zero: absent
    EXPECT_EQ(margin::previousMarginDate(db(), kBusinessDay), QDate(2000, 1, 1));
    EXPECT_EQ(read(), (QStringList{QStringLiteral("A 0 100.3 100.3")}));
}

// A's previous figures are 0.1 + 0.2 - 0.3, which is exactly 0 in decimals but a tiny remainder in
// binary floating point. That remainder would bring A into the result, so the sum has to stay
// decimal.
TEST_P(CompMarginTest, LatestEarlierDateOfAnyTypeComparedExactlyAndSortedByDifference) {
    margin(kBusinessDay.addDays(-5), "C", "1000", "0");  // older: not compared
    margin(kBusinessDay.addDays(-2), "A", "0.1", "0.2");
    margin(kBusinessDay.addDays(-2), "A", "-0.3", "0", "GEN");  // any file type; sums to exactly 0
    margin(kBusinessDay.addDays(-2), "B", "50", "5");
    margin(kBusinessDay.addDays(-2), "C", "10", "");    // a NULL operand adds nothing
    margin(kBusinessDay.addDays(-2), "ZZ", "70", "0");  // not a client
    live("B", "40", "0");
    // C's previous figure is 0, not 10: a row whose MTMVALUE is NULL counts for nothing as a
    // whole, its MARGIN included. The 1000 lies on an older date and is not used either. Today is
    // 30 + 1.5 = 31.5, the largest difference, so C comes first.
    live("C", "30", "1.5");
    live("D", "0", "0");
    EXPECT_EQ(margin::previousMarginDate(db(), kBusinessDay), kBusinessDay.addDays(-2));
    // A's previous sum is exactly 0 and it has no live row: absent. B only shrank: negative.
    EXPECT_EQ(read(), (QStringList{QStringLiteral("C 0 31.5 31.5"), QStringLiteral("B 55 40 -15")}));
}

TEST_P(CompMarginTest, FiltersAreExactAndApplyToBothSides) {
    margin(kBusinessDay.addDays(-1), "A", "10", "0");
    margin(kBusinessDay.addDays(-1), "C", "10", "0");
    live("A", "20", "0");
    live("C", "5", "0");
    // Client and group must both hold, so A with G2 finds nothing, and a lower-case c does not
    // match C. C shows 10 against 5, so the filter keeps the matching client's figures on both the
    // previous and the live side.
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
        margin::compMarginReport(margin::readCompMargin(db(), kBusinessDay, {}, {}), kBusinessDay);
    EXPECT_EQ(report.title, QStringLiteral(" Comparative Margin Report "));
    // Two clients and one totals row. ASSERT stops the test here on a wrong count, since the
    // checks below index up to rows[2].
    ASSERT_EQ(report.rows.size(), 3);
    EXPECT_EQ(report.rows[0].cells,
              (QStringList{QStringLiteral("28-07-2022"), QStringLiteral("A"), QStringLiteral("0.00"),
                           QStringLiteral("20.00"), QStringLiteral("20.00")}));
    EXPECT_EQ(report.rows[2].kind, core::report::RowKind::Total);
    // The total is 20 + 5.005 = 25.005, shown with two decimals as 25.01.
    EXPECT_EQ(report.rows[2].cells[3], QStringLiteral("25.01"));
}

TEST_P(CompMarginTest, GenerateReplacesTheDayOnceAndObeysThePosting) {
    margin(kBusinessDay, "A", "1", "1", "MG13");
    // B has a row on the day but no live margin, and its type is GEN. It must be gone afterwards,
    // which shows that generation clears the whole date and not only its own type or the clients
    // it writes.
    margin(kBusinessDay, "B", "1", "1", "GEN");
    margin(kBusinessDay.addDays(-1), "B", "7", "0");
    live("A", "100", "10", "30", "5", "");
    live("C", "50", "", "", "", "2");
    // The second round must first remove what the first one wrote; otherwise the query below would
    // find four rows instead of two.
    for (int round = 0; round < 2; ++round) {
        const core::Outcome outcome = margin::generateNextDayMargin(db(), kBusinessDay);
        ASSERT_TRUE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Margin Generated Successfully"));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
    }
    // Kept for the whole test: the same query with the same bound date runs again at the end, to
    // see whether the refused generation left the rows in place.
    db::Query q(db(),
                QStringLiteral("SELECT CLIENTCD, ACTUALCODE, MARGIN, MTMVALUE, INITMARGIN, FILETYPE, SLNO"
                               " FROM SYSADM.FOMARGIN WHERE WDATE = :d ORDER BY CLIENTCD"));
    q.exactNumbers().bind(QStringLiteral(":d"), kBusinessDay).exec();
    // Writes NULL as "-", so that a missing figure cannot pass for a 0.
    const auto figure = [&q](int column) {
        return q.isNull(column) ? QStringLiteral("-") : plain(q.decimal(column));
    };
    QStringList got;
    while (q.next())
        got << QStringList{q.text(0), q.text(1), figure(2), figure(3), figure(4), q.text(5), figure(6)}.join(
            QLatin1Char(' '));
    // INITMARGIN is SPAN plus BUYOPT, less SELLOPT and OPT_PREM_MGN, with a missing figure counted
    // as nothing: 100 + 30 - 5 = 125 for A and 50 - 2 = 48 for C. C's missing MTMVALUE stays NULL
    // rather than turning into 0.
    EXPECT_EQ(got,
              (QStringList{QStringLiteral("A A 100 10 125 MG13 -"), QStringLiteral("C C 50 - 48 MG13 -")}));
    // The next business day compares with the generated rows.
    const QList<margin::CompMarginRow> next =
        margin::readCompMargin(db(), kBusinessDay.addDays(1), QStringLiteral("A"), {});
    ASSERT_EQ(next.size(), 1);
    // MARGIN 100 plus MTMVALUE 10 makes 110. The live side is also 110, without the option figures
    // 30 and 5, so the difference is 0.
    EXPECT_EQ(next[0].prevMargin, core::Decimal(110));
    EXPECT_EQ(next[0].diff, core::Decimal(0));

    db().exec(
        QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, WDATE, NARR) VALUES ('A', :d, :n)"),
        {{QStringLiteral(":d"), kBusinessDay}, {QStringLiteral(":n"), QStringLiteral("Daily Margin(MG13)")}});
    // With no live margins left, a generation that still ran would delete the day and write
    // nothing back. Finding two rows at the end therefore proves that the refusal comes before the
    // delete.
    db().exec(QStringLiteral("DELETE FROM sysadm.livemargin"));
    const core::Outcome refused = margin::generateNextDayMargin(db(), kBusinessDay);
    EXPECT_FALSE(refused.changed);
    ASSERT_EQ(refused.messages.size(), 1);
    EXPECT_EQ(refused.messages[0].text, QStringLiteral("Margin Posted for this Date! Can't Delete Now!"));
    q.exec();
    int left = 0;
    while (q.next()) ++left;
    EXPECT_EQ(left, 2);
}

// The window opens unfilled; Show lists the four visible columns (the business date stays out of
// sight and out of the export); a Show with nothing to list leaves no row of the last one.
TEST_P(CompMarginTest, WindowShowsFourColumnsAndAnEmptyResultClearsTheGrid) {
    margin(kBusinessDay.addDays(-1), "B", "55", "0");
    live("A", "20", "0.5");
    live("B", "40", "0");
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Comparative Margin"));
    EXPECT_EQ(shown(*w), QStringLiteral("Code,Prev Margin,Today Margin,Difference\r\n")) << "opens unfilled";
    w->showRows();
    EXPECT_EQ(shown(*w), QStringLiteral("Code,Prev Margin,Today Margin,Difference\r\n"
                                        "A,0.00,20.50,20.50\r\n"
                                        "B,55.00,40.00,-15.00\r\n"));
    // The grid has ten rows for two clients. The empty ones fill up the screen and do not appear
    // in the exported text checked above.
    EXPECT_EQ(w->reportGrid->grid()->rowCount(), 10);
    // The cases run one after another in the same window, so a case without rows follows one that
    // filled the grid and has to clear it. G2 is a real group whose clients have no margins, while
    // NONE is no client at all; both end up empty without a message.
    const struct {
        const char* client;
        const char* group;
        const char* rows;
    } cases[] = {
        {"B", "", "B,55.00,40.00,-15.00\r\n"},
        {"", "G2", ""},
        {"A", "G1", "A,0.00,20.50,20.50\r\n"},
        {"NONE", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.client) + "/" + c.group);
        w->clientBox->setText(QString::fromLatin1(c.client));
        w->groupBox->setText(QString::fromLatin1(c.group));
        w->showRows();
        EXPECT_EQ(shown(*w), QStringLiteral("Code,Prev Margin,Today Margin,Difference\r\n") +
                                 QString::fromLatin1(c.rows));
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(CompMarginTest, WindowButtonsCarryTheirCaptions) {
    auto w = window();
    const std::pair<QPushButton*, const char*> buttons[] = {{w->showButton, "Show(F8)"},
                                                            {w->viewButton, "View(F11)"},
                                                            {w->dosPrintButton, "Dos Print(F12)"},
                                                            {w->exitButton, "Exit (Esc)"},
                                                            {w->generateButton, "Generate for Next Day"},
                                                            {w->exportButton, "Export"}};
    for (const auto& [button, caption] : buttons) {
        // A missing button must stop the test before its text is read through the pointer.
        ASSERT_NE(button, nullptr) << caption;
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
        // The lookup by object name must lead back to the same button, so two of these buttons
        // sharing a name would fail here.
        EXPECT_EQ(w->findChild<QPushButton*>(button->objectName()), button);
    }
    EXPECT_EQ(w->clientBox->objectName(), QStringLiteral("Text1"));
    EXPECT_EQ(w->groupBox->objectName(), QStringLiteral("Text2"));
}

// Generate, clicked: the business date's rows replaced and its message shown; clicked twice, one
// set; on a posted day refused with the posting's message and the rows kept.
TEST_P(CompMarginTest, GenerateButtonReplacesTheDayAndShowsTheOutcome) {
    margin(kBusinessDay, "B", "1", "1", "GEN");
    live("A", "100", "10");
    live("C", "50", "0");
    auto w = window();
    for (int round = 0; round < 2; ++round) {
        w->generateButton->click();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, QStringLiteral("Margin Generated Successfully"));
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
        // A and C from the live margins; B's earlier GEN row is gone.
        EXPECT_EQ(rowsOn(kBusinessDay), 2);
        // Each round expects exactly one message, so the count has to start again from zero.
        messages.clear();
    }
    post(kBusinessDay);
    // As the live margins are empty, the day keeps its two rows only if the click changes nothing.
    db().exec(QStringLiteral("DELETE FROM sysadm.livemargin"));
    w->generateButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Margin Posted for this Date! Can't Delete Now!"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(rowsOn(kBusinessDay), 2);
}

// Export writes CompMargin.xlsx and only then says so; a failed export names the reason and
// leaves no file.
TEST_P(CompMarginTest, ExportSaysSoOnlyOnceWritten) {
    live("A", "20", "0");
    auto w = window();
    w->showRows();
    EXPECT_EQ(w->exportPath(), output.filePath(QStringLiteral("CompMargin.xlsx")));
    w->exportButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("File Exported Successfully"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
    QFile file(w->exportPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An xlsx file is a zip package, and those start with the bytes "PK". An empty file or plain
    // text under the same name would fail here.
    EXPECT_EQ(file.read(2), QByteArray("PK"));
    file.close();

    messages.clear();
    // The folder does not exist, so the file cannot be written. exportPath() follows the new
    // folder, and the last check therefore looks at the path of the failed export.
    w->setOutputFolder(output.filePath(QStringLiteral("no/such/folder")));
    w->exportButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_NE(messages.messages[0].text, QStringLiteral("File Exported Successfully"));
    EXPECT_FALSE(QFile::exists(w->exportPath()));
}

// View reads the report afresh: the business date, code and three figures per client and the
// totals, in the viewer captioned with blanks around the title.
TEST_P(CompMarginTest, ViewShowsTheReportWithTheDateAndTotals) {
    live("A", "20", "0");
    auto w = window();
    w->showRows();
    // Written after Show, so B is not in the grid. Its row in the viewer can only come from a new
    // read.
    live("B", "5", "0");
    int views = 0;
    // The checks run inside viewReport(), at the moment the viewer opens. The counter proves
    // afterwards that they ran at all, and only once.
    QObject::connect(w.get(), &ui::ReportWindow::viewerOpened, w.get(), [&](ui::ReportViewer* viewer) {
        ++views;
        EXPECT_EQ(viewer->windowTitle(), QStringLiteral(" Comparative Margin Report "));
        const core::report::ReportSource& shown = viewer->rows();
        ASSERT_EQ(shown.rowCount(), 3);
        QStringList cells;
        shown.cells(1, cells);
        EXPECT_EQ(cells,
                  (QStringList{QStringLiteral("28-07-2022"), QStringLiteral("B"), QStringLiteral("0.00"),
                               QStringLiteral("5.00"), QStringLiteral("5.00")}));
        shown.cells(2, cells);
        EXPECT_EQ(cells[4], QStringLiteral("25.00"));
        // Closes the viewer as soon as its event loop runs, so that viewReport() can return
        // without a user.
        QTimer::singleShot(0, viewer, &QDialog::reject);
    });
    w->viewReport();
    EXPECT_EQ(views, 1);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The picture needs a fuller grid, so fourteen more clients are added, on one database only.
    // K3, for example, has 1000 + 37 * 3 + 0.25 + 12.5 = 1123.75 today against 3000 before, which
    // puts a negative difference of -1876.25 in the picture.
    if (isSqlite()) {
        for (int i = 0; i < 14; ++i) {
            const QByteArray code = "K" + QByteArray::number(i);
            db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, GROUPCLIENT) VALUES (:c, 'G3')"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)}});
            // The temporary text lives until the whole statement ends, so the pointer stays valid
            // throughout the call.
            live(code.constData(), QByteArray::number(1000 + 37 * i).append(".25").constData(), "12.5");
        }
        margin(kBusinessDay.addDays(-1), "K3", "3000", "0");
        w->showRows();
        w->resize(800, 520);
        w->show();
        EXPECT_TRUE(testsupport::savesAsPng(w->grab().toImage()));
    }
}

// The TEST_P bodies above get their parameters from an instantiation; without one, GoogleTest runs
// none of them.
BRENIT_DATABASE_TEST_SUITE(CompMarginTest);

}  // namespace
