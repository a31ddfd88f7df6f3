// The symbol and client-wise margin: the rows of the refresh's symbol margin table by symbol and
// client or summed per symbol, the symbol and instrument-type filters, and the window's export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "margin/reports/symbolclientmargin.h"
#include "margin/ui/symbolclientmarginwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"

namespace {

// Checks the symbol margin read and its window against a small hand-made database. The fixture
// fills the three tables before a test and offers two ways in: read() turns the report's rows into
// text lines for the filter cases, and window() builds the real window on the same data. The
// window test is one long run whose steps depend on each other: the exports write what the last
// show left in the grid, and the recorded messages are cleared before a step that counts them
// again.
class SymbolClientMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::symbolmarginTable(), schema::marginTrnTable(), schema::contractsTable()});
        // The rows are chosen for their edges: 0.1 and 0.2 show whether sums are exact decimals,
        // the blank span of C3 must read as null and not as 0, and Z9 has no symbol and appears in
        // no expected result.
        const struct {
            const char* symbol;
            const char* client;
            const char* span;
            const char* mtm;
        } rows[] = {{"NIFTY", "B2", "0.1", "0.2"},
                    {"NIFTY", "A1", "1000", "250.5"},
                    {"INFY", "A1", "300", "0.2"},
                    {"NIFTY", "C3", "", "5"},
                    {"", "Z9", "1", "1"}};
        for (const auto& r : rows)
            db().exec(QStringLiteral("insert into sysadm.symbolmargin (SYMBOL, CLIENTCD, SPAN, MTMVALUE) "
                                     "values (:s, :c, :p, :m)"),
                      {{QStringLiteral(":s"), QString::fromLatin1(r.symbol)},
                       {QStringLiteral(":c"), QString::fromLatin1(r.client)},
                       {QStringLiteral(":p"), QString::fromLatin1(r.span)},
                       {QStringLiteral(":m"), QString::fromLatin1(r.mtm)}});
        // The last refresh's open positions: NIFTY as index future and option, INFY as stock option.
        for (const auto& [symbol, type] :
             {std::pair{"NIFTY", "FUTIDX"}, {"NIFTY", "OPTIDX"}, {"INFY", "OPTSTK"}})
            db().exec(
                QStringLiteral("insert into sysadm.margin_trn (SYMBOL, INSTRUMENT_TYPE) values (:s, :t)"),
                {{QStringLiteral(":s"), QString::fromLatin1(symbol)},
                 {QStringLiteral(":t"), QString::fromLatin1(type)}});
        // NIFTY twice and a blank symbol: the window test expects INFY and NIFTY once each in the
        // symbol box.
        for (const char* symbol : {"NIFTY", "INFY", "NIFTY", ""})
            db().exec(QStringLiteral("insert into sysadm.contracts (SYMBOL) values (:s)"),
                      {{QStringLiteral(":s"), QString::fromLatin1(symbol)}});
    }
    // The chooser is static and the window test's lambda holds references to its locals. Resetting
    // it here also covers a test that a failed ASSERT ends early.
    ~SymbolClientMarginTest() override { ui::Form::setSaveChooser({}); }

    // Gives one line per row, as symbol, client, span, MTM value and total, with "-" for null so
    // that a missing figure cannot pass for 0.
    QStringList read(const margin::SymbolMarginFilter& filter) {
        const auto t = [](const core::Decimal& d) {
            return d.isNull() ? QStringLiteral("-") : QString::fromStdString(d.toShortString());
        };
        QStringList lines;
        for (const auto& r : margin::readSymbolMargin(db(), filter))
            lines << QStringList{r.symbol, r.clientcd, t(r.span), t(r.mtmvalue), t(r.totalMargin)}.join(
                QLatin1Char('|'));
        return lines;
    }
    std::unique_ptr<margin::SymbolClientMarginWindow> window() {
        auto w = std::make_unique<margin::SymbolClientMarginWindow>(db());
        w->setOutputFolder(output.path());
        return w;
    }

    // The exports go here; the folder and its files are deleted with the fixture.
    QTemporaryDir output;
    testsupport::MessageRecorder messages;
};

TEST_P(SymbolClientMarginTest, DetailSummaryAndFilters) {
    const struct {
        const char* name;
        const char* symbol;
        const char* index;
        bool summarize;
        QStringList lines;
    } cases[] = {
        {"every row by symbol and client",
         "",
         "ALL",
         false,
         {"INFY|A1|300|0.2|300.2", "NIFTY|A1|1000|250.5|1250.5", "NIFTY|B2|0.1|0.2|0.3", "NIFTY|C3|-|5|-"}},
        {"summary: the sums per symbol, exact",
         "",
         "ALL",
         true,
         {"INFY||300|0.2|300.2", "NIFTY||1000.1|255.7|1250.8"}},
        {"one symbol", "INFY", "ALL", false, {"INFY|A1|300|0.2|300.2"}},
        {"an index with open positions", "", "OPTSTK", false, {"INFY|A1|300|0.2|300.2"}},
        {"an index and the summary", "", "FUTIDX", true, {"NIFTY||1000.1|255.7|1250.8"}},
        {"an index without open positions: nothing", "", "FUTSTK", false, {}},
        {"a symbol outside the index", "INFY", "FUTIDX", true, {}},
        {"a quote is a value", "NIFTY' or '1'='1", "ALL", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read({QString::fromLatin1(c.symbol), QString::fromLatin1(c.index), c.summarize}), c.lines);
    }
}

