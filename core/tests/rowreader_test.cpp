#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

namespace {

using db::Column;
using testsupport::dec;
using testsupport::sameFigure;

// One row of the table the reader reads, each value with the form that can go wrong on the way
// back: texts with every character COPY escapes or splits on, figures with every digit their
// column keeps, days. NULL: nullptr and an invalid date.
struct Stored {
    int id;
    const char* text;
    const char* amount;  // NUMBER(15,2)
    const char* rate;    // NUMBER(20,6)
    QDate day;
};

const Stored kStored[] = {
    {1, "plain", "9999999999999.99", "-12345678.123456", QDate(2024, 7, 24)},
    {2, "a,b;c|d", "-9999999999999.99", "0.000001", QDate(1999, 12, 31)},
    {3, "say \"hi\" and 'bye'", "0", "-0.000001", QDate(2024, 2, 29)},
    {4, "C:\\temp\\new\\table", "0.01", "99999999.999999", QDate(2000, 1, 1)},
    {5, "\\N", "-0.01", "1", QDate(2024, 12, 31)},
    {6, "tab\there\tand\tthere", "12.5", "0.5", QDate(2024, 7, 25)},
    {7, "line\nbreak\r\nand return\r", "100", "3.141593", QDate(2024, 8, 29)},
    {8,
     "\xe2\x82\xb9 \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 "
     "\xc3\x9cml\xc3\xa4ut",
     "-409.5", "409.499999", QDate(2024, 9, 26)},
    {9, "ends in a backslash\\", "1.1", "2.2", QDate(2024, 1, 1)},
    {10, "\\\\ \\t \\n \\x41 \\101 \x01\x07\x08\x0b\x0c", "7", "7", QDate(2024, 3, 1)},
    {11, nullptr, nullptr, nullptr, QDate()},
};

class RowReaderTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(),
            {{QStringLiteral("sysadm"),
              QStringLiteral("READER_ROWS"),
              {Column::number(QStringLiteral("ID"), 5), Column::varchar(QStringLiteral("NAME"), 200),
               Column::number(QStringLiteral("AMOUNT"), 15, 2), Column::number(QStringLiteral("RATE"), 20, 6),
               Column::date(QStringLiteral("DAY")), Column::timestamp(QStringLiteral("STAMP"))}}});
    }

    void store(const Stored& row) {
        db().exec(QStringLiteral("INSERT INTO sysadm.READER_ROWS (ID, NAME, AMOUNT, RATE, DAY, STAMP)"
                                 " VALUES (:id, :name, :amount, :rate, :day, :stamp)"),
                  {{QStringLiteral(":id"), row.id},
                   {QStringLiteral(":name"), row.text ? QString::fromUtf8(row.text) : QString()},
                   {QStringLiteral(":amount"), core::decimalVariant(dec(row.amount))},
                   {QStringLiteral(":rate"), core::decimalVariant(dec(row.rate))},
                   {QStringLiteral(":day"), row.day},
                   {QStringLiteral(":stamp"),
                    row.day.isValid() ? QDateTime(row.day, QTime(23, 59, 58)) : QDateTime()}});
    }

    void storeAll() {
        for (const Stored& row : kStored) store(row);
    }

    qint64 count() {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.READER_ROWS")).toLongLong();
    }
};

