#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "core/base/decimalvariant.h"
#include "core/base/progress.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "imports/market/riskparamimport.h"
#include "testsupport/databasetest.h"

namespace {

const QString kSmallFile = QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/data/riskparam_small.xml");
const QString kFileDate = QStringLiteral("27-07-2022");

// The rows of the small file as the table holds them, sorted: EXCHANGE, WDATE, INSTRUMENT_TYPE,
// SYMBOL, INDEXTYPE, EXPDATE, PRICE, PARA01-PARA16, SPREADVAL, DELTA, STRIKEPRICE, CALLPUTFLAG.
const QString kZeros = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
const QStringList kSmallFileRows = [] {
    QStringList rows{
        // underlying price row: the exchange's code, the ra's delta
        QStringLiteral(
            "NSE|2022-07-27|C|NIFTY|OPT|null|17340.05|"
            "-1.5,2.250001,-3,4.125,-5.0625,6,-7.75,8,-9.5,10,-11.25,12,-13.125,14,-15.5,16|0|0.98|0|null"),
        // future price row and risk row: the product's exchange
        QStringLiteral("NSEFO|2022-07-27|C|NIFTY|FUT|2022-07-28|17355.5|") + kZeros +
            QStringLiteral("|0|1|0|null"),
        QStringLiteral("NSEFO|2022-07-27|null|NIFTY|FUT|2022-07-28|0|"
                       "-101,102,-103,104,-105,106,-107,108,-109,110,-111,112,-113,114,-115,116|0|1|0|null"),
        // option rows: the first carries 'C', the option's own delta
        QStringLiteral(
            "NSEFO|2022-07-27|C|NIFTY|OPT|2022-07-28|420.35|"
            "201,-202,203,-204,205,-206,207,-208,209,-210,211,-212,213,-214,215,-216|0|0.7125|17000|C"),
        QStringLiteral(
            "NSEFO|2022-07-27|null|NIFTY|OPT|2022-07-28|35.1|"
            "-301,302,-303,304,-305,306,-307,308,-309,310,-311,312,-313,314,-315,316|0|-0.2875|17000|P"),
        // short-option-minimum row and spread row
        QStringLiteral("NSE|2022-07-27|S|NIFTY|OPT|null|0|") + kZeros + QStringLiteral("|650.25|null|null|P"),
        QStringLiteral("NSE|2022-07-27|null|NIFTY|OPT|null|0|") + kZeros + QStringLiteral("|0.0075|0|0|P"),
    };
    rows.sort();
    return rows;
}();

// A risk array on one line: the sixteen values, then the ra's d.
QByteArray riskArray(const QList<int>& values) {
    QByteArray xml = "<ra><r>1</r>";
    for (const int value : values) xml += "<a>" + QByteArray::number(value) + "</a>";
    return xml + "<d>1</d></ra>";
}

// The small file's future array: -101, 102, -103 ... 116.
QList<int> futureArray() {
    QList<int> values;
    for (int i = 0; i < 16; ++i) values << (i % 2 == 0 ? -(101 + i) : 101 + i);
    return values;
}

const QByteArray kArray = riskArray(QList<int>(16, 7));

// The message of a file refused while it was read.
QString refused(const QString& file, const QString& error, int line) {
    return QStringLiteral(
               "The file %1 is not a complete risk parameter file: %2 (line %3).\n"
               "The risk parameters have not been changed.")
        .arg(file, error)
        .arg(line);
}

class RiskParamImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { db::SchemaEditor(db()).createTable(schema::repcatParamFileTable()); }

    core::Outcome import(const QString& file, const QString& date = kFileDate) {
        return market::riskparam::RiskParamImport(db()).run({file, date}, core::Progress::none());
    }

