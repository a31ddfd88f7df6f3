// The client detail: the position per contract with its option rule, the symbol margins, the
// totals rows, the export and the hand-off of a margin row to the calculator.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <utility>

#include "core/db/query.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "monitor/clientdetail.h"
#include "monitor/ui/clientdetailwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

using core::Decimal;
using monitor::ClientDetailWindow;
using monitor::ClientPositionParams;
using monitor::ClientPositionRow;

namespace {

// The same day as gCurDate in SetUpDatabase, as kYesterday is the same day as gPClosDate; change
// each pair together.
const QDate kToday(2022, 7, 28);
const QDate kYesterday(2022, 7, 27);

// One row of sysadm.fotrnmast; an empty text is NULL.
struct Trade {
    const char* client;
    const char* contract;  // SECURITYNAME
    const char* symbol;
    QDate expiry;
    const char* strike;
    const char* optionType;
    const char* status;
    const char* qty;
    const char* price;
    QDate tradeDate = kToday;
};

// Fixture with empty trade, price and margin tables, helpers that insert one row each, and readers
// for the positions and the window's grids. The settings are process-wide variables in
// functions::, which single tests overwrite before they read.
class ClientDetailTest : public testsupport::DatabaseTest {
protected:
    // Starts each test with the option rule N/SAMEDAY. The dates are held as dd-MM-yyyy text, the
    // form in which the expiry is expected back too.
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fodailypriceTable(), schema::symbolmarginTable()});
        functions::gCurDate = QStringLiteral("28-07-2022");
        functions::gPClosDate = QStringLiteral("27-07-2022");
        functions::gOptPl = QStringLiteral("SAMEDAY");
        functions::gOptPlClient = QStringLiteral("N");
    }

    // The instrument type is cut from the contract name, so a name must begin with its six
    // letters: OPTIDXNIFTY28JUL2022 is stored as OPTIDX. The sign of the quantity gives the side,
    // a negative one being a sale; status 13 marks the quantity brought forward and 11 a trade of
    // the day.
    void trade(const Trade& t) {
        const QString contract = QString::fromLatin1(t.contract);
        db().exec(QStringLiteral(
                      "insert into sysadm.fotrnmast (CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, SYMBOL, "
                      "EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADESTATUS, TRN_QTY, TRADEPRICE, TRADE_DATE) "
                      "values (:c, :n, :i, :s, :e, :k, :o, :st, :q, :p, :d)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(t.client)},
                   {QStringLiteral(":n"), contract},
                   {QStringLiteral(":i"), contract.left(6)},
                   {QStringLiteral(":s"), QString::fromLatin1(t.symbol)},
                   {QStringLiteral(":e"), t.expiry},
                   {QStringLiteral(":k"), QString::fromLatin1(t.strike)},
                   {QStringLiteral(":o"), QString::fromLatin1(t.optionType)},
                   {QStringLiteral(":st"), QString::fromLatin1(t.status)},
                   {QStringLiteral(":q"), QString::fromLatin1(t.qty)},
                   {QStringLiteral(":p"), QString::fromLatin1(t.price)},
                   {QStringLiteral(":d"), t.tradeDate}});
    }
    // Inserts one closing price. The option type matters for options but not for futures, so the
    // tests also use this to plant a price under a type the contract does not have.
    void price(const QDate& date, const char* contract, const char* strike, const char* optionType,
               const char* close) {
        db().exec(QStringLiteral(
                      "insert into sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE) "
                      "values (:w, :n, :k, :o, :c)"),
                  {{QStringLiteral(":w"), date},
                   {QStringLiteral(":n"), QString::fromLatin1(contract)},
                   {QStringLiteral(":k"), QString::fromLatin1(strike)},
                   {QStringLiteral(":o"), QString::fromLatin1(optionType)},
                   {QStringLiteral(":c"), QString::fromLatin1(close)}});
    }
    // The exposure is stored in MTMVALUE. An empty span or exposure stands for NULL, as in Trade.
    void margin(const char* client, const char* symbol, const char* span, const char* exposure) {
        db().exec(QStringLiteral("insert into sysadm.symbolmargin (CLIENTCD, SYMBOL, SPAN, MTMVALUE) "
                                 "values (:c, :s, :p, :m)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(client)},
                   {QStringLiteral(":s"), QString::fromLatin1(symbol)},
                   {QStringLiteral(":p"), QString::fromLatin1(span)},
                   {QStringLiteral(":m"), QString::fromLatin1(exposure)}});
    }
    // n futures contracts of client C1, one trade each.
    void futures(int n) {
        for (int i = 0; i < n; ++i) {
            // Trade keeps bare pointers, so the name must stay in a local until trade() returns.
            // Skipping its first six letters gives the symbol: FUTSTKS2 has the symbol S2.
            const QByteArray name = QStringLiteral("FUTSTKS%1").arg(i).toLatin1();
            trade({"C1", name.constData(), name.constData() + 6, kToday, "", "", "11", "10", "100"});
        }
    }
    // The parameters are built from the globals at each call, so a test can change a setting and
    // call again without any other reset.
    QList<ClientPositionRow> positions(bool openOnly = false) {
        return monitor::readClientPositions(
            db(), ClientPositionParams::fromGlobals(QStringLiteral("C1"), openOnly));
    }
    // Returns a window already loaded, so the rows must be inserted first; rows added later show
    // only after another load(). Exports go to the temporary folder.
    std::unique_ptr<ClientDetailWindow> window(const QString& client = QStringLiteral("C1")) {
        auto w = std::make_unique<ClientDetailWindow>(db(), client);
        w->setOutputFolder(output.path());
        w->load();
        return w;
    }
    // Reads the cells as displayed, so expectations must include the digit grouping and decimals,
    // and a NULL is an empty string.
    static QStringList row(const ui::GridView* grid, int r) {
        QStringList cells;
        for (int c = 0; c < grid->grid()->columnCount(); ++c) cells << grid->grid()->text(r, c);
        return cells;
    }

    testsupport::RestoreGlobals globals;
    testsupport::MessageRecorder messages;
    QTemporaryDir output;
};

