// The trade export file: the line of a trade, the trades it holds, the file it writes and the
// window around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "core/ui/controls.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "trades/tests/tradetable.h"
#include "trades/tradeexport.h"
#include "trades/tradeexportline.h"
#include "trades/ui/tradeexportwindow.h"

namespace {

using trades::TradeExportLine;
using trades::TradeExportTrade;
using tradestest::Trade;

// The parse result is dereferenced unchecked, so the text must be a readable number. For an absent
// value use core::Decimal::null(), as the strike price cases do.
core::Decimal dec(const char* text) {
    return *core::Decimal::parse(text);
}

// The trade the line tests start from; each changes only the fields it is about. The strike price
// is not set, so its field in the line comes out empty, and the positive quantity makes it a buy.
TradeExportTrade futureBuy() {
    TradeExportTrade t;
    t.tradeNo = QStringLiteral("1001");
    t.tradeStatus = QStringLiteral("11");
    t.symbol = QStringLiteral("NIFTY");
    t.instrumentType = QStringLiteral("FUTIDX");
    t.expiryDate = QDate(2022, 7, 28);
    t.optionType = QStringLiteral("FX");
    t.userId = QStringLiteral("20011");
    t.quantity = dec("4");
    t.tradePrice = dec("25.5");
    t.clientCode = QStringLiteral("CL001");
    t.tmid = QStringLiteral("TM01");
    t.tradeDate = QDate(2022, 7, 21);
    t.tradeTime = QStringLiteral("10:15:30");
    t.orderNo = QStringLiteral("2001");
    t.orderTime = QStringLiteral("10:15:29");
    return t;
}

// Pins the whole line, so a field moved, added or dropped shows at once. The same dates appear in
// different forms: 28 JUL 2022 for the expiry, 21 Jul 2022 for the trade and 21-Jul-2022 for the
// order. The last four fields are bought quantity and value, then sold quantity and value: 4 x
// 25.5 = 102.
TEST(TradeExportLineTest, ABuyIsWrittenFieldByField) {
    EXPECT_EQ(TradeExportLine::of(futureBuy(), false),
              QStringLiteral(
                  "1001,11,NIFTY,FUTIDX,28 JUL 2022,,FX,NIFTY28JULFUT,1,1,20011,3,1,4,25.5,1,CL001,TM01,"
                  "10,21 Jul 2022 10:15:30,21 Jul 2022 10:15:30,2001,NIL,21-Jul-2022 10:15:29,4,102,0,0"));
    // Index 10 is the eleventh field; the line built without the flag has 20011 there.
    EXPECT_EQ(TradeExportLine::of(futureBuy(), true).split(QLatin1Char(','))[10], QStringLiteral("11111"))
        << "the manual trades' file writes 11111 as the user id";
}

TEST(TradeExportLineTest, SideQuantityPriceAndValues) {
    // The sign of the quantity becomes the side, 1 or 2, and the quantity itself is written
    // without it. It also picks the pair of value fields that is filled: -25 at 100 gives
    // 0,0,25,2500. Quantity 0 has no side and zeros in both pairs.
    const struct {
        const char* name;
        const char* quantity;  // nullptr: NULL
        const char* price;
        const char* strike;  // nullptr: NULL
        // The names count fields from 1, while the list below is indexed from 0: field6 is
        // fields[5], field13 is fields[12], and fields 25 to 28 start at index 24.
        QString field6;
        QString field13;
        QString fields14to15;
        QString fields25to28;
    } cases[] = {
        {"buy 4 at 25.5", "4", "25.5", "16500", "16500", "1", "4,25.5", "4,102,0,0"},
        {"sale 4 at 25.5", "-4", "25.5", nullptr, "", "2", "4,25.5", "0,0,4,102"},
        {"sale 25 at 100", "-25", "100", nullptr, "", "2", "25,100", "0,0,25,2500"},
        {"quantity 0", "0", "100", nullptr, "", "", "0,100", "0,0,0,0"},
        {"price below 1", "1", "0.5", "0.50", ".5", "1", "1,.5", "1,.5,0,0"},
        {"negative below 1", "-3", "0.05", "-0.5", "-.5", "2", "3,.05", "0,0,3,.15"},
        {"exact product", "-7", "0.1", "100.10", "100.1", "2", "7,.1", "0,0,7,.7"},
        {"price with trailing zeros", "75", "16500.2500", "16500.00", "16500", "1", "75,16500.25",
         "75,1237518.75,0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TradeExportTrade t = futureBuy();
        t.quantity = dec(c.quantity);
        t.tradePrice = dec(c.price);
        t.strikePrice = c.strike ? dec(c.strike) : core::Decimal::null();
        const QStringList fields = TradeExportLine::of(t, false).split(QLatin1Char(','));
        // Asserted before any field is read by index, since a shorter line would be read past its
        // end. It also catches a value that brings in a comma of its own.
        ASSERT_EQ(fields.size(), TradeExportLine::kFieldCount);
        EXPECT_EQ(fields[5], c.field6);
        EXPECT_EQ(fields[12], c.field13);
        EXPECT_EQ(fields.mid(13, 2).join(QLatin1Char(',')), c.fields14to15);
        EXPECT_EQ(fields.mid(24).join(QLatin1Char(',')), c.fields25to28);
    }
}

// An absent value leaves its field empty but keeps its commas, so the later fields stay in place.
TEST(TradeExportLineTest, NullsLeaveTheirFieldsEmpty) {
    TradeExportTrade t = futureBuy();
    t.instrumentType = QStringLiteral("OPTIDX");
    t.optionType.clear();
    t.strikePrice = core::Decimal::null();
    t.tradeTime.clear();
    const QStringList fields = TradeExportLine::of(t, false).split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), TradeExportLine::kFieldCount);
    EXPECT_EQ(fields[5], QString());
    EXPECT_EQ(fields[6], QString());
    // The ending OPT comes from the instrument type, not from the option type, which is empty
    // here.
    EXPECT_EQ(fields[7], QStringLiteral("NIFTY28JULOPT"));
    // Without a time the date is still followed by the separating blank, which is part of the
    // expected text.
    EXPECT_EQ(fields[19], QStringLiteral("21 Jul 2022 "));
    EXPECT_EQ(fields[20], fields[19]);
}

