#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/rates/rateimport.h"
#include "monitor/tests/tradeday.h"
#include "monitor/ui/closingrateimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"

using monitor::RateImporter;
using monitor::RateImportResult;

namespace {

// The picked date and a business date that differs from it.
using monitortest::kDay;
const QDate kBusinessDay(2022, 7, 29);

// A snapshot line: time, instrument, symbol, expiry, strike, option type and last traded price
// (field 13); the other figures "0".
QByteArray line(const char* time, const char* symbol, const char* strike, const char* type, const char* price,
                const char* instrument = "OPTIDX") {
    QList<QByteArray> f(37, QByteArray("0"));
    f[0] = time;
    f[1] = instrument;
    f[2] = symbol;
    f[3] = "28-07-2022";
    f[4] = strike;
    f[5] = type;
    f[12] = price;
    return f.join(',') + "\r\n";
}

QByteArray future(const char* time, const char* price, const char* type = "XX") {
    return line(time, "NIFTY", "XX", type, price, "FUTIDX");
}

const QByteArray kHeading = "TimeOfLogging,Instrument,Symbol,ExpiryDate,StrikePrice,OptionType\r\n";

class ClosingRateImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fodailypriceTable(), schema::closImpTable()});
    }

    QString write(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("rates.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    RateImportResult run(const QByteArray& content) {
        return RateImporter(db()).ClosingRateImport(kDay, write(content), dir.path(), core::Progress::none());
    }

    void keepTime(const char* time) {
        db().exec(QStringLiteral("INSERT INTO sysadm.CLOS_IMP (IMP_DATE, IMP_TIME) VALUES (:d, :t)"),
                  {{QStringLiteral(":d"), kDay}, {QStringLiteral(":t"), QString::fromLatin1(time)}});
    }

    QStringList keptTimes() {
        return testsupport::rows(db(), QStringLiteral("SELECT IMP_DATE, IMP_TIME FROM sysadm.CLOS_IMP"));
    }

    QStringList prices() {
        return testsupport::rows(
            db(),
            QStringLiteral("SELECT WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, EXPIRYDATE, FLAG,"
                           " VOLTRADEDTODAY FROM sysadm.fodailyprice"
                           " ORDER BY WDATE, CONTNAME, OPTIONTYPE, STRIKEPRICE"));
    }

    QTemporaryDir dir;
};

// Which lines a run takes against the time kept for the date (times compared as text), and the
// time it keeps: the last taken line's in file order.
TEST_P(ClosingRateImportTest, TakesTheLinesLoggedAfterTheKeptTime) {
    struct Case {
        const char* name;
        const char* kept;  // nullptr: no row for the date
        QByteArray lines;
        QStringList taken;  // the contracts' prices, "strike|type|price"
        QString keptAfter;
    };
    const Case cases[] = {
        {"no_row_takes_all",
         nullptr,
         line("09:15:00", "NIFTY", "16500", "CE", "245.1") + line("09:15:01", "NIFTY", "16500", "PE", "80"),
         {"16500|CE|245.1", "16500|PE|80"},
         "09:15:01"},
        {"equal_time_not_taken",
         "09:15:00",
         line("09:15:00", "NIFTY", "16500", "CE", "245.1") + line("09:15:01", "NIFTY", "16500", "PE", "80"),
         {"16500|PE|80"},
         "09:15:01"},
        {"nothing_newer_keeps_the_time",
         "10:00:00",
         line("09:59:59", "NIFTY", "16500", "CE", "1"),
         {},
         "10:00:00"},
        {"text_order_9_after_10",
         "10:00:00",
         line("9:15:00", "NIFTY", "16500", "CE", "3"),
         {"16500|CE|3"},
         "9:15:00"},
        {"last_taken_line_in_file_order",
         "09:00:00",
         line("09:30:00", "NIFTY", "16500", "CE", "5") + line("09:20:00", "NIFTY", "16600", "CE", "6"),
         {"16500|CE|5", "16600|CE|6"},
         "09:20:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
        if (c.kept) keepTime(c.kept);

        const RateImportResult result = run(kHeading + c.lines);

        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.report.messages.size(), 1);
        EXPECT_EQ(result.report.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
        EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Message"));
        EXPECT_EQ(result.report.messages[0].icon, msg::Icon::Information);
        EXPECT_EQ(result.report.records, c.lines.count('\n')) << "every line read counts";
        EXPECT_EQ(testsupport::rows(
                      db(), QStringLiteral("SELECT STRIKEPRICE, OPTIONTYPE, CLOSPRICE"
                                           " FROM sysadm.fodailyprice ORDER BY STRIKEPRICE, OPTIONTYPE")),
                  c.taken);
        EXPECT_EQ(keptTimes(), QStringList{QStringLiteral("2022-07-28|") + c.keptAfter});
    }
}

// What a taken line writes: the picked date's rows; a futures line (strike "XX") by name with
// strike 0 and 'FX' whatever its option type; a price row already there updated with its FLAG
// kept, a new one without FLAG or volume; a zero price taken like any other; the later of two
// lines of one contract wins.
TEST_P(ClosingRateImportTest, UpsertsThePickedDatesPricesKeepingTheirFlag) {
    db().exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE,"
                       " FLAG) VALUES (:d, 'FUTIDXNIFTY28JUL2022', NULL, 'FX', 16500, 'C')"),
        {{QStringLiteral(":d"), kDay}});
    const RateImportResult result =
        run(kHeading + future("09:15:00", "16641.25", "CE") + line("09:15:01", "NIFTY", "16500", "CE", "0") +
            line("09:15:02", "NIFTY", "16600.00", "CE", "190.1") +
            line("09:15:03", "NIFTY", "16600", "CE", "191.35"));
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(prices(), (QStringList{
                            "2022-07-28|FUTIDXNIFTY28JUL2022|0|FX|16641.25|-|C|-",
                            "2022-07-28|OPTIDXNIFTY28JUL2022|16500|CE|0|2022-07-28|-|-",
                            "2022-07-28|OPTIDXNIFTY28JUL2022|16600|CE|191.35|2022-07-28|-|-",
                        }));
    EXPECT_EQ(keptTimes(), QStringList{"2022-07-28|09:15:03"});
}