TEST_P(ClientDetailTest, GridsKeepTheirBlankRowsAndTotalsInTheLastRow) {
    const struct {
        int positions;
        int margins;
        int positionRows;
        // A grid has room for its rows, a blank one and the totals, but never shrinks below 8 rows
        // for positions or 9 for margins. So 6 positions fill exactly 8 rows and 7 need 9; 7
        // margins fill 9 and 8 need 10.
        int marginRows;
    } cases[] = {{0, 0, 8, 9}, {6, 7, 8, 9}, {7, 8, 9, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.positions);
        // All cases share one database, so the rows of the case before must go, or the quantities
        // and row counts would add up.
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        db().exec(QStringLiteral("delete from sysadm.symbolmargin"));
        futures(c.positions);
        for (int i = 0; i < c.margins; ++i) {
            const QByteArray symbol = QStringLiteral("S%1").arg(i).toLatin1();
            margin("C1", symbol.constData(), "100", "10.5");
        }
        auto w = window();
        ASSERT_EQ(w->positionGrid->grid()->rowCount(), c.positionRows);
        ASSERT_EQ(w->marginGrid->grid()->rowCount(), c.marginRows);
        const int last = c.positionRows - 1;
        EXPECT_TRUE(w->positionGrid->grid()->isEmpty(last - 1, 0)) << "a blank row before the totals";
        // Each futures() contract buys 10 at 100, so 6 of them give 60 and -6,000.00. No closing
        // price exists, which leaves the MTM equal to the net value. The text built for the value
        // holds below 100 contracts, where a further grouping comma would be due.
        const QString qty = QString::number(10 * c.positions);
        // The net value and MTM (-1000 a contract) with their digits grouped and two decimals.
        const QString value =
            c.positions ? QStringLiteral("-%1,000.00").arg(c.positions) : QStringLiteral("0.00");
        EXPECT_EQ(row(w->positionGrid, last),
                  (QStringList{"", "", "", "", "0", qty, "0", qty, value, "", value}));
        // These sums are formatted without grouping, which matches the grid only below 1,000: 8
        // margins give 800.00, 84.00 and 884.00.
        const QString span = QString::number(100 * c.margins, 'f', 2);
        const QString exposure = QString::number(10.5 * c.margins, 'f', 2);
        const QString total = QString::number(110.5 * c.margins, 'f', 2);
        EXPECT_EQ(row(w->marginGrid, c.marginRows - 1), (QStringList{"", span, exposure, total}));
        EXPECT_TRUE(w->marginGrid->grid()->isEmpty(c.marginRows - 2, 0)) << "a blank row before the totals";
    }
}

