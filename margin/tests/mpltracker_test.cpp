// The position-limit tracker: the open quantity per client and symbol against 5 % of the
// market-wide limit, the MPL and its order and colours, and the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <random>

#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "margin/reports/mpltracker.h"
#include "margin/ui/mpltrackerwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"

namespace {

class MplTrackerTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::mplTable()});
    }

    // A trade row; an empty option type is a future (no strike); an invalid quantity is NULL.
    void trade(const QString& client, const QString& orgClient, const QString& symbol, const QDate& expiry,
               const QVariant& quantity, const QVariant& strike = {},
               const QString& optionType = QStringLiteral("FF")) {
        db().exec(QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, ORGCLIENTID, SYMBOL, EXPIRYDATE, "
                                 "STRIKEPRICE, OPTIONTYPE, TRN_QTY) values (:c, :o, :s, :e, :k, :t, :q)"),
                  {{QStringLiteral(":c"), client},
                   {QStringLiteral(":o"), orgClient},
                   {QStringLiteral(":s"), symbol},
                   {QStringLiteral(":e"), expiry},
                   {QStringLiteral(":k"), strike},
                   {QStringLiteral(":t"), optionType},
                   {QStringLiteral(":q"), quantity}});
    }
    void limit(const QString& symbol, const QString& amount) {
        db().exec(QStringLiteral("insert into sysadm.MPL (SYMBOL, AMT) values (:s, :a)"),
                  {{QStringLiteral(":s"), symbol}, {QStringLiteral(":a"), amount}});
    }
    static QString t(const core::Decimal& d) {
        return d.isNull() ? QString() : QString::fromStdString(d.toShortString());
    }
    static QStringList texts(const margin::MplRow& row) {
        return {row.code, row.symbol, t(row.qty), t(row.limit), t(row.mpl), t(row.mplLim)};
    }

    const QDate jul{2024, 7, 25};
    const QDate aug{2024, 8, 29};
    testsupport::MessageRecorder messages;
};

TEST_P(MplTrackerTest, QuantitiesAreNettedPerContractAndAddedAsAbsoluteValues) {
    limit(QStringLiteral("ABC"), QStringLiteral("200000"));  // client limit 10000
    // Long 100 in July, short 100 in August: 200.
    trade(QStringLiteral("A1"), {}, QStringLiteral("ABC"), jul, 100);
    trade(QStringLiteral("A1"), {}, QStringLiteral("ABC"), aug, -100);
    // Long and short 100 of one contract: 0; options by strike (none as 0) and type.
    trade(QStringLiteral("B1"), {}, QStringLiteral("ABC"), jul, 100);
    trade(QStringLiteral("B1"), {}, QStringLiteral("ABC"), jul, -100);
    trade(QStringLiteral("C1"), {}, QStringLiteral("ABC"), jul, 50, 100.0, QStringLiteral("CE"));
    trade(QStringLiteral("C1"), {}, QStringLiteral("ABC"), jul, -20, 100.0, QStringLiteral("PE"));
    trade(QStringLiteral("C1"), {}, QStringLiteral("ABC"), jul, -30, 200.0, QStringLiteral("CE"));
    trade(QStringLiteral("C1"), {}, QStringLiteral("ABC"), jul, 5, 0.0);
    trade(QStringLiteral("C1"), {}, QStringLiteral("ABC"), jul, 5);  // the same contract: strike none is 0
    // The exchange client id wins over the client code.
    trade(QStringLiteral("D1"), QStringLiteral("ORG"), QStringLiteral("ABC"), jul, 300);
    trade(QStringLiteral("D2"), QStringLiteral("ORG"), QStringLiteral("ABC"), jul, 100);
    QMap<QString, QStringList> byCode;
    for (const margin::MplRow& row : margin::readMplTracker(db())) byCode[row.code] = texts(row);
    EXPECT_EQ(byCode.keys(), (QStringList{"A1", "B1", "C1", "ORG"}));
    EXPECT_EQ(byCode["A1"], (QStringList{"A1", "ABC", "200", "10000", "2", "200000"}));
    EXPECT_EQ(byCode["B1"], (QStringList{"B1", "ABC", "0", "10000", "0", "200000"}));
    EXPECT_EQ(byCode["C1"], (QStringList{"C1", "ABC", "110", "10000", "1.1", "200000"}));
    EXPECT_EQ(byCode["ORG"], (QStringList{"ORG", "ABC", "400", "10000", "4", "200000"}));
}

