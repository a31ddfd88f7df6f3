/*
 * Loads comma-separated lines into staging tables of a real database and checks what the loader
 * reports against what the tables then hold. A control names the table, its fields and its rules;
 * small builders produce lines that are right except for the fields a test changes; loadBytes() or
 * loadFile() runs the two together. Each load replaces the table's rows, which is why one test can
 * run many cases in a row. The later tests stage two old rows first and expect them back after a
 * rollback, a cancel, a refusal or an exception. The last test builds a file of several megabytes
 * to cross the reader's piece ends.
 */
#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/db/loader.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

namespace {

using db::Column;
using db::LoaderControl;
using db::LoaderReport;

// ---------------------------------------------------------------- the loads

// The CN closing-price file into sysadm.CN_Loader: every field trimmed but the lot size and the
// closing price.
LoaderControl cnControl() {
    LoaderControl control;
    control.table = schema::cnLoaderTable();
    // Fields are listed in the order of the table's columns, so the nth field of a line goes to
    // the nth column. The positions used below, such as kSymbol, hold for a line and for a loaded
    // row alike because of this.
    for (const Column& column : control.table.columns)
        control.fields.append({column.name, column.name != QLatin1String("LOTSIZE") &&
                                                column.name != QLatin1String("CLOSPRICE")});
    return control;
}

// The trade file into sysadm.trfo: the status, quantity, price, times, order number and CTCL id
// untrimmed.
LoaderControl trfoControl() {
    // Keeping the blanks matters for width: " 1" fills the two characters of TRSTATUS, while " 11"
    // has three and is rejected.
    static const QStringList untrimmed = {"TRSTATUS",  "QTY",     "TRADEPRICE", "TRADEDATE",
                                          "TRADETIME", "ORDERNO", "ORDERTIME",  "CTCLID"};
    LoaderControl control;
    control.table = schema::trfoTable();
    for (const Column& column : control.table.columns)
        control.fields.append({column.name, !untrimmed.contains(column.name)});
    return control;
}

// The rate snapshot into sysadm.loader_forate, past its header line.
LoaderControl forateControl() {
    LoaderControl control;
    control.table = schema::loaderForateTable();
    for (const Column& column : control.table.columns) control.fields.append({column.name, true});
    // True keeps the line. The header counts as read and discarded, not as rejected.
    control.when = [](const QByteArray& line) { return !line.startsWith("TimeOfLogging"); };
    return control;
}

// A table made here for its date column, which the day-format case needs.
db::TableDef daysTable() {
    return {QStringLiteral("sysadm"),
            QStringLiteral("LOADER_DAYS"),
            {Column::varchar(QStringLiteral("NAME"), 5), Column::date(QStringLiteral("DAY"))}};
}

LoaderControl daysControl() {
    LoaderControl control;
    control.table = daysTable();
    control.fields = {{QStringLiteral("NAME")}, {QStringLiteral("DAY")}};
    return control;
}

// The CN load, dropping the lines whose last field is DROP: `when` sees the line without its end.
LoaderControl cnDroppingControl() {
    LoaderControl control = cnControl();
    // This works on lines ended by CRLF only because the CR is gone too by the time the line is
    // seen.
    control.when = [](const QByteArray& line) { return !line.endsWith(",DROP"); };
    return control;
}

// The CN load with the shape of a CN line: 19 fields at least (up to the closing price), 21 at most.
LoaderControl cnBoundedControl() {
    LoaderControl control = cnControl();
    // The closing price stands at position 18 counted from 0, so 19 fields are needed to reach it.
    control.minFields = 19;
    control.maxFields = 21;
    return control;
}

// The CN load with a check of its own: a closing price written with a minus sign is refused, as
// the file writes it (the column would store -0.001 as 0).
LoaderControl cnCheckedControl() {
    LoaderControl control = cnControl();
    // An empty answer accepts the line; any other text becomes the reason in the report just as it
    // is, without a column name put in front.
    control.check = [](const db::LoaderRow& row) {
        // These are the bytes as the file has them, blanks included, so the message can quote "
        // -0.001" unchanged.
        const QByteArrayView written = row.fields[18];  // CLOSPRICE
        // The blank in front is trimmed for this test only, or " -0.001" would not be seen to
        // start with a minus sign.
        if (!written.trimmed().startsWith('-')) return QString();
        return QStringLiteral("CLOSPRICE \"%1\" is below zero").arg(QString::fromLatin1(written));
    };
    return control;
}

// ---------------------------------------------------------------- the files

// Fields of a CN line.
constexpr int kSymbol = 2;
constexpr int kStrike = 4;
constexpr int kTemp1 = 6;
constexpr int kLotSize = 7;
constexpr int kClosePrice = 18;
constexpr int kTemp13 = 20;

// A line of the CN file, its 21 fields as given, the others as on a usual line.
QByteArray cn(std::initializer_list<std::pair<int, QByteArray>> changes = {}) {
    // Positions count from 0, so TEMP13 at 20 is the last of the 21. The strike is written
    // 24500.00 but comes back from the table as 24500, as the expected rows show.
    QByteArrayList fields = {"25-JUL-2024", "OPTIDX", "NIFTY", "25-JUL-2024", "24500.00", "CE", "T1",
                             "50",          "0",      "0",     "0",           "0",        "0",  "0",
                             "0",           "0",      "0",     "0",           "123.45",   "0",  "END"};
    // The position is not checked, so it must be from 0 to 20. The value goes in as it stands: one
    // with a comma in it has to bring its own quotes, or the line gains a field.
    for (const auto& [field, value] : changes) fields[field] = value;
    return fields.join(',');
}

// The expected rows are these six columns joined by "|", with "-" for NULL:
// "SHORT|24500|T1|50|-|-" has neither a closing price nor a TEMP13.
const QString kCnRows =
    QStringLiteral("SELECT SYMBOL, STRIKEPRICE, TEMP1, LOTSIZE, CLOSPRICE, TEMP13 FROM sysadm.CN_Loader");

// A line of the trade file, its 27 fields as given, the others as on a usual line.
QByteArray trade(std::initializer_list<std::pair<int, QByteArray>> changes = {}) {
    // The status takes up its column's two characters, and the trade date at position 21 carries a
    // time as well.
    QByteArrayList fields = {"500001",
                             "11",
                             "FUTIDX",
                             "NIFTY",
                             "25 JUL 2024",
                             "",
                             "XX",
                             "",
                             "",
                             "",
                             "",
                             "20001",
                             "",
                             "1",
                             "50",
                             "24500.05",
                             "",
                             "C001",
                             "TM1",
                             "",
                             "",
                             "25 Jul 2024 09:15:01",
                             "",
                             "1100000000000001",
                             "",
                             "",
                             "1234567890123"};
    for (const auto& [field, value] : changes) fields[field] = value;
    return fields.join(',');
}

constexpr int kTradeNo = 0;
constexpr int kStatus = 1;
constexpr int kQty = 14;
constexpr int kTradeDate = 21;

// TRADEDATE is compared as text: the blanks around " 25 Jul 2024 09:15:01 " have to survive the
// load.
const QString kTrfoRows =
    QStringLiteral("SELECT TRADENO, TRSTATUS, QTY, TRADEPRICE, TRADEDATE, CTCLID FROM sysadm.trfo");

// A line of the rate snapshot: 41 fields.
QByteArray rate(const QByteArray& time, const QByteArray& symbol, const QByteArray& lastPrice) {
    // Every field starts as "0", so the columns a case does not name still hold something that
    // reads as a number.
    QByteArrayList fields(41, "0");
    fields[0] = time;
    fields[1] = "FUTIDX";
    fields[2] = symbol;
    fields[3] = "25JUL2024";
    fields[4] = "XX";
    fields[5] = "XX";
    fields[13] = lastPrice;
    // The last of the 41 fields is the one kForateRows reads as CALEVEL. An "N" there shows that
    // the fields in between have not slipped by a column.
    fields[40] = "N";
    return fields.join(',');
}

QByteArray rateHeader() {
    // Only the first field matters: it is the start that forateControl() looks for.
    QByteArrayList fields(41, "Column");
    fields[0] = "TimeOfLogging";
    fields[1] = "Instrument";
    return fields.join(',');
}

// The last price is rounded to four decimals on its way in: 51234.12345 is expected as 51234.1235.
const QString kForateRows =
    QStringLiteral("SELECT TIMEOFLOGGING, SYMBOL, LASTTRADEDPRICE, CALEVEL FROM sysadm.loader_forate");

// ---------------------------------------------------------------- the case table

struct LoadCase {
    // Shown through SCOPED_TRACE when a check fails, so it may be a whole sentence, unlike the
    // name of a generated test.
    const char* name;
    LoaderControl (*control)();
    // Has to read the table that the case's control loads.
    QString select;  // the rows compared, sorted
    QByteArray data;
    // A text that is empty after trimming is expected as NULL, and so is an enclosure with nothing
    // in it. Numbers come back without needless zeros: "007.50" as 7.5 and "5." as 5.
    QStringList rows;
    // In each case the last three add up to the first. Blank lines count as read and discarded:
    // the case with six lines loads two and discards four.
    qint64 read, loaded, rejected, discarded;
    // Line numbers count every line, discarded ones too. The reason starts with the column's name
    // where one field is at fault, and without it where the line as a whole is, as in "3: 22
    // fields, more than 21".
    QStringList rejects;  // "line: reason"
};

// A number is rounded to its column's scale, half away from zero, and only then measured.
// 999999999999.995 becomes 1000000000000.00, which has 13 whole digits where NUMBER(14,2) has room
// for 12, so it is rejected; 99999999.5 grows to nine digits in the same way and does not fit
// NUMBER(8). 09999999.5 becomes 10000000, which fits. Where the control sets field limits, ",,,,"
// is rejected for having too few fields, although without limits it is discarded as blank; a line
// of blanks alone is discarded either way.
std::vector<LoadCase> cases() {
    return {
        {"fields enclosed in quotes, with commas and doubled quotes inside",
         cnControl,
         kCnRows,
         cn({{kSymbol, "\"NIFTY\""}, {kTemp1, "\"a,b\""}}) + "\n" +
             cn({{kSymbol, "  \"BANK\"  "}, {kTemp1, "\"say \"\"hi\"\"\""}}) + "\n" +
             cn({{kSymbol, "\" FIN \""}, {kClosePrice, "\" 7.5 \""}}) + "\n" +
             cn({{kSymbol, "MID"}, {kTemp1, "ab\"c"}}) + "\n" + cn({{kSymbol, "NONE"}, {kTemp1, "\"\""}}) +
             "\n",
         {"NIFTY|24500|a,b|50|123.45|END", "BANK|24500|say \"hi\"|50|123.45|END", "FIN|24500|T1|50|7.5|END",
          "MID|24500|ab\"c|50|123.45|END", "NONE|24500|-|50|123.45|END"},
         5,
         5,
         0,
         0,
         {}},
        {"blanks trimmed where asked; numbers read past their blanks",
         cnControl,
         kCnRows,
         cn({{kSymbol, "  NIFTY  "}, {kLotSize, " 50 "}, {kClosePrice, "  123.45"}, {kTemp1, "   "}}) + "\n" +
             cn({{kSymbol, "BANK"}, {kLotSize, "   "}}) + "\n" + cn({{kSymbol, "TAB"}, {kClosePrice, "\t"}}) +
             "\n",
         {"NIFTY|24500|-|50|123.45|END", "BANK|24500|T1|-|123.45|END"},
         3,
         2,
         1,
         0,
         {"3: CLOSPRICE: \"\t\" is not a number"}},
        {"untrimmed texts keep their blanks",
         trfoControl,
         kTrfoRows,
         trade({{kTradeNo, "  500001  "},
                {kStatus, " 1"},
                {kQty, " 75 "},
                {kTradeDate, " 25 Jul 2024 09:15:01 "}}) +
             "\n" + trade({{kTradeNo, "500002"}, {kStatus, " 11"}}) + "\n",
         {"500001| 1|75|24500.05| 25 Jul 2024 09:15:01 |1234567890123"},
         2,
         1,
         1,
         0,
         {"2: TRSTATUS: 3 characters, the column holds 2"}},
        {"missing trailing fields are NULL, fields past the last column are passed over",
         cnControl,
         kCnRows,
         QByteArray("25-JUL-2024,OPTIDX,SHORT,25-JUL-2024,24500,CE,T1,50\n") + cn({{kSymbol, "LONG"}}) +
             ",extra,\"never closed,x\n",
         {"SHORT|24500|T1|50|-|-", "LONG|24500|T1|50|123.45|END"},
         2,
         2,
         0,
         0,
         {}},
        {"CRLF, LF and a last line without its end",
         cnControl,
         kCnRows,
         cn({{kSymbol, "A"}}) + "\r\n" + cn({{kSymbol, "B"}}) + "\n" + cn({{kSymbol, "C"}}),
         {"A|24500|T1|50|123.45|END", "B|24500|T1|50|123.45|END", "C|24500|T1|50|123.45|END"},
         3,
         3,
         0,
         0,
         {}},
        {"lines without any value are discarded",
         cnControl,
         kCnRows,
         "\n" + cn({{kSymbol, "A"}}) + "\r\n\r\n,,,,\n   ,  ,\"\"\n" + cn({{kSymbol, "B"}}) + "\n",
         {"A|24500|T1|50|123.45|END", "B|24500|T1|50|123.45|END"},
         6,
         2,
         0,
         4,
         {}},
        {"a line `when` refuses is discarded; it sees the line without its end",
         cnDroppingControl,
         kCnRows,
         cn({{kSymbol, "A"}}) + "\r\n" + cn({{kSymbol, "B"}, {kTemp13, "DROP"}}) + "\r\n" +
             cn({{kSymbol, "C"}, {kTemp13, "DROP"}}),
         {"A|24500|T1|50|123.45|END"},
         3,
         1,
         0,
         2,
         {}},
        {"texts wider than their column are rejected, the other lines load",
         cnControl,
         kCnRows,
         cn({{kSymbol, "ABCDEFGHIJK"}}) + "\n" + cn({{kSymbol, "ABCDEFGHIJ"}}) + "\n" +
             cn({{kSymbol, "WIDE"}, {kTemp13, "0123456789ABCDEF"}}) + "\n" +
             cn({{kSymbol,
                  "CAF\xc9"
                  "ABCDEF"}}) +
             "\n",
         {"ABCDEFGHIJ|24500|T1|50|123.45|END", "CAF\u00c9ABCDEF|24500|T1|50|123.45|END"},
         4,
         2,
         2,
         0,
         {"1: SYMBOL: 11 characters, the column holds 10", "3: TEMP13: 16 characters, the column holds 15"}},
        {"only plain decimal numbers go into a NUMBER column",
         cnControl,
         kCnRows,
         cn({{kSymbol, "A"}, {kClosePrice, "abc"}}) + "\n" + cn({{kSymbol, "B"}, {kClosePrice, "12abc"}}) +
             "\n" + cn({{kSymbol, "C"}, {kClosePrice, "NaN"}}) + "\n" +
             cn({{kSymbol, "D"}, {kClosePrice, "1e5"}}) + "\n" +
             cn({{kSymbol, "E"}, {kClosePrice, "1.2.3"}}) + "\n" + cn({{kSymbol, "F"}, {kClosePrice, "-"}}) +
             "\n" + cn({{kSymbol, "G"}, {kClosePrice, "1 000"}}) + "\n" +
             cn({{kSymbol, "H"}, {kStrike, "0x10"}}) + "\n" + cn({{kSymbol, "I"}, {kClosePrice, "+5"}}) +
             "\n" + cn({{kSymbol, "J"}, {kClosePrice, "-.5"}}) + "\n" +
             cn({{kSymbol, "K"}, {kClosePrice, "5."}}) + "\n" +
             cn({{kSymbol, "L"}, {kClosePrice, "007.50"}}) + "\n",
         {"I|24500|T1|50|5|END", "J|24500|T1|50|-0.5|END", "K|24500|T1|50|5|END", "L|24500|T1|50|7.5|END"},
         12,
         4,
         8,
         0,
         {"1: CLOSPRICE: \"abc\" is not a number", "2: CLOSPRICE: \"12abc\" is not a number",
          "3: CLOSPRICE: \"NaN\" is not a number", "4: CLOSPRICE: \"1e5\" is not a number",
          "5: CLOSPRICE: \"1.2.3\" is not a number", "6: CLOSPRICE: \"-\" is not a number",
          "7: CLOSPRICE: \"1 000\" is not a number", "8: STRIKEPRICE: \"0x10\" is not a number"}},
        {"numbers are rounded to the column's scale half away from zero, then must fit",
         cnControl,
         kCnRows,
         cn({{kSymbol, "WIDE"}, {kStrike, "123456789012345.5"}}) + "\n" +
             cn({{kSymbol, "UP"}, {kStrike, "999999999999.995"}}) + "\n" +
             cn({{kSymbol, "TOP"}, {kStrike, "999999999999.994"}}) + "\n" +
             cn({{kSymbol, "HALF"}, {kStrike, "24500.005"}, {kClosePrice, "-0.005"}}) + "\n" +
             cn({{kSymbol, "LOTS"}, {kLotSize, "123456789"}}) + "\n" +
             cn({{kSymbol, "LOTUP"}, {kLotSize, "99999999.5"}}) + "\n" +
             cn({{kSymbol, "LOTMAX"}, {kLotSize, "99999999.4"}}) + "\n" +
             cn({{kSymbol, "LOTHALF"}, {kLotSize, "12.5"}, {kClosePrice, "2.675"}}) + "\n" +
             cn({{kSymbol, "LOTNEG"}, {kLotSize, "-12.5"}, {kClosePrice, "1018.475"}}) + "\n" +
             // Leading zeros are no whole digits: one digit short of the bound, rounded up to it.
             cn({{kSymbol, "LOTCARRY"}, {kLotSize, "09999999.5"}, {kStrike, "0.005"}}) + "\n" +
             cn({{kSymbol, "LOTZEROS"}, {kLotSize, "-0099999999.5"}}) + "\n",
         {"TOP|999999999999.99|T1|50|123.45|END", "HALF|24500.01|T1|50|-0.01|END",
          "LOTMAX|24500|T1|99999999|123.45|END", "LOTHALF|24500|T1|13|2.68|END",
          "LOTNEG|24500|T1|-13|1018.48|END", "LOTCARRY|0.01|T1|10000000|123.45|END"},
         11,
         6,
         5,
         0,
         {"1: STRIKEPRICE: 123456789012345.5 does not fit NUMBER(14,2)",
          "2: STRIKEPRICE: 999999999999.995 does not fit NUMBER(14,2)",
          "5: LOTSIZE: 123456789 does not fit NUMBER(8)", "6: LOTSIZE: 99999999.5 does not fit NUMBER(8)",
          "11: LOTSIZE: -0099999999.5 does not fit NUMBER(8)"}},
        {"control characters and unassigned bytes reject a line, a tab does not",
         cnControl,
         kCnRows,
         cn({{kSymbol,
              "NI\x01"
              "FTY"}}) +
             "\n" + cn({{kSymbol, "TAB"}, {kTemp1, "a\tb"}}) + "\n" +
             cn({{kSymbol, "DEL"},
                 {kTemp1,
                  "a\x7f"
                  "b"}}) +
             "\n" + cn({{kSymbol, "QUOTED"}, {kTemp1, "\"x\x02\""}}) + "\n" + cn({{kSymbol, "EXTRA"}}) +
             ",\x07\n" +
             cn({{kSymbol, "UNASSIGNED"},
                 {kTemp1,
                  "a\x8d"
                  "b"}}) +
             "\n" + cn({{kSymbol, "BACKSLASH"}, {kTemp1, "a\\b\\\\n"}}) + "\n",
         {"TAB|24500|a\tb|50|123.45|END", "BACKSLASH|24500|a\\b\\\\n|50|123.45|END"},
         7,
         2,
         5,
         0,
         {"1: SYMBOL: a control character (0x01)", "3: TEMP1: a control character (0x7f)",
          "4: TEMP1: a control character (0x02)", "5: a control character (0x07) after the loaded fields",
          "6: TEMP1: a control character (0x8d)"}},
        {"a CR alone ends a line, as LF and CRLF do",
         cnControl,
         kCnRows,
         cn({{kSymbol, "A"}}) + "\r" + cn({{kSymbol, "B"}}) + "\r\r\n" + cn({{kSymbol, "C"}}) + "\r",
         {"A|24500|T1|50|123.45|END", "B|24500|T1|50|123.45|END", "C|24500|T1|50|123.45|END"},
         4,
         3,
         0,
         1,
         {}},
        {"a line with fewer or more fields than the control allows is rejected",
         cnBoundedControl,
         kCnRows,
         cn({{kSymbol, "ALL"}}) + "\n" +
             cn({{kSymbol, "SHORT"}}).left(cn({{kSymbol, "SHORT"}}).lastIndexOf(',')) + "\n" +
             cn({{kSymbol, "LONG"}}) + ",x\n" + cn({{kSymbol, "QUOTED"}, {kTemp13, "\"a,b\""}}) + "\n" +
             cn({{kSymbol, "OPEN"}}) + ",\"x,y\n" + "25-JUL-2024,OPTIDX,CUT,25-JUL-2024,24500\n" +
             "   \n,,,,\n",
         {"ALL|24500|T1|50|123.45|END", "QUOTED|24500|T1|50|123.45|a,b", "SHORT|24500|T1|50|123.45|-"},
         8,
         3,
         4,
         1,
         {"3: 22 fields, more than 21", "5: 22 fields, more than 21", "6: fewer than 19 fields",
          "8: fewer than 19 fields"}},
        {"the caller's check has the last word on a line",
         cnCheckedControl,
         kCnRows,
         cn({{kSymbol, "UP"}}) + "\n" + cn({{kSymbol, "DOWN"}, {kClosePrice, "-1"}}) + "\n" +
             cn({{kSymbol, "RAW"}, {kClosePrice, " -0.001"}}) + "\n",
         {"UP|24500|T1|50|123.45|END"},
         3,
         1,
         2,
         0,
         {"2: CLOSPRICE \"-1\" is below zero", "3: CLOSPRICE \" -0.001\" is below zero"}},
        {"an enclosure left open or followed by text rejects the line",
         cnControl,
         kCnRows,
         cn({{kSymbol, "\"OPEN"}}) + "\n" + cn({{kSymbol, "\"SHUT\"X"}}) + "\n" +
             cn({{kSymbol, "\"OK\"  "}}) + "\n",
         {"OK|24500|T1|50|123.45|END"},
         3,
         1,
         2,
         0,
         {"1: SYMBOL: no closing \"", "2: SYMBOL: text after the closing \""}},
        {"the file is Windows-1252",
         cnControl,
         kCnRows,
         cn({{kSymbol, "A"}, {kTemp1, "caf\xe9"}}) + "\n" + cn({{kSymbol, "B"}, {kTemp1, "\x80 5"}}) + "\n" +
             cn({{kSymbol, "C"}, {kTemp1, "\x93q\x94 \x8a\x9f"}}) + "\n" +
             cn({{kSymbol, "D"}, {kTemp1, "\xe9\\t\t\xff"}}) + "\n",
         {"A|24500|caf\u00e9|50|123.45|END", "B|24500|\u20ac 5|50|123.45|END",
          "C|24500|\u201cq\u201d \u0160\u0178|50|123.45|END", "D|24500|\u00e9\\t\t\u00ff|50|123.45|END"},
         4,
         4,
         0,
         0,
         {}},
        {"days are dd-Mon-yyyy",
         daysControl,
         QStringLiteral("SELECT NAME, DAY FROM sysadm.LOADER_DAYS"),
         "a,5-Jul-2024\nb,25-JUL-2024\nc,2024-07-25\nd,31-Feb-2024\ne,25-Jul-24\nf,\ng, 1-jan-2025 \n",
         {"a|2024-07-05", "b|2024-07-25", "f|-", "g|2025-01-01"},
         7,
         4,
         3,
         0,
         {"3: DAY: \"2024-07-25\" is not a date dd-Mon-yyyy",
          "4: DAY: \"31-Feb-2024\" is not a date dd-Mon-yyyy",
          "5: DAY: \"25-Jul-24\" is not a date dd-Mon-yyyy"}},
        {"the rate snapshot past its header",
         forateControl,
         kForateRows,
         rateHeader() + "\r\n" + rate("09:15:00", "NIFTY", "24510.0505") + "\r\n" +
             rate("09:15:00", "BANKNIFTY", "51234.12345") + "\r\n",
         {"09:15:00|NIFTY|24510.0505|N", "09:15:00|BANKNIFTY|51234.1235|N"},
         3,
         2,
         0,
         1,
         {}},
    };
}

QStringList rejects(const LoaderReport& report) {
    QStringList out;
    // The text of the rejected line is left out here; two tests below compare it by itself.
    for (const db::LoaderReject& reject : report.rejects)
        out << QStringLiteral("%1: %2").arg(reject.line).arg(reject.reason);
    return out;
}

class LoaderTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        // One table for each control above. A new control that loads another table needs that
        // table added here.
        testsupport::createTables(
            db(), {schema::cnLoaderTable(), schema::trfoTable(), schema::loaderForateTable(), daysTable()});
    }

    QStringList cnSymbols() {
        // The symbols come back sorted, so the expected lists must be written in sorted order.
        return testsupport::sortedRows(db(), QStringLiteral("SELECT SYMBOL FROM sysadm.CN_Loader"));
    }

    // Two rows already in the staging table, committed.
    void stageOldRows() {
        // The second line has no line end. It loads all the same, since a control takes the end of
        // the data as the end of the last line unless told that the file may still grow.
        db::loadBytes(db(), cnControl(), cn({{kSymbol, "OLD1"}}) + "\n" + cn({{kSymbol, "OLD2"}}));
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_EQ(cnSymbols(), QStringList({"OLD1", "OLD2"}));
    }
};