TEST(TradeExportLineTest, NumbersAreWrittenAsTheDatabaseWritesThem) {
    const struct {
        const char* value;
        const char* text;
    } cases[] = {{"0", "0"},        {"0.00", "0"},         {"0.5", ".5"},
                 {"-0.5", "-.5"},   {"-0.05", "-.05"},     {"25.50", "25.5"},
                 {"2500", "2500"},  {"-12.340", "-12.34"}, {"1000000", "1000000"},
                 {"10.05", "10.05"}};
    for (const auto& c : cases)
        EXPECT_EQ(trades::databaseNumberText(dec(c.value)), QString::fromLatin1(c.text)) << c.value;
    // A null number gives an empty text and not 0; in the file that is the difference between no
    // strike price and a strike of zero.
    EXPECT_EQ(trades::databaseNumberText(core::Decimal::null()), QString());
}

// Fails the export once `after` lines have been counted: a failure in the middle of writing.
class FailingProgress final : public core::Progress {
public:
    explicit FailingProgress(qint64 after) : after_(after) {}
    void setValue(qint64 done, qint64) override {
        // Compares with >= so that a count which jumps past the mark between two reports still
        // fails the export. The exception comes out of the exporter's own call, in the middle of
        // its work.
        if (done >= after_) throw std::runtime_error("the disk is full");
    }

private:
    qint64 after_;
};

// Runs the export against a database holding a trade table and one settings row, and reads the
// result back from a file in a temporary folder. The tests insert their trades, export through the
// helpers and compare either whole lines or just the trade numbers.
class TradeExportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::paraTable()});
        // OWNCM is the firm's own code. Trades booked under it as client are left out of the
        // export, which the tests below rely on.
        db().exec(QStringLiteral("insert into sysadm.para (COMPANY, FOCMID) values ('BROKER', 'OWNCM')"));
    }

    // The lines of the export of 21 Jul 2022 (the file's bytes split at CR LF).
    QList<QByteArray> exportLines(trades::TradeExportRequest request) {
        if (!request.tradeDate.isValid()) request.tradeDate = QDate(2022, 7, 21);
        request.path = path();
        // An export without trades writes no file, so one left from an earlier call would be read
        // as the result of this one.
        QFile::remove(path());
        trades::exportTradeFile(db(), request);
        QFile file(path());
        // No file means no line was exported, and callers get an empty list to compare.
        if (!file.open(QIODevice::ReadOnly)) return {};
        // A file that ends in CR LF leaves an empty piece after its last line break: "a\r\nb\r\n"
        // splits into "a\r", "b\r" and "". That piece is checked and dropped, then the CR is taken
        // off each remaining line.
        QList<QByteArray> lines = file.readAll().split('\n');
        EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends too";
        lines.removeLast();
        for (QByteArray& line : lines) {
            EXPECT_TRUE(line.endsWith('\r'));
            line.chop(1);
        }
        return lines;
    }
    // Field 1 (the trade number) of each line.
    QStringList exportedTrades(const trades::TradeExportRequest& request) {
        QStringList numbers;
        for (const QByteArray& line : exportLines(request))
            numbers << QString::fromLatin1(line.split(',')[0]);
        // Sorted as text, so the order of rows in the file plays no part and "10" comes before
        // "2". Expected lists have to be in the same order.
        numbers.sort();
        return numbers;
    }
    // The same name the window builds for 21-07-2022, so the window tests can compare its file
    // name box with this path.
    QString path() const { return folder.filePath(QStringLiteral("Trade_21072022.txt")); }

    QTemporaryDir folder;
};

