// The peak margin lists: which codes each grid lists, the branch totals and the filters; and the
// window around them (the two grids and totals, the export, the keys).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "core/gui/gridexport.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "margin/reports/peakmargin.h"
#include "margin/ui/maxmargindetailwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"
#include "testsupport/settle.h"
#include "testsupport/wholetext.h"

namespace {

// Two times on one day, so that client A can have two peaks. The checks tell them apart as 10:15
// and 12:00.
const QDateTime kMorning(QDate(2022, 7, 28), QTime(10, 15, 0));
const QDateTime kNoon(QDate(2022, 7, 28), QTime(12, 0, 0));

// Sets up a small set of codes in which each misses something different, so that every list has a
// row it must leave out. A has all it needs twice over, B lacks a live row, C has one peak, D has
// no peak until a test adds one, ZZ has only a live row and M01 only a peak. Adding a row here
// shifts the totals in nearly every test below.
class PeakMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::partyMasterTable(), schema::livemarginTable(), schema::marginMaxTable()});
        // Only the first element names std::pair; the element type is deduced from it, which lets
        // the others be bare braces.
        for (const auto& [code, branch] : {std::pair{"A", "HO"}, {"B", "HO"}, {"C", "TR"}, {"D", "TR"}})
            db().exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, BRANCHIND) VALUES (:c, :b)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)},
                       {QStringLiteral(":b"), QString::fromLatin1(branch)}});
        // B is left out on purpose. D and ZZ have live rows but no peak, so neither may show up in
        // a grid built from peaks.
        for (const char* code : {"A", "C", "D", "ZZ"})
            db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, FINBAL) VALUES (:c, 1000)"),
                      {{QStringLiteral(":c"), QString::fromLatin1(code)}});
        // Peaks with a third decimal of 5 are chosen to expose rounding. 100.125 and 40.005 come
        // out differently in the two grids' totals.
        peak("A", kMorning, "100.125", "80", "20.125");
        peak("A", kNoon, "150", "120", "30");
        peak("B", kNoon, "70", "60", "10");  // no live row: lower grid only
        peak("C", kMorning, "40.005", "30", "10.005");
        peak("M01", kNoon, "500", "400", "100");  // the firm's own row: no master row
    }
    // Amounts are bound as text rather than as double, so the test itself brings in no binary
    // error: 40.005 has no exact double.
    void peak(const char* code, const QDateTime& time, const char* max, const char* span, const char* mtm) {
        db().exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE, MAX_TIME, MAX_MARGIN, SPAN, MTM)"
                                 " VALUES (:c, :t, :x, :s, :m)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)},
                   {QStringLiteral(":t"), time},
                   {QStringLiteral(":x"), QString::fromLatin1(max)},
                   {QStringLiteral(":s"), QString::fromLatin1(span)},
                   {QStringLiteral(":m"), QString::fromLatin1(mtm)}});
    }
    // Reduces each row to code and time, such as "A@10:15", so that a client with two peaks gives
    // two distinct entries.
    QStringList upper(const QString& client, const QString& branch) {
        QStringList codes;
        for (const margin::PeakClientRow& r : margin::readPeakClients(db(), client, branch))
            codes << r.code + QLatin1Char('@') + r.maxTime.toString(QStringLiteral("HH:mm"));
        // Sorted here, so these checks say nothing about the order in which the rows are read.
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    // Joins a row's figures as displayed into one line. Unlike upper() it does not sort, so the
    // order of the rows is part of what is checked. A row without a time ends in a space, because
    // an invalid QDateTime formats as an empty string.
    QStringList lower(bool perBranch, const QString& client) {
        QStringList cells;
        for (const margin::PeakDetailRow& r : margin::readPeakDetail(db(), perBranch, client))
            cells << QStringList{r.code, margin::peakAmountText(r.span), margin::peakAmountText(r.mtm),
                                 margin::peakAmountText(r.maxMargin),
                                 r.maxTime.toString(QStringLiteral("HH:mm"))}
                         .join(QLatin1Char(' '));
        return cells;
    }

    // Sends exports to the test's own temporary folder before anything can be clicked.
    std::unique_ptr<margin::MaxMarginDetailWindow> window() {
        auto w = std::make_unique<margin::MaxMarginDetailWindow>(db());
        w->setOutputFolder(output.path());
        return w;
    }
    // A grid as its export writes it: captions, then the filled rows.
    static QStringList shown(const ui::GridView* grid) {
        // The blank rows that pad the grid on screen do not reach this text, so the number of
        // lines is one for the captions plus one for each filled row.
        QStringList lines =
            gridexport::csvText(*grid->grid()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Sorts from the second line on, which keeps the captions first. The order is that of
        // text, so "A,120.00" comes before "A,80.00". The captions line must be there, or begin()
        // + 1 would run past the end.
        std::sort(lines.begin() + 1, lines.end());
        return lines;
    }

    // The folder and the files exported into it are deleted when the fixture is destroyed, so
    // tests do not see each other's exports.
    QTemporaryDir output;
    testsupport::MessageRecorder messages;
};

TEST_P(PeakMarginTest, UpperListsOnlyCodesWithLiveAndMasterRows) {
    // The two filters apply together: A belongs to HO, so A with TR gives nothing. B has a master
    // row and a peak, and is missing only for want of a live row.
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
    // Null strings here, where the cases above pass empty ones; both mean no filter.
    const QList<margin::PeakClientRow> all = margin::readPeakClients(db(), {}, {});
    // The stored values are summed unrounded: 100.125 + 150 + 40.005 = 290.13.
    EXPECT_EQ(margin::peakClientTotal(all), *core::Decimal::parse("290.13"));
    for (const margin::PeakClientRow& r : all) EXPECT_EQ(r.deposit, core::Decimal(1000));
}

TEST_P(PeakMarginTest, LowerListsEveryCodePerTimeOrPerBranch) {
    // This list needs neither a live nor a master row, so B and M01 appear. Amounts ending in a
    // half cent lose it here: 20.125 reads 20.12, 100.125 reads 100.12 and 40.005 reads 40.00.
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
    // For HO the spans add up to 80 + 120 + 60 = 260, while the peak takes only A's higher one,
    // 150, plus B's 70, giving 220. The peak is therefore not the sum of the two parts beside it.
    EXPECT_EQ(lower(true, {}), perBranch);
    EXPECT_EQ(lower(true, QStringLiteral("C")), perBranch);
    // The sum of the amounts as listed: 100.12 + 150 + 70 + 40.00 + 500 = 860.12. Adding the
    // stored values would give 860.13.
    EXPECT_EQ(margin::peakDetailTotal(margin::readPeakDetail(db(), false, {})),
              *core::Decimal::parse("860.12"));
}

// Show fills both grids and their totals; the branch filter narrows the upper grid only, branchWiseCheck
// turns the lower one into branch totals without a time, and the lower client code narrows the
// lower grid only.
TEST_P(PeakMarginTest, ShowFillsBothGridsAndTotalsUnderTheirOwnFilters) {
    const QString upperCaptions = QStringLiteral("Code,Time,Max Margin,Deposit,Branchind");
    const QString lowerCaptions = QStringLiteral("Code,Span,Exp. Margin,Max Margin,Time,Branch");
    // The upper grid exports its peaks with all their decimals, while the lower one below exports
    // two.
    const QStringList upperAll = {upperCaptions, QStringLiteral("A,28-07-2022 10:15:00,100.125,1000,HO"),
                                  QStringLiteral("A,28-07-2022 12:00:00,150,1000,HO"),
                                  QStringLiteral("C,28-07-2022 10:15:00,40.005,1000,TR")};
    const QStringList lowerAll = {lowerCaptions,
                                  QStringLiteral("A,120.00,30.00,150.00,28-07-2022 12:00:00,"),
                                  QStringLiteral("A,80.00,20.12,100.12,28-07-2022 10:15:00,"),
                                  QStringLiteral("B,60.00,10.00,70.00,28-07-2022 12:00:00,"),
                                  QStringLiteral("C,30.00,10.00,40.00,28-07-2022 10:15:00,"),
                                  QStringLiteral("M01,400.00,100.00,500.00,28-07-2022 12:00:00,")};
    // Per branch, the branch name stands in the Code column; Time and the Branch column stay
    // empty, hence the two trailing commas.
    const QStringList lowerBranches = {lowerCaptions, QStringLiteral("HO,260.00,60.12,220.00,,"),
                                       QStringLiteral("TR,30.00,10.00,40.00,,")};
    // Each case sets all four inputs, so none depends on what the one before it left in the
    // window. The upper total for TR is 40.01 where the lower grid shows 40.00 for the same peak
    // of 40.005: the upper total rounds the half cent up. The per branch total of 260.00 is the
    // sum of the peaks, 220 + 40, and only happens to equal the span of HO.
    const struct {
        const char* name;
        const char* client;
        const char* branch;
        bool perBranch;
        const char* lowerClient;
        QStringList upper;
        const char* upperTotal;
        QStringList lower;
        const char* lowerTotal;
    } cases[] = {
        {"all", "", "", false, "", upperAll, "290.13", lowerAll, "860.12"},
        {"branch filter spares the lower grid",
         "",
         "TR",
         false,
         "",
         {upperCaptions, QStringLiteral("C,28-07-2022 10:15:00,40.005,1000,TR")},
         "40.01",
         lowerAll,
         "860.12"},
        {"per branch", "", "", true, "C", upperAll, "290.13", lowerBranches, "260.00"},
        {"lower client only",
         "",
         "",
         false,
         "B",
         upperAll,
         "290.13",
         {lowerCaptions, QStringLiteral("B,60.00,10.00,70.00,28-07-2022 12:00:00,")},
         "70.00"},
        {"upper client without a live row", "B", "", false, "", {upperCaptions}, "0.00", lowerAll, "860.12"},
    };
    // One window serves all cases, so each Show must also remove the rows of the one before: five
    // lower rows give way to two branch rows, for example.
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Max Margin Detail"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->clientBox->setText(QString::fromLatin1(c.client));
        controls::choose(w->branchList, QString::fromLatin1(c.branch));
        w->branchWiseCheck->setChecked(c.perBranch);
        w->detailClientBox->setText(QString::fromLatin1(c.lowerClient));
        w->showButton->click();
        EXPECT_EQ(shown(w->clientGrid), c.upper);
        EXPECT_EQ(w->clientTotalBox->text(), QString::fromLatin1(c.upperTotal));
        EXPECT_EQ(shown(w->detailGrid), c.lower);
        EXPECT_EQ(w->detailTotalBox->text(), QString::fromLatin1(c.lowerTotal));
        // The grid keeps at least ten rows even in the last case, where none is filled.
        EXPECT_GE(w->clientGrid->grid()->rowCount(), 10);
        EXPECT_TRUE(w->clientGrid->isSortable() && w->detailGrid->isSortable()) << "a header click sorts";
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    // On screen the figures read the Indian way with two decimals a money column, the total boxes
    // too; the export keeps the peaks as stored (above).
    peak("D", kNoon, "13404223920.345", "13404223000", "920.345");
    // The last case left B in the client box, which would hide the new peak of D. D already has
    // live and master rows, so this one peak enters both grids.
    w->clientBox->clear();
    controls::choose(w->branchList, QString());
    w->branchWiseCheck->setChecked(false);
    w->detailClientBox->clear();
    w->showButton->click();
    // 290.13 + 13404223920.345 = 13404224210.475, rounded only at the end to .48.
    EXPECT_EQ(w->clientTotalBox->text(), QStringLiteral("13,40,42,24,210.48"));
    // Here the new peak counts as 13404223920.34, and with 860.12 that makes 13404224780.46.
    EXPECT_EQ(w->detailTotalBox->text(), QStringLiteral("13,40,42,24,780.46"));
    const ui::GridModel& upperGrid = *w->clientGrid->grid();
    // Four filled rows: two of A, one of C and one of D. Blank rows follow and would fail the
    // checks on decimals.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(upperGrid.text(r, 3), QStringLiteral("1,000.00")) << "the deposit";
        EXPECT_EQ(upperGrid.text(r, 2).section(QLatin1Char('.'), 1).size(), 2)
            << upperGrid.text(r, 2).toStdString();
    }
}