TEST_P(MplTrackerTest, NullsGroupAsTheDatabaseGroupsThem) {
    limit(QStringLiteral("ABC"), QStringLiteral("200000"));  // client limit 10000
    // No client id and no code: one client shown empty; its two trades net to 0.
    trade({}, {}, QStringLiteral("ABC"), jul, 40);
    trade({}, {}, QStringLiteral("ABC"), jul, -40);
    // A strike written as 100 and as 100.5 - .5 is one contract; NULL expiry and NULL option type
    // are contracts of their own that still net among themselves.
    trade(QStringLiteral("E1"), {}, QStringLiteral("ABC"), jul, 30, 100.0, QStringLiteral("CE"));
    trade(QStringLiteral("E1"), {}, QStringLiteral("ABC"), jul, -10, QStringLiteral("100.00"),
          QStringLiteral("CE"));
    trade(QStringLiteral("E1"), {}, QStringLiteral("ABC"), {}, 7);
    trade(QStringLiteral("E1"), {}, QStringLiteral("ABC"), {}, -2);
    trade(QStringLiteral("E1"), {}, QStringLiteral("ABC"), jul, -3, {}, {});
    // Quantities all NULL: no quantity, no MPL; a NULL among numbers is passed over.
    trade(QStringLiteral("F1"), {}, QStringLiteral("ABC"), jul, QVariant());
    trade(QStringLiteral("G1"), {}, QStringLiteral("ABC"), jul, QVariant());
    trade(QStringLiteral("G1"), {}, QStringLiteral("ABC"), jul, -9);
    // No symbol: no limit.
    trade(QStringLiteral("H1"), {}, {}, jul, 5);
    QMap<QString, QStringList> byCode;
    for (const margin::MplRow& row : margin::readMplTracker(db())) byCode[row.code] = texts(row);
    EXPECT_EQ(byCode.keys(), (QStringList{"", "E1", "F1", "G1", "H1"}));
    EXPECT_EQ(byCode[""], (QStringList{"", "ABC", "0", "10000", "0", "200000"}));
    EXPECT_EQ(byCode["E1"], (QStringList{"E1", "ABC", "28", "10000", "0.28", "200000"}));
    EXPECT_EQ(byCode["F1"], (QStringList{"F1", "ABC", "", "10000", "", "200000"}));
    EXPECT_EQ(byCode["G1"], (QStringList{"G1", "ABC", "9", "10000", "0.09", "200000"}));
    EXPECT_EQ(byCode["H1"], (QStringList{"H1", "", "5", "", "", ""}));
}

TEST_P(MplTrackerTest, RowsComeByMplThenCodeThenSymbol) {
    // Few quantities over codes and symbols that are prefixes of one another, in a scattered
    // order: many rows share an MPL. One symbol has two limits (a row for each), one a limit
    // of 0 and one none (no MPL).
    limit(QStringLiteral("AB"), QStringLiteral("2000"));
    limit(QStringLiteral("ABC"), QStringLiteral("2000"));
    limit(QStringLiteral("abc"), QStringLiteral("4000"));
    limit(QStringLiteral("abc"), QStringLiteral("1000"));
    limit(QStringLiteral("Z"), QStringLiteral("0"));
    const QStringList codes{QStringLiteral("A2"), QStringLiteral("a1"), QStringLiteral("A10"),
                            QStringLiteral("A1"), QStringLiteral("B")};
    const QStringList symbols{QStringLiteral("ABC"), QStringLiteral("Z"), QStringLiteral("AB"),
                              QStringLiteral("abc"), QStringLiteral("NONE")};
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i)
        trade(codes[qsizetype(random() % 5)], {}, symbols[qsizetype(random() % 5)], jul,
              double(int(random() % 4) * 10 - 10));
    const QList<margin::MplRow> rows = margin::readMplTracker(db());
    ASSERT_GT(rows.size(), 10);
    const auto before = [](const margin::MplRow& a, const margin::MplRow& b) {
        if (a.mpl.isNull() != b.mpl.isNull()) return a.mpl.isNull();
        if (!a.mpl.isNull() && a.mpl != b.mpl) return a.mpl > b.mpl;
        if (a.code != b.code) return a.code < b.code;
        return a.symbol < b.symbol;
    };
    for (qsizetype i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(texts(rows[i]).join(QLatin1Char('|')).toStdString());
        EXPECT_FALSE(before(rows[i], rows[i - 1]));
    }
    // Every client and symbol traded is there, the one with two limits twice.
    QMap<QString, int> seen;
    for (const margin::MplRow& row : rows) ++seen[row.code + QLatin1Char('|') + row.symbol];
    for (auto at = seen.cbegin(); at != seen.cend(); ++at)
        EXPECT_EQ(at.value(), at.key().endsWith(QLatin1String("|abc")) ? 2 : 1) << at.key().toStdString();
}

