// The report layer: HTML and paginated text of a report, the grid's row count, the printer
// choice, the print command and the viewer.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "core/base/decimal.h"
#include "core/report/printing.h"
#include "core/report/report.h"
#include "core/ui/reportviewer.h"
#include "testsupport/casename.h"
#include "testsupport/qstringprinter.h"

using ReportColumn = core::report::Column;
using core::report::Report;
using ReportRow = core::report::Row;
using core::report::RowKind;

namespace {

// The reason a piece of work throws, empty when it does not.
QString failure(const std::function<void()>& work) {
    // Only std::runtime_error and what derives from it turns into text; an exception of another
    // type passes through to the test framework and fails the test there.
    try {
        work();
    } catch (const std::runtime_error& e) {
        // what() is read as UTF-8, so a message that contains a path with non-ASCII letters still
        // compares equal to a QString.
        return QString::fromUtf8(e.what());
    }
    // An empty result means the work ran to its end, which is why callers compare with QString()
    // for success and test isEmpty() for failure.
    return {};
}

// Builds a report whose texts follow from the row index: row 0 is "C0" and "0.50", row 12 is "C12"
// and "1200.50". Tests find rows by these codes. The title has a blank at both ends on purpose of
// the trimming checks: the laid-out pages must show it without them. Deposit is the number column,
// so it is the one aligned right.
Report sample(int rows) {
    Report report;
    report.title = QStringLiteral(" Client Obligation Report ");
    report.columns = {{QStringLiteral("Code"), false}, {QStringLiteral("Deposit"), true}};
    for (int i = 0; i < rows; ++i)
        report.rows << ReportRow{{QStringLiteral("C%1").arg(i), QStringLiteral("%1.50").arg(i * 100)}};
    return report;
}

// The expected values agree with max(10, records + 1): 9 records still fit the ten rows with one
// left empty, while 10 records need an eleventh. The large cases go up to and past 32767, the top
// of a signed 16-bit count, so the row count must neither wrap nor stop there.
TEST(ReportGrid, KeepsTenRowsAndOneEmptyRowAfterTheData) {
    const struct {
        int records;
        int rows;
    } cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 11}, {11, 12}, {32766, 32767}, {40000, 40001}};
    for (const auto& c : cases) EXPECT_EQ(core::report::gridRowCount(c.records), c.rows) << c.records;
}

