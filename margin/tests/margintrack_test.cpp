// The margin tracker: the logged SPAN and exposure margin by client and time over a range of
// dates, and its window (boxes, grid rows, keys).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "core/db/query.h"
#include "core/db/tabledef.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "margin/reports/margintrack.h"
#include "margin/ui/margintrackerwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"
#include "testsupport/restore.h"

namespace {

// Fills a margin log and a small client master in a test database and checks what comes back,
// first from readMarginTrack and then from the window's grid. The fixture makes the tables, three
// clients and the business date before a test body runs; log() and history() then add rows. Reader
// tests compare rows as plain text, so order, join and sums are checked together. Window tests set
// the boxes, call showRows() and read the grid model, so the log rows have to be in place before
// that call.
const QDate kDay1(2024, 7, 22);
const QDate kDay2(2024, 7, 23);
const QDate kDay3(2024, 7, 24);

// Base of the tests below. ZZ9, which history() logs, is left out of the client master on purpose,
// so that a log row without a master row is covered.
class MarginTrackTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::livemarginlogTable(), schema::partyMasterTable()});
        // Has to be set before a window is built, because both date boxes open at this date. It is
        // the same day as kDay3, so a window shows only kDay3 rows until Date From is changed or
        // cleared.
        functions::gCurDate = QStringLiteral("24-07-2024");
        db().exec(
            QStringLiteral("insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME) values ('A1', 'Asha'), "
                           "('B1', 'Bala'), ('O''NEIL', 'Owen')"));
    }
    // Adds one log row. The values are bound, so O'NEIL needs no doubled quote here as it does in
    // the literal SQL above, and the figures travel as text, so no digit is lost in a double on
    // the way in.
    void log(const char* client, const QDate& day, const char* time, const char* span, const char* exposure) {
        db().exec(QStringLiteral("insert into sysadm.LIVEMARGINLOG (CLIENTCD, TR_DATE, MTIME, SPAN, MTMVALUE)"
                                 " values (:c, :d, :t, :s, :m)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(client)},
                   {QStringLiteral(":d"), day},
                   {QStringLiteral(":t"), QString::fromLatin1(time)},
                   {QStringLiteral(":s"), QString::fromLatin1(span)},
                   {QStringLiteral(":m"), QString::fromLatin1(exposure)}});
    }
    // Six rows put in out of order on purpose: B1 comes before A1, and A1's second day before its
    // first. A read that merely kept the insertion order would fail. The pair 0.1 and 0.2 has to
    // add up to exactly 0.3, where binary doubles would give 0.30000000000000004.
    void history() {
        log("B1", kDay1, "10:00:00", "100", "10");
        log("A1", kDay2, "09:30:00", "200.25", "20.5");
        log("A1", kDay1, "11:15:00", "", "30");   // no SPAN logged: 0
        log("ZZ9", kDay3, "09:00:00", "1", "2");  // missing from the client master
        log("A1", kDay3, "09:45:10", "0.1", "0.2");
        log("O'NEIL", kDay2, "12:00:00", "5", "5");
    }
    // Turns each row into one line of seven fields, so a whole result compares as a string list.
    // The figures are in short form: 200.25 and 20.5 give 220.75, and 100 stays 100, while the
    // grid shows 100.00.
    QStringList read(const margin::MarginTrackFilter& filter) {
        QStringList rows;
        const margin::MarginTrack track = margin::readMarginTrack(db(), filter);
        for (int i = 0; i < track.size(); ++i) {
            // Goes through row(i), while later tests use the accessors for one column, so both
            // ways of reading the track are exercised.
            const margin::MarginTrackRow r = track.row(i);
            rows << QStringList{r.trDate.toString(QStringLiteral("dd-MM-yyyy")),
                                r.mtime,
                                r.clientcd,
                                r.parName,
                                QString::fromStdString(r.span.toShortString()),
                                QString::fromStdString(r.mtmvalue.toShortString()),
                                QString::fromStdString(r.totalMargin.toShortString())}
                        .join(QLatin1Char('|'));
        }
        return rows;
    }

    // As a member it exists before SetUpDatabase changes gCurDate, which is shared by the whole
    // process and would otherwise reach later tests.
    testsupport::RestoreGlobals globals;
    // Holds the messages the window raises; tests count them, so clear it before checking a second
    // action.
    testsupport::MessageRecorder messages;
};