TEST_P(RowReaderTest, ReadsEveryValueAsStored) {
    storeAll();
    // The text twice: two fields of a row with escapes on PostgreSQL, both valid at once.
    db::RowReader rows(db(),
                       QStringLiteral("SELECT ID, NAME, AMOUNT, RATE, DAY, STAMP, ID = 3, AMOUNT > 0, NAME"
                                      " FROM sysadm.READER_ROWS ORDER BY ID"));
    for (const Stored& expected : kStored) {
        SCOPED_TRACE(expected.id);
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.integer(0), expected.id);
        EXPECT_EQ(rows.number(0), expected.id);
        if (expected.text == nullptr) {
            EXPECT_TRUE(rows.isNull(1));
            EXPECT_FALSE(rows.nullableText(1).has_value());
            EXPECT_EQ(rows.text(1), std::string_view());
        } else {
            EXPECT_FALSE(rows.isNull(1));
            EXPECT_EQ(rows.nullableText(1), std::optional<std::string_view>(expected.text));
            EXPECT_EQ(rows.text(1), expected.text);
        }
        EXPECT_EQ(rows.text(8), rows.text(1));
        EXPECT_TRUE(sameFigure(rows.decimal(2), dec(expected.amount)));
        EXPECT_TRUE(sameFigure(rows.decimal(3), dec(expected.rate)));
        EXPECT_EQ(rows.isNull(2), expected.amount == nullptr);
        EXPECT_EQ(std::isnan(rows.number(2)), expected.amount == nullptr);
        EXPECT_EQ(rows.date(4), expected.day);
        EXPECT_EQ(rows.date(5), expected.day);  // the day of a date and time
        EXPECT_EQ(rows.boolean(6), expected.id == 3);
        EXPECT_EQ(rows.boolean(7), expected.amount != nullptr && dec(expected.amount) > 0);
    }
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(rows.next()) << "the rows start over";
}

// Every digit the backend holds comes back: PostgreSQL's NUMERIC beyond what a double holds,
// SQLite's REAL as the shortest text that reads back as it (no digit cut off), whole numbers
// beyond a double's precision on both.
TEST_P(RowReaderTest, KeepsEveryDigitTheBackendHolds) {
    store({1, "x", "-9999999999999.99", "99999999999999.999999", QDate(2024, 7, 24)});
    db::RowReader rows(db(), QStringLiteral("SELECT RATE, 0.1 + 0.2, 2.0 / 3, 9007199254740993,"
                                            " -9223372036854775807 FROM sysadm.READER_ROWS"));
    ASSERT_TRUE(rows.next());
    if (isSqlite()) {
        EXPECT_TRUE(sameFigure(rows.decimal(0), dec("100000000000000")));  // the nearest double
        EXPECT_TRUE(sameFigure(rows.decimal(1), dec("0.30000000000000004")));
        EXPECT_TRUE(sameFigure(rows.decimal(2), dec("0.6666666666666666")));
    } else {
        EXPECT_TRUE(sameFigure(rows.decimal(0), dec("99999999999999.999999")));
        EXPECT_TRUE(sameFigure(rows.decimal(1), dec("0.3")));
        EXPECT_TRUE(sameFigure(rows.decimal(2), dec("0.66666666666666666667")));
    }
    EXPECT_TRUE(sameFigure(rows.decimal(3), dec("9007199254740993")));
    EXPECT_EQ(rows.integer(3), 9007199254740993);
    EXPECT_EQ(rows.integer(4), -9223372036854775807);
    EXPECT_FALSE(rows.next());
}

// A stored value the exact decimal cannot hold stops the read with an error naming its column,
// never reads as NULL (a figure would drop out of a sum unseen); a text of blanks is no value.
TEST_P(RowReaderTest, ANumberTheDecimalCannotHoldIsAnErrorNotNull) {
    const QString tooLarge = isSqlite() ? QStringLiteral("1e40") : QStringLiteral("CAST('1e40' AS NUMERIC)");
    const QString notANumber =
        isSqlite() ? QStringLiteral("'12abc'") : QStringLiteral("CAST('NaN' AS NUMERIC)");
    for (const QString& value : {tooLarge, notANumber, QStringLiteral("'12abc'")}) {
        db::RowReader rows(db(), QStringLiteral("SELECT 1, %1").arg(value));
        ASSERT_TRUE(rows.next());
        EXPECT_TRUE(sameFigure(rows.decimal(0), dec("1")));
        try {
            (void)rows.decimal(1);
            ADD_FAILURE() << "read as a number: " << value.toStdString();
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.driverText().startsWith(QStringLiteral("Column 2 holds ")))
                << e.driverText().toStdString();
        }
    }
    db::RowReader blank(db(), QStringLiteral("SELECT '   '"));
    ASSERT_TRUE(blank.next());
    EXPECT_TRUE(blank.decimal(0).isNull());
}