// The order of the installed list decides between the two models, not a ranking of them: the same
// pair in reverse order gives the other printer. A model counts only when the whole name matches,
// so a lower-case name or a trailing blank leaves it out.
TEST(ReportPrinter, TheLastOfTheTwoModelsWinsElseTheDefault) {
    const QString plotter = QStringLiteral("Hewlett-Packard HP-GL/2 Plotter");
    const QString epson = QStringLiteral("Epson LQ-1070 ESC/P 2");
    const QString office = QStringLiteral("Office Laser");
    const struct {
        const char* name;
        QStringList installed;
        // An empty name is the answer when neither model is installed, and stands for the default
        // printer.
        QString chosen;
    } cases[] = {
        {"plotter then epson", {plotter, office, epson}, epson},
        {"epson then plotter", {epson, plotter, office}, plotter},
        {"plotter only", {office, plotter}, plotter},
        {"epson only", {epson}, epson},
        {"none of them", {office, QStringLiteral("Epson LQ-1070")}, QString()},
        {"names compared exactly", {plotter.toLower(), epson + QLatin1Char(' ')}, QString()},
        {"no printer at all", {}, QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(core::report::chooseReportPrinter(c.installed), c.chosen) << c.name;
}

TEST(ReportText, EveryPageHasTheTitleAndHeadersAndSixtyLines) {
    const struct {
        int rows;
        // Three of the sixty lines go to title, headers and rule, which leaves 57 for rows. So 57
        // rows fill one page and the 58th opens a second, 114 fill two and the 115th opens a
        // third. A report with no rows still gives one page.
        int pages;
    } cases[] = {{0, 1}, {1, 1}, {57, 1}, {58, 2}, {114, 2}, {115, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const Report report = sample(c.rows);
        const QStringList pages = core::report::textPages(report);
        ASSERT_EQ(pages.size(), c.pages);
        int dataLines = 0;
        for (const QString& page : pages) {
            // A page from textPages() has no newline after its last line, so the split gives
            // exactly its lines, with no empty piece at the end.
            const QStringList lines = page.split(QLatin1Char('\n'));
            // Stops the test before lines[0] to lines[2] are read from a page that is too short.
            ASSERT_GE(lines.size(), 3);
            EXPECT_LE(lines.size(), 60);
            EXPECT_EQ(lines[0], QStringLiteral("Client Obligation Report"));
            EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Code"))) << lines[1].toStdString();
            EXPECT_TRUE(lines[1].contains(QStringLiteral("Deposit")));
            EXPECT_TRUE(lines[2].startsWith(QStringLiteral("----")));
            dataLines += static_cast<int>(lines.size()) - 3;
        }
        EXPECT_EQ(dataLines, c.rows) << "every row once";
        // The whole text: full pages of 60 lines separated by form feeds.
        const QStringList written = core::report::toText(report).split(QLatin1Char('\f'));
        ASSERT_EQ(written.size(), c.pages);
        // In the whole text each line ends with a newline, so a full page counts 60 of them. The
        // last page is left out because it may be shorter: with 58 rows it holds the three heading
        // lines and one row.
        for (qsizetype p = 0; p + 1 < written.size(); ++p) EXPECT_EQ(written[p].count(QLatin1Char('\n')), 60);
    }
}

TEST(ReportText, NumbersAlignRightAndTheFileIsReplaced) {
    QTemporaryDir dir;
    const QString path = core::report::reportTextPath(dir.path());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/report.txt")));
    // The longer report goes first, so that text left over from it would show up as extra lines
    // after the shorter one is written to the same path.
    ASSERT_NO_THROW(core::report::writeText(sample(12), path));
    ASSERT_NO_THROW(core::report::writeText(sample(2), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after the final newline. What remains is title,
    // headers, rule and two rows, the five lines expected next.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << "the second report replaced the first";
    // Code is 4 wide, the gap is 2 and Deposit is 7 wide. "C0" is padded by 2 and "0.50" is
    // preceded by 3, which makes seven blanks; "100.50" takes two places more and leaves five.
    EXPECT_EQ(lines[3], QStringLiteral("C0       0.50"));
    EXPECT_EQ(lines[4], QStringLiteral("C1     100.50"));
    // A folder that does not exist is reported by an exception; writeText() does not create it.
    EXPECT_FALSE(failure([&] {
                     core::report::writeText(sample(1),
                                             dir.filePath(QStringLiteral("no/such/folder/report.txt")));
                 }).isEmpty());
}

TEST(ReportHtml, EscapesTextsAndMarksTotals) {
    Report report = sample(1);
    // This cell would open a bold tag if it went into the HTML unchanged, so the check below looks
    // for its escaped form.
    report.rows << ReportRow{{QStringLiteral("<b>&"), QStringLiteral("1")}, RowKind::Data};
    report.rows << ReportRow{{QStringLiteral("Total"), QStringLiteral("101.50")}, RowKind::Total};
    const QString html = core::report::toHtml(report);
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;&amp;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th>Deposit</th>")));
    // The alignment comes from the column and the bold from the row kind, so a figure in a total
    // row carries both.
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\"><b>101.50</b></td>")));
    const auto document = core::report::toDocument(report);
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("Client Obligation Report")));
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("101.50")));
    // Counts the row from sample() and the one added as RowKind::Data; the total row is not
    // counted. It also shows that a row built without a kind is a data row.
    EXPECT_EQ(report.dataRowCount(), 2);
}