TEST_P(MarginTrackTest, RowsByClientAndTimeWithinTheDates) {
    history();
    // The full result in its expected order. The cases below pick from it by position, so a row
    // added to history() shifts their indexes.
    const QStringList everything{
        // One client's rows run by time of day, the days interleaved.
        "23-07-2024|09:30:00|A1|Asha|200.25|20.5|220.75",
        "24-07-2024|09:45:10|A1|Asha|0.1|0.2|0.3",
        "22-07-2024|11:15:00|A1|Asha|0|30|30",
        "22-07-2024|10:00:00|B1|Bala|100|10|110",
        "23-07-2024|12:00:00|O'NEIL|Owen|5|5|10",
        "24-07-2024|09:00:00|ZZ9||1|2|3",
    };
    const struct {
        const char* name;
        // Client code, whether a From date is given, From, To. With the flag false the dates are
        // ignored: the first case sets To to kDay1 and still expects all six rows, not just the
        // two of that day.
        margin::MarginTrackFilter filter;
        QStringList rows;
    } cases[] = {
        {"no From: every date, whatever To says", {{}, false, {}, kDay1}, everything},
        {"one day", {{}, true, kDay2, kDay2}, {everything[0], everything[4]}},
        {"a range", {{}, true, kDay2, kDay3}, {everything[0], everything[1], everything[4], everything[5]}},
        {"From without To: no rows", {{}, true, kDay1, {}}, {}},
        {"a client", {"A1", false, {}, {}}, everything.mid(0, 3)},
        {"a client and a day", {"A1", true, kDay3, kDay3}, {everything[1]}},
        {"a client with a quote", {"O'NEIL", false, {}, {}}, {everything[4]}},
        {"a code as an injection", {"X' OR '1'='1", false, {}, {}}, {}},
        {"the code exactly", {"a1", false, {}, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.filter), c.rows);
    }
}

TEST_P(MarginTrackTest, OrderIsByCodeThenTimeTextWithNullsLast) {
    // Texts order by their characters ("10:..." before "9:...", capitals before small letters);
    // a NULL client or time comes last on both backends.
    const struct {
        const char* client;
        const char* time;
        // Also the label of the row: the figures 1 to 12 are all different, so the list of spans
        // read back shows the order of the rows.
        const char* span;
    } logged[] = {
        {"b1", "09:00:00", "1"},    {"B1", "9:30:00", "2"},   {"B1", "10:00:00", "3"},
        {nullptr, "09:00:00", "4"}, {"B1", nullptr, "5"},     {"A1", "09:00:00", "6"},
        {"B1", "11:00:00", "7"},    {"B1", "12:00:00", "8"},  {"A1", "08:59:59", "9"},
        {nullptr, nullptr, "10"},   {"AB", "09:00:00", "11"}, {"A", "09:00:00", "12"},
    };
    // Inserts by hand because log() makes a QString of every argument, while a null pointer here
    // has to arrive as SQL NULL through an empty QVariant.
    for (const auto& row : logged)
        db().exec(
            QStringLiteral("insert into sysadm.LIVEMARGINLOG (CLIENTCD, TR_DATE, MTIME, SPAN, MTMVALUE)"
                           " values (:c, :d, :t, :s, 0)"),
            {{QStringLiteral(":c"), row.client ? QVariant(QString::fromLatin1(row.client)) : QVariant()},
             {QStringLiteral(":d"), kDay1},
             {QStringLiteral(":t"), row.time ? QVariant(QString::fromLatin1(row.time)) : QVariant()},
             {QStringLiteral(":s"), QString::fromLatin1(row.span)}});
    // By client: A gives 12; A1 gives 9, 6; AB gives 11; B1 gives 3, 7, 8, 2, 5; b1 gives 1; NULL
    // gives 4, 10. Within B1 the time "9:30:00" follows "12:00:00" because '9' is greater than
    // '1', and the NULL time ends the group.
    const QStringList expected{"12", "9", "6", "11", "3", "7", "8", "2", "5", "1", "4", "10"};
    QStringList spans;
    const margin::MarginTrack track = margin::readMarginTrack(db(), {});
    for (int i = 0; i < track.size(); ++i) spans << QString::fromStdString(track.span(i).toShortString());
    EXPECT_EQ(spans, expected);
}