// A number column read through numberText() reads as nullableText() does, row after row: a value
// repeated, changed, NULL between two runs of one value, whole and with decimals.
TEST_P(RowReaderTest, NumberTextReadsAsTheText) {
    const char* rates[] = {"2.5", "2.5",       "2.5", nullptr, "2.5",   "102.25", "0.1",
                           "0.1", "-0.000001", "7",   "7",     nullptr, nullptr,  "7"};
    int id = 0;
    for (const char* rate : rates) store({++id, "r", "1", rate, QDate(2024, 7, 24)});
    db::RowReader rows(db(), QStringLiteral("SELECT RATE, RATE FROM sysadm.READER_ROWS ORDER BY ID"));
    for (const char* rate : rates) {
        SCOPED_TRACE(rate == nullptr ? "NULL" : rate);
        ASSERT_TRUE(rows.next());
        const std::optional<std::string_view> spelled = rows.numberText(0);
        const std::optional<std::string_view> text = rows.nullableText(1);
        EXPECT_EQ(spelled.has_value(), rate != nullptr);
        EXPECT_EQ(spelled, text);
        if (spelled) {
            EXPECT_TRUE(sameFigure(dec(std::string(*spelled).c_str()), dec(rate)));
        }
    }
    EXPECT_FALSE(rows.next());
}

TEST_P(RowReaderTest, NoRows) {
    {
        db::RowReader rows(db(), QStringLiteral("SELECT ID, NAME FROM sysadm.READER_ROWS"));
        EXPECT_FALSE(rows.next());
        EXPECT_FALSE(rows.next());
    }
    storeAll();
    db::RowReader rows(db(), QStringLiteral("SELECT ID, NAME FROM sysadm.READER_ROWS WHERE ID < 0"));
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(rows.next());
}

// Values a read filters on are bound on both backends, by the program's rules (empty text and
// an invalid date are NULL, a date its day, a decimal exactly where the backend keeps it),
// whatever characters a text holds; a name in a literal is no value, ":name" is not the start
// of ":name2", a name the query does not hold is passed over.
struct Filtered {
    const char* name;
    const char* where;
    db::Binds binds;
    std::vector<qint64> ids;
};

const std::vector<qint64> kAllIds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

const Filtered kFiltered[] = {
    {"quotes", "NAME = :v", {{":v", QStringLiteral("say \"hi\" and 'bye'")}}, {3}},
    {"backslashes", "NAME = :v", {{":v", QStringLiteral("C:\\temp\\new\\table")}}, {4}},
    {"COPY's NULL mark as text", "NAME = :v", {{":v", QStringLiteral("\\N")}}, {5}},
    {"tabs and line ends",
     "NAME = :v OR NAME = :w",
     {{":v", QStringLiteral("tab\there\tand\tthere")}, {":w", QStringLiteral("line\nbreak\r\nand return\r")}},
     {6, 7}},
    {"characters beyond ASCII", "NAME LIKE :v", {{":v", QString::fromUtf8("\xe2\x82\xb9%")}}, {8}},
    {"a day", "DAY = :v", {{":v", QDate(2024, 7, 24)}}, {1}},
    {"a range of days",
     "DAY >= :from AND DAY <= :to ORDER BY ID",
     {{":from", QDate(2024, 7, 24)}, {":to", QDate(2024, 8, 29)}},
     {1, 6, 7}},
    {"a time", "STAMP = :v", {{":v", QDateTime(QDate(2024, 7, 24), QTime(23, 59, 58))}}, {1}},
    {"a range of times",
     "STAMP > :from AND STAMP < :to",
     {{":from", QDateTime(QDate(2024, 7, 24), QTime(23, 59, 57))},
      {":to", QDateTime(QDate(2024, 7, 25), QTime(0, 0))}},
     {1}},
    {"an invalid time is NULL", "STAMP = :v OR (:v IS NULL AND ID = 11)", {{":v", QDateTime()}}, {11}},
    {"a decimal", "AMOUNT = :v", {{":v", core::decimalVariant(testsupport::dec("12.50"))}}, {6}},
    {"a whole number", "ID = :v", {{":v", 7}}, {7}},
    {"empty text is NULL", "NAME = :v", {{":v", QString()}}, {}},
    {"empty text IS NULL", ":v IS NULL AND ID < 3", {{":v", QString()}}, {1, 2}},
    {"an invalid date is NULL", "DAY = :v OR (:v IS NULL AND ID = 11)", {{":v", QDate()}}, {11}},
    {"a NULL decimal",
     "COALESCE(AMOUNT, -1) = COALESCE(:v, -1)",
     {{":v", core::decimalVariant(core::Decimal::null())}},
     {11}},
    {"a name in a literal", "NAME = ':v' OR NAME = :v", {{":v", QStringLiteral("plain")}}, {1}},
    {"a longer name",
     "NAME = :v OR NAME = :v2",
     {{":v", QStringLiteral("plain")}, {":v2", QStringLiteral("a,b;c|d")}},
     {1, 2}},
    {"a name used twice", "NAME = :v OR NAME || 'x' = :v || 'x'", {{":v", QStringLiteral("plain")}}, {1}},
    {"a name passed over", "ID = :v", {{":v", 2}, {":unused", QStringLiteral("x")}}, {2}},
};