// A busy day's totals show whole at the window's size, their first digit too: each total box is
// at least as wide as its figure in its font, and the box's text does not scroll.
TEST_P(PeakMarginTest, TotalBoxesWidenToTheirFigure) {
    peak("D", kNoon, "203429701725.69", "203429701000", "725.69");
    auto w = window();
    w->show();
    // Widths mean something only once the window is laid out on screen, so the test waits for
    // that, fills the totals and lets the layout settle before measuring.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->showRows();
    testsupport::settle();
    EXPECT_EQ(w->clientTotalBox->text(), QStringLiteral("2,03,42,97,02,015.82"));
    EXPECT_EQ(w->detailTotalBox->text(), QStringLiteral("2,03,42,97,02,585.81"));
    for (QLineEdit* box : {w->clientTotalBox, w->detailTotalBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // The frame takes its width on both sides of the box, so it is added twice to that of the
        // text.
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 2 * frame)
            << box->width();
        // Wide enough on paper is not yet proof, since a line edit also keeps inner margins; this
        // checks the text as the box shows it.
        EXPECT_TRUE(testsupport::showsWholeText(*box)) << box->width();
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// A failing query: one "Error" message, both grids and totals empty.
TEST_P(PeakMarginTest, AFailingQueryGivesOneMessageAndEmptyGrids) {
    auto w = window();
    w->showRows();
    // Proves that the grid was filled first; otherwise the empty grids below could not show that a
    // failure clears the old rows.
    ASSERT_FALSE(w->clientGrid->grid()->isEmpty(0, 0));
    // Both lists are built from this table, yet the failure may be reported only once.
    db().exec(QStringLiteral("DROP TABLE sysadm.MARGIN_MAX"));
    w->showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    // One line is the captions alone.
    for (const ui::GridView* grid : {w->clientGrid, w->detailGrid}) EXPECT_EQ(shown(grid).size(), 1);
    // Empty, not "0.00": that is what a successful query without rows shows, so the two outcomes
    // stay distinct.
    EXPECT_TRUE(w->clientTotalBox->text().isEmpty());
    EXPECT_TRUE(w->detailTotalBox->text().isEmpty());
}

// Export to Excel writes both grids, each followed by its own message naming the file; a failed
// export names its reason in place of it.
TEST_P(PeakMarginTest, ExportWritesBothGridsAndSaysSoOnlyOnceWritten) {
    auto w = window();
    EXPECT_EQ(w->exportButton->toolTip(), QStringLiteral("Export to Excel"));
    w->showRows();
    w->exportButton->click();
    ASSERT_EQ(messages.messages.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The files are numbered from 1 while the messages count from 0: message 0 names
        // MaxMargin1.xlsx.
        const QString path = output.filePath(QStringLiteral("MaxMargin%1.xlsx").arg(i + 1));
        EXPECT_EQ(w->exportPath(i + 1), path);
        EXPECT_EQ(messages.messages[i].text, QStringLiteral("File Export to ") + path);
        EXPECT_EQ(messages.messages[i].title, QStringLiteral("Message"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // An xlsx file is a zip archive, and those begin with the letters PK.
        EXPECT_EQ(file.read(2), QByteArray("PK"));
    }
    messages.clear();
    // The parent folders do not exist either, so writing must fail. Each grid still reports for
    // itself, which makes two errors again, and exportPath() follows the new folder.
    w->setOutputFolder(output.filePath(QStringLiteral("no/such/folder")));
    w->exportButton->click();
    ASSERT_EQ(messages.messages.size(), 2u);
    for (const msg::Message& m : messages.messages) {
        EXPECT_EQ(m.title, QStringLiteral("Error"));
        EXPECT_FALSE(m.text.startsWith(QStringLiteral("File Export to ")));
    }
    EXPECT_FALSE(QFile::exists(w->exportPath(1)));
}

// Typed client codes of the upper part become capitals, the lower ones stay as typed; F8 runs
// Show and Esc closes the window.
TEST_P(PeakMarginTest, KeysTypeCapitalsRunShowAndClose) {
    auto w = window();
    w->show();
    QApplication::setActiveWindow(w.get());
    // Key presses and focus changes need an active window, so the test stops here if it does not
    // become one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClicks(w->clientBox, QStringLiteral("a"));
    EXPECT_EQ(w->clientBox->text(), QStringLiteral("A"));
    QTest::keyClicks(w->detailClientBox, QStringLiteral("m01"));
    EXPECT_EQ(w->detailClientBox->text(), QStringLiteral("m01"));
    w->clientBox->setFocus();
    QTest::keyClick(w->clientBox, Qt::Key_F8);
    // Only A's two peaks: 100.125 + 150 = 250.125, shown as 250.13.
    EXPECT_EQ(w->clientTotalBox->text(), QStringLiteral("250.13")) << "F8 runs Show";
    // The code was typed as "m01" and the stored one is "M01", so the query finds nothing and the
    // total is zero, not empty.
    EXPECT_EQ(w->detailTotalBox->text(), QStringLiteral("0.00")) << "the lower code is exact";
    if (isSqlite()) {
        // Both filters are emptied first so that the picture shows filled grids.
        w->clientBox->clear();
        w->detailClientBox->clear();
        w->showRows();
        w->resize(900, 700);
        EXPECT_TRUE(testsupport::savesAsPng(w->grab().toImage()));
    }
    QTest::keyClick(w->clientBox, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

BRENIT_DATABASE_TEST_SUITE(PeakMarginTest);

}  // namespace