TEST_P(MarginTrackTest, OrderHoldsOverManyRowsOfRepeatedCodesAndTimes) {
    // Codes and times drawn from few values (NULL among them, texts that are prefixes of others)
    // in a scattered order: the rows come by code, then time, in the texts' character order,
    // NULLs last.
    const std::vector<std::optional<QString>> codes{QStringLiteral("C2"), QStringLiteral("C10"),
                                                    std::nullopt,         QStringLiteral("C1"),
                                                    QStringLiteral("c1"), QStringLiteral("C")};
    // In text order these run "09:15:00", "10:00", "10:00:00", "9:15:00", NULL. With six codes
    // there are only 30 different pairs, so 300 rows must repeat many of them.
    const std::vector<std::optional<QString>> times{QStringLiteral("10:00:00"), std::nullopt,
                                                    QStringLiteral("09:15:00"), QStringLiteral("9:15:00"),
                                                    QStringLiteral("10:00")};
    // The fixed seed gives the same rows in every run, so a failure can be repeated.
    std::mt19937 random(11);
    using Key = std::pair<std::optional<QString>, std::optional<QString>>;
    std::vector<Key> logged;
    for (int i = 0; i < 300; ++i) {
        // Braces evaluate left to right, so the code is drawn before the time on every compiler. A
        // call with parentheses would leave that order open and could change the data.
        const Key key{codes[random() % codes.size()], times[random() % times.size()]};
        db().exec(QStringLiteral("insert into sysadm.LIVEMARGINLOG (CLIENTCD, TR_DATE, MTIME, SPAN, MTMVALUE)"
                                 " values (:c, :d, :t, :s, 0)"),
                  {{QStringLiteral(":c"), key.first ? QVariant(*key.first) : QVariant()},
                   {QStringLiteral(":d"), kDay1},
                   {QStringLiteral(":t"), key.second ? QVariant(*key.second) : QVariant()},
                   {QStringLiteral(":s"), i}});
        logged.push_back(key);
    }
    // NULL after every text; texts by their characters.
    const auto before = [](const std::optional<QString>& a, const std::optional<QString>& b) {
        // When either side is NULL, only a text against a NULL is "before". Two NULLs give false
        // both ways and so count as equal, which std::stable_sort needs from its comparison.
        if (!a || !b) return a.has_value() && !b.has_value();
        // QString's operator compares character codes, not the rules of a language: "C10" comes
        // before "C2", and "C2" before "c1".
        return *a < *b;
    };
    std::stable_sort(logged.begin(), logged.end(), [&before](const Key& a, const Key& b) {
        // The codes decide as soon as they differ in either direction; the time is looked at only
        // when neither code is before the other.
        if (before(a.first, b.first) || before(b.first, a.first)) return before(a.first, b.first);
        return before(a.second, b.second);
    });
    const margin::MarginTrack track = margin::readMarginTrack(db(), {});
    // Must stop the test on a mismatch, because the loop indexes the sorted list by the track's
    // row number.
    ASSERT_EQ(track.size(), int(logged.size()));
    for (int i = 0; i < track.size(); ++i) {
        SCOPED_TRACE(i);
        // A NULL is expected back as empty text. Qt treats null and empty strings as equal, so
        // either form passes.
        EXPECT_EQ(track.clientcd(i), logged[std::size_t(i)].first.value_or(QString()));
        EXPECT_EQ(track.mtime(i), logged[std::size_t(i)].second.value_or(QString()));
    }
}