    // A file of the test's own.
    QString write(const QString& name, const QByteArray& content) {
        const QString path = files_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QByteArray smallFile() {
        QFile file(kSmallFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Every row of the table as one line, sorted.
    QStringList tableRows() {
        QStringList columns{
            QStringLiteral("EXCHANGE"), QStringLiteral("WDATE"),     QStringLiteral("INSTRUMENT_TYPE"),
            QStringLiteral("SYMBOL"),   QStringLiteral("INDEXTYPE"), QStringLiteral("EXPDATE"),
            QStringLiteral("PRICE")};
        for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
        columns << QStringLiteral("SPREADVAL") << QStringLiteral("DELTA") << QStringLiteral("STRIKEPRICE")
                << QStringLiteral("CALLPUTFLAG");
        db::Query q(db(), QStringLiteral("SELECT %1 FROM system.repcat$_param_file").arg(columns.join(u',')));
        q.exec();
        QStringList rows;
        while (q.next()) {
            const auto field = [&](int c) -> QString {
                if (q.isNull(c)) return QStringLiteral("null");
                if (c == 1 || c == 5) return q.date(c).toString(Qt::ISODate);
                if (c >= 6 && c <= 25) return QString::number(q.number(c), 'g', 15);
                return q.text(c);
            };
            QStringList fields;
            for (int c = 0; c < 7; ++c) fields << field(c);
            QStringList risk;
            for (int c = 7; c < 23; ++c) risk << field(c);
            fields << risk.join(u',');
            for (int c = 23; c < 27; ++c) fields << field(c);
            rows << fields.join(u'|');
        }
        rows.sort();
        return rows;
    }

    QTemporaryDir files_;
};

TEST_P(RiskParamImportTest, StoresTheSmallFileRowByRow) {
    const core::Outcome outcome = import(kSmallFile);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.records, 7);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Risk Parameter File Successfully Imported"));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Information);
    EXPECT_EQ(tableRows(), kSmallFileRows);

    // A second import replaces the rows rather than adding to them.
    EXPECT_TRUE(import(kSmallFile, QStringLiteral("28-07-2022")).changed);
    EXPECT_EQ(tableRows(),
              QStringList(kSmallFileRows)
                  .replaceInStrings(QStringLiteral("|2022-07-27|"), QStringLiteral("|2022-07-28|")));
}

TEST_P(RiskParamImportTest, RefusesBeforeReadingTheFile) {
    ASSERT_TRUE(import(kSmallFile).changed);
    struct Case {
        const char* name;
        QString file;
        QString date;
        QString text;
        QString title;
        msg::Icon icon;
    };
    const Case cases[] = {
        {"NoSuchFile", files_.filePath(QStringLiteral("missing.xml")), kFileDate,
         QStringLiteral("Invalid File Name or Path.\nFile does not exist."), QString(), msg::Icon::None},
        {"Folder", files_.path(), kFileDate,
         QStringLiteral("Invalid File Name or Path.\nFile does not exist."), QString(), msg::Icon::None},
        {"ZipName", write(QStringLiteral("span.zip"), smallFile()), kFileDate,
         QStringLiteral("Zip File Cannot be Imported! Unzip File then Import"), QStringLiteral("Validate"),
         msg::Icon::Information},
        {"NoSuchDay", kSmallFile, QStringLiteral("31-02-2022"), QStringLiteral("Invalid Date"), QString(),
         msg::Icon::None},
        {"EmptyDate", kSmallFile, QStringLiteral("  -  -    "), QStringLiteral("Invalid Date"), QString(),
         msg::Icon::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = import(c.file, c.date);
        EXPECT_FALSE(outcome.changed);
        EXPECT_FALSE(outcome.records.has_value());  // the counter is not touched
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, c.text);
        EXPECT_EQ(outcome.messages[0].title, c.title);
        EXPECT_EQ(outcome.messages[0].icon, c.icon);
    }
    EXPECT_EQ(tableRows(), kSmallFileRows);

    // The zip test looks at the name as it is: capitals pass, and the file is read as XML.
    EXPECT_TRUE(import(write(QStringLiteral("SPAN.ZIP"), smallFile()), QStringLiteral("28-07-2022")).changed);
}

TEST_P(RiskParamImportTest, UnreadableFileKeepsThePreviousRows) {
    ASSERT_TRUE(import(kSmallFile).changed);
    const QByteArray whole = smallFile();
    struct Case {
        const char* name;
        QByteArray content;
        QString reason;  // part of the message
    };
    const Case cases[] = {
        {"Truncated", whole.left(whole.indexOf("<ccDef>")), QStringLiteral("(line 102)")},
        {"NotXml", QByteArray("RISK PARAMETERS 27-07-2022\n"), QStringLiteral("(line 1)")},
        {"NoClearingOrg", QByteArray("<?xml version=\"1.0\"?>\n<spanFile><pointInTime/></spanFile>\n"),
         QStringLiteral("no risk parameters")},
        {"SymbolTooLong", QByteArray(whole).replace("<cc>NIFTY</cc>", "<cc>NIFTYNEXT50</cc>"),
         QStringLiteral("line 112")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = import(write(QStringLiteral("span.xml"), c.content));
        EXPECT_FALSE(outcome.changed);
        EXPECT_EQ(outcome.records, 0);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_TRUE(outcome.messages[0].text.contains(c.reason)) << outcome.messages[0].text.toStdString();
        EXPECT_TRUE(outcome.messages[0].text.contains(QStringLiteral("have not been changed")));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(tableRows(), kSmallFileRows);
    }
}

// A record that lacks a value takes none from the record before it, and a figure is read whole:
// the file is refused with the element and its line, and the table keeps its rows. Each fault is
// put on one line of the small file, so the lines of the others stay as they are.
TEST_P(RiskParamImportTest, MalformedRecordRefusesTheWholeFile) {
    ASSERT_TRUE(import(kSmallFile).changed);
    const QByteArray whole = smallFile();
    struct Case {
        const char* name;
        const char* from;  // replaced in the small file, once
        QByteArray to;
        const char* error;
        int line;
    };
    const Case cases[] = {
        // BANKNIFTY's underlying after NIFTY's, without its own code or price.
        {"SecondPhyPfWithoutPfCode", "</phyPf>",
         "</phyPf><phyPf><phy><p>38200.5</p>" + kArray + "</phy></phyPf>",
         "The phyPf element has no pfCode before its phy.", 31},
        {"SecondPhyWithoutPrice", "</phyPf>",
         "</phyPf><phyPf><pfCode>BANKNIFTY</pfCode><phy>" + kArray + "</phy></phyPf>",
         "The phy element has no p before its ra.", 31},
        {"EmptyPfCode", "<pfCode>NIFTY</pfCode>\n          <name>", "<pfCode></pfCode>\n          <name>",
         "The phyPf/pfCode element is empty.", 17},
        {"PhyWithoutRiskArray", "</phyPf>",
         "</phyPf><phyPf><pfCode>BANKNIFTY</pfCode><phy><p>38200.5</p></phy></phyPf>",
         "The phy element has no ra.", 31},
        // December's future after January's, without its own settlement date.
        {"SecondFutureWithoutSetlDate", "</fut>", "</fut><fut><p>17400</p>" + kArray + "</fut>",
         "The fut element has no setlDate before its ra.", 55},
        {"FutureWithoutRiskArray", "</fut>", "</fut><fut><p>17400</p><setlDate>20220825</setlDate></fut>",
         "The fut element has no ra.", 55},
        {"FutureWithoutPrice", "<p>17355.5</p>", "", "The fut element has no p before its setlDate.", 46},
        {"EmptySetlDate", "<setlDate>20220728</setlDate>", "<setlDate> </setlDate>",
         "The fut/setlDate element is empty.", 46},
        {"SecondFutPfWithoutUndPf", "</futPf>",
         "</futPf><futPf><fut><p>17400</p><setlDate>20220825</setlDate>" + kArray + "</fut></futPf>",
         "The futPf element has no undPf/exch before its fut.", 56},
        {"SeriesWithoutSetlDate", "<setlDate>2022-07-28</setlDate>", "",
         "The series element has no setlDate before its opt.", 72},
        {"SecondSeriesWithoutSetlDate", "</series>",
         "</series><series><opt><o>C</o><k>18000</k><p>9.5</p><d>0.1</d>" + kArray + "</opt></series>",
         "The series element has no setlDate before its opt.", 99},
        {"OptionWithoutStrike", "<k>17000</k>", "", "The opt element has no k before its ra.", 79},
        {"CcDefWithoutCc", "<cc>NIFTY</cc>\n", "\n", "The ccDef element has no cc before its somTiers.", 107},
        {"RateWithoutVal", "<rate><r>1</r><val>0.0075</val></rate>", "<rate><r>1</r></rate>",
         "The dSpread/rate element has no val.", 116},
        // Figures that are no numbers.
        {"ScenarioNaN", "<a>6</a>", "<a>NaN</a>", "The value \"NaN\" of ra/a is not a number.", 26},
        {"FuturePriceMinusInfinity", "<p>17355.5</p>", "<p>-inf</p>",
         "The value \"-inf\" of fut/p is not a number.", 44},
        {"StrikeLetters", "<k>17000</k>", "<k>abc</k>", "The value \"abc\" of opt/k is not a number.", 75},
        {"PriceWithTrailingLetters", "<p>420.35</p>", "<p>12abc</p>",
         "The value \"12abc\" of opt/p is not a number.", 76},
        {"EmptyDelta", "<d>0.7125</d>", "<d></d>", "The value \"\" of opt/d is not a number.", 77},
        {"RateInfinity", "<val>650.25</val>", "<val>inf</val>",
         "The value \"inf\" of somTiers/tier/rate/val is not a number.", 110},
        // Figures that their columns cannot hold once rounded to their decimals.
        {"StrikeTooLarge", "<k>17000</k>", "<k>1700000</k>",
         "The value \"1700000\" of opt/k does not fit STRIKEPRICE NUMBER(8,2).", 75},
        {"StrikeRoundedTooLarge", "<k>17000</k>", "<k>999999.995</k>",
         "The value \"999999.995\" of opt/k does not fit STRIKEPRICE NUMBER(8,2).", 75},
        {"FuturePriceNineWholeDigits", "<p>17355.5</p>", "<p>123456789</p>",
         "The value \"123456789\" of fut/p does not fit PRICE NUMBER(14,6).", 44},
        {"OptionPriceByExponent", "<p>420.35</p>", "<p>1E8</p>",
         "The value \"1E8\" of opt/p does not fit PRICE NUMBER(14,6).", 76},
        {"ScenarioTooLarge", "<a>6</a>", "<a>-100000000</a>",
         "The value \"-100000000\" of ra/a does not fit PARA01-PARA16 NUMBER(14,6).", 26},
        {"OptionDeltaRoundedTooLarge", "<d>0.7125</d>", "<d>999.9999995</d>",
         "The value \"999.9999995\" of opt/d does not fit DELTA NUMBER(9,6).", 77},
        {"UnderlyingDeltaTooLarge", "<d>0.98</d>", "<d>1234</d>",
         "The value \"1234\" of ra/d does not fit DELTA NUMBER(9,6).", 28},
        {"ShortOptionRateTooLarge", "<val>650.25</val>", "<val>100000000</val>",
         "The value \"100000000\" of somTiers/tier/rate/val does not fit SPREADVAL NUMBER(14,6).", 110},
        {"SpreadRateTooLarge", "<val>0.0075</val>", "<val>-123456789.5</val>",
         "The value \"-123456789.5\" of dSpread/rate/val does not fit SPREADVAL NUMBER(14,6).", 116},
        // A second settlement date or risk array would stand for the first.
        {"SecondSetlDateInFuture", "<setlDate>20220728</setlDate>",
         "<setlDate>20220728</setlDate><setlDate>20220825</setlDate>",
         "The fut element has a second setlDate.", 46},
        {"SecondRaInFuture", "<scanRate>", kArray + "<scanRate>", "The fut element has a second ra.", 54},
        {"SecondSetlDateInSeries", "<setlDate>2022-07-28</setlDate>",
         "<setlDate>2022-07-28</setlDate><setlDate>2022-08-25</setlDate>",
         "The series element has a second setlDate.", 69},
        {"SecondSetlDateAfterTheOptions", "</series>", "<setlDate>2022-08-25</setlDate></series>",
         "The series element has a second setlDate.", 99},
        {"SecondRaInOption", "<d>0.7125</d>", "<d>0.7125</d>" + kArray, "The opt element has a second ra.",
         79},
        {"SecondRaInUnderlying", "</ra>\n          </phy>", "</ra>" + kArray + "\n          </phy>",
         "The phy element has a second ra.", 29},
        // A second day, or a second code that would file the records after it under another
        // underlying (NIFTY's price under BANKNIFTY).
        {"SecondPointInTime", "</pointInTime>", "</pointInTime><pointInTime><clearingOrg/></pointInTime>",
         "The file has a second pointInTime; a risk parameter file holds the parameters of one day.", 121},
        {"SecondPfCodeInPhyPf", "</phy>\n        </phyPf>",
         "</phy><pfCode>BANKNIFTY</pfCode><phy><p>38200.5</p>" + kArray + "</phy>\n        </phyPf>",
         "The phyPf element has a second pfCode.", 30},
        {"SecondPfCodeInUndPf", "</undPf>\n          <fut>",
         "<pfCode>BANKNIFTY</pfCode></undPf>\n          <fut>",
         "The futPf element has a second undPf/pfCode.", 40},
        {"SecondExchInExchange", "<exch>NSE</exch>\n        <name>",
         "<exch>NSE</exch><exch>BSE</exch>\n        <name>", "The exchange element has a second exch.", 13},
        {"SecondCcInCcDef", "<name>NIFTY 50</name>\n        <pfLink>", "<cc>BANKNIFTY</cc>\n        <pfLink>",
         "The ccDef element has a second cc.", 104},
        {"BlankPfCode", "<pfCode>NIFTY</pfCode>\n          <name>", "<pfCode>   </pfCode>\n          <name>",
         "The phyPf/pfCode element is blank.", 17},
        // Prices and strikes are never negative; expiries lie near the file's date (27-07-2022).
        {"NegativeFuturePrice", "<p>17355.5</p>", "<p>-17355.5</p>",
         "The value \"-17355.5\" of fut/p is negative; a price or a strike is never below 0.", 44},
        {"NegativeStrike", "<k>17000</k>", "<k>-17000</k>",
         "The value \"-17000\" of opt/k is negative; a price or a strike is never below 0.", 75},
        {"FutureExpiringIn1900", "<setlDate>20220728</setlDate>", "<setlDate>19000101</setlDate>",
         "The settlement date \"19000101\" of fut/setlDate is outside 27-06-2022 to 27-07-2032, the expiries "
         "a "
         "file of 27-07-2022 can hold.",
         46},
        {"SeriesExpiringIn9999", "<setlDate>2022-07-28</setlDate>", "<setlDate>9999-12-31</setlDate>",
         "The settlement date \"9999-12-31\" of series/setlDate is outside 27-06-2022 to 27-07-2032, the "
         "expiries a file of 27-07-2022 can hold.",
         69},
        // Bytes no text file holds, and a field of 10 MB: a short message, nothing read further.
        {"NulInPfCode", "<pfCode>NIFTY</pfCode>\n          <name>",
         QByteArray("<pfCode>NIF\0TY</pfCode>\n          <name>", 40),
         "The file holds the control byte 0x00 (column 22); a risk parameter file is text.", 17},
        {"TenMegabytePfCode", "<pfCode>NIFTY</pfCode>\n          <name>",
         "<pfCode>" + QByteArray(10 << 20, 'X') + "</pfCode>\n          <name>",
         "The phyPf/pfCode element is longer than 4096 characters.", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype at = whole.indexOf(c.from);
        ASSERT_GE(at, 0);
        ASSERT_EQ(whole.indexOf(c.from, at + 1), -1) << "the text to replace is not unique";
        const QByteArray content = QByteArray(whole).replace(at, qstrlen(c.from), c.to);
        const QString file = write(QStringLiteral("span.xml"), content);
        const core::Outcome outcome = import(file);
        EXPECT_FALSE(outcome.changed);
        EXPECT_EQ(outcome.records, 0);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, refused(file, QString::fromUtf8(c.error), c.line));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(tableRows(), kSmallFileRows);
        EXPECT_FALSE(db().inTransaction());
    }
}

// The small file's future listed again in a portfolio of its own (no pfId, no pe).
QByteArray withFutureAgain(const QByteArray& whole, const char* price, const QList<int>& array) {
    return QByteArray(whole).replace(
        "</futPf>",
        QByteArray("</futPf><futPf><undPf><exch>NSEFO</exch><pfCode>NIFTY</pfCode></undPf><fut><p>") + price +
            "</p><setlDate>20220728</setlDate>" + riskArray(array) + "</fut></futPf>");
}

TEST_P(RiskParamImportTest, FutureListedTwiceWithTheSameArrayIsStoredOnce) {
    const core::Outcome outcome =
        import(write(QStringLiteral("span.xml"), withFutureAgain(smallFile(), "17355.5", futureArray())));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.records, 9);  // every row read counts
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Risk Parameter File Successfully Imported"));
    EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Information);
    // One price row and one risk row: the position's risk counts once.
    EXPECT_EQ(tableRows(), kSmallFileRows);
}

TEST_P(RiskParamImportTest, FutureListedTwiceWithAnotherArrayKeepsBothAndWarns) {
    QList<int> other = futureArray();
    other[0] = -150;
    const core::Outcome outcome =
        import(write(QStringLiteral("span.xml"), withFutureAgain(smallFile(), "17400", other)));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.records, 9);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(
        outcome.messages[0].text,
        QStringLiteral("Risk Parameter File Successfully Imported\n\n"
                       "Warning: these futures are listed more than once in the file with different risk "
                       "arrays; every one of their arrays was stored:\n"
                       "NIFTY expiring 28-07-2022 (lines 53, 56)"));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Warning);
    // The first price row only, and both risk rows.
    QStringList expected = kSmallFileRows;
    expected << QStringLiteral(
        "NSEFO|2022-07-27|null|NIFTY|FUT|2022-07-28|0|"
        "-150,102,-103,104,-105,106,-107,108,-109,110,-111,112,-113,114,-115,116|0|1|0|null");
    expected.sort();
    EXPECT_EQ(tableRows(), expected);
}