// An amount column's figures read on screen and paper as the desk shows money, two decimals and
// the Indian digit groups; report.txt keeps them as the rows give them, and other columns' figures
// and texts in an amount column stay as they are.
TEST(ReportHtml, AmountsAreGroupedWithTwoDecimalsWhereShownOnly) {
    Report report;
    report.title = QStringLiteral("Turnover");
    // Qty is a number column and Turnover is a number column with the amount flag set as well.
    // Only that third value turns on the grouping, so 17500 in Qty must not become 17,500.
    report.columns = {{QStringLiteral("Code"), false},
                      {QStringLiteral("Qty"), true},
                      {QStringLiteral("Turnover"), true, true}};
    // Grouping takes the last three whole digits first and then pairs: 425414633.47 becomes
    // 42,54,14,633.47. Decimals are filled up or rounded to two, so 157527.6 ends in .60 and 0.125
    // becomes 0.13. A cell that is not a number, or is empty, passes through unchanged.
    const struct {
        const char* name;
        const char* quantity;
        const char* amount;
        const char* shown;  // the amount as the viewer shows it
    } rows[] = {
        {"Grouped", "17500", "425414633.47", "42,54,14,633.47"},
        {"OneDecimal", "1", "157527.6", "1,57,527.60"},
        {"Whole", "2", "-13404224060", "-13,40,42,24,060.00"},
        {"MoreDecimalsRoundedHalfAway", "3", "0.125", "0.13"},
        {"Small", "4", "999", "999.00"},
        {"TextStays", "5", "Total:-", "Total:-"},
        {"EmptyStays", "6", "", ""},
    };
    for (const auto& r : rows)
        report.rows << ReportRow{
            {QString::fromLatin1(r.name), QString::fromLatin1(r.quantity), QString::fromLatin1(r.amount)}};
    const QString html = core::report::toHtml(report);
    const QString text = core::report::toText(report);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Cuts out one table row: what follows the cell with the name, up to the end of that row.
        // Without the cut, a figure from another row could satisfy the checks.
        const QString row = html.section(QStringLiteral(">%1</td>").arg(QString::fromLatin1(r.name)), 1, 1)
                                .section(QStringLiteral("</tr>"), 0, 0);
        EXPECT_TRUE(row.contains(QStringLiteral(">%1</td>").arg(QString::fromLatin1(r.shown))))
            << row.toStdString();
        EXPECT_TRUE(row.contains(QStringLiteral(">%1</td>").arg(QString::fromLatin1(r.quantity))))
            << "not an amount: as given";
        // The same cut for the text form: the rest of the line that begins with this name. The
        // amount is in the last column and aligned right, so it must end the line.
        const QString line = text.section(QLatin1Char('\n') + QString::fromLatin1(r.name), 1, 1)
                                 .section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(line.endsWith(QString::fromLatin1(r.amount)))
            << "report.txt as given: " << line.toStdString();
    }
}

TEST(ReportAmount, TwoDecimalsRoundedHalfAwayFromZero) {
    // Halves move away from zero on both sides: -0.005 gives -0.01 and 7.25 at one place gives
    // 7.3. The pair 184467440737095516.15 and .16 has the coefficients 2^64 - 1 and 2^64, the last
    // that fits 64 bits and the first that does not. In the row of nines the rounding carries
    // through every digit and makes the number one digit longer.
    const struct {
        const char* value;
        int places;
        const char* text;
    } cases[] = {
        {"409.5", 2, "409.50"},
        {"12", 2, "12.00"},
        {"-0.005", 2, "-0.01"},
        {"0.005", 2, "0.01"},
        {"-1234.567", 2, "-1234.57"},
        {"0", 2, "0.00"},
        {"-0.004", 2, "0.00"},  // rounded to nothing: no sign
        {"0.0000001", 4, "0.0000"},
        {"7.25", 1, "7.3"},
        {"-7.25", 1, "-7.3"},
        {"1234.5", 0, "1235"},
        {"1234.5678", 3, "1234.568"},
        // About the 64-bit coefficient: written alike on either side of it.
        {"184467440737095516.15", 2, "184467440737095516.15"},
        {"184467440737095516.16", 2, "184467440737095516.16"},
        {"-99999999999999999999.999", 2, "-100000000000000000000.00"},
        {"12345678901234567890123456789012.5", 2, "12345678901234567890123456789012.50"},
        {"0.5", 18, "0.500000000000000000"},
        {"3", 20, "3.00000000000000000000"},
    };
    // setAmountText() gives the same into a text of any earlier content.
    QString reused = QStringLiteral("a much longer earlier text than any amount");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The result of parse() is dereferenced without a check, so each value in the table must
        // be a valid decimal.
        const core::Decimal value = *core::Decimal::parse(c.value);
        EXPECT_EQ(core::report::amountText(value, c.places), QString::fromLatin1(c.text));
        core::report::setAmountText(reused, value, c.places);
        EXPECT_EQ(reused, QString::fromLatin1(c.text));
    }
    EXPECT_EQ(core::report::amountText(core::Decimal::null()), QString());
    core::report::setAmountText(reused, core::Decimal::null());
    // Comparing with QString() would accept an empty text too; isNull() demands a null string even
    // though the text held an amount just before.
    EXPECT_TRUE(reused.isNull());
}