TEST_P(TradeExportTest, TheTradesOfTheDayButNotTheFirmsOwnNorCarriedPositions) {
    // Each row differs from the default trade only in the fields named. Left out are the statuses
    // BF, CF and CL, the firm's own code, a blank client and another day. A trade counts as manual
    // when both trade and order number are 0 and the status is not EX, as the last three rows
    // show.
    const struct {
        Trade trade;
        bool exported;
        bool manual;
    } rows[] = {
        {{.tradeNo = "1"}, true, false},
        {{.tradeNo = "2", .status = "12"}, true, false},
        {{.tradeNo = "3", .status = "13"}, true, false},
        {{.tradeNo = "4", .status = "EX"}, true, false},
        {{.tradeNo = "5", .status = "BF"}, false, false},
        {{.tradeNo = "6", .status = "CF"}, false, false},
        {{.tradeNo = "7", .status = "CL"}, false, false},
        {{.tradeNo = "8", .client = "OWNCM"}, false, false},
        {{.tradeNo = "9", .client = ""}, false, false},
        {{.tradeNo = "10", .tradeDate = QDate(2022, 7, 22)}, false, false},
        {{.tradeNo = "0", .orderNo = "0"}, true, true},
        {{.tradeNo = "0", .orderNo = "0", .status = "EX"}, true, false},
        {{.tradeNo = "0", .orderNo = "7"}, true, false},
    };
    for (const auto& r : rows) tradestest::insertTrade(db(), r.trade);
    QStringList all;
    QStringList manual;
    for (const auto& r : rows) {
        // Three exported rows share the trade number 0, so it must turn up three times; a line
        // lost or doubled among them changes the list.
        if (r.exported) all << r.trade.tradeNo;
        if (r.manual) manual << r.trade.tradeNo;
    }
    all.sort();
    EXPECT_EQ(exportedTrades({}), all);
    EXPECT_EQ(exportedTrades({.manualOnly = true}), manual);
    const QList<QByteArray> lines = exportLines({.manualOnly = true});
    ASSERT_EQ(lines.size(), 1);
    // Asking for the manual trades alone also switches the user id written, here seen through the
    // database and not just in the line function.
    EXPECT_EQ(lines[0].split(',')[10], QByteArray("11111"));
}

// A settings row without the firm's own code leaves no trade out but those without a client.
TEST_P(TradeExportTest, NoFirmCodeLeavesOnlyTradesWithoutAClientOut) {
    // In SQL a comparison with NULL is not true, so a plain test of the client against this code
    // would drop all trades. The expected result guards against that: OWNCM is now an ordinary
    // client and is exported.
    db().exec(QStringLiteral("update sysadm.para set FOCMID = null"));
    tradestest::insertTrade(db(), {.tradeNo = "1"});
    tradestest::insertTrade(db(), {.tradeNo = "2", .client = "OWNCM"});
    tradestest::insertTrade(db(), {.tradeNo = "3", .client = ""});
    EXPECT_EQ(exportedTrades({}), (QStringList{"1", "2"}));
}