// The small file's put listed again in its series, with its strike written otherwise.
QByteArray withPutAgain(const QByteArray& whole, const QList<int>& array) {
    return QByteArray(whole).replace("</series>", "<opt><o>P</o><k>17000.004</k><p>36</p><d>-0.3</d>" +
                                                      riskArray(array) + "</opt></series>");
}

// The small file's put array: -301, 302, -303 ... 316.
QList<int> putArray() {
    QList<int> values;
    for (int i = 0; i < 16; ++i) values << (i % 2 == 0 ? -(301 + i) : 301 + i);
    return values;
}

// An option listed twice is handled as a future listed twice: the same array stored once, another
// array kept and named in the message.
TEST_P(RiskParamImportTest, OptionListedTwiceIsStoredOnceOrNamed) {
    QList<int> otherPut = putArray();
    otherPut[15] = 317;
    QList<int> otherFuture = futureArray();
    otherFuture[0] = -150;
    const QString warning = QStringLiteral(
        "Warning: these %1 are listed more than once in the file with different risk arrays; every one of "
        "their "
        "arrays was stored:\n");
    const QString futureWarning =
        warning.arg(QStringLiteral("futures")) + QStringLiteral("NIFTY expiring 28-07-2022 (lines 53, 56)");
    const QString optionWarning = warning.arg(QStringLiteral("options")) +
                                  QStringLiteral("NIFTY expiring 28-07-2022 strike 17000 P (lines 97, 99)");
    const QString putAgainRow = QStringLiteral(
        "NSEFO|2022-07-27|null|NIFTY|OPT|2022-07-28|36|"
        "-301,302,-303,304,-305,306,-307,308,-309,310,-311,312,-313,314,-315,317|0|-0.3|17000|P");
    const QString futureAgainRow = QStringLiteral(
        "NSEFO|2022-07-27|null|NIFTY|FUT|2022-07-28|0|"
        "-150,102,-103,104,-105,106,-107,108,-109,110,-111,112,-113,114,-115,116|0|1|0|null");
    struct Case {
        const char* name;
        QByteArray content;
        qint64 records;
        QStringList added;  // rows besides the small file's
        QString message;
    };
    const Case cases[] = {
        {"SameArray",
         withPutAgain(smallFile(), putArray()),
         8,
         {},
         QStringLiteral("Risk Parameter File Successfully Imported")},
        {"OtherArray",
         withPutAgain(smallFile(), otherPut),
         8,
         {putAgainRow},
         QStringLiteral("Risk Parameter File Successfully Imported\n\n") + optionWarning},
        {"FutureAndOptionWithOtherArrays",
         withPutAgain(withFutureAgain(smallFile(), "17400", otherFuture), otherPut),
         10,
         {putAgainRow, futureAgainRow},
         QStringLiteral("Risk Parameter File Successfully Imported\n\n") + futureWarning +
             QStringLiteral("\n\n") + optionWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = import(write(QStringLiteral("span.xml"), c.content));
        EXPECT_TRUE(outcome.changed);
        EXPECT_EQ(outcome.records, c.records);  // every row read counts
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, c.message);
        EXPECT_EQ(outcome.messages[0].icon, c.added.isEmpty() ? msg::Icon::Information : msg::Icon::Warning);
        QStringList expected = kSmallFileRows + c.added;
        expected.sort();
        EXPECT_EQ(tableRows(), expected);
    }
}

