// A value typed for a column is checked against the column's definition as a file reader checks a
// field: a text by its width in characters and for control characters, a figure as a plain
// decimal within the column's precision and scale.
#include <gtest/gtest.h>

#include <QVariant>
#include <stdexcept>

#include "core/base/decimalvariant.h"
#include "core/db/cellcolumns.h"

namespace {

using db::Column;

// PRICE has eight digits with two after the point, so six whole digits are left and its limit is
// 999999.99. FIGURE is given neither precision nor scale, which makes its range the wide one
// spelled out in the refusal of the 21-digit case.
db::TableDef sampleColumnsTable() {
    return {QStringLiteral("sysadm"),
            QStringLiteral("sample"),
            {Column::varchar(QStringLiteral("NAME"), 5), Column::number(QStringLiteral("PRICE"), 8, 2),
             Column::number(QStringLiteral("FIGURE")), Column::date(QStringLiteral("DAY"))}};
}

TEST(CellColumnsTest, EachValueAgainstItsColumn) {
    // Each entry ties a cell's position to the label used in messages and to the column's name in
    // the table. The labels differ from the names in case, so the messages below show that the
    // label is what gets printed.
    const db::CellColumns columns(sampleColumnsTable(),
                                  {{0, QStringLiteral("Name"), QStringLiteral("NAME")},
                                   {1, QStringLiteral("Price"), QStringLiteral("PRICE")},
                                   {2, QStringLiteral("Figure"), QStringLiteral("FIGURE")},
                                   {3, QStringLiteral("Day"), QStringLiteral("DAY")}});
    // Six UTF-16 units but five characters: two letters, one surrogate pair, two letters. A width
    // taken from QString::size() would refuse it for the five-wide NAME.
    const QString fiveWide = QStringLiteral("AB") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("CD");
    struct Case {
        const char* name;
        int cell;
        QVariant value;
        const char* message;  // empty: taken
    };
    // Messages show a control character as "?" and give its code in hexadecimal. 1234567 is
    // refused by its size although it has fewer than eight digits, because two of the eight belong
    // to the decimals.
    const Case cases[] = {
        {"name of five characters, one a surrogate pair", 0, fiveWide, ""},
        {"name of six", 0, QStringLiteral("ABCDEF"), "Row 3: Name \"ABCDEF\" is longer than 5 characters."},
        {"nul in the name", 0, QStringLiteral("A") + QChar(0) + QStringLiteral("B"),
         "Row 3: Name \"A?B\" holds a control character (0x00)."},
        {"tab in the name", 0, QStringLiteral("A\tB"),
         "Row 3: Name \"A?B\" holds a control character (0x09)."},
        {"c1 control in the name", 0, QStringLiteral("A") + QChar(0x9D),
         "Row 3: Name \"A?\" holds a control character (0x9d)."},
        {"empty name", 0, QString(), ""},
        {"price", 1, QStringLiteral("-123456.78"), ""},
        {"price of seven digits", 1, QStringLiteral("1234567"),
         "Row 3: Price \"1234567\" is out of range (-999999.99 to 999999.99)."},
        {"price with three decimals", 1, QStringLiteral("1.234"),
         "Row 3: Price \"1.234\" has more than 2 decimals."},
        {"price 1e30", 1, QStringLiteral("1e30"), "Row 3: Price \"1e30\" is not a number."},
        {"price NaN", 1, QStringLiteral("NaN"), "Row 3: Price \"NaN\" is not a number."},
        {"price 12abc", 1, QStringLiteral("12abc"), "Row 3: Price \"12abc\" is not a number."},
        {"decimal price too large", 1, QVariant::fromValue(*core::Decimal::parse("1000000")),
         "Row 3: Price \"1000000\" is out of range (-999999.99 to 999999.99)."},
        {"whole price", 1, QVariant(qlonglong(999999)), ""},
        {"figure of 20 digits", 2, QStringLiteral("-12345678901234567890.5"), ""},
        {"figure of 21 digits", 2, QStringLiteral("123456789012345678901"),
         "Row 3: Figure \"123456789012345678901\" is out of range "
         "(-99999999999999999999.999999999999999999 to 99999999999999999999.999999999999999999)."},
        {"figure 1e30", 2, QStringLiteral("1e30"), "Row 3: Figure \"1e30\" is not a number."},
        {"a day is the window's to check", 3, QStringLiteral("31-02-2022"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other three cells stay empty, and empty is accepted, so a refusal can come from the
        // case's own cell alone.
        QVariantList values(4);
        values[c.cell] = c.value;
        // The 3 is the row number that appears as "Row 3:" in the message.
        const std::optional<db::CellColumns::Refusal> refusal = columns.check(values, 3);
        // No refusal is compared as an empty text, which is what the accepted cases hold.
        EXPECT_EQ(refusal ? refusal->message : QString(), QString::fromUtf8(c.message));
        if (refusal) {
            EXPECT_EQ(refusal->cell, c.cell);
        }
    }
    // A form's values have no row; a value past the row's end is empty.
    const auto formRefusal = columns.check({QStringLiteral("ABCDEF")});
    // Stops here on an empty result, since the next line dereferences it.
    ASSERT_TRUE(formRefusal);
    EXPECT_EQ(formRefusal->message, QStringLiteral("Name \"ABCDEF\" is longer than 5 characters."));
    // Without a table definition there is no column to check against, so the same six letters
    // pass.
    EXPECT_FALSE(db::CellColumns().check({QStringLiteral("ABCDEF")}));
    // A cell tied to a column the table lacks is a programming error and throws while the object
    // is built, before a value is checked.
    EXPECT_THROW(
        db::CellColumns(sampleColumnsTable(), {{0, QStringLiteral("Nothing"), QStringLiteral("NOTHING")}}),
        std::logic_error);
}

}  // namespace