// The four trades differ in details a loose comparison would blur: a blank at the end of ORG1, U1
// against u1, and apostrophes in the codes.
TEST_P(TradeExportTest, FiltersMatchExactly) {
    tradestest::insertTrade(db(), {.tradeNo = "1", .client = "A1", .orgClient = "ORG1", .userId = "U1"});
    tradestest::insertTrade(db(), {.tradeNo = "2", .client = "A2", .orgClient = "ORG1 ", .userId = "U1"});
    tradestest::insertTrade(db(), {.tradeNo = "3", .client = "A1", .orgClient = "ORG2", .userId = "u1"});
    tradestest::insertTrade(db(), {.tradeNo = "4", .client = "A'1", .orgClient = "O'R", .userId = "U2"});
    // Filters given together must all hold: ORG2 with U1 finds nothing, since the one ORG2 trade
    // has u1. A code is compared as a plain value, so the last entry, with its quotes and its
    // "or", matches no trade, while A'1 finds its own.
    const struct {
        trades::TradeExportRequest request;
        QStringList trades;
    } cases[] = {
        {{.orgCode = "ORG1"}, {"1"}},
        {{.orgCode = "ORG1 "}, {"2"}},
        {{.orgCode = "org1"}, {}},
        {{.userId = "U1"}, {"1", "2"}},
        {{.userId = "U1", .manualOnly = false}, {"1", "2"}},
        {{.orgCode = "ORG2", .userId = "U1"}, {}},
        {{.clientCode = "A1"}, {"1", "3"}},
        {{.clientCode = "A'1"}, {"4"}},
        {{.orgCode = "O'R' or '1'='1"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.request.clientCode + QLatin1Char('|') + c.request.orgCode + QLatin1Char('|') +
                      c.request.userId)
                         .toStdString());
        EXPECT_EQ(exportedTrades(c.request), c.trades);
    }
}

TEST_P(TradeExportTest, TheFileIsWindows1252WithCrLfAndNumbersAsTheDatabaseWritesThem) {
    // The accented letter and the euro sign below are outside ASCII. In UTF-8 they would take two
    // and three bytes; in Windows-1252 each is one byte, C9 and 80.
    tradestest::insertTrade(db(), {.tradeNo = "1", .client = "CAF\u00c9", .quantity = "-25", .price = "100"});
    tradestest::insertTrade(db(), {.tradeNo = "2",
                                   .instrument = "OPTIDX",
                                   .strike = "16500.50",
                                   .optionType = "CE",
                                   .quantity = "4",
                                   .price = "0.50",
                                   .userId = "\u20ac1"});
    QList<QByteArray> lines = exportLines({});
    // Puts trade 1 before trade 2 whatever order the rows were written in.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              QByteArray("1,11,NIFTY,FUTIDX,28 JUL 2022,,FX,NIFTY28JULFUT,1,1,20011,3,2,25,100,1,CAF\xc9,"
                         "TM01,10,21 Jul 2022 10:15:30,21 Jul 2022 10:15:30,2001,NIL,21-Jul-2022 "
                         "10:15:29,0,0,25,2500"));
    // The literal is broken after \x80 on purpose: a hex escape takes in all hex digits that
    // follow, so the 1 of the user id would become part of it. The figures show the number format
    // too: 16500.50 is written 16500.5, and 4 at .5 gives 2.
    EXPECT_EQ(lines[1],
              QByteArray("2,11,NIFTY,OPTIDX,28 JUL 2022,16500.5,CE,NIFTY28JULOPT,1,1,\x80"
                         "1,3,1,4,.5,1,CL001,TM01,10,21 Jul 2022 10:15:30,21 Jul 2022 10:15:30,2001,NIL,"
                         "21-Jul-2022 10:15:29,4,2,0,0"));
}