TEST_P(LoaderTest, LoadsEachLineAsItsColumnsAllow) {
    // The cases share one database and several share a table. They do not disturb each other
    // because each load starts by emptying its table.
    for (const LoadCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const LoaderReport report = db::loadBytes(db(), c.control(), c.data);
        EXPECT_EQ(report.read, c.read);
        EXPECT_EQ(report.loaded, c.loaded);
        EXPECT_EQ(report.rejected, c.rejected);
        EXPECT_EQ(report.discarded, c.discarded);
        EXPECT_EQ(rejects(report), c.rejects);
        QStringList expected = c.rows;
        // The database promises no order for the rows, so both sides are sorted before they are
        // compared.
        expected.sort();
        EXPECT_EQ(testsupport::sortedRows(db(), c.select), expected);
    }
}

TEST_P(LoaderTest, RejectKeepsTheLineCutTo200Characters) {
    // Two fields of this line are too wide for their columns, yet the line is expected as one
    // reject, not two.
    const QByteArray bad = cn({{kSymbol, "ABCDEFGHIJK"}, {kTemp13, QByteArray(300, 'x')}});
    const LoaderReport report = db::loadBytes(db(), cnControl(), cn() + "\r\n" + bad + "\r\n");
    ASSERT_EQ(report.rejects.size(), 1);
    EXPECT_EQ(report.rejects[0].line, 2);
    // The 300 letters make the line longer than the cut, so the kept text is exactly its first 200
    // characters.
    EXPECT_EQ(report.rejects[0].text, QString::fromLatin1(bad.left(200)));
}