// The file as a terminal still writes it: bad lines are passed over and listed after the
// success message, a last line without its end waits, a heading alone takes nothing, and a
// missing file is refused.
TEST_P(ClosingRateImportTest, GrowingFileRules) {
    RateImportResult result = run(kHeading + line("09:15:00", "NIFTY", "16500", "CE", "12") +
                                  line("09:15:01", "NIFTY", "abc", "CE", "12") + "09:15:02,OPTIDX,NIFTY\r\n" +
                                  line("09:15:03", "NIFTY", "16600", "CE", "13").chopped(2));
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.report.messages.size(), 2);
    EXPECT_EQ(result.report.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_TRUE(result.report.messages[1].text.startsWith(
        QStringLiteral("2 lines of the rate file were not imported")))
        << result.report.messages[1].text.toStdString();
    EXPECT_TRUE(result.unfinished);
    EXPECT_EQ(result.report.records, 3);
    EXPECT_EQ(keptTimes(), QStringList{"2022-07-28|09:15:00"});

    db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
    result = run(line("09:15:00", "NIFTY", "16500", "CE", "12"));
    EXPECT_EQ(result.report.records, 0) << "the first line is a heading, whatever it holds";
    EXPECT_TRUE(keptTimes().isEmpty());

    result = RateImporter(db()).ClosingRateImport(kDay, dir.filePath(QStringLiteral("absent.csv")),
                                                  dir.path(), core::Progress::none());
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].text, QStringLiteral("File Name is Missing or Invalid!"));
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(result.report.messages[0].icon, msg::Icon::Warning);
}

// A last traded price that is no number is a bad line, listed after the success as every bad line
// is: its contract gets no price (never 0), and the kept time is that of the last line taken.
TEST_P(ClosingRateImportTest, APriceThatIsNoNumberIsABadLineAndNeverStored) {
    for (const char* price : {"12abc", "NaN", "1e30", "inf"}) {
        SCOPED_TRACE(price);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        db().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
        const RateImportResult result = run(kHeading + line("09:15:00", "NIFTY", "16500", "CE", "245.1") +
                                            line("09:15:01", "NIFTY", "16600", "CE", price));
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.report.messages.size(), 2);
        EXPECT_EQ(result.report.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
        EXPECT_EQ(result.report.messages[1].text,
                  QStringLiteral("1 line of the rate file was not imported:\n"
                                 "Line 3: LASTTRADEDPRICE \"%1\" is not a number\n"
                                 "The other lines were imported.")
                      .arg(QLatin1String(price)));
        EXPECT_EQ(result.report.messages[1].title, QStringLiteral("Alert"));
        EXPECT_EQ(prices(), QStringList{"2022-07-28|OPTIDXNIFTY28JUL2022|16500|CE|245.1|2022-07-28|-|-"});
        EXPECT_EQ(keptTimes(), QStringList{"2022-07-28|09:15:00"});
    }
}