// MTM is the net quantity times the closing rate plus the net value. The quantity is 50 + 25 - 10
// = 65, so a close of 115.05 gives 7478.25 - 6545 = 933.25, and the previous close of 90 gives
// 5850 - 6545 = -695. With no price the rate is 0 and the net value alone remains.
TEST_P(ClientDetailTest, FutureFiguresFromTheCloseOfTheDayElseThePreviousElseZero) {
    trade({"C1", "FUTIDXNIFTY28JUL2022", "NIFTY", kToday, "", "XX", "13", "50", "100"});
    trade({"C1", "FUTIDXNIFTY28JUL2022", "NIFTY", kToday, "", "XX", "11", "25", "110"});
    trade({"C1", "FUTIDXNIFTY28JUL2022", "NIFTY", kToday, "", "XX", "11", "-10", "120.5"});
    // Another client's trade in the same contract: if it were counted, every quantity below would
    // be off by 999.
    trade({"C2", "FUTIDXNIFTY28JUL2022", "NIFTY", kToday, "", "XX", "11", "999", "1"});
    const struct {
        const char* name;
        const char* today;      // close of the business date ("": no row)
        const char* yesterday;  // of the previous closing date
        QString pClosDate;
        const char* closRate;
        const char* mtm;
    } cases[] = {
        {"close of the day", "115.05", "90", "27-07-2022", "115.05", "933.25"},
        {"previous close", "", "90", "27-07-2022", "90", "-695"},
        {"no price", "", "", "27-07-2022", "0", "-6545"},
        {"no previous closing date", "", "90", "", "0", "-6545"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from sysadm.fodailyprice"));
        if (*c.today) price(kToday, "FUTIDXNIFTY28JUL2022", "", "PE", c.today);  // any option type
        // FX differs from the trades' XX, so the fallback price too must be found without
        // comparing option types.
        if (*c.yesterday) price(kYesterday, "FUTIDXNIFTY28JUL2022", "", "FX", c.yesterday);
        functions::gPClosDate = c.pClosDate;
        const auto rows = positions();
        ASSERT_EQ(rows.size(), 1);
        const ClientPositionRow& r = rows[0];
        EXPECT_EQ(r.symbol, QStringLiteral("NIFTY"));
        EXPECT_EQ(r.expiry, QStringLiteral("28-07-2022"));
        EXPECT_EQ(r.strike, Decimal(0));
        EXPECT_EQ(r.optionType, QStringLiteral("XX"));
        EXPECT_EQ(r.bfQty, Decimal(50));
        EXPECT_EQ(r.buyQty, Decimal(25));
        EXPECT_EQ(r.saleQty, Decimal(10));
        EXPECT_EQ(r.netQty, Decimal(65));
        EXPECT_EQ(r.netValue, *Decimal::parse("-6545"));  // -(5000 + 2750 - 1205)
        EXPECT_EQ(r.closRate, *Decimal::parse(c.closRate));
        EXPECT_EQ(r.mtm, *Decimal::parse(c.mtm));
    }
}

TEST_P(ClientDetailTest, ContractsOfTheDayAndOpenOnlyTheNonZero) {
    // Bought at 100 and sold at 105, 10 each: the net quantity is 0 and the net value -(1000 -
    // 1050) = 50, which is the realised result. Open-only leaves this contract out for its zero
    // quantity, not for its result.
    trade({"C1", "FUTSTKACC28JUL2022", "ACC", kToday, "", "", "11", "10", "100"});
    trade({"C1", "FUTSTKACC28JUL2022", "ACC", kToday, "", "", "11", "-10", "105"});  // closed in the day
    // Expires after the business date and has no price, so its MTM is the bare cost, -(5 x 500) =
    // -2500.
    trade({"C1", "FUTSTKSBIN25AUG2022", "SBIN", QDate(2022, 8, 25), "", "", "11", "5", "500"});
    trade({"C1", "FUTSTKINFY27JUL2022", "INFY", kYesterday, "", "", "11", "5", "1500"});  // expired
    trade(
        {"C1", "FUTSTKTCS28JUL2022", "TCS", kToday, "", "", "11", "5", "3000", QDate(2022, 7, 29)});  // later
    QStringList all;
    for (const auto& r : positions())
        all << r.symbol + QLatin1Char('=') + QString::fromStdString(r.mtm.toShortString());
    EXPECT_EQ(all, (QStringList{"ACC=50", "SBIN=-2500"})) << "the closed contract shows its realised result";
    QStringList open;
    for (const auto& r : positions(true)) open << r.symbol;
    EXPECT_EQ(open, (QStringList{"SBIN"}));

    // ACC holds row 0 until the box is ticked, so SBIN moving up from row 1 shows that the filter
    // reached the query. The row count stays at the minimum of 8.
    auto w = window();
    EXPECT_EQ(w->positionGrid->grid()->text(1, 0), QStringLiteral("SBIN"));
    w->openOnlyCheck->click();
    EXPECT_EQ(w->positionGrid->grid()->text(0, 0), QStringLiteral("SBIN")) << "ticking reloads";
    EXPECT_EQ(w->positionGrid->grid()->rowCount(), 8);
}

// The full figure covers the opening position and the day's trades: 50 at 200 and 25 at 150,
// closing at 180, give 75 x 180 - 13750 = -250. Under Y, a long opening position at a loss is left
// out, and the day's trades alone give 25 x (180 - 150) = 750. Under N/SAMEDAY only the premium of
// the day counts, -(25 x 150) = -3750, whatever the close.
TEST_P(ClientDetailTest, OptionsFollowTheClientOptionRule) {
    const struct {
        const char* name;
        const char* optPlClient;
        const char* optPl;
        const char* bfQty;   // the opening position at 200 ("": none)
        const char* buyQty;  // a trade of the day at 150 ("": none)
        const char* close;
        const char* mtm;
    } cases[] = {
        {"Y: long BF at a loss shows the day's trades", "Y", "SAMEDAY", "50", "25", "180", "750"},
        {"Y: long BF at a profit, full", "Y", "DAILYMTM", "50", "25", "250", "5000"},
        {"Y: short BF, full", "Y", "SAMEDAY", "-50", "25", "180", "1750"},
        {"Y: no BF, full", "Y", "SAMEDAY", "", "25", "180", "750"},
        {"N/SAMEDAY: premium of the day", "N", "SAMEDAY", "50", "25", "180", "-3750"},
        {"N/SAMEDAY: BF only gives 0", "N", "SAMEDAY", "50", "", "180", "0"},
        {"N/DAILYMTM: full", "N", "DAILYMTM", "50", "25", "180", "-250"},
        {"N/DAILYMTM: BF only", "N", "DAILYMTM", "50", "", "180", "-1000"},
        {"lower case is no setting", "y", "SAMEDAY", "50", "25", "180", "-250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        db().exec(QStringLiteral("delete from sysadm.fodailyprice"));
        const char* contract = "OPTIDXNIFTY28JUL2022";
        if (*c.bfQty) trade({"C1", contract, "NIFTY", kToday, "16000", "CE", "13", c.bfQty, "200"});
        if (*c.buyQty) trade({"C1", contract, "NIFTY", kToday, "16000", "CE", "11", c.buyQty, "150"});
        // Same contract, day and strike as the real price. Matching without the option type could
        // return a rate of 1, which the check on closRate would catch.
        price(kToday, contract, "16000", "PE", "1");  // another option type: not its price
        price(kToday, contract, "16000", "CE", c.close);
        functions::gOptPlClient = QString::fromLatin1(c.optPlClient);
        functions::gOptPl = QString::fromLatin1(c.optPl);
        const auto rows = positions();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].closRate, *Decimal::parse(c.close));
        EXPECT_EQ(rows[0].optionType, QStringLiteral("CE"));
        EXPECT_EQ(rows[0].strike, Decimal(16000));
        EXPECT_EQ(rows[0].mtm, *Decimal::parse(c.mtm));
    }
}