TEST_P(MplTrackerTest, LimitsRoundHalfAwayAndRowsWithoutAnMplComeFirst) {
    const struct {
        const char* name;
        const char* symbol;
        const char* amount;  // empty: no limit row
        double quantity;
        QStringList row;
        QColor colour;
    } cases[] = {
        {"no limit row", "NOLIM", "", 10, {"K1", "NOLIM", "10", "", "", ""}, {}},
        {"limit below 10: 0, no MPL", "TINY", "9", 10, {"K1", "TINY", "10", "0", "", "9"}, {}},
        {"60.01 red",
         "RED",
         "200000",
         6001,
         {"K1", "RED", "6001", "10000", "60.01", "200000"},
         QColor(255, 0, 0)},
        {"60 blue",
         "BLUE60",
         "200000",
         6000,
         {"K1", "BLUE60", "6000", "10000", "60", "200000"},
         QColor(0, 0, 255)},
        {"40 blue",
         "BLUE40",
         "200000",
         4000,
         {"K1", "BLUE40", "4000", "10000", "40", "200000"},
         QColor(0, 0, 255)},
        {"39.99 none", "NONE", "200000", 3999, {"K1", "NONE", "3999", "10000", "39.99", "200000"}, {}},
        {"AMT 50: limit 3", "HALF", "50", 1, {"K1", "HALF", "1", "3", "33.33", "50"}, {}},
    };
    for (const auto& c : cases) {
        if (*c.amount) limit(QString::fromLatin1(c.symbol), QString::fromLatin1(c.amount));
        trade(QStringLiteral("K1"), {}, QString::fromLatin1(c.symbol), jul, c.quantity);
    }
    const QList<margin::MplRow> rows = margin::readMplTracker(db());
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(texts(rows[qsizetype(i)]), cases[i].row);
        EXPECT_EQ(margin::mplColour(rows[qsizetype(i)].mpl), cases[i].colour);
    }

    // The window: the same rows, the MPL cell coloured, ten rows at least.
    margin::MplTrackerWindow w(db());
    w.showRows();
    const ui::GridModel& grid = *w.mplGrid->grid();
    EXPECT_EQ(grid.rowCount(), 10);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        QStringList shown;
        for (int c = 0; c < 6; ++c) shown << grid.text(int(i), c);
        EXPECT_EQ(shown, cases[i].row);
        EXPECT_EQ(grid.style(int(i), 4).background, cases[i].colour);
        EXPECT_EQ(grid.style(int(i), 4).foreground, cases[i].colour.isValid() ? QColor(Qt::white) : QColor());
        for (int c : {0, 1, 2, 3, 5}) EXPECT_EQ(grid.style(int(i), c), ui::GridCellStyle()) << c;
        // A figure's cell holds the number its text reads as; an empty text is an empty cell.
        for (int c = 2; c < 6; ++c) {
            const QString text = cases[i].row[c];
            EXPECT_EQ(grid.value(int(i), c), text.isEmpty() ? QVariant() : QVariant(text.toDouble())) << c;
        }
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    // A failing query: one message, and ten empty rows.
    db().exec(QStringLiteral("drop table sysadm.MPL"));
    w.showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(grid.rowCount(), 10);
    EXPECT_TRUE(grid.records().isEmpty());
}

TEST_P(MplTrackerTest, WindowFillsItsGridAndEscCloses) {
    limit(QStringLiteral("ABC"), QStringLiteral("200"));  // client limit 10
    for (int i = 0; i < 11; ++i)
        trade(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), {}, QStringLiteral("ABC"), jul, 7 - i);
    margin::MplTrackerWindow w(db());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("MPL Traker"));
    QStringList headers;
    for (const ui::GridColumn& column : w.mplGrid->grid()->columns()) headers << column.caption;
    EXPECT_EQ(headers, (QStringList{"Code", "Symbol", "Our Qty.", "Limit", "MPL", "MPL Limit"}));
    EXPECT_EQ(QStringList({w.showButton->text(), w.viewButton->text(), w.dosPrintButton->text(),
                           w.exitButton->text()}),
              (QStringList{"Show(F8)", "View(F11)", "Dos Print(F12)", "Exit (Esc)"}));
    EXPECT_FALSE(w.dosPrintButton->isEnabled());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.showButton->click();
    const ui::GridModel& grid = *w.mplGrid->grid();
    EXPECT_EQ(grid.rowCount(), 12) << "eleven records and one empty row";
    // |7 - i|: 7, 6, ..., 0, 1, 2, 3 -> MPL 70 first, then 60, 50, 40, 30, 30, ...
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("C00"));
    EXPECT_EQ(grid.text(0, 4), QStringLiteral("70"));
    EXPECT_EQ(grid.text(4, 4), QStringLiteral("30"));
    EXPECT_EQ(grid.text(4, 0), QStringLiteral("C04"));
    EXPECT_EQ(grid.text(5, 0), QStringLiteral("C10")) << "equal MPLs by client";
    EXPECT_EQ(grid.style(0, 4).background, QColor(255, 0, 0));
    EXPECT_EQ(grid.style(1, 4).background, QColor(0, 0, 255));
    if (isSqlite()) {
        EXPECT_TRUE(testsupport::savesAsPng(w.grab().toImage()));
    }

    w.viewButton->click();  // View: no action
    QTest::keyClick(w.mplGrid, Qt::Key_F12);
    EXPECT_TRUE(messages.messages.empty());
    QTest::keyClick(w.mplGrid, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

BRENIT_DATABASE_TEST_SUITE(MplTrackerTest);

}  // namespace