// A report's rows handed over one at a time, as a large report writes them.
class SourceOf : public core::report::RowSource {
public:
    explicit SourceOf(const Report& report) : report_(report) {}
    qsizetype rowCount() const override { return report_.rows.size(); }
    void cells(qsizetype row, QStringList& cells) const override {
        // Into the caller's list, over whatever it held before.
        const QStringList& texts = report_.rows.at(row).cells;
        // The list takes the size of this row, not the number of columns: a short row stays short,
        // and cells left from a longer row before it are dropped.
        cells.resize(texts.size());
        for (qsizetype c = 0; c < texts.size(); ++c) {
            // The characters are copied into the string already in the list. Plain assignment
            // would share the report's data instead of reusing the caller's buffer. The resize
            // must come first, because std::copy writes only into existing places.
            cells[c].resize(texts[c].size());
            std::copy(texts[c].begin(), texts[c].end(), cells[c].begin());
        }
    }

private:
    // Only a reference is kept, so the report must outlive the source. In the call to writeText()
    // below, the source is a temporary and the report belongs to the case table.
    const Report& report_;
};

// report.txt holds exactly the text of toText() in UTF-8, whether the rows come from the report,
// from a row source or from a spooled report, for texts of any kind and for a text of several megabytes.
TEST(ReportText, TheFileHoldsTheTextInUtf8) {
    Report odd = sample(0);
    odd.title = QStringLiteral("\tÉtat des positions\n");
    odd.columns << ReportColumn{QStringLiteral("Note"), false};
    // These letters take two or three bytes each in UTF-8 but one QChar, so the byte count of the
    // file differs from the length of the text.
    odd.rows << ReportRow{{QStringLiteral("Zoë"), QStringLiteral("1.50"), QStringLiteral("日本")}};
    odd.rows << ReportRow{{QStringLiteral("  "), QString(), QStringLiteral("\t")}};  // blank: an empty line
    odd.rows << ReportRow{{QStringLiteral("two\nlines"), QStringLiteral("2")}};      // one cell short
    odd.rows << ReportRow{{QStringLiteral("x"), QStringLiteral("3"), QString(), QStringLiteral("beyond")}};
    odd.rows << ReportRow{{QStringLiteral("\u00a0"), QString(), QString()},
                          RowKind::Group};  // a no-break space only
    // The two halves form one character, U+1F600, of four bytes in UTF-8. Encoding each half on
    // its own would not give those bytes.
    odd.rows << ReportRow{
        {QString(QChar(0xd83d)) + QChar(0xde00), QStringLiteral("4")}};  // a pair of surrogates
    // With the six rows above this makes 76, more than the 57 that fit under the heading of a
    // 60-line page, so the odd texts also cross a page break.
    for (int i = 0; i < 70; ++i)
        odd.rows << ReportRow{{QStringLiteral("É%1").arg(i), QStringLiteral("%1").arg(i)}};

    Report large = sample(0);
    // The widest line has 11 characters of code, 2 blanks and 10 of deposit ("3329963.25"), so
    // with its newline each row takes 24. Times 90000 that is 2160000, already above the 2 << 20
    // (2097152) checked at the end, before the page headings are added.
    for (int i = 0; i < 90000; ++i)
        large.rows << ReportRow{{QStringLiteral("CLIENT%1").arg(i), QStringLiteral("%1.25").arg(i * 37)},
                                i % 50 ? RowKind::Data : RowKind::Total};

    const struct {
        const char* name;
        Report report;
        // The value 2 in one case is less than the three lines a page heading takes, so paging is
        // also tried where the heading alone overruns the page.
        int linesPerPage;
    } cases[] = {{"empty", sample(0), 60}, {"one page", sample(5), 60}, {"odd texts", odd, 60},
                 {"short pages", odd, 2},  {"large", large, 60},        {"no columns", Report{}, 60}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = core::report::toText(c.report, c.linesPerPage).toUtf8();
        // The three paths stay the same for all the cases, so each write must also replace the
        // file of the case before, often one of another size.
        const QString fromReport = dir.filePath(QStringLiteral("report.txt"));
        const QString fromSource = dir.filePath(QStringLiteral("source.txt"));
        const QString fromSpool = dir.filePath(QStringLiteral("spool.txt"));
        ASSERT_NO_THROW(core::report::writeText(c.report, fromReport, c.linesPerPage));
        ASSERT_NO_THROW(core::report::writeText(c.report.title, c.report.columns, SourceOf(c.report),
                                                fromSource, c.linesPerPage));
        {
            // Handed over a row at a time and read back from the spool's file.
            core::report::SpooledReport spool;
            // All rows must be in the spool before writeText() reads it back. The enclosing braces
            // end the spool's life before the files are compared.
            core::report::handOver(c.report, spool);
            ASSERT_NO_THROW(core::report::writeText(spool, fromSpool, c.linesPerPage));
        }
        for (const QString& path : {fromReport, fromSource, fromSpool}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray written = file.readAll();
            EXPECT_EQ(written.size(), expected.size());
            // Compared through EXPECT_TRUE so that a mismatch prints the path; EXPECT_EQ would
            // print both texts, megabytes of them in the large case.
            EXPECT_TRUE(written == expected) << path.toStdString();
        }
        // The pages are the text's pages.
        const QStringList pages = core::report::textPages(c.report, c.linesPerPage);
        // Splitting at form feeds gives the pages back because none of the cells or titles used
        // here contains one. Each part is then the page from textPages() plus its closing newline.
        const QStringList parts = QString::fromUtf8(expected).split(QLatin1Char('\f'));
        ASSERT_EQ(parts.size(), pages.size());
        for (qsizetype p = 0; p < pages.size(); ++p)
            EXPECT_TRUE(parts[p].startsWith(pages[p] + QLatin1Char('\n')));
    }
    EXPECT_GT(core::report::toText(large).size(), 2 << 20) << "written in several parts";
}

