// The per-lot margin table: its figures from the lot size, the underlying's price, the futures
// risk rows and the exposure rate; which underlyings it lists; and its window (the expiry list,
// Show, the keys, Print and the export).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "margin/reports/spanper.h"
#include "margin/ui/spanperlotwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"
#include "testsupport/restore.h"

namespace {

const QDate kJul(2022, 7, 28);
const QDate kAug(2022, 8, 25);

class SpanPerTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fomtmperTable(), schema::repcatParamFileTable()});
    }
    ~SpanPerTest() override { margin::SpanPerLotWindow::setPrinterChooser({}); }

    void underlying(const QString& symbol, const QVariant& lotSize, const QString& rate) {
        db().exec(
            QStringLiteral(
                "insert into sysadm.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER) values (:s, :l, :m)"),
            {{QStringLiteral(":s"), symbol}, {QStringLiteral(":l"), lotSize}, {QStringLiteral(":m"), rate}});
    }
    // The underlying's price row (OPT, no expiry).
    void price(const QString& symbol, const QString& value) {
        db().exec(QStringLiteral("insert into system.repcat$_param_file (SYMBOL, INDEXTYPE, PRICE) "
                                 "values (:s, 'OPT', :p)"),
                  {{QStringLiteral(":s"), symbol}, {QStringLiteral(":p"), value}});
    }
    // A futures risk row: the sixteen values of one unit, `worst` in scenario `at`, `rest` elsewhere.
    void risk(const QString& symbol, const QDate& expiry, const QString& worst, const QString& rest,
              int at = 6, const QString& instrumentType = {}) {
        QString columns;
        QString values;
        db::Binds binds{{QStringLiteral(":s"), symbol},
                        {QStringLiteral(":e"), expiry},
                        {QStringLiteral(":t"), instrumentType}};
        for (int i = 1; i <= 16; ++i) {
            const QString name = QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
            columns += QStringLiteral(", ") + name;
            values += QStringLiteral(", :") + name;
            binds << std::pair{QLatin1Char(':') + name, QVariant(i == at ? worst : rest)};
        }
        db().exec(QStringLiteral("insert into system.repcat$_param_file (SYMBOL, INDEXTYPE, EXPDATE, "
                                 "INSTRUMENT_TYPE%1) values (:s, 'FUT', :e, :t%2)")
                      .arg(columns, values),
                  binds);
    }

    static QStringList texts(const margin::PerLotRow& row) {
        const auto t = [](const core::Decimal& d) {
            return d.isNull() ? QStringLiteral("-") : QString::fromStdString(d.toShortString());
        };
        return {row.symbol,         t(row.lotSize),     t(row.price),           t(row.span),
                t(row.spanPercent), t(row.exposure),    t(row.exposurePercent), t(row.totalPercent),
                t(row.totalMargin), t(row.spanPerShare)};
    }
    static QStringList gridRow(const margin::SpanPerLotWindow& w, int row) {
        QStringList cells;
        for (int c = 0; c < w.marginGrid->grid()->columnCount(); ++c)
            cells << w.marginGrid->grid()->text(row, c);
        return cells;
    }
    static int filledRows(const margin::SpanPerLotWindow& w) {
        int filled = 0;
        for (int r = 0; r < w.marginGrid->grid()->rowCount(); ++r)
            filled += w.marginGrid->grid()->isEmpty(r, 0) ? 0 : 1;
        return filled;
    }
    std::unique_ptr<margin::SpanPerLotWindow> window() {
        auto w = std::make_unique<margin::SpanPerLotWindow>(db());
        w->setOutputFolder(output.path());
        return w;
    }

    QTemporaryDir output;
    testsupport::MessageRecorder messages;
};