// A NULL is shown as an empty cell but added as zero, in the row's total as in the column's: the
// spans 1000.10 and 70 make 1,070.10. The rows are expected in the order they were inserted, not
// by symbol, and the row of C2 must add nothing.
TEST_P(ClientDetailTest, MarginsCountANullAsZero) {
    margin("C1", "NIFTY", "1000.10", "200.20");
    margin("C1", "ACC", "", "50");
    margin("C1", "SBIN", "70", "");
    margin("C2", "TCS", "9", "9");
    auto w = window();
    // Two decimals in every money column, the totals too.
    EXPECT_EQ(row(w->marginGrid, 0), (QStringList{"NIFTY", "1,000.10", "200.20", "1,200.30"}));
    EXPECT_EQ(row(w->marginGrid, 1), (QStringList{"ACC", "", "50.00", "50.00"}));
    EXPECT_EQ(row(w->marginGrid, 2), (QStringList{"SBIN", "70.00", "", "70.00"}));
    EXPECT_EQ(row(w->marginGrid, 8), (QStringList{"", "1,070.10", "250.20", "1,320.30"}));
    // On SQLite alone the window is also rendered to a picture to look at; only that the picture
    // exists and can be saved is checked. The second load() is needed because the futures are
    // added after window() has loaded.
    if (isSqlite()) {
        futures(3);
        w->load();
        w->setWindowState(Qt::WindowNoState);
        w->resize(1200, 700);
        w->show();
        const QImage shot = w->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("/tmp/report-clientdetail.png")));
    }
    EXPECT_TRUE(messages.messages.empty());
}