// Lines as the pages lay them out: texts padded to the widest of their column, numbers
// right-aligned, two blanks between columns, a blank row as an empty line.
TEST(ReportText, ColumnsArePaddedToTheirWidestText) {
    Report report;
    report.title = QStringLiteral("  Title  ");
    report.columns = {
        {QStringLiteral("Name"), false}, {QStringLiteral("Amt"), true}, {QStringLiteral("T"), false}};
    report.rows << ReportRow{{QStringLiteral("Zoë"), QStringLiteral("1.50"), QStringLiteral("x")}};
    report.rows << ReportRow{{QStringLiteral(" "), QString(), QString()}};
    report.rows << ReportRow{{QStringLiteral("Longer name"), QStringLiteral("-20.00")}};
    // The widths are 11 ("Longer name"), 6 ("-20.00") and 1, and with two gaps of 2 the rule is 22
    // long. Width counts characters, not bytes, so "Zoë" takes 3. The last row lacks its third
    // cell, yet that cell is padded: two blanks of gap and one of padding end the line. Only a row
    // that is blank throughout loses its padding.
    const QString expected = QStringLiteral(
        "Title\n"
        "Name            Amt  T\n"
        "----------------------\n"
        "Zoë            1.50  x\n"
        "\n"
        "Longer name  -20.00   \n");
    EXPECT_EQ(core::report::toText(report), expected);
}

TEST(PrintCommand, AMissingCommandIsAnErrorAndAPresentOneStarts) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    EXPECT_EQ(failure([&] { core::report::startPrintCommand(QString(), file); }),
              QStringLiteral("No print command is set (paths/printCommand in the settings file)."));
    // Nothing creates this file, so the start must fail. The text after the colon depends on the
    // system, which is why only the beginning of the message is compared.
    const QString missing = dir.filePath(QStringLiteral("print.bat"));
    EXPECT_TRUE(failure([&] {
                    core::report::startPrintCommand(missing, file);
                }).startsWith(QStringLiteral("The print command %1 could not be started: ").arg(missing)));
    // The report file is never written in this test, so success means only that the command
    // started.
    EXPECT_EQ(failure([&] { core::report::startPrintCommand(QStringLiteral("/bin/true"), file); }),
              QString());
}