TEST_P(MarginTrackTest, FiguresOfEverySizeAreKeptAsTheDatabaseGivesThem) {
    // Unbounded figures here, so a figure of more digits than a 64-bit whole number holds fits.
    db::TableDef wide = schema::livemarginlogTable();
    // Swaps the two figure columns for numbers without a set size; the other columns stay as the
    // schema has them.
    for (db::Column& column : wide.columns)
        if (column.name == QLatin1String("SPAN") || column.name == QLatin1String("MTMVALUE"))
            column = db::Column::number(column.name);
    // SetUpDatabase has already made this table with the normal columns, so it has to go before
    // the wide one can be created.
    db().exec(QStringLiteral("drop table sysadm.LIVEMARGINLOG"));
    testsupport::createTables(db(), {wide});
    // Chosen to break narrower types. The largest and smallest 64-bit integers must add up to -1,
    // and 99999999999999.99 plus 0.000001 needs 20 digits, more than a double holds. The empty
    // SPAN counts as 0, giving a total of 3.
    const struct {
        const char* span;
        const char* exposure;
    } figures[] = {
        {"0", "0"},
        {"12.5", "-0.01"},
        {"99999999999999.99", "0.000001"},
        {"123456789012345678901234.5", "1"},
        {"-98765432109876543210", "-98765432109876543210.75"},
        {"9223372036854775807", "-9223372036854775808"},
        {"", "3"},
    };
    // Numbers the clients F00, F01 and so on. The padding keeps the code order equal to the order
    // of the figures even past ten entries, since "F10" would sort before "F2"; the loop below
    // relies on row i being figures[i].
    int n = 0;
    for (const auto& f : figures)
        log(QStringLiteral("F%1").arg(n++, 2, 10, QLatin1Char('0')).toLatin1().constData(), kDay1, "10:00:00",
            f.span, f.exposure);
    const margin::MarginTrack track = margin::readMarginTrack(db(), {});
    ASSERT_EQ(track.size(), int(std::size(figures)));
    // The expected values come from a plain query on the same rows, not from the literals above,
    // so the test asks that the tracker changes nothing beyond what the backend itself stores.
    db::Query stored(db(),
                     QStringLiteral("select SPAN, MTMVALUE from sysadm.LIVEMARGINLOG where CLIENTCD = :c"));
    stored.exactNumbers();
    for (int i = 0; i < track.size(); ++i) {
        SCOPED_TRACE(figures[i].span);
        stored.bind(QStringLiteral(":c"), track.clientcd(i)).exec();
        ASSERT_TRUE(stored.next());
        // Mirrors the reader's rule that a missing figure is 0, for the row logged with an empty
        // SPAN.
        const core::Decimal span = stored.decimal(0).valueOr(core::Decimal(0));
        const core::Decimal exposure = stored.decimal(1).valueOr(core::Decimal(0));
        EXPECT_EQ(track.span(i).toShortString(), span.toShortString());
        EXPECT_EQ(track.mtmvalue(i).toShortString(), exposure.toShortString());
        EXPECT_EQ(track.totalMargin(i).toShortString(), (span + exposure).toShortString());
        EXPECT_EQ(track.row(i).span.toShortString(), span.toShortString());
    }
}

TEST_P(MarginTrackTest, AClientListedTwiceInTheMasterGivesARowForEachName) {
    db().exec(QStringLiteral(
        "insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME) values ('D1', 'Dee'), ('D1', 'Dora')"));
    // Logs D1 and A1 at the same two times. Joined with two names for D1, the four log rows become
    // six.
    for (const char* time : {"09:00:00", "10:00:00"}) {
        log("D1", kDay1, time, "1", "1");
        log("A1", kDay1, time, "2", "2");
    }
    const margin::MarginTrack track = margin::readMarginTrack(db(), {});
    QStringList rows;
    for (int i = 0; i < track.size(); ++i)
        rows << QStringList{track.clientcd(i), track.mtime(i), track.parName(i)}.join(QLatin1Char('|'));
    // The two names of one client and time come together, in either order.
    ASSERT_EQ(rows.size(), 6);
    // Rows 0 and 1 are A1's; the D1 pairs start at 2 (09:00) and 4 (10:00). Sorting inside a pair
    // only still catches a wrong time order: Dee, Dee, Dora, Dora would leave a 10:00 row at
    // position 3.
    for (int i : {2, 4}) {
        QStringList pair = rows.mid(i, 2);
        pair.sort();
        rows.replace(i, pair[0]);
        rows.replace(i + 1, pair[1]);
    }
    EXPECT_EQ(rows, (QStringList{"A1|09:00:00|Asha", "A1|10:00:00|Asha", "D1|09:00:00|Dee",
                                 "D1|09:00:00|Dora", "D1|10:00:00|Dee", "D1|10:00:00|Dora"}));
}

