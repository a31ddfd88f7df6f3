/*
 * Drives the expiry position window through its boxes and buttons against tables created for the
 * test, and checks what reaches the grid, the recorded messages and the export folder. The fixture
 * opens the window under a fixed clock; its helpers insert trades, read the ladder and header
 * texts, and act out leaving a box. Tests of the two views insert trades, choose options, click
 * View and compare cells, styles and messages. Net Position is fed through NETPRICE and scrip wise
 * P&L through TRADEPRICE, because each view takes its prices from its own column. Recorded
 * messages pile up, so a test clears them before the step whose messages it counts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "core/ui/windowregistry.h"
#include "scenarios/ui/expirynetpositionwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"

namespace {

using scenarios::ExpiryNetPositionWindow;

// The clock stands on this day, so the window's default price date is 21-07-2022 in whatever year
// the tests run. The trades expire a week later, on 28-07-2022.
const QDate kToday(2022, 7, 21);

// Opens a new window for each test, on the three tables both views start from; a test that needs
// another table creates it itself. The window is held by a guarded pointer because a test may let
// it delete itself.
class MultiNetposTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fodailypriceTable(), schema::partyMasterTable()});
        // The tables have to exist before a View is clicked, and the window works on the fixture's
        // own connection, so rows a test inserts later are seen by its next View.
        window = registry.open<ExpiryNetPositionWindow>(false, db());
        ASSERT_NE(window, nullptr);
        // Exports go to a temporary folder that vanishes with the fixture, so tests can count the
        // files in it and never meet those of an earlier run.
        window->setOutputFolder(folder.path());
    }
    void TearDown() override {
        // The window goes first, since it was opened on the connection that the base class looks
        // after. The guarded pointer is null when the Exit test has already destroyed the window,
        // which keeps this from deleting it twice.
        if (window) delete window;
        DatabaseTest::TearDown();
    }

    // Sends the focus-out event straight to the box, so the handlers run before this returns and
    // the window needs neither to be shown nor to be active. setText alone does not count as
    // leaving a box, hence the explicit call after it.
    static void leave(QWidget* box) {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box, &out);
    }
    // The control Tab moves to from `from`.
    static QWidget* nextTab(QWidget* from) {
        // Qt's focus chain also holds labels, frames and other widgets that Tab passes over, so
        // those without the Tab policy are skipped. The chain is a ring: coming back to the start
        // means there is no other stop, and the result is null.
        for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) return w;
        return nullptr;
    }
    // The ladder texts as they stand, in box order, so that one comparison with steps() checks the
    // number of boxes as well as their contents.
    QStringList ladder() const {
        QStringList texts;
        for (QLineEdit* box : window->ladderBoxes) texts << box->text();
        return texts;
    }
    // The 18 prices of an evenly spaced ladder: steps(5200, 50) runs from 5200 to 6050, steps(43,
    // 0.25) from 43 to 47.25. QString::number writes no trailing zeros, so 43.5 is expected as
    // "43.5" and not "43.50".
    static QStringList steps(double first, double step) {
        QStringList texts;
        for (int k = 0; k < 18; ++k) texts << QString::number(first + step * k);
        return texts;
    }
    // Header rows are numbered apart from the data rows: header(0, c) is the top caption, while
    // grid().text(0, c) is the first line below all the header rows.
    QString header(int row, int column) const {
        return window->positionGrid->grid()->headerText(row, column);
    }
    ui::GridModel& grid() const { return *window->positionGrid->grid(); }

    // Adds one futures trade for the scrip wise P&L; a negative quantity is a sale. Strike and
    // option type stay NULL, which scripPl() groups as values of their own. The client must also
    // be in PARTYMST, because the read joins on it and drops trades of unknown clients.
    void trade(const char* client, const char* symbol, double qty, double price) {
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                           " SECURITYNAME, TRN_QTY, TRADEPRICE)"
                           " values (:c, 'FUTIDX', :s, :e, :n, :q, :p)"),
            {{QStringLiteral(":c"), QString::fromLatin1(client)},
             {QStringLiteral(":s"), QString::fromLatin1(symbol)},
             {QStringLiteral(":e"), QDate(2022, 7, 28)},
             {QStringLiteral(":n"), QStringLiteral("FUTIDX%128JUL2022").arg(QLatin1String(symbol))},
             {QStringLiteral(":q"), qty},
             {QStringLiteral(":p"), price}});
    }

    // Built with the fixture, so the time is already fixed when SetUpDatabase opens the window and
    // its default date is filled in.
    testsupport::FixedClock clock{QDateTime(kToday, QTime(10, 0))};
    // Keeps the text, title and icon of what the window reports. Tests check the count too, so a
    // second message for the same mistake fails them.
    testsupport::MessageRecorder messages;
    ui::WindowRegistry registry;
    QTemporaryDir folder;
    QPointer<ExpiryNetPositionWindow> window;
};

TEST_P(MultiNetposTest, OpensMaximisedWithItsDefaults) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Position - Multi Exchange"));
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->priceDateBox->text(), QStringLiteral("21-07-2022"));
    EXPECT_EQ(window->segmentList->currentText(), QStringLiteral("FO"));
    EXPECT_EQ(window->segmentList->count(), 2);
    EXPECT_TRUE(window->segmentList->isEditable());
    EXPECT_EQ(window->ladderStepBox->text(), QStringLiteral("50"));
    // The window opens with 5200 in steps of 50, whereas choosing FO from the list later gives
    // 5000 in steps of 100; the two sets of defaults have to stay apart.
    EXPECT_EQ(ladder(), steps(5200, 50)) << "not the FO defaults";
    EXPECT_EQ(window->secondLadder(), steps(60, 0.25));
    EXPECT_EQ(window->secondStep(), QStringLiteral(".25"));
    EXPECT_TRUE(window->netPositionOption->isChecked());
    // Qt takes a single ampersand in a caption as the mark of a shortcut key, so the doubled one
    // is what shows as "P&L".
    EXPECT_EQ(window->scripPlOption->text(), QStringLiteral("Scrip wise P&&L"));
    EXPECT_TRUE(window->percentLadderCheck->isChecked());
    EXPECT_EQ(window->percentStepBox->text(), QStringLiteral("1.00"));
    EXPECT_EQ(window->ladderFrame->title(), QStringLiteral("Cash Price on Expiry"));
    for (QCheckBox* box : {window->symbolSummaryCheck, window->dateWiseCheck, window->openPositionCheck})
        EXPECT_FALSE(box->isChecked());
    QStringList captions;
    // The labels are gathered from the whole window in no promised order, so each caption is
    // looked for by its text alone.
    for (QLabel* label : window->findChildren<QLabel*>()) captions << label->text();
    for (const char* caption : {"ExpDate", "Client", "Symbol", "FO Clos Rate", "Branch", "Group", "AcGroup",
                                "Exch", "Fix Expiry Dt for Fur Rate", "Rate Variations % (+/-)"})
        EXPECT_TRUE(captions.contains(QString::fromLatin1(caption))) << caption;
    QStringList buttons;
    for (QPushButton* b : {window->viewButton, window->xlsButton, window->csvButton, window->exitButton})
        buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{"&View", "&XLS", "&CSV", "&Exit"}));
    // The client box: capitals, tab order client, symbol, View, XLS.
    QTest::keyClicks(window->clientBox, QStringLiteral("ab1c"));
    EXPECT_EQ(window->clientBox->text(), QStringLiteral("AB1C"));
    EXPECT_EQ(nextTab(window->clientBox), window->symbolBox);
    EXPECT_EQ(nextTab(window->symbolBox), window->viewButton);
    EXPECT_EQ(nextTab(window->viewButton), window->xlsButton);
}

// The window fits a 1366 x 768 screen with every control inside it: the price ladder stands in two
// columns beside the grid, which takes the height to spare.
TEST_P(MultiNetposTest, FitsALaptopScreen) {
    const QSize room(1350, 720);  // the screen less a taskbar and the window's frame
    // The minimum size is checked before the resize: a layout that needs more room than this would
    // push the window beyond the requested size.
    EXPECT_LE(window->minimumSizeHint().height(), room.height());
    EXPECT_LE(window->minimumSizeHint().width(), room.width());
    // The window opens maximised, and a maximised window takes its size from the screen; the state
    // is reset so that the size asked for is the one tested.
    window->setWindowState(Qt::WindowNoState);
    window->resize(room);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // the layouts settle
    EXPECT_EQ(window->size(), room);
    QList<QWidget*> controls{window->ladderStepBox, window->percentStepBox, window->exitButton};
    for (QLineEdit* box : window->ladderBoxes) controls << box;
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // The visible region is what remains after clipping by the parents and covering by other
        // widgets. Only when it equals the control's full rectangle is nothing cut off or hidden;
        // before the window is exposed it would be empty.
        EXPECT_EQ(control->visibleRegion().boundingRect(), control->rect()) << "inside the window";
    }
    EXPECT_GT(window->positionGrid->height(), room.height() / 2) << "the grid takes the height to spare";
}

TEST_P(MultiNetposTest, LaddersRefillOnSegmentAndWhenTheirBoxesAreLeft) {
    // Picking a segment replaces the step and all the prices at once, with no box having to be
    // left.
    window->segmentList->setCurrentIndex(1);  // "CUR" from the list
    EXPECT_EQ(window->ladderStepBox->text(), QStringLiteral(".25"));
    EXPECT_EQ(ladder(), steps(43, 0.25));
    window->segmentList->setCurrentIndex(0);  // "FO"
    EXPECT_EQ(window->ladderStepBox->text(), QStringLiteral("100"));
    EXPECT_EQ(ladder(), steps(5000, 100));

    // A box typed over keeps its text until a refill.
    window->ladderBoxes[2]->setText(QStringLiteral("5333"));
    // Leaving a box in the middle of the ladder recalculates nothing: the typed 5333 stays, and
    // the next box keeps 5000 + 3 x 100 = 5300.
    leave(window->ladderBoxes[2]);
    EXPECT_EQ(window->ladderBoxes[2]->text(), QStringLiteral("5333"));
    EXPECT_EQ(window->ladderBoxes[3]->text(), QStringLiteral("5300"));
    // Small letters are no segment: the ladders are refilled from the boxes as they are.
    window->segmentList->setEditText(QStringLiteral("cur"));
    EXPECT_EQ(window->ladderStepBox->text(), QStringLiteral("100"));
    EXPECT_EQ(ladder(), steps(5000, 100));

    // An empty step counts as 0, so all 18 boxes show the first price, 5000.
    window->ladderStepBox->setText(QString());
    leave(window->ladderStepBox);
    EXPECT_EQ(ladder(), steps(5000, 0));
    window->ladderStepBox->setText(QStringLiteral("50"));
    // A first price that is no number counts as 0 for the others but is not overwritten: the
    // ladder reads abc, 50, 100 and so on up to 850.
    window->ladderBoxes[0]->setText(QStringLiteral("abc"));
    leave(window->ladderBoxes[0]);
    QStringList fromNothing = steps(0, 50);
    fromNothing[0] = QStringLiteral("abc");
    EXPECT_EQ(ladder(), fromNothing);
    // Refills from the boxes leave the second ladder at its own start and step.
    EXPECT_EQ(window->secondLadder(), steps(60, 0.25));

    // Leaving the expiry-from box copies it, an empty one too.
    window->expiryToBox->setText(QStringLiteral("30-06-2022"));
    window->expiryFromBox->setText(QStringLiteral("28-07-2022"));
    leave(window->expiryFromBox);
    EXPECT_EQ(window->expiryToBox->text(), QStringLiteral("28-07-2022"));
    window->expiryFromBox->clear();
    leave(window->expiryFromBox);
    EXPECT_TRUE(window->expiryToBox->text().isEmpty());
    // Odd text in a ladder box is not reported when the box is left; the message comes only when
    // View needs the number.
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(MultiNetposTest, NetPositionWritesItsHeaderAndRefusesBadInput) {
    window->viewButton->click();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(grid().rowCount(), 0) << "no trades: the header rows alone";
    EXPECT_EQ(grid().headerRowCount(), 3);
    EXPECT_EQ(header(0, 1), QStringLiteral("Group"));
    // The ladder fills columns 25 to 42, one for each of the 18 steps. With a step of 1.00, column
    // 33 stands for no change, so column 25 is eight steps below it and column 42 nine above.
    EXPECT_EQ(header(0, 25), QStringLiteral("-8%"));
    EXPECT_EQ(header(0, 33), QStringLiteral("-0%"));
    EXPECT_EQ(header(1, 33), QStringLiteral("RATE"));
    EXPECT_EQ(header(0, 42), QStringLiteral("+9%"));
    // Group and code stay in view sideways.
    const QTableView* frozen = window->positionGrid->frozenView();
    ASSERT_NE(frozen, nullptr);
    QStringList frozenColumns;
    // The frozen view shares the grid's columns and hides those that scroll, so the ones it does
    // not hide are the ones that stay in place.
    for (int c = 0; c < grid().columnCount(); ++c)
        if (!frozen->isColumnHidden(c)) frozenColumns << header(0, c);
    EXPECT_EQ(frozenColumns, (QStringList{"Group", "Code"}));

    // Prices of the boxes: a box typed over shows as typed.
    messages.clear();
    window->percentLadderCheck->setChecked(false);
    // Box k belongs to column 25 + k, so this third box, index 2, must appear in column 27. With
    // the percent ladder off, the prices stand in the third header row and the percent captions go
    // from the first.
    window->ladderBoxes[2]->setText(QStringLiteral("5333"));
    window->viewButton->click();
    EXPECT_EQ(header(2, 27), QStringLiteral("5333"));
    EXPECT_EQ(header(2, 28), QStringLiteral("5350"));
    EXPECT_TRUE(header(0, 27).isEmpty());
    EXPECT_EQ(window->ladderBoxes[3]->text(), QStringLiteral("5350"));

    // Bad input: a message naming the box, the grid as it was.
    struct Case {
        const char* name;
        bool percent;
        QLineEdit* box;
        const char* text;
        const char* message;
    };
    // Each text is close to a valid one: letters O for zeros, a comma for the decimal point, a day
    // February lacks, and a real date in the wrong order. The flag selects the ladder in use,
    // since the price box is tried with percentages off.
    const Case cases[] = {
        {"price box", false, window->ladderBoxes[4], "52OO", "Price 5 (RATE5Text) must be a number"},
        {"percent step", true, window->percentStepBox, "1,00", "Rate Variations % (+/-) must be a number"},
        {"price date", true, window->priceDateBox, "31-02-2022", "Invalid Date"},
        {"expiry date", true, window->expiryFromBox, "2022-07-28", "Invalid Date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The old text is put back after the case; otherwise the bad value would stay and the next
        // case could be answered with a message about the wrong box.
        const QString before = c.box->text();
        window->percentLadderCheck->setChecked(c.percent);
        c.box->setText(QString::fromLatin1(c.text));
        window->viewButton->click();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        // The percent cases would write other captions into the header, so finding 5333 here shows
        // that the check comes before the header is touched.
        EXPECT_EQ(header(2, 27), QStringLiteral("5333")) << "the header of the earlier view stays";
        c.box->setText(before);
    }
}

TEST_P(MultiNetposTest, NetPositionShowsTheLinesWithSubtotalsAndRefusesOtherSegments) {
    testsupport::createTables(db(), {schema::acgroupTable()});
    for (const char* code : {"A", "B"})
        db().exec(QStringLiteral(
                      "insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME, GROUPCLIENT) values (:c, :c, 'G')"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)}});
    const struct {
        const char* client;
        double qty;
        double price;
    } trades[] = {{"A", 50, 100}, {"A", -20, 110}, {"B", -5, 200}};
    // Client A buys 50 at 100 and sells 20 at 110: net quantity 30, net value 2200 - 5000 = -2800.
    // Client B only sells, 5 at 200, which gives -5 and +1000. Net value is sold minus bought, so
    // its sign is opposite to that of the quantity here.
    for (const auto& t : trades)
        db().exec(QStringLiteral(
                      "insert into sysadm.fotrnmast (CLIENTCODE, TRADE_DATE, SYMBOL, OPTIONTYPE, EXPIRYDATE,"
                      " SECURITYNAME, TRN_QTY, NETPRICE, TRN_BROK, TRADESTATUS)"
                      " values (:c, :d, 'NIFTY', 'FX', :e, 'FUTIDXNIFTY28JUL2022', :q, :p, NULL, 'N')"),
                  {{QStringLiteral(":c"), QString::fromLatin1(t.client)},
                   {QStringLiteral(":d"), kToday},
                   {QStringLiteral(":e"), QDate(2022, 7, 28)},
                   {QStringLiteral(":q"), t.qty},
                   {QStringLiteral(":p"), t.price}});
    window->setStartValues();
    window->viewButton->click();
    EXPECT_TRUE(messages.messages.empty());
    // Two clients with one contract each: a line and a "Net:-" subtotal for each client.
    ASSERT_EQ(grid().rowCount(), 4);
    // The net value an amount: grouped, two decimals.
    const QStringList expected[] = {{"A", "NIFTY", "30", "-2,800.00"},
                                    {"Net:-", "A", "30", "-2,800.00"},
                                    {"B", "NIFTY", "-5", "1,000.00"},
                                    {"Net:-", "B", "-5", "1,000.00"}};
    // Odd rows are the subtotals, which carry the client code in column 3 where the lines are read
    // for their symbol in column 5. Columns 15 and 17 hold the net quantity and net value in both
    // kinds of row.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ((QStringList{grid().text(r, 2), grid().text(r, r % 2 ? 3 : 5), grid().text(r, 15),
                               grid().text(r, 17)}),
                  expected[r]);
    }
    EXPECT_TRUE(grid().style(1, 1).bold);
    // Column 42 is the last of the ladder, so a subtotal is bold across the full width and not
    // just in its captions.
    EXPECT_TRUE(grid().style(1, 42).bold);
    EXPECT_FALSE(grid().style(0, 2).bold);
    // Both the path and the picture's name are fixed, so the picture is taken on SQLite alone and
    // runs on another database do not overwrite it.
    if (isSqlite()) {
        window->resize(1400, 900);
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("/tmp/netposition-window.png")));
    }
    window->xlsButton->click();
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("REPORT.xlsx"))));
    messages.clear();

    // Segments without position lines: refused before anything runs, the grid as it was.
    for (const char* segment : {"fo", "FUT", "OPT", "USESX", "NSE", ""}) {
        // Segments are matched exactly, so "fo" is refused like an unknown name. FUT and OPT are
        // filters scripPl() understands, but they have no source of position lines. The list is
        // editable, so even empty text can arrive here.
        SCOPED_TRACE(segment);
        messages.clear();
        window->segmentList->setCurrentText(QString::fromLatin1(segment));
        window->viewButton->click();
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text,
                  QStringLiteral("Net Position is available for the segments FO and CUR only"));
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(grid().rowCount(), 4);
    }

    // The currency segment without its link profile: one message naming it, the grid as it was.
    messages.clear();
    // The settings file named here does not exist in the temporary folder, so the profile falls
    // back to its default name and no setting of the machine running the test takes part.
    window->setSettingsFile(folder.filePath(QStringLiteral("brenit.ini")));
    window->segmentList->setCurrentText(QStringLiteral("CUR"));
    window->viewButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("DORNAVEL")));
    // Unlike a refused segment, this is a failure during the read, so it comes as a critical
    // "Error" and not as "Validate". The rows of the earlier view survive it all the same.
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::Critical);
    EXPECT_EQ(grid().rowCount(), 4);
}

// A View of many lines sizes the grid's columns on the window's thread from the few rows where
// each column's widest text is, found where the lines were read and valued: every figure, code
// and name shows whole, the widest of them far down the list and in a client's bold subtotal.
TEST_P(MultiNetposTest, AViewOfManyLinesShowsEveryFigureWholeMeasuringAFewRows) {
    // Each client trades two symbols, which makes 300 lines and 150 subtotals. Client 131 has the
    // widest figures: 987654321 x 231.05 is over 228 thousand million for one line, and its
    // subtotal doubles that. Client 97 has the longest name.
    constexpr int kClients = 150;
    for (int i = 0; i < kClients; ++i) {
        const QString code = QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'));
        db().exec(QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME) values (:c, :n)"),
                  {{QStringLiteral(":c"), code},
                   {QStringLiteral(":n"), i == 97 ? QStringLiteral("A CLIENT WITH A VERY LONG NAME INDEED")
                                                  : QStringLiteral("Client %1").arg(i)}});
        for (const QString& symbol : {QStringLiteral("NIFTY"), QStringLiteral("BANKNIFTY")})
            db().exec(
                QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, TRADE_DATE, SYMBOL, OPTIONTYPE,"
                               " EXPIRYDATE, SECURITYNAME, TRN_QTY, NETPRICE, TRADESTATUS)"
                               " values (:c, :d, :s, 'FX', :e, :n, :q, :p, '11')"),
                {{QStringLiteral(":c"), code},
                 {QStringLiteral(":d"), kToday},
                 {QStringLiteral(":s"), symbol},
                 {QStringLiteral(":e"), QDate(2022, 7, 28)},
                 {QStringLiteral(":n"), QStringLiteral("FUTIDX%128JUL2022").arg(symbol)},
                 {QStringLiteral(":q"), i == 131 ? 987654321 : 25 + i},
                 {QStringLiteral(":p"), 100.05 + i}});
    }
    window->resize(1366, 768);
    window->show();
    window->setStartValues();
    window->viewButton->click();
    QCoreApplication::processEvents();  // the columns are fitted once the rows have come
    ASSERT_EQ(grid().rowCount(), 3 * kClients);
    ui::GridView& view = *window->positionGrid;
    // The space an item view leaves on either side of a cell's text; without it a column could
    // pass here and still cut off its last letter.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    QFont bold = view.font();
    bold.setBold(true);
    for (int c = 1; c <= 42; ++c) {
        SCOPED_TRACE(c);
        const std::optional<QList<int>> measured = grid().rowsToMeasure(c);
        // An empty optional means the model has no short list for the column, so fitting it would
        // read every row. The limit on the list's length does not depend on the number of rows.
        ASSERT_TRUE(measured.has_value()) << "every row would be read on the window's thread";
        EXPECT_LE(measured->size(), 4 * ui::WidestRows::kWidestTexts);
        // The test itself does go through all rows, measuring each cell in the font it is drawn
        // in. Bold text is wider, so a subtotal can need more room than a line with the same
        // number of digits.
        int needed = 0;
        for (int r = 0; r < grid().rowCount(); ++r) {
            const QString shown = grid().text(r, c);
            if (shown.isEmpty()) continue;
            const QFontMetrics metrics(grid().style(r, c).bold ? bold : view.font());
            needed = std::max(needed, metrics.horizontalAdvance(shown) + 2 * margin);
        }
        EXPECT_GE(view.columnWidth(c), needed);
    }
}

TEST_P(MultiNetposTest, ScripWisePlFillsTheGridWithItsTotalAndExports) {
    db().exec(
        QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME) values ('A', 'A'), ('B', 'B')"));
    // Both contracts net to quantity 0, so the closing value is 0 whatever the close, and the P&L
    // is minus the sum of quantity x price. NIFTY: -(5000 - 5005) = 5. ACC: -(0.3 - 0.6) = 0.3,
    // which binary fractions would miss.
    trade("A", "NIFTY", 50, 100);
    trade("A", "NIFTY", -50, 100.1);
    trade("B", "ACC", 3, 0.1);
    trade("B", "ACC", -3, 0.2);
    db().exec(QStringLiteral("insert into sysadm.fodailyprice (WDATE, CONTNAME, CLOSPRICE)"
                             " values (:d, 'FUTIDXACC28JUL2022', 1)"),
              {{QStringLiteral(":d"), kToday}});
    window->viewButton->click();  // Net Position first: its captions stay beyond column 7
    messages.clear();
    window->scripPlOption->setChecked(true);
    window->viewButton->click();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QStringList row0{"Ins", "Symbol", "Expdt", "Strk", "OpType", "PL", "Net"};
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(header(0, c), row0[c - 1]);
    EXPECT_EQ(header(1, 7), QStringLiteral("Qty"));
    // The caption left by the Net Position view is still there, but the columns after the seventh
    // are hidden, so it does not show.
    EXPECT_EQ(header(0, 25), QStringLiteral("-8%"));
    EXPECT_TRUE(grid().column(8).hidden);
    ASSERT_EQ(grid().rowCount(), 3);
    // From the smallest P&L up: ACC (bought at 0.1, sold at 0.2: 0.3 exactly), NIFTY (5); the P&L
    // shown with two decimals, exported as it is (below).
    EXPECT_EQ(grid().text(0, 2), QStringLiteral("ACC"));
    EXPECT_EQ(grid().text(0, 6), QStringLiteral("0.30"));
    EXPECT_EQ(grid().text(0, 7), QStringLiteral("0"));
    // The instrument is the first three letters of FUTIDX, cut by the query.
    EXPECT_EQ(grid().text(1, 1), QStringLiteral("FUT"));
    EXPECT_EQ(grid().text(1, 2), QStringLiteral("NIFTY"));
    EXPECT_EQ(grid().text(1, 3), QStringLiteral("28-07-2022"));
    EXPECT_EQ(grid().text(1, 6), QStringLiteral("5.00"));
    EXPECT_EQ(grid().text(2, 2), QStringLiteral("Total:-"));
    EXPECT_EQ(grid().text(2, 6), QStringLiteral("5.30"));
    EXPECT_TRUE(grid().style(2, 1).bold);
    EXPECT_TRUE(grid().style(2, 7).bold);
    EXPECT_FALSE(grid().style(1, 6).bold);

    // A header click sorts the contracts; "Total:-" stays last and the header rows on top.
    auto symbols = [this] {
        QStringList names;
        for (int r = 0; r < grid().rowCount(); ++r) names << grid().text(r, 2);
        return names;
    };
    // Symbol up, symbol down, P&L up, P&L down (unpinned, the total would lead twice).
    const struct {
        int column;
        QStringList order;
    } clicks[] = {{2, {"ACC", "NIFTY", "Total:-"}},
                  {2, {"NIFTY", "ACC", "Total:-"}},
                  {6, {"ACC", "NIFTY", "Total:-"}},
                  {6, {"NIFTY", "ACC", "Total:-"}}};
    for (const auto& click : clicks) {
        // Emits what a real click on the column header would. A second click on the same column
        // reverses the order, and moving to another column starts upwards again.
        emit window->positionGrid->horizontalHeader()->sectionClicked(click.column);
        EXPECT_EQ(symbols(), click.order);
        EXPECT_EQ(header(0, 2), QStringLiteral("Symbol"));
        EXPECT_EQ(grid().text(2, 6), QStringLiteral("5.30"));
        EXPECT_TRUE(grid().style(2, 6).bold);
    }

    if (isSqlite()) {
        window->resize(1400, 900);
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("/tmp/expiry-window.png")));
    }

    // Both exports, twice: the second replaces the first.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        messages.clear();
        window->csvButton->click();
        window->xlsButton->click();
        const QString csv = QDir(folder.path()).filePath(QStringLiteral("REPORT.CSV"));
        const QString xlsx = QDir(folder.path()).filePath(QStringLiteral("REPORT.xlsx"));
        ASSERT_EQ(messages.texts(),
                  (QStringList{QStringLiteral("File Exported in ") + QDir::toNativeSeparators(csv),
                               QStringLiteral("File Exported in ") + QDir::toNativeSeparators(xlsx)}));
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[0], "Ins,Symbol,Expdt,Strk,OpType,PL,Net\r");
        EXPECT_EQ(lines[1], ",,,,,,Qty\r");
        EXPECT_EQ(lines[2], ",,,,,,\r");
        // Three header rows and two lines come before the total, in both passes. The total has no
        // quantity, hence the empty last field, and it is written as 5.3 although the grid shows
        // 5.30.
        EXPECT_EQ(lines[5], ",Total:-,,,,5.3,\r");
        EXPECT_GT(QFileInfo(xlsx).size(), 0);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "no scratch file is left";
        window->symbolSummaryCheck->setChecked(true);  // the second pass exports the symbol rows
        window->viewButton->click();
    }

    // A folder that cannot be written: one error, no success message.
    messages.clear();
    // The parent folder does not exist either, so the file cannot be created.
    window->setOutputFolder(folder.filePath(QStringLiteral("missing/deeper")));
    window->csvButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::Critical);
}

TEST_P(MultiNetposTest, ScripWisePlWithoutTradesShowsTheHeaderOnlyAndRefusesABadDate) {
    window->scripPlOption->setChecked(true);
    window->viewButton->click();
    EXPECT_TRUE(messages.messages.empty());
    // Without trades there is no total to show, so not even the "Total:-" row appears.
    EXPECT_EQ(grid().rowCount(), 0);
    EXPECT_EQ(header(0, 6), QStringLiteral("PL"));

    window->priceDateBox->setText(QStringLiteral("21/07/2022x"));
    window->viewButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Date"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));

    // A failing statement: one message with the database's reason, the header rows alone.
    messages.clear();
    // The date has to be emptied first, or the bad one would be refused before any statement ran.
    // With no date the prices are not read at all, so the first statement to fail is the read of
    // the trades, which joins the dropped table.
    window->priceDateBox->clear();
    db().exec(QStringLiteral("drop table sysadm.PARTYMST"));
    window->viewButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("PARTYMST"), Qt::CaseInsensitive))
        << messages.messages[0].text.toStdString();
    EXPECT_EQ(grid().rowCount(), 0);
    EXPECT_EQ(header(0, 2), QStringLiteral("Symbol"));
}

TEST_P(MultiNetposTest, ExitDiscardsTheWindow) {
    window->exitButton->click();
    // Deferred deletion waits for an event loop, which a test does not have, so the pending
    // deletion is carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // The registry must have forgotten the window as well; a stale entry would point to a deleted
    // object.
    EXPECT_EQ(registry.find(ui::WindowRegistry::keyOf<ExpiryNetPositionWindow>()), nullptr);
}

BRENIT_DATABASE_TEST_SUITE(MultiNetposTest);

}  // namespace