// Pages hold a fixed number of rows under the title and captions, each laid out on its own and
// fitting its sheet (also with eight columns of large figures, as the obligation report has).
TEST(ReportPages, FixedRowsPerPageEachFittingItsSheet) {
    Report wide = sample(0);
    // Drops the two columns from sample() but keeps its title, then builds eight: a text column
    // for the code and seven number columns.
    wide.columns.clear();
    for (int c = 0; c < 8; ++c) wide.columns << core::report::Column{QStringLiteral("Total MTM P/L"), c > 0};
    // Exactly two full pages, with no spare row: one more row per page than the limit, or a page
    // too tall for its sheet, would show. Every seventh row is a total, so bold rows are measured
    // too.
    for (int r = 0; r < 2 * core::report::kRowsPerPage; ++r) {
        QStringList cells{QStringLiteral("CLIENT%1").arg(r)};
        for (int c = 1; c < 8; ++c) cells << QStringLiteral("-123456789.01");
        wide.rows << ReportRow{cells, r % 7 == 0 ? RowKind::Total : RowKind::Data};
    }
    const struct {
        Report report;
        int pages;
    } cases[] = {{sample(0), 1},  {sample(1), 1},   {sample(40), 1},
                 {sample(41), 2}, {sample(300), 8}, {wide, 2}};
    const QSizeF sheet = core::report::paperPixels() - QSizeF(76, 76);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report.rows.size());
        ASSERT_EQ(core::report::pageCount(c.report), c.pages);
        qsizetype shown = 0;
        for (int page = 0; page < c.pages; ++page) {
            // Pages are numbered from 0 here, whereas the viewer's currentPage() starts at 1.
            const auto document = core::report::pageDocument(c.report, page, sheet);
            EXPECT_EQ(document->pageCount(), 1) << "page " << page << " runs over its sheet";
            const QString text = document->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("Client Obligation Report")) ||
                        text.contains(QStringLiteral("Total MTM P/L")));
            for (const ReportRow& row : c.report.rows)
                if (text.contains(row.cells.first() + QLatin1Char('\n'))) ++shown;
        }
        EXPECT_EQ(shown, c.report.rows.size()) << "every row on exactly one page";
    }
}

// The lines a cell of the first table of a page document is laid out on.
int cellLines(const QTextDocument& document, int row, int column) {
    document.documentLayout()->documentSize();  // lays the page out
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextTable* table = QTextCursor(block).currentTable();
        // The blocks before the table, such as the title, belong to no table and are passed over.
        if (table == nullptr) continue;
        const QTextTableCell cell = table->cellAt(row, column);
        int lines = 0;
        // A cell can hold several blocks, so their lines are added up. The line counts exist only
        // after the layout forced at the top.
        for (auto at = cell.begin(); !at.atEnd(); ++at)
            if (at.currentBlock().isValid()) lines += at.currentBlock().layout()->lineCount();
        return lines;
    }
    // No table was found. The value fails both kinds of check made by the callers, equal to 1 and
    // greater than 1.
    return -1;
}

struct OneLineCase {
    const char* name;
    // Applies to all sixteen columns of the case, as the cell text does, so the columns compete
    // for the width on equal terms.
    bool numberColumn;
    const char* cell;
};

class ReportViewerOneLineTest : public ::testing::TestWithParam<OneLineCase> {};

// Sixteen columns share the page, too narrow for their figures: a figure, a date or a code stays on one
// line (its column as wide as it needs, the sheet wider where the page needs it); a plain text
// still wraps.
TEST_P(ReportViewerOneLineTest, FiguresAndDatesAreNeverWrapped) {
    const OneLineCase& c = GetParam();
    Report report;
    report.title = QStringLiteral("Obligation");
    QStringList cells;
    for (int col = 0; col < 16; ++col) {
        report.columns << ReportColumn{QStringLiteral("Net Obligation"), c.numberColumn};
        cells << QString::fromUtf8(c.cell);
    }
    // The same texts appear again as a total row, whose bold letters need more width than the data
    // row's.
    report.rows << ReportRow{cells, RowKind::Data} << ReportRow{cells, RowKind::Total};
    ui::ReportViewer viewer;
    viewer.setReportSource(report, {QStringLiteral("Office")});
    // The page document is read only after this call, which itself needs the source and the
    // printer list set just before.
    viewer.showReport();
    const QTextDocument& page = *viewer.pageDocument();
    // Table row 0 holds the captions, which may wrap; rows 1 and 2 are the data row and the total
    // row.
    for (int row = 1; row <= 2; ++row)
        for (int col = 0; col < 16; ++col) EXPECT_EQ(cellLines(page, row, col), 1) << row << "," << col;
    // The widget inside the scroll area is the sheet. If it were narrower than the page, unwrapped
    // figures at the right edge would be cut off.
    const QWidget* sheet = viewer.findChild<QScrollArea*>()->widget();
    EXPECT_GE(sheet->width(), qRound(page.size().width())) << "the sheet shows the whole page";
}