// The figures go from the file's text to the table as exact decimals, rounded only by their
// columns (half away from zero), never through a binary double.
TEST_P(RiskParamImportTest, FiguresAreStoredExactly) {
    const char* const scenarios[16] = {"12345.123456",
                                       "-123.45",
                                       "12345678.123456",
                                       "0.12345649999999999",
                                       "1.5E3",
                                       "-5e-7",
                                       "99999999.999999",
                                       "-0.0000005",
                                       "17543.35",
                                       "0.000001",
                                       "-12345678.9",
                                       "2.0000005",
                                       "0",
                                       "-0",
                                       "7",
                                       "1234567.8912345"};
    QByteArray array = "<ra>";
    for (const char* value : scenarios) array += QByteArray("<a>") + value + "</a>";
    array += "</ra>";
    const QByteArray file =
        "<spanFile><pointInTime><clearingOrg><exchange><exch>NSE</exch>"
        "<futPf><undPf><exch>NSEFO</exch><pfCode>NIFTY</pfCode></undPf>"
        "<fut><p>12345.123456</p><setlDate>20220728</setlDate>" +
        array +
        "</fut></futPf>"
        "<oopPf><undPf><exch>NSEFO</exch><pfCode>NIFTY</pfCode></undPf><series><setlDate>20220728</setlDate>"
        "<opt><o>C</o><k>17543.35</k><p>17543.35</p><d>0.12345649999999999</d>" +
        array +
        "</opt>"
        "<opt><o>P</o><k>17543.345</k><p>0.0000015</p><d>-0.0000005</d>" +
        array +
        "</opt>"
        "</series></oopPf></exchange></clearingOrg></pointInTime></spanFile>";
    ASSERT_TRUE(import(write(QStringLiteral("span.xml"), file)).changed);

    QStringList columns{QStringLiteral("PRICE"), QStringLiteral("DELTA"), QStringLiteral("STRIKEPRICE")};
    for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
    db::Query q(db(), QStringLiteral("SELECT %1 FROM system.repcat$_param_file"
                                     " WHERE INDEXTYPE = 'OPT' OR INSTRUMENT_TYPE IS NULL ORDER BY ROW_ID")
                          .arg(columns.join(u',')));
    q.exactNumbers().exec();
    QStringList rows;
    while (q.next()) {
        QStringList figures;
        for (int c = 0; c < columns.size(); ++c) figures << core::decimalText(q.decimal(c));
        rows << figures.join(u' ');
    }
    const QString stored = QStringLiteral(
        "12345.123456 -123.45 12345678.123456 0.123456 1500 -0.000001 99999999.999999 -0.000001 17543.35 "
        "0.000001 -12345678.9 2.000001 0 0 7 1234567.891235");
    EXPECT_EQ(rows, (QStringList{QStringLiteral("0 1 0 ") + stored,
                                 QStringLiteral("17543.35 0.123456 17543.35 ") + stored,
                                 QStringLiteral("0.000002 -0.000001 17543.35 ") + stored}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM system.repcat$_param_file"
                                         " WHERE INDEXTYPE = 'FUT' AND INSTRUMENT_TYPE = 'C'"
                                         " AND PRICE = 12345.123456 AND STRIKEPRICE = 0"))
                  .toInt(),
              1);
}