TEST_P(SpanPerTest, FiguresOfOneLot) {
    const struct {
        const char* name;
        const char* symbol;
        int lot;
        const char* price;
        const char* rate;
        const char* worst;  // a unit's value in the worst scenario
        const char* rest;
        QStringList row;  // Symbol .. Span per Share ("-": empty)
    } cases[] = {
        {"worked lot",
         "AAA",
         50,
         "18000",
         "3",
         "1200",
         "-300",
         {"AAA", "50", "18000", "60000", "6.67", "27000", "3", "9.67", "87000", "1740"}},
        {"all gains: a negative span",
         "BBB",
         100,
         "500",
         "5",
         "-2",
         "-7",
         {"BBB", "100", "500", "-200", "-0.4", "2500", "5", "4.6", "2300", "23"}},
        {"halves go to the even digit",
         "CCC",
         1,
         "800",
         "0.5",
         "1",
         "0",
         {"CCC", "1", "800", "1", "0.12", "4", "0.5", "0.62", "5", "5"}},
        {"lot size 0: no percentage, no per share",
         "DDD",
         0,
         "100",
         "2",
         "10",
         "1",
         {"DDD", "0", "100", "0", "-", "0", "2", "-", "0", "-"}},
        {"a later symbol still shown",
         "EEE",
         10,
         "250.5",
         "4",
         "12.345678",
         "3",
         {"EEE", "10", "250.5", "123.45678", "4.93", "100.2", "4", "8.93", "223.65678", "22.37"}},
        // Span per Share is an amount to two decimals: a half goes away from zero.
        {"per share: a half rounds up",
         "FFF",
         8,
         "100",
         "0.5",
         "0.625",
         "0",
         {"FFF", "8", "100", "5", "0.62", "4", "0.5", "1.12", "9", "1.13"}},
        {"per share: a negative half rounds down",
         "GGG",
         8,
         "100",
         "0.5",
         "-1.625",
         "-7",
         {"GGG", "8", "100", "-13", "-1.62", "4", "0.5", "-1.12", "-9", "-1.13"}},
    };
    for (const auto& c : cases) {
        const QString symbol = QString::fromLatin1(c.symbol);
        underlying(symbol, c.lot, QString::fromLatin1(c.rate));
        price(symbol, QString::fromLatin1(c.price));
        risk(symbol, kJul, QString::fromLatin1(c.worst), QString::fromLatin1(c.rest));
    }
    const QList<margin::PerLotRow> rows = margin::readPerLot(db(), kJul);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(texts(rows[qsizetype(i)]), cases[i].row);
    }
}

TEST_P(SpanPerTest, OnlyUnderlyingsWithARiskRowOfTheExpiryAndAPriceAreListed) {
    const struct {
        const char* symbol;
        bool priced;
        const char* priceValue;
        QDate expiry;
        const char* instrumentType;
    } rows[] = {
        {"ZED", true, "10", kJul, ""},          // listed
        {"NORISK", true, "10", kAug, ""},       // a risk row of another expiry only
        {"NOPRICE", false, "", kJul, ""},       // no price row
        {"ZEROPRICE", true, "0", kJul, ""},     // a price of 0
        {"TYPED", true, "10", kJul, "FUTIDX"},  // an instrument type on the risk row
        {"ALPHA", true, "20", kJul, ""},        // listed, before ZED
    };
    for (const auto& r : rows) {
        const QString symbol = QString::fromLatin1(r.symbol);
        underlying(symbol, 10, QStringLiteral("1"));
        if (r.priced) price(symbol, QString::fromLatin1(r.priceValue));
        risk(symbol, r.expiry, QStringLiteral("2"), QStringLiteral("1"), 1,
             QString::fromLatin1(r.instrumentType));
    }
    risk(QStringLiteral("NOTINLIST"), kJul, QStringLiteral("2"), QStringLiteral("1"));  // no FOMTMPER row
    price(QStringLiteral("NOTINLIST"), QStringLiteral("5"));
    QStringList symbols;
    for (const auto& row : margin::readPerLot(db(), kJul)) symbols << row.symbol;
    EXPECT_EQ(symbols, (QStringList{"ALPHA", "ZED"}));
}

TEST_P(SpanPerTest, TheExpiryListHoldsTheFirstFiveNiftyExpiriesTheNearMonthChosen) {
    const testsupport::Restore businessDate(functions::gCurDate, QStringLiteral("10-03-2022"));
    price(QStringLiteral("NIFTY"), QStringLiteral("18000"));  // its empty expiry is never listed
    auto w = window();
    EXPECT_EQ(w->expiryList->count(), 0);
    for (int m = 7; m >= 1; --m)
        risk(QStringLiteral("NIFTY"), QDate(2022, m, 28), QStringLiteral("1"), QStringLiteral("0"));
    risk(QStringLiteral("BANKNIFTY"), QDate(2022, 1, 1), QStringLiteral("1"), QStringLiteral("0"));
    risk(QStringLiteral("NIFTY"), QDate(2022, 1, 28), QStringLiteral("1"), QStringLiteral("0"));  // twice
    w = window();
    QStringList entries;
    for (int i = 0; i < w->expiryList->count(); ++i) entries << w->expiryList->itemText(i);
    EXPECT_EQ(entries,
              (QStringList{"28-Jan-2022", "28-Feb-2022", "28-Mar-2022", "28-Apr-2022", "28-May-2022"}));
    EXPECT_EQ(w->expiryList->currentText(), QStringLiteral("28-Mar-2022")) << "the near month";
}

