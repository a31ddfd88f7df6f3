/*
 * Exports small grids as comma-separated text, as a spreadsheet and as HTML for printing, and
 * compares the result with the exact text or with the marks of the file format. Several tests
 * share the grid built by fillMarginGrid, so its hidden key, negative amount, missing date and
 * blank end rows turn up in their expected strings. Files go to a temporary folder that vanishes
 * with the test. An export reports failure by throwing, and failureOf turns that into a text the
 * tests can compare.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

#include "core/gui/gridexport.h"
#include "core/gui/gridmodel.h"
#include "testsupport/files.h"

using ui::GridColumn;
using ui::GridKind;
using ui::GridModel;

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

using testsupport::readFile;

// The reason an export gave for failing; empty when it wrote its file.
QString failureOf(const std::function<void()>& exportFile) {
    try {
        exportFile();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

using testsupport::writeFile;

// A grid as the editors have it: a hidden ROW_ID key, a code, an amount in red when negative,
// a date, and the blank rows a filled grid keeps at its end.
void fillMarginGrid(GridModel& grid) {
    // Hidden, but still column 0: the visible columns are numbered from 1, so the tests reach the
    // code at 1, the amount at 2 and the date at 3.
    GridColumn key{.caption = QStringLiteral("ROW_ID"), .kind = GridKind::Integer, .hidden = true};
    GridColumn code{.caption = QStringLiteral("Code")};
    GridColumn amount{.caption = QStringLiteral("Margin Short"),
                      .kind = GridKind::Number,
                      .decimals = 2,
                      .negativesRed = true};
    GridColumn day{.caption = QStringLiteral("Date"), .kind = GridKind::Date};
    grid.setColumns({key, code, amount, day});
    grid.setKeyColumn(0);
    // The empty QVariant is a missing date, which has to come out as an empty field and not as
    // some default day.
    grid.replaceRows(
        QList<QVariantList>{{777, "A<1>", -1500.5, QDate(2022, 7, 28)}, {778, "B&2", 25.0, QVariant()}});
    // Rows 2 to 4 hold nothing, and the exports are expected to leave them out.
    grid.setRowCount(5);
}

// --- comma-separated text ------------------------------------------------------------------

struct CsvCase {
    const char* name;
    const char* cell;
    // The field as it must stand in the file, with any quotes around it but without the line end.
    const char* field;
};

class GridCsvQuotingTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(GridCsvQuotingTest, QuotesWhatNeedsIt) {
    GridModel grid;
    grid.setColumns({GridColumn{.caption = QStringLiteral("Name")}});
    grid.replaceRows(QList<QVariantList>{{QString::fromUtf8(GetParam().cell)}});
    EXPECT_EQ(gridexport::csvText(grid),
              QStringLiteral("Name\r\n") + QString::fromUtf8(GetParam().field) + QStringLiteral("\r\n"));
}

// A comma, a quote or a line break puts the field in quotes, and a quote inside is doubled: 12"
// pipe becomes "12"" pipe". Line breaks stay as they are within the quotes. Characters outside
// ASCII are no reason for quoting.
INSTANTIATE_TEST_SUITE_P(Cases, GridCsvQuotingTest,
                         ::testing::Values(CsvCase{"Plain", "NIFTY", "NIFTY"},
                                           CsvCase{"Comma", "Shah, Mehta & Co", "\"Shah, Mehta & Co\""},
                                           CsvCase{"Quote", "12\" pipe", "\"12\"\" pipe\""},
                                           CsvCase{"LineFeed", "line1\nline2", "\"line1\nline2\""},
                                           CsvCase{"CarriageReturn", "a\r\nb", "\"a\r\nb\""},
                                           CsvCase{"Unicode", "₹ लाख", "₹ लाख"}),
                         testsupport::CaseName());

TEST(GridCsvExport, ShownRowsAndVisibleColumnsOnlyInUtf8) {
    GridModel grid;
    fillMarginGrid(grid);
    // The rupee sign takes three bytes in UTF-8, e2 82 b9, which the expected bytes spell out, so
    // a file written in another encoding fails.
    grid.setText(1, 1, QStringLiteral("B&2 ₹"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REPORT.CSV"));
    ASSERT_EQ(failureOf([&] { gridexport::exportCsv(grid, path); }), QString());
    // The whole file is compared, so nothing may stand before the first caption, not even a byte
    // order mark. The comma that ends the last row belongs to the missing date.
    EXPECT_EQ(readFile(path), QByteArray("Code,Margin Short,Date\r\n"
                                         "A<1>,-1500.50,28-07-2022\r\n"
                                         "B&2 \xe2\x82\xb9,25.00,\r\n"));
}

// An amount column shows its digits grouped; the file holds the plain figure with the same
// decimals, so a program reading it gets one number per field.
TEST(GridCsvExport, AmountsWithoutDigitGroups) {
    GridModel grid;
    grid.setColumns({GridColumn::amount(QStringLiteral("Margin"), 100),
                     GridColumn::amount(QStringLiteral("Rate"), 100, 4)});
    // Each figure tests the rounding at its column's places: -123456789.125 is an exact half and
    // goes away from zero to .13, 999.994 goes down to 999.99, and 0.00005 at four places becomes
    // 0.0001.
    grid.replaceRows(QList<QVariantList>{{-123456789.125, 1234.5}, {999.994, 0.00005}});
    // Makes sure the grid does group its digits, three and then pairs; otherwise the plain figures
    // below would prove nothing.
    ASSERT_EQ(grid.text(0, 0), QStringLiteral("-12,34,56,789.13"));
    ASSERT_EQ(grid.text(0, 1), QStringLiteral("1,234.5000"));
    EXPECT_EQ(gridexport::csvText(grid), QStringLiteral("Margin,Rate\r\n"
                                                        "-123456789.13,1234.5000\r\n"
                                                        "999.99,0.0001\r\n"));
}

TEST(GridCsvExport, ReportsAFolderThatDoesNotExist) {
    GridModel grid;
    fillMarginGrid(grid);
    QTemporaryDir dir;
    EXPECT_FALSE(failureOf([&] {
                     gridexport::exportCsv(grid, dir.filePath(QStringLiteral("no/such.csv")));
                 }).isEmpty());
    // The missing folder is not created on the way, and no file is left behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no/such.csv"))));
}

// A grid with fixed header rows writes them, one line each, in place of its captions: the
// hidden key column is left out of them as of the rows.
TEST(GridCsvExport, HeaderRowsTakeThePlaceOfTheCaptions) {
    GridModel grid;
    fillMarginGrid(grid);
    // The third header row gets no text at all and is still written, as two bare commas.
    grid.setHeaderRowCount(3);
    // Text in the hidden column, which must turn up neither in the CSV nor in the HTML.
    grid.setHeaderText(0, 0, QStringLiteral("never shown"));
    grid.setHeaderText(0, 1, QStringLiteral("Client"));
    // The comma shows that header texts are quoted by the same rule as cells.
    grid.setHeaderText(0, 2, QStringLiteral("Margin, Short"));
    grid.setHeaderText(1, 2, QStringLiteral("Rs"));
    // Row 1 is counted among the data rows here, so this is the cell with 25.00. The header cell
    // Rs has the same row and column numbers and must stay plain in the HTML below.
    grid.setBold(1, 2, true);
    EXPECT_EQ(gridexport::csvText(grid), QStringLiteral("Client,\"Margin, Short\",\r\n"
                                                        ",Rs,\r\n"
                                                        ",,\r\n"
                                                        "A<1>,-1500.50,28-07-2022\r\n"
                                                        "B&2,25.00,\r\n"));
    const QString html = gridexport::gridHtml(grid);
    EXPECT_TRUE(
        html.contains(QStringLiteral("<thead><tr><th>Client</th><th>Margin, Short</th><th></th></tr>"
                                     "<tr><th></th><th>Rs</th><th></th></tr>"
                                     "<tr><th></th><th></th><th></th></tr></thead>")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REPORT.xlsx"));
    ASSERT_EQ(failureOf([&] { gridexport::exportXlsx(grid, path); }), QString());
    // These four bytes open a zip archive, which is what an xlsx file is. The header rows inside
    // are not read back.
    EXPECT_TRUE(readFile(path).startsWith("PK\x03\x04"));
}

// --- spreadsheet ---------------------------------------------------------------------------

TEST(GridXlsxExport, WritesAZippedWorkbook) {
    GridModel grid;
    fillMarginGrid(grid);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Userid.xlsx"));
    // An export to an existing file replaces it.
    writeFile(path, "an earlier export");
    ASSERT_EQ(failureOf([&] { gridexport::exportXlsx(grid, path, QStringLiteral("Userid")); }), QString());
    const QByteArray bytes = readFile(path);
    ASSERT_GT(bytes.size(), 0);
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
    // A zip archive keeps the names of its entries uncompressed, so the sheet can be found in the
    // raw bytes without unpacking.
    EXPECT_TRUE(bytes.contains("xl/worksheets/sheet1.xml"));
}

struct XlsxFailureCase {
    const char* name;
    const char* file;
    const char* sheet;
};

class GridXlsxFailureTest : public ::testing::TestWithParam<XlsxFailureCase> {};

TEST_P(GridXlsxFailureTest, ReportsAndLeavesTheEarlierFile) {
    GridModel grid;
    fillMarginGrid(grid);
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(GetParam().file));
    // The first two cases export onto this very file and the third into a folder that does not
    // exist. In each the old content must survive, so a refused sheet name may not cost the user
    // the earlier export.
    writeFile(dir.filePath(QStringLiteral("kept.xlsx")), "old");
    EXPECT_FALSE(failureOf([&] {
                     gridexport::exportXlsx(grid, path, QString::fromUtf8(GetParam().sheet));
                 }).isEmpty());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("kept.xlsx"))), QByteArray("old"));
}

// Sheet names follow the limits of the spreadsheet format: no square brackets and at most 31
// characters, where the second name has 35.
INSTANTIATE_TEST_SUITE_P(Cases, GridXlsxFailureTest,
                         ::testing::Values(XlsxFailureCase{"BadSheetName", "kept.xlsx", "Margin[1]"},
                                           XlsxFailureCase{"SheetNameTooLong", "kept.xlsx",
                                                           "A sheet name longer than thirty-one"},
                                           XlsxFailureCase{"NoSuchFolder", "no/such/file.xlsx", "Margin"}),
                         testsupport::CaseName());

struct XlsxNameCase {
    const char* name;
    const char* given;
    const char* written;
};

class GridXlsxFileNameTest : public ::testing::TestWithParam<XlsxNameCase> {};

TEST_P(GridXlsxFileNameTest, BecomesXlsx) {
    EXPECT_EQ(gridexport::xlsxFileName(QString::fromUtf8(GetParam().given)),
              QString::fromUtf8(GetParam().written));
}

// The added letter follows the case of the suffix, so .XLS becomes .XLSX and .xls becomes .xlsx. A
// name that already ends in .xlsx is left alone, and one without a suffix gets the whole of it.
INSTANTIATE_TEST_SUITE_P(Cases, GridXlsxFileNameTest,
                         ::testing::Values(XlsxNameCase{"UpperCase", "/out/REPORT.XLS", "/out/REPORT.XLSX"},
                                           XlsxNameCase{"LowerCase", "MaxMargin1.xls", "MaxMargin1.xlsx"},
                                           XlsxNameCase{"AlreadyXlsx", "a.xlsx", "a.xlsx"},
                                           XlsxNameCase{"NoSuffix", "positions", "positions.xlsx"}),
                         testsupport::CaseName());

// --- printing ------------------------------------------------------------------------------

TEST(GridPrint, HtmlShowsWhatTheGridShows) {
    GridModel grid;
    fillMarginGrid(grid);
    // Row 1 is the B&2 row: its code gets a blue ground and its amount bold type, so each format
    // can be looked for in a cell of its own.
    grid.setBackground(1, 1, QColor(0, 0, 255));
    grid.setBold(1, 2, true);
    // The title holds angle brackets, since it must be escaped just like the cells.
    const QString html = gridexport::gridHtml(grid, QStringLiteral("Live <Margin>"));
    EXPECT_TRUE(html.contains(QStringLiteral("<h3>Live &lt;Margin&gt;</h3>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<thead><tr><th>Code</th><th>Margin Short</th>"
                                     "<th>Date</th></tr></thead>")));
    // Neither the caption of the hidden column nor its value may show.
    EXPECT_FALSE(html.contains(QStringLiteral("ROW_ID")));
    EXPECT_FALSE(html.contains(QStringLiteral("777")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>A&lt;1&gt;</td>")));
    // The red comes from the column's negativesRed and not from a colour set on the cell; 25.00 in
    // the same column has no font tag.
    EXPECT_TRUE(
        html.contains(QStringLiteral("<td align=\"right\"><font color=\"#ff0000\">-1500.50</font></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td bgcolor=\"#0000ff\">B&amp;2</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\"><b>25.00</b></td>")));
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 3);  // header and two rows, no blank rows
}

TEST(GridPrint, PrintsToAPdfPrinter) {
    GridModel grid;
    fillMarginGrid(grid);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // With this format the output goes to the named file, so the test needs no printer on the
    // machine.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    gridexport::printGrid(grid, &printer, QStringLiteral("Margin"));
    // Read while the printer object still exists, so printGrid itself has to finish the output
    // before it returns.
    EXPECT_TRUE(readFile(path).startsWith("%PDF"));
}

}  // namespace