TEST_P(RiskParamImportTest, FailingStatementRollsTheWholeImportBack) {
    // The rows before: a file with one combined commodity (a short-option-minimum and a spread row).
    const QString before =
        write(QStringLiteral("before.xml"),
              "<spanFile><pointInTime><clearingOrg><exchange><exch>NSE</exch></exchange>"
              "<ccDef><cc>TCS</cc><somTiers><tier><rate><val>40</val></rate></tier></somTiers>"
              "<dSpread><rate><val>0.01</val></rate></dSpread></ccDef>"
              "</clearingOrg></pointInTime></spanFile>");
    ASSERT_TRUE(import(before).changed);
    const QStringList rowsBefore = tableRows();
    ASSERT_EQ(rowsBefore.size(), 2);
    // The small file's first option row repeats the kind, symbol and index type of its
    // underlying's price row, so this index stops the import after several rows were written.
    db::SchemaEditor(db()).createIndex(
        QStringLiteral("system"), QStringLiteral("repcat_kind"), QStringLiteral("repcat$_param_file"),
        {QStringLiteral("SYMBOL"), QStringLiteral("INDEXTYPE"), QStringLiteral("INSTRUMENT_TYPE")}, true);

    const core::Outcome outcome = import(kSmallFile);
    EXPECT_FALSE(outcome.changed);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(outcome.messages[0].text.contains(QStringLiteral("rolled back")));
    EXPECT_EQ(tableRows(), rowsBefore);
    EXPECT_FALSE(db().inTransaction());
}

// Lines ended by a CR alone are lines: the file is read as with LF ends, and a refusal names the
// line where it stands.
TEST_P(RiskParamImportTest, CrOnlyLineEndsAreLines) {
    const QByteArray whole = QByteArray(smallFile()).replace('\n', '\r');
    ASSERT_TRUE(import(write(QStringLiteral("cr.xml"), whole)).changed);
    EXPECT_EQ(tableRows(), kSmallFileRows);

    const QString file =
        write(QStringLiteral("cr-bad.xml"), QByteArray(whole).replace("<p>17355.5</p>", "<p>-1</p>"));
    const core::Outcome outcome = import(file);
    EXPECT_FALSE(outcome.changed);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text,
              refused(file,
                      QStringLiteral("The value \"-1\" of fut/p is negative; a price or a strike is never "
                                     "below 0."),
                      44));
    EXPECT_EQ(tableRows(), kSmallFileRows);
}

BRENIT_DATABASE_TEST_SUITE(RiskParamImportTest);

}  // namespace