TEST_P(RowReaderTest, FiltersOnBoundValues) {
    storeAll();
    db::Transaction transaction(db());
    for (const Filtered& filtered : kFiltered) {
        SCOPED_TRACE(filtered.name);
        QString where = QString::fromUtf8(filtered.where);
        if (!where.contains(QStringLiteral("ORDER BY"))) where += QStringLiteral(" ORDER BY ID");
        db::RowReader rows(db(), QStringLiteral("SELECT ID FROM sysadm.READER_ROWS WHERE ") + where,
                           filtered.binds);
        std::vector<qint64> ids;
        while (rows.next()) ids.push_back(rows.integer(0));
        EXPECT_EQ(ids, filtered.ids);
    }
}

// A filter of boxes: a box left empty narrows nothing, a value given narrows to its rows.
TEST_P(RowReaderTest, ReadFilterNarrowsByTheValuesGiven) {
    storeAll();
    db::Transaction transaction(db());
    const auto read = [this](const db::ReadFilter& filter) {
        db::RowReader rows(db(),
                           QStringLiteral("SELECT ID FROM sysadm.READER_ROWS WHERE 1=1") + filter.where +
                               QStringLiteral(" ORDER BY ID"),
                           filter.binds);
        std::vector<qint64> ids;
        while (rows.next()) ids.push_back(rows.integer(0));
        return ids;
    };
    db::ReadFilter none;
    none.equalIfGiven(u"NAME", u"name", QString())
        .equalIfGiven(u"DAY", u"day", QDate())
        .equalIfGiven(u"AMOUNT", u"amount", core::decimalVariant(core::Decimal::null()));
    EXPECT_TRUE(none.where.isEmpty());
    EXPECT_EQ(read(none), kAllIds);

    db::ReadFilter given;
    given.equalIfGiven(u"NAME", u"name", QStringLiteral("say \"hi\" and 'bye'"))
        .equalIfGiven(u"DAY", u"day", QDate(2024, 2, 29));
    EXPECT_EQ(read(given), (std::vector<qint64>{3}));

    // equal() compares with NULL when the value is empty: no row.
    db::ReadFilter empty;
    empty.equal(u"NAME", u"name", QString());
    EXPECT_EQ(read(empty), std::vector<qint64>{});
}

// On PostgreSQL the values are settings of the transaction: a read with values outside one is
// refused, and the connection takes the next statement.
TEST_P(RowReaderTest, ValuesOutsideATransaction) {
    storeAll();
    const QString select = QStringLiteral("SELECT ID FROM sysadm.READER_ROWS WHERE ID = :id");
    const db::Binds binds{{QStringLiteral(":id"), 4}};
    if (isSqlite()) {
        db::RowReader rows(db(), select, binds);
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.integer(0), 4);
        return;
    }
    EXPECT_THROW({ db::RowReader rows(db(), select, binds); }, db::DbError);
    EXPECT_EQ(count(), static_cast<qint64>(std::size(kStored)));
}