// One file goes through three exports. With no trades and with a failure it must keep its old
// bytes; the complete export at the end replaces it.
TEST_P(TradeExportTest, NoTradeWritesNoFileAndAFailureLeavesTheEarlierFileWhole) {
    QFile earlier(path());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier export\r\n");
    earlier.close();

    const core::Outcome none =
        trades::exportTradeFile(db(), {.tradeDate = QDate(2022, 7, 21), .path = path()});
    // With nothing to export there is no count at all, rather than a count of 0, and still the
    // success message. The window leaves its records box alone in that case.
    EXPECT_FALSE(none.records.has_value());
    ASSERT_EQ(none.messages.size(), 1);
    EXPECT_EQ(none.messages[0].text, QStringLiteral("Trade File Exported Successfully"));
    EXPECT_EQ(none.messages[0].title, QStringLiteral("Message"));

    // Five rounds of 500 rows, each shifted by its start: the first gives the numbers 1 to 500,
    // the last 2001 to 2500.
    for (int i = 0; i < 2500; i += 500)
        db().exec(QStringLiteral(
                      "insert into sysadm.fotrnmast (TRADENO, TRADESTATUS, CLIENTCODE, TRADE_DATE, TRN_QTY) "
                      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) "
                      "select CAST(i + :from AS VARCHAR(20)), '11', 'CL001', :day, 1 from n"),
                  {{QStringLiteral(":from"), i}, {QStringLiteral(":day"), QDate(2022, 7, 21)}});
    // Stops after 1000 of the 2500 lines, so the export breaks off with much of its work done and
    // much still ahead.
    FailingProgress failing(1000);
    EXPECT_THROW(trades::exportTradeFile(db(), {.tradeDate = QDate(2022, 7, 21), .path = path()}, failing),
                 std::runtime_error);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // Checked after both the empty and the failed export, so it covers the two together.
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier export\r\n"));
    earlier.close();
    // The folder must hold the earlier file and nothing else, so a failed export also has to clear
    // away what it had written so far.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Trade_21072022.txt"})
        << "no temporary file is left behind";

    const core::Outcome all =
        trades::exportTradeFile(db(), {.tradeDate = QDate(2022, 7, 21), .path = path()});
    EXPECT_EQ(all.records, 2500);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll().count('\n'), 2500);
}

// --- the window

class TradeExportWindowTest : public TradeExportTest {
protected:
    std::unique_ptr<trades::TradeExportWindow> window() {
        // The folder is set before Form_Load, so the file name shown on opening already points
        // into the temporary folder and no test writes elsewhere.
        auto w = std::make_unique<trades::TradeExportWindow>(db());
        w->setOutputFolder(folder.path());
        w->Form_Load();
        return w;
    }
    // Fixes today, so the opening date and the file name made from it are the same on whatever day
    // the tests run.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 21), QTime(18, 0))};
    // Collects the messages the window gives, with text and title. Tests clear it between steps,
    // so each step sees only its own.
    testsupport::MessageRecorder messages;
};

