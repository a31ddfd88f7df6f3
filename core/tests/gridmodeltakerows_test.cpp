/*
 * Checks that a grid which takes lists over ends up the same as one that copies them. Two grids
 * get the same columns, old rows and sort, then one copies the values while the other takes them,
 * and the texts they show are compared. Spies attached just before the taking show that the old
 * rows are updated and not reset, and single values are read back afterwards to check the
 * conversions.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QSignalSpy>

#include "core/gui/gridmodel.h"

namespace {

using ui::GridColumn;
using ui::GridKind;
using ui::GridModel;

GridColumn column(GridKind kind, int decimals = -1) {
    GridColumn c;
    c.caption = QStringLiteral("C");
    c.kind = kind;
    c.decimals = decimals;
    return c;
}

// Every cell as shown, row by row.
QStringList shown(const GridModel& grid) {
    QStringList out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.columnCount(); ++c) row << grid.text(r, c);
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// Taking the lists over fills the grid as copying them does: each value converted to its
// column's kind (a value that does not convert left empty), short rows padded, long rows cut,
// the sort in force applied, and rows present before updated in place.
TEST(GridModelTakeRows, FillsAsReplaceRowsDoes) {
    const QList<GridColumn> columns{column(GridKind::Text), column(GridKind::Number, 2),
                                    column(GridKind::Date), column(GridKind::Integer)};
    const QList<QVariantList> values{
        {QStringLiteral("B"), 2.5, QDate(2024, 7, 25), 3, QStringLiteral("extra")},
        {QStringLiteral("A"), QStringLiteral("1.25"), QStringLiteral("no date")},
        {},
        {QStringLiteral("C"), QStringLiteral("x"), QVariant(), 4.0}};
    GridModel copied;
    GridModel taken;
    for (GridModel* grid : {&copied, &taken}) {
        grid->setColumns(columns);
        // Two old rows and a sort are in place before the fill, so four new rows mean two updated
        // and one insertion starting at row 2.
        grid->replaceRows(QList<QVariantList>{{QStringLiteral("old")}, {QStringLiteral("old")}});
        grid->sort(0, Qt::AscendingOrder);
    }
    copied.replaceRows(values);
    QSignalSpy resets(&taken, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&taken, &QAbstractItemModel::rowsInserted);
    QList<QVariantList> handed = values;
    taken.takeRows(std::move(handed));

    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2) << "only the rows beyond the old ones are inserted";
    EXPECT_EQ(shown(taken), shown(copied));
    ASSERT_EQ(taken.rowCount(), 4);
    // The sort decides where a row stands, so rows are found by their first text; -1 means not
    // found and must be ruled out before it is used as a row.
    const auto rowOf = [&taken](const QString& key) {
        for (int r = 0; r < taken.rowCount(); ++r)
            if (taken.text(r, 0) == key) return r;
        return -1;
    };
    const int a = rowOf(QStringLiteral("A"));
    const int b = rowOf(QStringLiteral("B"));
    const int c = rowOf(QStringLiteral("C"));
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(taken.value(a, 1), QVariant(1.25));
    EXPECT_FALSE(taken.value(a, 2).isValid()) << "a text that is no date stays empty";
    EXPECT_FALSE(taken.value(c, 1).isValid());
    EXPECT_EQ(taken.value(b, 2), QVariant(QDate(2024, 7, 25)));
    // Handed over as the double 4.0, held as a whole number by the Integer column.
    EXPECT_EQ(taken.value(c, 3), QVariant(qlonglong(4)));
}

}  // namespace