// The tables hold rows of C1, so blank grids for an empty client show that it selects nothing, not
// everybody. The margin totals still stand in the last row, as 0.00.
TEST_P(ClientDetailTest, CaptionsAndAnEmptyClient) {
    futures(2);
    margin("C1", "S0", "1", "1");
    auto w = window(QString());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Client Position & Margin Detail"));
    EXPECT_EQ(w->positionCaption->text(), QStringLiteral(" Client Position: "));
    EXPECT_EQ(w->marginCaption->text(), QStringLiteral("Client's Symbol Wise Margin: "));
    EXPECT_EQ(w->positionGrid->grid()->rowCount(), 8);
    EXPECT_TRUE(w->positionGrid->grid()->isEmpty(0, 0));
    EXPECT_EQ(row(w->marginGrid, 8), (QStringList{"", "0.00", "0.00", "0.00"}));
    auto named = window(QStringLiteral("C1"));
    EXPECT_EQ(named->positionCaption->text(), QStringLiteral(" Client Position: C1"));
    EXPECT_EQ(named->marginCaption->text(), QStringLiteral("Client's Symbol Wise Margin: C1"));
    // Pasted into the SQL text, this name would end the literal early and the query would fail
    // with a message.
    auto quoted = window(QStringLiteral("O'NEIL"));
    EXPECT_TRUE(messages.messages.empty()) << "a quote is a value, not SQL";
}

// On a 1366 x 768 screen the symbol-wise margins stand beside the positions as tall as the
// window, every column whole, a long figure and its total included; the positions take the width
// left over.
TEST_P(ClientDetailTest, BothGridsUseALaptopScreen) {
    futures(3);
    // Both rows carry ten-digit amounts so that the totals row holds the widest text: 2 x
    // (1234567890.25 + 987654321.50) = 4444444423.50, grouped below in lakhs and crores.
    margin("C1", "NIFTY", "1234567890.25", "987654321.50");
    margin("C1", "BANKNIFTY", "1234567890.25", "987654321.50");
    auto w = window();
    // A maximised window would not take the size given to resize(), so that state is cleared
    // first.
    w->setWindowState(Qt::WindowNoState);
    const QSize room(1350, 720);  // the screen less a taskbar and the window's frame
    w->resize(room);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // the layouts settle

    const ui::GridView& margins = *w->marginGrid;
    const int last = margins.grid()->rowCount() - 1;
    ASSERT_EQ(margins.grid()->text(last, 3), QStringLiteral("4,44,44,44,423.50"));
    // Qt's styles keep this margin on both sides of a cell's text, hence twice the value below.
    // Comparing the column with the bare text width would let through columns that end in an
    // ellipsis.
    const int cellMargin = margins.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &margins) + 1;
    int columns = 0;
    for (int c = 0; c < margins.grid()->columnCount(); ++c) {
        SCOPED_TRACE(c);
        columns += margins.columnWidth(c);
        EXPECT_GE(margins.columnWidth(c), margins.horizontalHeader()->sectionSizeHint(c))
            << "its caption whole";
        for (int r = 0; r <= last; ++r)
            EXPECT_GE(margins.columnWidth(c),
                      margins.fontMetrics().horizontalAdvance(margins.grid()->text(r, c)) + 2 * cellMargin)
                << r;
    }
    // Wide columns alone are not enough: their sum must also fit the viewport, or the last one
    // could be reached only by scrolling.
    EXPECT_LE(columns, margins.viewport()->width()) << "no column cut at the right";
    // Stacked one above the other, the two grids could not both pass half the height, so this
    // holds the margins to their place at the side.
    EXPECT_GT(margins.height(), room.height() / 2);
    EXPECT_GT(w->positionGrid->width(), margins.width());
    EXPECT_GT(w->positionGrid->width() + margins.width(), room.width() * 9 / 10) << "no width left empty";
    // A layout does not let a window shrink below its minimum, so a larger hint would push it off
    // the screen whatever size is asked for.
    EXPECT_LE(w->minimumSizeHint().width(), room.width());
    EXPECT_LE(w->minimumSizeHint().height(), room.height());
}