// A statement that fails at its start or on the way is reported with the statement, and the
// connection takes the next statement once the reader is gone; inside a transaction, once the
// transaction is rolled back.
struct Failing {
    const char* name;
    const char* select;
    const char* statementPart;  // what the error's statement holds
};

const Failing kFailing[] = {
    {"no such table", "SELECT ID FROM sysadm.NO_SUCH_TABLE", "NO_SUCH_TABLE"},
    {"no such column", "SELECT NO_SUCH_COLUMN FROM sysadm.READER_ROWS", "NO_SUCH_COLUMN"},
    {"fails on the way",
     "SELECT ID, abs(CASE WHEN ID = 5 THEN -9223372036854775807 - 1 ELSE CAST(ID AS BIGINT) END)"
     " FROM sysadm.READER_ROWS ORDER BY ID",
     "abs(CASE"},
};

TEST_P(RowReaderTest, FailureIsReportedAndTheConnectionStaysUsable) {
    storeAll();
    for (const bool inTransaction : {false, true}) {
        for (const Failing& failing : kFailing) {
            SCOPED_TRACE(std::string(failing.name) + (inTransaction ? " in a transaction" : ""));
            std::optional<db::DbError> error;
            {
                std::optional<db::Transaction> tx;
                if (inTransaction) tx.emplace(db());
                try {
                    db::RowReader rows(db(), QString::fromUtf8(failing.select));
                    int read = 0;
                    while (rows.next()) ++read;
                    ADD_FAILURE() << read << " rows read without a failure";
                } catch (const db::DbError& e) {
                    error = e;
                }
            }
            ASSERT_TRUE(error.has_value());
            EXPECT_FALSE(error->driverText().isEmpty());
            EXPECT_TRUE(error->statement().contains(QString::fromUtf8(failing.statementPart)))
                << error->statement().toStdString();
            EXPECT_EQ(count(), static_cast<qint64>(std::size(kStored)));
            db::RowReader rows(db(), QStringLiteral("SELECT NAME FROM sysadm.READER_ROWS WHERE ID = 4"));
            ASSERT_TRUE(rows.next());
            EXPECT_EQ(rows.text(0), "C:\\temp\\new\\table");
        }
    }
}

// A reader left before its last row reads the rest when it goes: the connection takes the next
// statement, and the transaction around it commits.
TEST_P(RowReaderTest, LeftBeforeItsLastRow) {
    storeAll();
    db::Transaction tx(db());
    {
        db::RowReader rows(db(), QStringLiteral("SELECT ID, NAME FROM sysadm.READER_ROWS ORDER BY ID"));
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.integer(0), 1);
    }
    db().exec(QStringLiteral("DELETE FROM sysadm.READER_ROWS WHERE ID > 2"));
    tx.commit();
    EXPECT_EQ(count(), 2);
}

BRENIT_DATABASE_TEST_SUITE(RowReaderTest);

TEST(DateOfIsoText, ReadsTheDayOfIsoTextOnly) {
    const struct {
        const char* text;
        QDate day;
    } cases[] = {
        {"2024-07-24", QDate(2024, 7, 24)},
        {"2024-02-29 23:59:58", QDate(2024, 2, 29)},
        {"2024-07-24T10:00:00", QDate(2024, 7, 24)},
        {"2023-02-29", QDate()},
        {"2024-13-01", QDate()},
        {"24-07-2024", QDate()},
        {"2024-7-24", QDate()},
        {"2024/07/24", QDate()},
        {"20x4-07-24", QDate()},
        {"", QDate()},
    };
    for (const auto& c : cases) EXPECT_EQ(db::dateOfIsoText(c.text), c.day) << c.text;
}

}  // namespace