TEST_P(TradeExportWindowTest, ControlsAndTheirOpeningValues) {
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trade File Export"));
    EXPECT_EQ(w->tradeDateBox->text(), QStringLiteral("21-07-2022"));
    EXPECT_EQ(w->fileNameBox->text(), path());
    EXPECT_EQ(w->exportButton->text(), QStringLiteral("Export(F9)"));
    EXPECT_EQ(w->exitButton->text(), QStringLiteral("Exit(Esc)"));
    EXPECT_EQ(w->manualOnlyBox->text(), QStringLiteral("Export Only Manual Trades"));
    EXPECT_TRUE(w->recordsBox->isReadOnly());
    // The box exists but is not shown; a client filter can still be given in the request itself.
    EXPECT_TRUE(w->clientCodeBox->isHidden());
    // The controls are looked up by object name, so renaming one breaks the test even if the
    // member pointer stays the same.
    for (const char* name :
         {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Check1", "Command1", "Command2"})
        EXPECT_NE(w->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    QStringList menu;
    for (QAction* action : w->optionsMenu->actions())
        menu << action->text() + QLatin1Char('=') + action->shortcut().toString();
    EXPECT_EQ(w->optionsMenu->title(), QStringLiteral("&Options"));
    // Exit has no shortcut in the menu, hence nothing after its equals sign, although the button's
    // caption names Esc.
    EXPECT_EQ(menu, (QStringList{"Export=F9", "Exit="}));
}

TEST_P(TradeExportWindowTest, LeavingTheDateNormalisesItAndRebuildsTheFileName) {
    const struct {
        const char* typed;
        const char* date;
        const char* file;  // nullptr: the name typed stays
        bool invalid;
    } cases[] = {
        {"210722", "21-07-2022", "Trade_21072022.txt", false},
        {"21072022", "21-07-2022", "Trade_21072022.txt", false},
        {"05-08-2022", "05-08-2022", "Trade_05082022.txt", false},
        {"", "", nullptr, false},
        {"310222", "310222", nullptr, true},
    };
    auto w = window();
    w->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        // A name the window would not build itself, set anew for each case, so it is plain
        // afterwards whether the name was rebuilt or kept.
        w->fileNameBox->setText(QStringLiteral("/Typed/Name.TXT"));
        w->tradeDateBox->setText(QString::fromLatin1(c.typed));
        // Called directly because setText does not move the focus, so nothing is left here that
        // would start the check.
        w->checkTradeDate();
        EXPECT_EQ(w->tradeDateBox->text(), QString::fromLatin1(c.date));
        EXPECT_EQ(w->fileNameBox->text(),
                  c.file ? folder.filePath(QString::fromLatin1(c.file)) : QStringLiteral("/Typed/Name.TXT"));
        EXPECT_EQ(messages.texts(), c.invalid ? QStringList{"Invalid Date"} : QStringList());
        // The title is read only when a message is expected; in the other cases the list is empty
        // and has no first element.
        if (c.invalid) {
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        }
    }
}

TEST_P(TradeExportWindowTest, ExportWritesTheFileCountsItsLinesAndReportsFailures) {
    tradestest::insertTrade(db(), {.tradeNo = "1"});
    tradestest::insertTrade(db(), {.tradeNo = "2"});
    auto w = window();
    w->tradeDateBox->clear();
    // A missing date stops the export before it starts: false is returned and the message carries
    // the title Validate.
    EXPECT_FALSE(w->exportTrades());
    EXPECT_EQ(messages.texts(), QStringList{"Trade Date is Missing"});
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));

    messages.clear();
    w->tradeDateBox->setText(QStringLiteral("21-07-2022"));
    // The file name is still the one from opening, since setText alone does not rebuild it, so the
    // file appears under path().
    EXPECT_TRUE(w->exportTrades());
    EXPECT_EQ(messages.texts(), QStringList{"Trade File Exported Successfully"});
    EXPECT_EQ(w->recordsBox->text(), QStringLiteral("2"));
    EXPECT_TRUE(QFile::exists(path()));

    messages.clear();
    w->tradeDateBox->setText(QStringLiteral("22-07-2022"));
    // Needed to turn the file name into that of 22 July. Without it the export would be aimed at
    // the file of the 21st, and the check that no file was made would prove nothing.
    w->checkTradeDate();
    EXPECT_TRUE(w->exportTrades());
    EXPECT_EQ(messages.texts(), QStringList{"Trade File Exported Successfully"}) << "even without trades";
    EXPECT_EQ(w->recordsBox->text(), QStringLiteral("2")) << "kept from the last export that wrote lines";
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Trade_22072022.txt"))));

    messages.clear();
    // The folder Missing does not exist, so the file cannot be created there. The window has to
    // report that in one message which names the full path.
    const QString missing = folder.filePath(QStringLiteral("Missing/Trade.txt"));
    w->tradeDateBox->setText(QStringLiteral("21-07-2022"));
    // Set after the date and without checkTradeDate, which would put the built name back in its
    // place.
    w->fileNameBox->setText(missing);
    w->exportTrades();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages.messages[0].text.contains(missing)) << messages.messages[0].text.toStdString();
}

TEST_P(TradeExportWindowTest, CodesAreTypedInCapitalsTheFileNameKeepsItsCase) {
    auto w = window();
    w->show();
    // The focus widget is that of the active window, so the test waits for activation before it
    // looks at where the focus went.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->orgCodeBox->setFocus();
    QTest::keyClicks(w->orgCodeBox, QStringLiteral("ab1"));
    QTest::keyClick(w->orgCodeBox, Qt::Key_Return);
    EXPECT_EQ(w->orgCodeBox->text(), QStringLiteral("AB1"));
    EXPECT_EQ(QApplication::focusWidget(), w->userIdBox) << "Enter moves on";
    QTest::keyClicks(w->userIdBox, QStringLiteral("u9"));
    EXPECT_EQ(w->userIdBox->text(), QStringLiteral("U9"));
    // The box opens with a name in it, and the typed characters would be mixed with that name. The
    // mixed case typed next must come out unchanged, unlike in the two code boxes.
    w->fileNameBox->clear();
    w->fileNameBox->setFocus();
    QTest::keyClicks(w->fileNameBox, QStringLiteral("/tmp/Trades.txt"));
    EXPECT_EQ(w->fileNameBox->text(), QStringLiteral("/tmp/Trades.txt"));
}

BRENIT_DATABASE_TEST_SUITE(TradeExportTest);
// The window tests need their own line: a TEST_P belongs to the fixture named in it, so the suite
// of the base class does not run them, nor are the base tests repeated here.
BRENIT_DATABASE_TEST_SUITE(TradeExportWindowTest);

}  // namespace