TEST_P(ClientDetailTest, AMarginRowWithASymbolGoesToTheCalculator) {
    // The fixed date lies months after the business date of 28-07-2022, so the date in the signal
    // shows which of the two was used.
    testsupport::FixedClock clock{QDateTime(QDate(2023, 1, 5), QTime(10, 0))};
    margin("C1", "NIFTY", "10", "1");
    auto w = window();
    QSignalSpy chosen(w.get(), &ClientDetailWindow::marginSymbolChosen);
    // With one margin the grid has 9 rows: data in row 0, blanks, and the totals in row 8. Neither
    // a blank row nor the totals has a symbol, so the signal must stay silent for both.
    w->marginRowClicked(1, 8);  // the totals row
    w->marginRowClicked(0, 3);  // a blank row
    EXPECT_EQ(chosen.count(), 0);
    // Emitting the grid's own signal tests the connection to marginRowClicked as well as the
    // handler. The click is on an amount, yet the symbol of that row is sent.
    emit w->marginGrid->cellClicked(0, 2);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0], (QVariantList{"NIFTY", "C1", "05-01-2023"}))
        << "the computer's date, not the business date";
}

TEST_P(ClientDetailTest, ExportWritesThePositionWithItsTotalsAndReportsTheOutcome) {
    futures(2);
    auto w = window();
    w->exportPosition();
    const QString path = output.filePath(QStringLiteral("Position.xlsx"));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Client Net Position Exported to ") + path);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An .xlsx file is a ZIP archive, and those begin with the letters PK; this tells a real
    // workbook from an empty or plain text file.
    EXPECT_TRUE(file.read(2) == "PK");

    messages.clear();
    // The export does not create a missing folder, so this path makes the write fail. The messages
    // were cleared first, so the one counted next belongs to this attempt.
    w->setOutputFolder(output.filePath(QStringLiteral("no/such/folder")));
    w->exportPosition();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error")) << "a failed export says so";
}

TEST_P(ClientDetailTest, AFailingQueryGivesOneMessageAndBlankGrids) {
    futures(3);
    // Only the margin query loses its table. The grid keeps its minimum of 9 rows, all the same as
    // for a client without margins, and the failure must not stop the positions from loading.
    db().exec(QStringLiteral("drop table sysadm.symbolmargin"));
    auto w = window();
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(w->marginGrid->grid()->rowCount(), 9);
    EXPECT_TRUE(w->marginGrid->grid()->isEmpty(0, 0));
    EXPECT_EQ(w->positionGrid->grid()->text(2, 0), QStringLiteral("S2"))
        << "the position grid is filled still";
}

// Opened modally over the desk, it gives the desk back with Esc as with its Close button.
TEST_P(ClientDetailTest, EscAndTheCloseButtonCloseIt) {
    const std::pair<const char*, std::function<void(ClientDetailWindow&)>> ways[] = {
        {"Esc", [](ClientDetailWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Close", [](ClientDetailWindow& w) { QTest::mouseClick(w.exitButton, Qt::LeftButton); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        // Each way gets a window of its own, since the one before is closed already.
        auto w = window();
        ASSERT_NE(w->exitButton, nullptr);
        EXPECT_EQ(w->exitButton->text(), QStringLiteral("Close (Esc)"));
        w->show();
        w->activateWindow();
        // Qt matches shortcuts against the active window, so an Esc sent before activation could
        // be missed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        close(*w);
        // The unique_ptr still owns the closed window, so closing must only hide it; a window that
        // deleted itself on close would leave this pointer dangling.
        EXPECT_FALSE(w->isVisible());
    }
}

BRENIT_DATABASE_TEST_SUITE(ClientDetailTest);

}  // namespace