TEST_P(LoaderTest, EmptiesTheTableFirstAndARollbackGivesItsRowsBack) {
    stageOldRows();
    {
        // The load has to join the transaction that is already open. If it committed by itself,
        // the rollback below could not bring the old rows back.
        db::Transaction tx(db());
        db::loadBytes(db(), cnControl(), cn({{kSymbol, "NEW"}}));
        // Inside the transaction the old rows are already gone, which shows that the load did
        // empty the table.
        EXPECT_EQ(cnSymbols(), QStringList({"NEW"}));
        tx.rollback();
    }
    EXPECT_EQ(cnSymbols(), QStringList({"OLD1", "OLD2"}));
}

// Where the file may still be written, a last line without its end is neither loaded nor
// counted: the report says it waits, and the next load reads it once it is complete.
TEST_P(LoaderTest, ALastLineWithoutItsEndWaitsWhereTheFileMayStillBeWritten) {
    struct Waiting {
        const char* name;
        QByteArray data;
        // Complete lines only: the waiting line is not in this count.
        qint64 read;
        QStringList symbols;
        bool unfinished;
    };
    // What the cut leaves of the price still reads as a number, so a load that took this line
    // would store a wrong price without any reject. That is the reason such a line has to wait.
    const QByteArray cut = cn({{kSymbol, "B"}, {kClosePrice, "16500.5"}}).chopped(8);  // "...,16500."
    // The 70000 letters are over the line limit, but without a line end they wait like any other
    // text and are not rejected. A CR as the very last byte does end its line, without waiting to
    // see whether an LF follows.
    const QList<Waiting> cases = {
        {"cut inside a number", cn({{kSymbol, "A"}}) + "\n" + cut, 1, {"A"}, true},
        {"cut before its line end", cn({{kSymbol, "A"}}) + "\r\n" + cn({{kSymbol, "B"}}), 1, {"A"}, true},
        {"too long and unfinished", cn({{kSymbol, "A"}}) + "\n" + QByteArray(70000, 'x'), 1, {"A"}, true},
        {"ended by a CR", cn({{kSymbol, "A"}}) + "\n" + cn({{kSymbol, "B"}}) + "\r", 2, {"A", "B"}, false},
        {"nothing after the last line end", cn({{kSymbol, "A"}}) + "\n", 1, {"A"}, false},
    };
    LoaderControl control = cnControl();
    // Has to be asked for: by default the last line is read even without its end, as the CRLF case
    // in the table above expects.
    control.lastLine = core::LineFormat::LastLine::Waits;
    for (const Waiting& c : cases) {
        SCOPED_TRACE(c.name);
        const LoaderReport report = db::loadBytes(db(), control, c.data);
        EXPECT_EQ(report.read, c.read);
        EXPECT_EQ(report.rejected, 0);
        EXPECT_EQ(report.unfinished, c.unfinished);
        EXPECT_EQ(cnSymbols(), c.symbols);
    }
}