TEST_P(MarginTrackTest, WindowShowsTwentyRowsAtLeastAndOneEmptyAfterTheData) {
    margin::MarginTrackerWindow w(db());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Margin Tracker"));
    EXPECT_EQ(w.fromDateBox->text(), QStringLiteral("24-07-2024")) << "Date From: the business date";
    EXPECT_EQ(w.toDateBox->text(), QStringLiteral("24-07-2024")) << "Date To: the business date";
    EXPECT_EQ(w.showButton->text(), QStringLiteral("Show(F8)"));
    EXPECT_EQ(w.exitButton->text(), QStringLiteral("Exit(Esc)"));
    QStringList headers;
    for (const ui::GridColumn& column : w.trackGrid->grid()->columns()) headers << column.caption;
    EXPECT_EQ(headers, (QStringList{"Trade Date", "Time", "Client Code", "Client Name", "SPAN",
                                    "Expo. Margin", "Total Margin"}));
    EXPECT_EQ(w.trackGrid->grid()->rowCount(), 20);

    // The row count is the larger of 20 and the records plus one: 19 records still fit in 20 rows,
    // while 20 records need 21.
    const struct {
        int records;
        int rows;
    } cases[] = {{0, 20}, {19, 20}, {20, 21}, {21, 22}};
    // Runs on across the cases, as rows are only added; the cases must therefore be listed with
    // rising record counts.
    int logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        for (; logged < c.records; ++logged)
            log("A1", kDay3,
                QStringLiteral("10:%1:00").arg(logged, 2, 10, QLatin1Char('0')).toLatin1().constData(), "100",
                "50.5");
        w.showRows();
        EXPECT_EQ(w.trackGrid->grid()->rowCount(), c.rows);
        EXPECT_EQ(w.trackGrid->grid()->records().size(), c.records);
    }
    QStringList first;
    for (int c = 0; c < 7; ++c) first << w.trackGrid->grid()->text(0, c);
    EXPECT_EQ(first, (QStringList{"24-07-2024", "10:00:00", "A1", "Asha", "100.00", "50.50", "150.50"}));

    // An empty Date To with a Date From: no rows.
    w.toDateBox->clear();
    // Date From still holds the business date. An empty Date To then means no rows, and it is no
    // error: no message is expected.
    w.showRows();
    EXPECT_EQ(w.trackGrid->grid()->rowCount(), 20);
    EXPECT_TRUE(w.trackGrid->grid()->records().isEmpty());
    EXPECT_TRUE(messages.messages.empty());

    if (isSqlite()) {
        history();
        w.fromDateBox->clear();
        w.showRows();
        w.resize(900, 600);
        w.show();
        EXPECT_TRUE(testsupport::savesAsPng(w.grab().toImage()));
    }
}

