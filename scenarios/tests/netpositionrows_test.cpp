#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include "core/gui/gridmodel.h"
#include "scenarios/expiryheader.h"
#include "scenarios/ui/netpositionrows.h"
#include "testsupport/decimals.h"

namespace {

using core::Decimal;
using scenarios::PositionLine;
using testsupport::dec;

const QDate kD1(2022, 7, 20);
const QDate kD2(2022, 7, 21);

// A line of a future: bought `buy` at 100 and sold `sold` at 110, closing at 105 (the percent
// ladder runs around FUT_RATE 100).
PositionLine line(const char* client, QDate date, int buy, int sold) {
    PositionLine l;
    l.clientCode = QString::fromLatin1(client);
    l.partyName = QStringLiteral("Name ") + l.clientCode;
    l.tradeDate = date;
    l.scrip = QStringLiteral("NIFTY");
    l.exch = QStringLiteral("FX");
    l.strike = 0;
    l.expiry = QDate(2022, 7, 28);
    l.buyQty = buy;
    l.buyValue = Decimal(buy) * 100;
    l.saleQty = sold;
    l.saleValue = Decimal(sold) * 110;
    l.netQty = buy - sold;
    l.netValue = l.saleValue - l.buyValue;
    l.clos = 105;
    l.futRate = 100;
    return l;
}

QString cell(const ui::GridRow& row, int column) {
    const QVariant v = row.values.value(column);
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    return v.toString();
}

// A data row as "client date"; a subtotal row as "Net:- key buy sale netQty netValue [mtm rate1 rate18]".
QStringList texts(const QList<ui::GridRow>& rows) {
    QStringList out;
    for (const ui::GridRow& row : rows) {
        if (cell(row, 2) != QLatin1String("Net:-")) {
            EXPECT_TRUE(row.styles.isEmpty());
            out << cell(row, 2) + QLatin1Char(' ') + cell(row, 4);
            continue;
        }
        QStringList t{cell(row, 2), cell(row, 3), cell(row, 11), cell(row, 14), cell(row, 15), cell(row, 17)};
        const bool clientRow = row.values.size() > 18;
        if (clientRow) t << cell(row, 23) << cell(row, 25) << cell(row, 42);
        for (int c : {1, 4, 5, 6, 7, 8, 9, 10, 12, 13, 16, 18, 19, 20, 21, 22, 24})
            EXPECT_TRUE(cell(row, c).isEmpty()) << "column " << c;
        EXPECT_EQ(row.styles.size(), scenarios::kReportColumns + 1);
        for (int c = 1; c < row.styles.size(); ++c) EXPECT_TRUE(row.styles[c].bold) << "column " << c;
        out << t.join(QLatin1Char(' '));
    }
    return out;
}

TEST(NetPositionRows, SubtotalRowsFollowEachRunOfClientAndDate) {
    scenarios::ValuationSettings settings;  // percent ladder of 1% steps around FUT_RATE
    struct Case {
        const char* name;
        std::vector<PositionLine> lines;
        bool dateWise;
        QStringList expected;
    };
    // MTM of a line: net quantity x close + net value; RATE1 at 92, RATE18 at 109.
    const Case cases[] = {
        {"nothing", {}, true, {}},
        {"two clients",
         {line("A", {}, 10, 0), line("A", {}, 5, 5), line("B", {}, 0, 2)},
         false,
         {"A ", "A ", "Net:- A 1500 550 10 -950 100 -30 140", "B ", "Net:- B 0 220 -2 220 10 36 2"}},
        {"one client on two dates",
         {line("A", kD1, 10, 0), line("A", kD1, 0, 4), line("A", kD2, 2, 0)},
         true,
         {"A 20-07-2022", "A 20-07-2022", "Net:- A : 20-07-2022 1000 440 6 -560", "A 21-07-2022",
          "Net:- A : 21-07-2022 200 0 2 -200", "Net:- A 1200 440 8 -760 80 -24 112"}},
        {"a client again on the next date",
         {line("A", kD1, 1, 0), line("B", kD1, 2, 0), line("A", kD2, 3, 0)},
         true,
         {"A 20-07-2022", "Net:- A : 20-07-2022 100 0 1 -100", "Net:- A 100 0 1 -100 5 -8 9", "B 20-07-2022",
          "Net:- B : 20-07-2022 200 0 2 -200", "Net:- B 200 0 2 -200 10 -16 18", "A 21-07-2022",
          "Net:- A : 21-07-2022 300 0 3 -300", "Net:- A 300 0 3 -300 15 -24 27"}},
        {"no date",
         {line("A", {}, 1, 0)},
         true,
         {"A ", "Net:- A :  100 0 1 -100", "Net:- A 100 0 1 -100 5 -8 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(scenarios::netPositionRows(settings, c.lines, c.dateWise)), c.expected);
    }
}

TEST(NetPositionRows, ANullScenarioValueCountsNothingInTheClientSums) {
    scenarios::ValuationSettings settings;
    std::vector<PositionLine> lines{line("A", {}, 10, 0), line("A", {}, 1, 0)};
    lines[1].netValue = Decimal::null();  // no scenario values for this line
    lines[1].buyValue = dec("0.1");
    lines[0].buyValue = dec("0.2");
    const QList<ui::GridRow> rows = scenarios::netPositionRows(settings, lines, false);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(cell(rows[1], 25).isEmpty()) << "the line's own RATE1 stays empty";
    EXPECT_EQ(cell(rows[2], 11), QStringLiteral("0.3")) << "sums are exact";
    EXPECT_EQ(cell(rows[2], 25), QStringLiteral("-80")) << "RATE1 of the first line only";
}

// The window hands the rows over to the grid (takeRows): the grid shows what a copying refill
// shows, cell by cell and style by style, also over rows already there and with a short or a
// missing style list.
TEST(NetPositionRows, HandedOverRowsShowAsCopiedRows) {
    QList<ui::GridColumn> columns;
    for (int c = 0; c <= scenarios::kReportColumns; ++c) {
        ui::GridColumn column;
        column.kind = c <= 6 ? ui::GridKind::Text : (c == 8 ? ui::GridKind::Date : ui::GridKind::Number);
        columns << column;
    }
    std::vector<PositionLine> lines{line("A", kD1, 10, 0), line("A", kD2, 0, 4), line("B", {}, 3, 1)};
    QList<ui::GridRow> rows = scenarios::netPositionRows(scenarios::ValuationSettings(), lines, true);
    ui::GridCellStyle red;
    red.foreground = Qt::red;
    rows[0].styles = {red, red};                        // short: padded with plain cells
    rows[5].values << QStringLiteral("beyond") << 1.0;  // values past the last column are dropped
    rows[1].values[8] = QStringLiteral("not a date");   // a value the column cannot take: empty

    ui::GridModel copied;
    ui::GridModel taken;
    for (ui::GridModel* model : {&copied, &taken}) {
        model->setColumns(columns);
        model->setRowCount(int(rows.size()) + 3);  // old rows are overwritten and the surplus cut
    }
    copied.replaceRows(rows);
    QList<ui::GridRow> handed = rows;
    taken.takeRows(std::move(handed));
    EXPECT_TRUE(handed.isEmpty());

    ASSERT_EQ(taken.rowCount(), rows.size());
    ASSERT_EQ(taken.rowCount(), copied.rowCount());
    for (int r = 0; r < taken.rowCount(); ++r) {
        for (int c = 0; c < taken.columnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_EQ(taken.value(r, c), copied.value(r, c));
            EXPECT_EQ(taken.value(r, c).typeId(), copied.value(r, c).typeId());
            EXPECT_EQ(taken.style(r, c), copied.style(r, c));
        }
    }
    EXPECT_TRUE(taken.value(1, 8).isNull());
    EXPECT_EQ(taken.style(0, 1).foreground, QColor(Qt::red));
    EXPECT_FALSE(taken.style(0, 2).foreground.isValid());
    EXPECT_TRUE(taken.style(1, 1).bold) << "the date subtotal row";
    EXPECT_FALSE(taken.style(1, 0).bold);
    EXPECT_EQ(taken.text(5, 2), QStringLiteral("B"));
}

}  // namespace