TEST_P(SymbolClientMarginTest, WindowShowsTheRowsAndExportsToTheChosenFile) {
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Symbol/Clientwise Margin"));
    QStringList symbols;
    for (int i = 0; i < w->symbolBox->count(); ++i) symbols << w->symbolBox->itemText(i);
    // Sorted first, so the test does not depend on the order in which the box lists its symbols.
    symbols.sort();
    EXPECT_EQ(symbols, (QStringList{"INFY", "NIFTY"}));
    EXPECT_TRUE(w->symbolBox->currentText().isEmpty());
    EXPECT_EQ(w->indexList->currentText(), QStringLiteral("ALL"));
    QStringList indexes;
    for (int i = 0; i < w->indexList->count(); ++i) indexes << w->indexList->itemText(i);
    EXPECT_EQ(indexes, (QStringList{"FUTIDX", "OPTIDX", "FUTSTK", "OPTSTK", "ALL"}));
    QStringList headers;
    for (const ui::GridColumn& column : w->reportGrid->grid()->columns()) headers << column.caption;
    EXPECT_EQ(headers, (QStringList{"Symbol", "Client", "Span", "MTM Value", "Total Margin"}));
    EXPECT_EQ(w->exportButton->toolTip(), QStringLiteral("Export to Excel"));

    w->show();
    QApplication::setActiveWindow(w.get());
    // Qt gives window shortcuts only to an active window, so the key press has to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w->indexList, Qt::Key_F8);
    const ui::GridModel& grid = *w->reportGrid->grid();
    // The read returns four rows for this filter; the rest of the ten are blank filling.
    EXPECT_EQ(grid.rowCount(), 10);
    // Row 1 is the second line of the first filter case, with its total 1250.5 shown grouped and
    // with two decimals.
    EXPECT_EQ(grid.text(1, 0) + grid.text(1, 1) + QLatin1Char('|') + grid.text(1, 4),
              QStringLiteral("NIFTYA1|1,250.50"));
    w->summarizeCheck->setChecked(true);
    w->showButton->click();
    // The client cell is blank in a summary, so the text runs straight from the symbol to the bar.
    EXPECT_EQ(grid.text(1, 0) + grid.text(1, 1) + QLatin1Char('|') + grid.text(1, 2),
              QStringLiteral("NIFTY|1,000.10"));
    // Two symbols give two rows; a client row left over from the first show would be seen here.
    EXPECT_TRUE(grid.isEmpty(2, 0));
    if (isSqlite()) {
        EXPECT_TRUE(testsupport::savesAsPng(w->grab().toImage()));
    }

    // Cancelled on first use: the message and no file.
    QString answer;
    QString asked;
    // Answers in place of the save dialog. Since it captures by reference, the later steps only
    // change the answer, and an empty one plays a cancelled dialog.
    ui::Form::setSaveChooser([&](QWidget*, const QString& title, const QString& filter) {
        asked = title + QLatin1Char('|') + filter;
        return answer;
    });
    w->exportButton->click();
    EXPECT_EQ(asked, QStringLiteral("Open File To Import|Excel Files (*.xlsx);;All Files (*.*)"));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Enter Filename to Export"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(QDir(output.path()).entryList(QDir::Files).isEmpty());

    // A name: the spreadsheet (".xlsx" added), then the message.
    messages.clear();
    answer = output.filePath(QStringLiteral("margins.xls"));
    w->exportButton->click();
    // The ending is replaced, not appended: margins.xls becomes margins.xlsx.
    const QString written = output.filePath(QStringLiteral("margins.xlsx"));
    // QFile gives size 0 for a file that does not exist, so this checks both that it is there and
    // that it has content.
    EXPECT_GT(QFile(written).size(), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("File Exported Successfully"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));

    // Cancelled after that: no export to the earlier file.
    messages.clear();
    // The earlier file has to go first, or a wrongly repeated export could not be told from the
    // old one.
    ASSERT_TRUE(QFile::remove(written));
    answer.clear();
    w->exportButton->click();
    EXPECT_FALSE(QFile::exists(written));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Enter Filename to Export")});

    // A file that cannot be written: the reason, no success.
    messages.clear();
    // The folders in this path do not exist, which makes the write fail.
    answer = output.filePath(QStringLiteral("missing/folder/x.xlsx"));
    w->exportButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));

    QTest::keyClick(w->indexList, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

BRENIT_DATABASE_TEST_SUITE(SymbolClientMarginTest);

}  // namespace