// The near month the list chooses on opening: the first expiry on or after the business date.
TEST(SpanPerNearExpiry, TheFirstOnOrAfterTheBusinessDate) {
    const QList<QDate> expiries{kJul, kAug, QDate(2022, 9, 29)};
    const struct {
        const char* name;
        QList<QDate> expiries;
        QDate businessDate;
        int chosen;
    } cases[] = {
        {"BeforeTheFirst", expiries, QDate(2022, 7, 1), 0}, {"OnAnExpiryDay", expiries, kAug, 1},
        {"BetweenTwo", expiries, QDate(2022, 7, 29), 1},    {"AllPast", expiries, QDate(2022, 10, 1), 2},
        {"NoBusinessDate", expiries, QDate(), 0},           {"NoExpiry", {}, kJul, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(margin::perLotNearExpiry(c.expiries, c.businessDate), c.chosen);
    }
}

TEST_P(SpanPerTest, ShowEmptiesTheGridAndAMissingLotSizeStopsIt) {
    for (const char* s : {"NIFTY", "AAA", "BBB"}) {
        underlying(QString::fromLatin1(s), 50, QStringLiteral("3"));
        price(QString::fromLatin1(s), QStringLiteral("1000"));
        risk(QString::fromLatin1(s), kJul, QStringLiteral("10"), QStringLiteral("1"));
    }
    risk(QStringLiteral("NIFTY"), kAug, QStringLiteral("10"), QStringLiteral("1"));  // one symbol in August
    auto w = window();
    ASSERT_EQ(w->expiryList->count(), 2);
    w->expiryList->setCurrentIndex(0);
    w->showRows();
    EXPECT_EQ(filledRows(*w), 3);
    EXPECT_EQ(gridRow(*w, 0), (QStringList{"AAA", "50", "1000", "500.00", "1.00", "1,500.00", "3.00", "4.00",
                                           "2,000.00", "40.00"}));
    w->expiryList->setCurrentIndex(1);
    w->showRows();
    EXPECT_EQ(filledRows(*w), 1) << "a later expiry with fewer symbols leaves nothing of the first";
    EXPECT_EQ(w->marginGrid->grid()->text(0, 0), QStringLiteral("NIFTY"));
    EXPECT_TRUE(messages.messages.empty());

    underlying(QStringLiteral("NOLOT"), QVariant(), QStringLiteral("3"));
    w->showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Lotsize is Missing for some Symbol\nNOLOT"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(filledRows(*w), 0);
}

// A Show that lists nothing says why under the grid: no expiry to choose, none chosen, or none of
// the symbols has figures for the chosen one; a Show with rows hides the line.
TEST_P(SpanPerTest, AShowThatListsNothingSaysWhy) {
    auto w = window();
    w->showRows();
    EXPECT_EQ(w->emptyResultLine->text(),
              QStringLiteral("No Near Month Expiry to choose: the risk parameters hold no NIFTY expiry "
                             "(Imports > Risk Parametes Import)."));
    underlying(QStringLiteral("NIFTY"), 50, QStringLiteral("3"));
    price(QStringLiteral("NIFTY"), QStringLiteral("18000"));
    risk(QStringLiteral("NIFTY"), kJul, QStringLiteral("10"), QStringLiteral("1"));
    w = window();
    ASSERT_EQ(w->expiryList->count(), 1);
    const struct {
        const char* name;
        int chosen;
        QString line;  // empty: hidden
    } cases[] = {
        {"NoneChosen", -1, QStringLiteral("Choose a Near Month Expiry, then Show.")},
        {"Listed", 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->expiryList->setCurrentIndex(c.chosen);
        w->showRows();
        EXPECT_EQ(w->emptyResultLine->text(), c.line);
        EXPECT_EQ(w->emptyResultLine->isVisibleTo(w.get()), !c.line.isEmpty());
        EXPECT_EQ(filledRows(*w), c.line.isEmpty() ? 1 : 0);
    }
    // An expiry none of the symbols has a risk row of.
    db().exec(QStringLiteral("delete from system.repcat$_param_file where INDEXTYPE = 'FUT'"));
    w->showRows();
    EXPECT_EQ(w->emptyResultLine->text(),
              QStringLiteral("No symbol of SYSADM.FOMTMPER has a futures risk row of 28-Jul-2022 and an "
                             "underlying price."));
    EXPECT_TRUE(w->emptyResultLine->isVisibleTo(w.get()));
    EXPECT_TRUE(messages.messages.empty());
}

// The refusal names the symbols without a lot size: each once, in order, at most twenty.
TEST_P(SpanPerTest, AMissingLotSizeNamesItsSymbols) {
    struct Case {
        const char* name;
        int symbols;       // without a lot size, named S01, S02, ...
        int listed;        // named in the message
        const char* more;  // the last line, or empty
    };
    const Case cases[] = {
        {"one", 1, 1, ""},
        {"twenty", 20, 20, ""},
        {"twenty-three", 23, 20, "... and 3 more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from sysadm.FOMTMPER"));
        underlying(QStringLiteral("AAA"), 50, QStringLiteral("3"));
        for (int i = c.symbols; i >= 1; --i) {
            const QString symbol = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
            underlying(symbol, QVariant(), QStringLiteral("3"));
            if (i == 1) underlying(symbol, QVariant(), QStringLiteral("4"));  // twice, named once
        }
        QStringList expected{QStringLiteral("Lotsize is Missing for some Symbol")};
        for (int i = 1; i <= c.listed; ++i) expected << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
        if (*c.more) expected << QString::fromLatin1(c.more);
        EXPECT_EQ(margin::perLotLotSizeMissingText(margin::perLotSymbolsWithoutLotSize(db())),
                  expected.join(QLatin1Char('\n')));
    }
}

TEST_P(SpanPerTest, ControlsMenuAndKeys) {
    underlying(QStringLiteral("AAA"), 50, QStringLiteral("3"));
    price(QStringLiteral("AAA"), QStringLiteral("18000"));
    risk(QStringLiteral("AAA"), kJul, QStringLiteral("1200"), QStringLiteral("0"));
    risk(QStringLiteral("NIFTY"), kJul, QStringLiteral("1"), QStringLiteral("0"));
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Symbol Wise Margin (Per Lot)"));
    QStringList headers;
    for (const ui::GridColumn& column : w->marginGrid->grid()->columns()) headers << column.caption;
    EXPECT_EQ(headers, (QStringList{"Symbol", "LotSize", "Price", "Span", "Span %", "Expo. Margin",
                                    "Expo. Mgn %", "Total %", "Total Margin", "Span per Share"}));
    EXPECT_EQ(QStringList({w->showButton->text(), w->printButton->text(), w->exportButton->text(),
                           w->exitButton->text()}),
              (QStringList{"Show(F8)", "Print(F12)", "Export to Excel", "Exit(Esc)"}));
    QStringList menu;
    for (QAction* action : w->optionsMenu->actions())
        menu << action->text() + QLatin1Char('=') + action->shortcut().toString();
    EXPECT_EQ(w->optionsMenu->title(), QStringLiteral("&Options"));
    EXPECT_EQ(menu, (QStringList{"Show=F8", "Print=F12", "Exit="}));

    int printed = 0;
    const QString pdf = output.filePath(QStringLiteral("grid.pdf"));
    margin::SpanPerLotWindow::setPrinterChooser([&](QPrinter& printer, QWidget*) {
        ++printed;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->expiryList->setCurrentIndex(0);
    w->expiryList->setFocus();
    QTest::keyClick(w->expiryList, Qt::Key_F8);
    EXPECT_EQ(gridRow(*w, 0), (QStringList{"AAA", "50", "18000", "60,000.00", "6.67", "27,000.00", "3.00",
                                           "9.67", "87,000.00", "1,740.00"}))
        << "F8 runs Show";
    EXPECT_EQ(QApplication::focusWidget(), w->printButton) << "the focus goes to Print";
    QTest::keyClick(w->printButton, Qt::Key_F12);
    EXPECT_EQ(printed, 1) << "F12 runs Print";
    EXPECT_GT(QFile(pdf).size(), 0);
    QTest::keyClick(w->printButton, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible()) << "Esc does nothing";
    if (isSqlite()) {
        EXPECT_TRUE(testsupport::savesAsPng(w->grab().toImage()));
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(SpanPerTest, ExportWritesTheSpreadsheetAndSaysWhereOrWhyNot) {
    underlying(QStringLiteral("AAA"), 50, QStringLiteral("3"));
    price(QStringLiteral("AAA"), QStringLiteral("18000"));
    risk(QStringLiteral("AAA"), kJul, QStringLiteral("1200"), QStringLiteral("0"));
    risk(QStringLiteral("NIFTY"), kJul, QStringLiteral("1"), QStringLiteral("0"));
    auto w = window();
    w->expiryList->setCurrentIndex(0);
    w->showRows();
    w->exportGrid();
    const QString path = output.filePath(QStringLiteral("SymbolMargin.xlsx"));
    EXPECT_EQ(w->exportPath(), path);
    EXPECT_GT(QFile(path).size(), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("File Successfully Exported : ") + QDir::toNativeSeparators(path));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));

    // An output folder that is a file: the reason, no success message.
    messages.clear();
    QFile blocker(output.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w->setOutputFolder(blocker.fileName());
    w->exportGrid();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(messages.messages[0].text.isEmpty());
}

BRENIT_DATABASE_TEST_SUITE(SpanPerTest);

}  // namespace
