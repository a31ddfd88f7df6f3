// The workbook reader: sheets by name, cells as text, numbers and dates, row by row, and the
// files it refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/sheetreader.h"
#include "testsupport/xlsfixture.h"

namespace {

using core::SheetCell;
using core::SheetReader;

class SheetReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(SheetReaderTest, SheetsInTheWorkbooksOrderAndTheFirstByNameWithoutRegardToCase) {
    BRENIT_REQUIRE_XLS_WRITER();
    const QString file = path("book.xls");
    testsupport::writeXls(file, {{"Zeta", {{"z"}}}, {"prices", {{"p"}}}, {"Beta", {{"b"}}}});
    SheetReader reader(file);
    ASSERT_TRUE(reader.open()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.sheetNames(), (QStringList{"Zeta", "prices", "Beta"}));
    EXPECT_EQ(reader.firstSheetByName(), QStringLiteral("Beta"));
    ASSERT_TRUE(reader.selectSheet("prices"));
    ASSERT_TRUE(reader.nextRow());
    EXPECT_EQ(reader.cell(0).text, QStringLiteral("p"));
    EXPECT_FALSE(reader.selectSheet("Gamma"));
    EXPECT_TRUE(reader.errorString().contains("Gamma"));
}

TEST_F(SheetReaderTest, CellsAsTextNumbersAndDatesRowByRow) {
    BRENIT_REQUIRE_XLS_WRITER();
    const QString file = path("cells.xls");
    testsupport::writeXls(file, {{"Sheet1",
                                  {{"Name", "Close", "Expiry"},
                                   {"FUTCOM GOLD", 0.1, QDate(2010, 1, 20)},
                                   {QVariant(), -1234.5, QVariant(), "tail"},
                                   {"", 42}}}});
    SheetReader reader(file);
    ASSERT_TRUE(reader.open()) << reader.errorString().toStdString();
    ASSERT_TRUE(reader.selectSheet("Sheet1"));
    EXPECT_EQ(reader.rowCount(), 4);
    EXPECT_EQ(reader.columnCount(), 4);

    QStringList rows;
    while (reader.nextRow()) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << reader.cell(c).text;
        rows << QString::number(reader.rowNumber()) + ":" + cells.join('|');
    }
    EXPECT_EQ(rows, (QStringList{"1:Name|Close|Expiry||", "2:FUTCOM GOLD|0.1|2010-01-20||",
                                 "3:|-1234.5||tail|", "4:|42|||"}));
    EXPECT_FALSE(reader.nextRow()) << "stays at the end";

    const SheetCell close = reader.cell(1, 1);
    EXPECT_EQ(close.kind, SheetCell::Kind::Number);
    EXPECT_EQ(close.number, core::Decimal::fromParts(1, 1)) << "the decimal the figure was typed as";
    const SheetCell expiry = reader.cell(1, 2);
    EXPECT_EQ(expiry.kind, SheetCell::Kind::Date);
    EXPECT_EQ(expiry.date, QDate(2010, 1, 20));
    EXPECT_EQ(reader.cell(1, 0).kind, SheetCell::Kind::Text);
    EXPECT_TRUE(reader.cell(2, 0).isEmpty());
    EXPECT_TRUE(reader.cell(3, 0).isEmpty()) << "an empty text is an empty cell";
    EXPECT_TRUE(reader.cell(1, 4).isEmpty()) << "past the last column";
    EXPECT_TRUE(reader.cell(9, 0).isEmpty()) << "past the last row";
}

TEST_F(SheetReaderTest, RefusesWhatIsNoReadableWorkbookNamingIt) {
    QFile text(path("prices.xls"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("FUTCOM,GOLD,20-01-2010,1\n");
    text.close();
    QFile empty(path("empty.xls"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xls"));
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"missing.xls", "does not exist"},
                 {"folder.xls", "is not a file"},
                 {"prices.xls", "is not an Excel workbook"},
                 {"empty.xls", "is not an Excel workbook"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetReader reader(path(c.name));
        EXPECT_FALSE(reader.open());
        EXPECT_TRUE(reader.errorString().contains(path(c.name))) << reader.errorString().toStdString();
        EXPECT_TRUE(reader.errorString().contains(c.says)) << reader.errorString().toStdString();
        EXPECT_TRUE(reader.sheetNames().isEmpty());
        EXPECT_FALSE(reader.nextRow());
    }
}

}  // namespace