// Cancels as soon as the load shows its first progress.
class CancellingProgress : public core::Progress {
public:
    void setValue(qint64 done, qint64) override { shown = done; }
    // Stays false until some progress has been reported, so the load is stopped while it is
    // running and not before it starts.
    bool isCancelled() const override { return shown > 0; }
    qint64 shown = 0;
};

TEST_P(LoaderTest, ACancelledLoadLeavesTheTableAsItWas) {
    stageOldRows();
    QByteArray data;
    // Enough lines for the load to report progress before it is done. The longest symbol, NEW9999,
    // has seven characters and fits its column, so no line is rejected on the way.
    for (int i = 0; i < 10000; ++i) data += cn({{kSymbol, "NEW" + QByteArray::number(i)}}) + "\n";
    CancellingProgress progress;
    EXPECT_THROW(db::loadBytes(db(), cnControl(), data, progress), std::runtime_error);
    // Shows that the exception came after progress had been reported, and not from a load that
    // failed at the start.
    EXPECT_GT(progress.shown, 0);
    EXPECT_EQ(cnSymbols(), QStringList({"OLD1", "OLD2"}));
}

TEST_P(LoaderTest, AFileThatCannotBeReadThrowsWithItsNameAndChangesNothing) {
    stageOldRows();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The first path names a file that was never made in a folder that exists; the second is the
    // folder itself, which exists but is no file.
    for (const QString& path : {dir.filePath(QStringLiteral("CN25JUL2024.csv")), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        try {
            db::loadFile(db(), cnControl(), path);
            // Reached only when nothing was thrown. The exception is caught by hand because its
            // message has to be looked at.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
        }
    }
    EXPECT_EQ(cnSymbols(), QStringList({"OLD1", "OLD2"}));
}

TEST_P(LoaderTest, AControlThatCannotBeLoadedIsRefusedBeforeAnything) {
    stageOldRows();
    // Each entry spoils a sound control in one way. The lower-case "symbol" is refused as a second
    // SYMBOL, so column names are compared without regard to case. The separator U+00A6 fits in
    // one byte of Latin-1 and is refused all the same, as it is not ASCII.
    const std::vector<std::pair<const char*, std::function<void(LoaderControl&)>>> broken = {
        {"no fields", [](LoaderControl& c) { c.fields.clear(); }},
        {"a column the table lacks", [](LoaderControl& c) { c.fields[3].column = QStringLiteral("NOSUCH"); }},
        {"a column loaded twice", [](LoaderControl& c) { c.fields[3].column = QStringLiteral("symbol"); }},
        {"the separator as enclosure", [](LoaderControl& c) { c.enclosure = QLatin1Char(','); }},
        {"a separator beyond ASCII", [](LoaderControl& c) { c.separator = QChar(0x00a6); }},
        {"a table name with SQL in it",
         [](LoaderControl& c) { c.table.name = QStringLiteral("CN_Loader; DELETE FROM sysadm.trfo"); }},
    };
    for (const auto& [name, breakIt] : broken) {
        SCOPED_TRACE(name);
        // Built anew each time, so that one entry's damage does not carry over to the next.
        LoaderControl control = cnControl();
        breakIt(control);
        EXPECT_ANY_THROW(db::loadBytes(db(), control, cn({{kSymbol, "NEW"}})));
    }
    // The refusals must come before the table is emptied, or these rows would be gone.
    EXPECT_EQ(cnSymbols(), QStringList({"OLD1", "OLD2"}));
}

// With a sink the checked lines go to the caller, line by line with their numbers and values
// as they would have been written, and the table is neither emptied nor written; rejected and
// blank lines never reach the sink. A byte read as a blank is a blank before anything else.
TEST_P(LoaderTest, ASinkGetsTheCheckedLinesAndTheTableStaysAsItWas) {
    stageOldRows();
    // Holds copies of what the callback is shown, so the checks can run once the load is over.
    struct Seen {
        qint64 line;
        QString symbol;
        QString strike;
        QString lotSize;
        QString closePrice;
        // Kept apart from the price's text, so the check does not depend on how a NULL number is
        // written out.
        bool noClosePrice;
    };
    for (const bool blanked : {false, true}) {
        SCOPED_TRACE(blanked);
        std::vector<Seen> seen;
        LoaderControl control = cnControl();
        // Each byte in this text is read as a blank; here that is the apostrophe alone.
        if (blanked) control.asBlank = "'";
        control.sink = [&](const db::LoaderRow& row) {
            // Texts and numbers are both found by the field's position in the control: the symbol
            // among the texts, the strike, lot size and price among the numbers.
            seen.push_back({row.line, row.texts[kSymbol],
                            QString::fromStdString(row.numbers[kStrike].toString()),
                            QString::fromStdString(row.numbers[kLotSize].toString()),
                            QString::fromStdString(row.numbers[kClosePrice].toString()),
                            row.numbers[kClosePrice].isNull()});
        };
        const QByteArray data = cn({{kSymbol, " NI'FTY "}, {kStrike, "16500.255"}}) + "\r\n\r\n" +
                                cn({{kSymbol, "ABCDEFGHIJK"}}) + "\n" +
                                cn({{kSymbol, "'TCS'"}, {kLotSize, " 150 "}, {kClosePrice, ""}});
        const LoaderReport report = db::loadBytes(db(), control, data);
        EXPECT_EQ(report.read, 4);
        // Lines given to the sink count as loaded although nothing is written to the table.
        EXPECT_EQ(report.loaded, 2);
        EXPECT_EQ(report.rejected, 1);
        EXPECT_EQ(report.discarded, 1);
        // An ASSERT, because the lines below index into the vector.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].line, 1);
        // The blanks at the ends are trimmed, but the one put in place of the apostrophe stays
        // inside the name.
        EXPECT_EQ(seen[0].symbol, blanked ? QStringLiteral("NI FTY") : QStringLiteral("NI'FTY"));
        EXPECT_EQ(seen[0].strike, QStringLiteral("16500.26")) << "rounded to the column's scale";
        EXPECT_EQ(seen[1].line, 4);
        // The apostrophes turn into blanks before the trimming, so "'TCS'" ends up as "TCS" and
        // not as a name with blanks around it.
        EXPECT_EQ(seen[1].symbol, blanked ? QStringLiteral("TCS") : QStringLiteral("'TCS'"));
        // The lot size is not trimmed by this control; the number is read past its blanks.
        EXPECT_EQ(seen[1].lotSize, QStringLiteral("150"));
        // An empty number field is NULL, not zero.
        EXPECT_TRUE(seen[1].noClosePrice);
        EXPECT_EQ(cnSymbols(), QStringList({"OLD1", "OLD2"}));
    }
    // What the sink throws ends the load.
    LoaderControl control = cnControl();
    control.sink = [](const db::LoaderRow&) { throw std::runtime_error("no"); };
    EXPECT_THROW(db::loadBytes(db(), control, cn()), std::runtime_error);
}

// A caller told of each written line gets it in file order with what the table then holds: the
// lines rejected (by a column check or the caller's check) and the blank ones are not handed on,
// and the table's rows are the same as a load without the caller's hand would write.
TEST_P(LoaderTest, EachWrittenLineIsHandedOnAsTheTableHoldsIt) {
    const QByteArray data = cn({{kSymbol, " NI'FTY "}, {kTemp1, "\"a,\"\"b\""}}) + "\r\n\r\n" +
                            cn({{kSymbol, "ABCDEFGHIJK"}}) + "\n" + cn({{kClosePrice, "-1"}}) + "\n" +
                            cn({{kSymbol, "TCS"}, {kStrike, "16500.255"}, {kTemp1, ""}});
    const QString tableRows = QStringLiteral("SELECT SYMBOL, TEMP1, STRIKEPRICE FROM sysadm.CN_Loader");
    const struct {
        const char* name;
        bool checked;
        QByteArray asBlank;
        // The strike is handed on with its column's two decimals: 24500.00, and 16500.255 as
        // 16500.26. The quoted field arrives without its enclosure and with the doubled quote made
        // single.
        QStringList handed;  // "line|symbol|temp1|strike"
    } cases[] = {
        {"plain", false, {}, {"1|NI'FTY|a,\"b|24500.00", "4|NIFTY|T1|24500.00", "5|TCS||16500.26"}},
        {"checked", true, {}, {"1|NI'FTY|a,\"b|24500.00", "5|TCS||16500.26"}},
        {"blanked", true, "'", {"1|NI FTY|a,\"b|24500.00", "5|TCS||16500.26"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderControl control = c.checked ? cnCheckedControl() : cnControl();
        control.asBlank = c.asBlank;
        // The same data is loaded first without the callback. Its counts and rows are what the
        // second load has to match.
        const LoaderReport plain = db::loadBytes(db(), control, data);
        const auto expected = testsupport::sortedRows(db(), tableRows);
        QStringList handed;
        control.written = [&handed](const db::LoaderRow& row) {
            // The three texts go into one arg() call, which fills its places in a single pass, so
            // a percent sign in a text could not be taken for another place.
            handed << QStringLiteral("%1|%2|%3|%4")
                          .arg(row.line)
                          .arg(row.texts[kSymbol], row.texts[kTemp1],
                               QString::fromStdString(row.numbers[kStrike].toString()));
        };
        const LoaderReport report = db::loadBytes(db(), control, data);
        EXPECT_EQ(report.loaded, plain.loaded);
        EXPECT_EQ(report.rejected, plain.rejected);
        // Equal rows also show that the second load replaced those of the first instead of adding
        // to them.
        EXPECT_EQ(testsupport::sortedRows(db(), tableRows), expected);
        EXPECT_EQ(handed, c.handed);
        EXPECT_EQ(handed.size(), report.loaded);
    }
    // What the caller throws ends the load, and the table is as it was.
    stageOldRows();
    LoaderControl control = cnControl();
    // The line has already been written when this throws, so the load must undo that write and the
    // emptying before it.
    control.written = [](const db::LoaderRow&) { throw std::runtime_error("no"); };
    EXPECT_THROW(db::loadBytes(db(), control, cn()), std::runtime_error);
    EXPECT_EQ(cnSymbols(), QStringList({"OLD1", "OLD2"}));
}

// ---------------------------------------------------------------- a day's file

// A CN file of some tens of thousands of lines, over several of the pieces a file is read in
// (a megabyte each): every 1000th line has a symbol too long for its column, and lines of 64 KB
// and more lie across piece ends: one of exactly 65536 characters (loaded: its padding is a
// field past the last column), and over-long ones begun in one piece and ended in the next.
struct DayFile {
    QByteArray data;
    // Counts every line added, the rejected ones too, and so doubles as the number of the line
    // added last.
    qint64 lines = 0;
    qint64 loaded = 0;
    QStringList rejects;  // "line: reason", all of them
    // The first 200 characters of the first over-long line, which is as much as a reject keeps.
    QByteArray longLineStart;
};

DayFile dayFile() {
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    DayFile file;
    // The one place that appends a line, so that the data and the count stay in step.
    const auto add = [&](const QByteArray& line) {
        file.data += line + "\r\n";
        ++file.lines;
    };
    const auto tooLong = [&](qsizetype size) {
        QByteArray line = cn({{kSymbol, "LONG"}}) + ",";
        // The size is that of the whole line without its end. The padding goes into a 22nd field,
        // so length is the only thing wrong with the line.
        line += QByteArray(size - line.size(), 'p');
        if (file.longLineStart.isEmpty()) file.longLineStart = line.left(200);
        add(line);
        // Read after add(), when the count has become this line's own number.
        file.rejects << QStringLiteral("%1: the line is longer than 65536 characters").arg(file.lines);
    };
    // Each special line goes in once, at the first turn where the data has grown far enough.
    bool exact = false;
    bool second = false;
    bool third = false;
    for (int i = 0; i < 40000; ++i) {
        // The line starts some 30000 bytes before the end of the first piece and is 65536 long, so
        // more than half of it lies in the second.
        if (!exact && file.data.size() > kPiece - 30000) {
            exact = true;
            QByteArray line = cn({{kSymbol, "EXACT"}}) + ",";
            // Brings the line to exactly the limit, which is still allowed; one character more
            // would be refused.
            line += QByteArray(65536 - line.size(), 'p');
            add(line);
            ++file.loaded;
            tooLong(70000);  // whole inside the second piece
        }
        // The line of 200000 starts about 100000 bytes before the second piece ends, so it fills
        // the rest of that piece and runs on into the third.
        if (!second && file.data.size() > 2 * kPiece - 100000) {
            second = true;
            tooLong(200000);  // its first 100 KB end the second piece
        }
        if (!third && file.data.size() > 3 * kPiece - 30000) {
            third = true;
            tooLong(70000);  // 30 KB in the third piece, the rest in the fourth
        }
        // Every 1000th symbol has 11 characters where the column holds 10. The others have six at
        // most, such as S39998.
        const QByteArray symbol = i % 1000 == 999 ? QByteArray("TOOLONGNAME") : "S" + QByteArray::number(i);
        // Strikes and prices to the paisa: 100.05, 100.10, ...; prices 0.01 to 99.99 above a rupee base.
        const QByteArray strike =
            QByteArray::number(100 + i / 20) + "." + QByteArray::number(i % 20 * 5).rightJustified(2, '0');
        // For i = 12345 the strike is 100 + 617 with 5 * 5 paisa, so 717.25, and the price is 1000
        // + 381 with 45, so 1381.45. Padding to two digits keeps 5 paisa from being written as .5.
        const QByteArray price =
            QByteArray::number(1000 + i % 997) + "." + QByteArray::number(i % 100).rightJustified(2, '0');
        add(cn({{kSymbol, symbol},
                {kStrike, strike},
                {kLotSize, QByteArray::number(25 * (1 + i % 4))},
                {kClosePrice, price},
                {kTemp1, QByteArray::number(i)}}));
        // 40000 ordinary lines and 4 special ones make 40004. Of these 39961 load, and 43 are
        // rejected: 40 for the symbol and 3 for their length.
        if (i % 1000 == 999)
            file.rejects << QStringLiteral("%1: SYMBOL: 11 characters, the column holds 10").arg(file.lines);
        else
            ++file.loaded;
    }
    return file;
}

TEST_P(LoaderTest, LoadsADaysFileReadInPieces) {
    const DayFile file = dayFile();
    // Guards the test itself: a shorter file would not reach all the piece ends that the special
    // lines are placed across.
    ASSERT_GT(file.data.size(), 3 * (qsizetype(1) << 20));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cn25JUL2024.csv"));
    {
        // The braces around this close the file, and so flush it to disk, before the load opens
        // it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(file.data), file.data.size());
    }

    const LoaderReport report = db::loadFile(db(), cnControl(), path);
    EXPECT_EQ(report.read, file.lines);
    EXPECT_EQ(report.loaded, file.loaded);
    EXPECT_EQ(report.rejected, file.rejects.size());
    EXPECT_EQ(report.discarded, 0);
    // The report lists the first 20 rejects only, while the count above covers them all.
    EXPECT_EQ(rejects(report), file.rejects.mid(0, 20));
    // The first over-long line comes after eleven rejected symbols, which puts it among the twenty
    // that are listed.
    const auto longLine = std::find_if(
        report.rejects.begin(), report.rejects.end(),
        [](const db::LoaderReject& r) { return r.reason.startsWith(QLatin1String("the line is longer")); });
    ASSERT_NE(longLine, report.rejects.end());
    EXPECT_EQ(longLine->text, QString::fromLatin1(file.longLineStart));

    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT COUNT(*) FROM sysadm.CN_Loader")),
              QStringList({QString::number(file.loaded)}));
    // A sample from the start, the middle and the far end of the file, and the line of exactly the
    // greatest length, whose padding must leave its other fields untouched.
    EXPECT_EQ(testsupport::sortedRows(
                  db(), kCnRows + QStringLiteral(" WHERE SYMBOL IN ('S0', 'S12345', 'S29998', 'EXACT')")),
              QStringList({"EXACT|24500|T1|50|123.45|END", "S0|100|0|25|1000|END",
                           "S12345|717.25|12345|50|1381.45|END", "S29998|1599.9|29998|75|1088.98|END"}));

    // The same bytes held in memory load the same.
    const LoaderReport fromBytes = db::loadBytes(db(), cnControl(), file.data);
    // Memory is not read from a file in pieces, so equal counts and rejects show that the piece
    // ends changed nothing.
    EXPECT_EQ(fromBytes.read, report.read);
    EXPECT_EQ(fromBytes.loaded, report.loaded);
    EXPECT_EQ(fromBytes.rejected, report.rejected);
    EXPECT_EQ(rejects(fromBytes), rejects(report));
}

// A TEST_P runs only once its suite has been instantiated, so without this line none of the tests
// above would run.
BRENIT_DATABASE_TEST_SUITE(LoaderTest);

}  // namespace