// Many of these texts offer places to break: hyphens, commas or, in the dates with a time, blanks.
// Most are in columns not marked as numbers, so the cell's text itself must decide that it stays
// on one line.
INSTANTIATE_TEST_SUITE_P(Cells, ReportViewerOneLineTest,
                         ::testing::Values(OneLineCase{"Amount", true, "-47,26,00,970.50"},
                                           OneLineCase{"PlainAmount", true, "-472600970.50"},
                                           OneLineCase{"Date", false, "28-07-2022"},
                                           OneLineCase{"DateTime", false, "16-12-2026 10:15:00"},
                                           OneLineCase{"MonthName", false, "28-JUL-2022"},
                                           OneLineCase{"TimeOfDay", false, "16 Dec 2026 10:15 AM"},
                                           OneLineCase{"FigureInTextColumn", false, "1,23,45,678.90"},
                                           OneLineCase{"Percentage", false, "12.50%"},
                                           OneLineCase{"ClientCode", false, "CLIENT00001234"},
                                           OneLineCase{"Contract", false, "FUTIDXBANKNIFTY"}),
                         testsupport::CaseName());

// The counterpart of the one-line cases: the same sixteen columns with ordinary words, which must
// still break, or the page would grow far wider than needed.
TEST(ReportViewer, PlainTextStillWraps) {
    Report report;
    report.title = QStringLiteral("Obligation");
    QStringList cells;
    for (int col = 0; col < 16; ++col) {
        report.columns << ReportColumn{QStringLiteral("Name"), false};
        cells << QStringLiteral("Shah Mehta and Company Share Brokers");
    }
    report.rows << ReportRow{cells, RowKind::Data};
    ui::ReportViewer viewer;
    viewer.setReportSource(report, {QStringLiteral("Office")});
    viewer.showReport();
    EXPECT_GT(cellLines(*viewer.pageDocument(), 1, 0), 1);
}

TEST(ReportViewer, ChoosesTheReportPrinterAndSavesPdf) {
    // The program's printer is state shared by the whole process. Clearing it first makes sure
    // that the name found below was set by this viewer and not by an earlier test; it is cleared
    // again at the end.
    core::report::setProgramPrinter(QString());
    ui::ReportViewer viewer;
    EXPECT_EQ(viewer.objectName(), QStringLiteral("ReportViewer"));
    EXPECT_TRUE(viewer.isModal());
    viewer.setReportSource(sample(300), {QStringLiteral("Epson LQ-1070 ESC/P 2"), QStringLiteral("Office")});
    viewer.showReport();
    EXPECT_EQ(core::report::programPrinter(), QStringLiteral("Epson LQ-1070 ESC/P 2"))
        << "the program's printer";
    ASSERT_EQ(viewer.pageCount(), 8);
    EXPECT_EQ(viewer.currentPage(), 1);
    // Row 39 is the fortieth and so the last on page one.
    EXPECT_TRUE(viewer.pageDocument()->toPlainText().contains(QStringLiteral("C39\n")));
    // A number beyond the end is brought back to the last page, here 8, which holds rows 280 to
    // 299.
    viewer.setCurrentPage(99);
    EXPECT_EQ(viewer.currentPage(), 8);
    EXPECT_TRUE(viewer.pageDocument()->toPlainText().contains(QStringLiteral("C299")));
    EXPECT_FALSE(viewer.pageDocument()->toPlainText().contains(QStringLiteral("C0\n")));
    const QSizeF paper = viewer.printer()->pageLayout().pageSize().size(QPageSize::Millimeter);
    // A point is about 0.35 mm, so half a millimetre leaves room for a paper size rounded to whole
    // points.
    EXPECT_NEAR(paper.width(), 240.0, 0.5);
    EXPECT_NEAR(paper.height(), 350.0, 0.5);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_EQ(failure([&] { viewer.savePdf(pdf); }), QString());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every PDF file opens with this mark, so five bytes are enough to tell that a PDF was
    // written.
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    core::report::setProgramPrinter(QString());
}

}  // namespace