TEST_P(MarginTrackTest, GridCellsAreTheReadRowsAndSortAsWholeRows) {
    history();
    // 7.125 lies halfway between two cents and has to show as 7.13. The total, 7.125 - 2 = 5.125,
    // shows as 5.13 in the same way.
    log("B1", kDay3, "", "7.125", "-2");  // no time logged: an empty cell, last of its client
    margin::MarginTrackerWindow w(db());
    w.fromDateBox->clear();
    w.showRows();
    // The pointer is used again after later showRows() calls, so the window has to refill this
    // model and not replace it.
    ui::GridModel* grid = w.trackGrid->grid();
    const auto texts = [grid] {
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c) cells << grid->text(r, c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    const QString empty(QStringLiteral("||||||"));
    QStringList expected{
        "23-07-2024|09:30:00|A1|Asha|200.25|20.50|220.75",
        "24-07-2024|09:45:10|A1|Asha|0.10|0.20|0.30",
        "22-07-2024|11:15:00|A1|Asha|0.00|30.00|30.00",
        "22-07-2024|10:00:00|B1|Bala|100.00|10.00|110.00",
        "24-07-2024||B1|Bala|7.13|-2.00|5.13",
        "23-07-2024|12:00:00|O'NEIL|Owen|5.00|5.00|10.00",
        "24-07-2024|09:00:00|ZZ9||1.00|2.00|3.00",
    };
    while (expected.size() < 20) expected << empty;
    EXPECT_EQ(texts(), expected);
    const struct {
        int column;
        int row;  // the column's empty cell: the empty time, the client missing from the master
    } blanks[] = {{1, 4}, {3, 6}};
    for (const auto& b : blanks) EXPECT_TRUE(grid->isEmpty(b.row, b.column)) << b.column;
    // value() gives the figure behind the text. 200.25 is exact in binary, so comparing doubles
    // with == is sound here.
    EXPECT_EQ(grid->value(0, 4).toDouble(), 200.25);
    EXPECT_EQ(grid->value(0, 0).toDate(), kDay2);

    // A header sort moves whole rows, the empty ones last.
    const struct {
        int column;
        Qt::SortOrder order;
        // The total column falls 220.75, 110, 30, 10, 5.125, 3, 0.3. Expo. Margin must sort as
        // numbers, since as text 10.00 would come before 2.00. By name, equal names keep their
        // read order and ZZ9's blank name comes last.
        QList<int> rows;  // positions in `expected` of the first seven rows
    } sorts[] = {
        {6, Qt::DescendingOrder, {0, 3, 2, 5, 4, 6, 1}},
        {5, Qt::AscendingOrder, {4, 1, 6, 5, 3, 0, 2}},
        {3, Qt::AscendingOrder, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& s : sorts) {
        SCOPED_TRACE(s.column);
        w.showRows();  // from the read order again
        grid->sort(s.column, s.order);
        QStringList want;
        for (int i : s.rows) want << expected[i];
        while (want.size() < 20) want << empty;
        EXPECT_EQ(texts(), want);
    }
}

TEST_P(MarginTrackTest, DateFromIsCheckedOnLeavingAndKeysWork) {
    history();
    margin::MarginTrackerWindow w(db());
    w.show();
    QApplication::setActiveWindow(&w);
    // The focus checks below mean nothing unless the window is active, so the test stops here if
    // it does not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    w.clientBox->setFocus();
    QTest::keyClicks(w.clientBox, QStringLiteral("a1"));
    EXPECT_EQ(w.clientBox->text(), QStringLiteral("A1")) << "capitals as typed";
    QTest::keyClick(w.clientBox, Qt::Key_Return);
    EXPECT_TRUE(w.fromDateBox->hasFocus()) << "Enter moves on";

    // setText alone does not leave the box; the Return that follows does, and that is when the six
    // digits are read as day, month and year.
    w.fromDateBox->setText(QStringLiteral("220724"));
    QTest::keyClick(w.fromDateBox, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(w.fromDateBox->text(), QStringLiteral("22-07-2024")) << "normalised on leaving";
    EXPECT_TRUE(messages.messages.empty());

    QTest::keyClick(w.toDateBox, Qt::Key_F8);
    EXPECT_EQ(w.trackGrid->grid()->records().size(), 3) << "F8 runs Show: A1 from the 22nd to the 24th";

    w.fromDateBox->setFocus();
    // 31 February does not exist. The focus is moved by hand this time, so the check must hang on
    // leaving the box and not on the Enter key.
    w.fromDateBox->setText(QStringLiteral("310224"));
    w.clientBox->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Date"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(w.fromDateBox->hasFocus()) << "the focus goes back";

    // Show with that date refuses it too, and leaves the grid as it was.
    messages.clear();
    w.showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Date"));
    EXPECT_EQ(w.trackGrid->grid()->records().size(), 3);

    QTest::keyClick(w.clientBox, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_P(MarginTrackTest, AFailingQueryGivesOneMessageAndEmptyRows) {
    history();
    margin::MarginTrackerWindow w(db());
    w.fromDateBox->clear();
    w.showRows();
    // Shows that the window had rows before the table is dropped, so the empty grid afterwards
    // comes from the failed read.
    EXPECT_EQ(w.trackGrid->grid()->records().size(), 6);
    db().exec(QStringLiteral("drop table sysadm.LIVEMARGINLOG"));
    w.showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(w.trackGrid->grid()->rowCount(), 20);
    EXPECT_TRUE(w.trackGrid->grid()->records().isEmpty());
}

// TEST_P bodies run only once they are instantiated; without this line none of the tests above
// would.
BRENIT_DATABASE_TEST_SUITE(MarginTrackTest);

}  // namespace