// An expiry more than ten years after the date (31-12-9999) is a bad line, listed after the
// success as every bad line is: its contract gets no price.
TEST_P(ClosingRateImportTest, AnExpiryBeyondTenYearsIsABadLineAndNeverStored) {
    QByteArray far = line("09:15:01", "NIFTY", "16600", "CE", "12");
    far.replace("28-07-2022", "31-12-9999");
    const RateImportResult result = run(kHeading + line("09:15:00", "NIFTY", "16500", "CE", "245.1") + far);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.report.messages.size(), 2);
    EXPECT_EQ(result.report.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(result.report.messages[1].text,
              QStringLiteral("1 line of the rate file was not imported:\n"
                             "Line 3: EXPIRYDATE \"31-12-9999\" is out of range (up to 28-07-2032)\n"
                             "The other lines were imported."));
    EXPECT_EQ(prices(), QStringList{"2022-07-28|OPTIDXNIFTY28JUL2022|16500|CE|245.1|2022-07-28|-|-"});
    EXPECT_EQ(keptTimes(), QStringList{"2022-07-28|09:15:00"});
}

// A file whose every newer line is bad imports nothing: no success message, and the lines are
// listed with no word of other lines imported; the prices and the kept time stay as they were.
TEST_P(ClosingRateImportTest, AFileOfBadLinesOnlySaysNothingWasImported) {
    keepTime("09:15:00");
    const RateImportResult result =
        run(kHeading + line("09:14:00", "NIFTY", "16500", "CE", "12") +
            line("09:15:01", "NIFTY", "16500", "CE", "12abc") + "09:15:02,OPTIDX,NIFTY\r\n");
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.report.messages.size(), 1) << result.report.messages[0].text.toStdString();
    EXPECT_EQ(result.report.messages[0].text,
              QStringLiteral("2 lines of the rate file were not imported:\n"
                             "Line 3: LASTTRADEDPRICE \"12abc\" is not a number\n"
                             "Line 4: 3 fields, fewer than 13\n"
                             "No line was imported: the prices are as they were."));
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Alert"));
    EXPECT_EQ(result.report.messages[0].icon, msg::Icon::Warning);
    EXPECT_EQ(result.report.records, 3) << "every line read counts";
    EXPECT_TRUE(prices().isEmpty());
    EXPECT_EQ(keptTimes(), QStringList{"2022-07-28|09:15:00"});
}

// The window: its controls, the countdown that never starts, the check of an empty path, and an
// import of the picked date from F9.
TEST_P(ClosingRateImportTest, WindowImportsThePickedDateWhenAsked) {
    testsupport::FixedClock clock{QDateTime(kBusinessDay, QTime(18, 30))};
    testsupport::MessageRecorder messages;
    QPointer<monitor::ClosingRateImportWindow> window = new monitor::ClosingRateImportWindow(db());
    window->setStartValues();
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Closing Rate Import"));
    EXPECT_EQ(window->priceDatePicker->objectName(), QStringLiteral("DTP1"));
    EXPECT_EQ(window->priceDatePicker->displayFormat(), QStringLiteral("dd-MM-yyyy"));
    EXPECT_EQ(window->priceDatePicker->date(), kBusinessDay) << "today";
    EXPECT_EQ(window->nextImportLabel->text(), QStringLiteral("Next Import in"));
    EXPECT_EQ(window->importButton->text(), QStringLiteral("Import(F9)"));
    EXPECT_EQ(window->exitButton->text(), QStringLiteral("Exit(Esc)"));
    EXPECT_EQ(window->countdown(), 20);
    EXPECT_FALSE(window->countdownTimer->isActive()) << "the window imports only when asked";
    EXPECT_EQ(window->countdownTimer->interval(), 1000);
    window->tick();
    EXPECT_EQ(window->countdownLabel->text(), QStringLiteral("19"));

    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Import File is Missing!"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::Information);

    messages.clear();
    window->priceDatePicker->setDate(kDay);
    window->filePathBox->setText(write(kHeading + future("09:15:00", "16641.25")));
    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(window->recordsBox->text(), QStringLiteral("1"));
    EXPECT_EQ(prices(), QStringList{"2022-07-28|FUTIDXNIFTY28JUL2022|0|FX|16641.25|2022-07-28|-|-"});

    if (isSqlite() && qEnvironmentVariableIsSet("BRENIT_SHOTS"))
        window->grab().save(qEnvironmentVariable("BRENIT_SHOTS") +
                            QStringLiteral("/closing-rate-import.png"));
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Esc closes the window";
}

BRENIT_DATABASE_TEST_SUITE(ClosingRateImportTest);

}  // namespace
