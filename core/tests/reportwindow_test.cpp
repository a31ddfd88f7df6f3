// The report kind: a window hands its report over a row at a time, and View, Dos Print and
// report.txt read it from the kind's spool, never from a report held whole.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/report/printing.h"
#include "core/report/report.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "core/ui/reportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/files.h"
#include "testsupport/messagerecorder.h"

using ReportColumn = core::report::Column;
using core::report::RowKind;

namespace {

// A window on the kind whose report is made row by row from the row's number, as a large read
// hands its rows over: a client's data rows, and a heading and a total around each thousand.
class CountingReportWindow final : public ui::ReportWindow {
public:
    CountingReportWindow(db::Database& db, qsizetype rows)
        : ReportWindow(db, QStringLiteral("Counting Report")), rows_(rows) {
        buildReportWindow();
    }

    static QString title() { return QStringLiteral(" Counting Report "); }
    static QList<ReportColumn> columns() {
        return {{QStringLiteral("Client"), false},
                {QStringLiteral("Name"), false},
                {QStringLiteral("Amount"), true}};
    }
    // Row `i` of the report and what it is.
    static RowKind row(qsizetype i, QStringList& cells) {
        if (i % 1000 == 0) {
            cells = QStringList{QStringLiteral("Group %1").arg(i / 1000)};
            return RowKind::Group;
        }
        if (i % 1000 == 999) {
            cells = QStringList{QStringLiteral("Total"), QString(), QStringLiteral("%1.00").arg(i * 7)};
            return RowKind::Total;
        }
        cells = QStringList{
            QStringLiteral("C%1").arg(i), i % 3 ? QStringLiteral("Zoë %1").arg(i % 97) : QString(),
            QStringLiteral("%1.%2").arg(i * 13 - 50000).arg(i % 100, 2, 10, QLatin1Char('0'))};
        return RowKind::Data;
    }

    // How often each row was handed over by the last action.
    std::vector<int> handedOver;
    bool fail = false;

protected:
    ReportRead reportRead() override {
        return [this](db::Database&, core::report::ReportSink& report) {
            handedOver.assign(static_cast<std::size_t>(rows_), 0);
            if (fail) throw std::runtime_error("The read failed");
            report.begin(title(), columns());
            QStringList cells;
            for (qsizetype i = 0; i < rows_; ++i) {
                const RowKind kind = row(i, cells);
                ++handedOver[static_cast<std::size_t>(i)];
                report.add(cells, kind);
            }
        };
    }
    QList<ui::GridColumn> gridColumns() const override {
        QList<ui::GridColumn> grid;
        for (const ReportColumn& column : columns()) {
            ui::GridColumn c;
            c.caption = column.caption;
            grid << c;
        }
        return grid;
    }

private:
    qsizetype rows_;
};

// The same rows as a whole report (the comparison's path).
core::report::Report wholeReport(qsizetype rows) {
    core::report::Report report;
    report.title = CountingReportWindow::title();
    report.columns = CountingReportWindow::columns();
    QStringList cells;
    for (qsizetype i = 0; i < rows; ++i) {
        const RowKind kind = CountingReportWindow::row(i, cells);
        report.rows << core::report::Row{cells, kind};
    }
    return report;
}

using testsupport::readFile;

bool eachOnce(const std::vector<int>& counts) {
    return std::all_of(counts.begin(), counts.end(), [](int n) { return n == 1; });
}

class ReportKindTest : public testsupport::DatabaseTest {
protected:
    QTemporaryDir output;
    testsupport::MessageRecorder messages;
};

// 100,000 rows streamed through the kind to report.txt: the file is what the whole report
// writes, each row handed over once.
TEST_P(ReportKindTest, StreamsALargeReportToReportText) {
    constexpr qsizetype kRows = 100000;
    CountingReportWindow window(db(), kRows);
    window.setOutputFolder(output.path());
    ASSERT_TRUE(window.writeReportText());
    EXPECT_TRUE(eachOnce(window.handedOver)) << "each row handed over once";
    EXPECT_TRUE(messages.messages.empty());

    const QString expectedPath = output.filePath(QStringLiteral("whole.txt"));
    core::report::writeText(wholeReport(kRows), expectedPath);
    const QByteArray expected = readFile(expectedPath);
    const QByteArray written = readFile(core::report::reportTextPath(output.path()));
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    EXPECT_GT(written.size(), 2 << 20) << "written in several parts";
}

// View shows the streamed report page by page; Dos Print writes report.txt and starts the
// command; each asks for the rows once.
TEST_P(ReportKindTest, ViewAndDosPrintReadTheSpool) {
    constexpr qsizetype kRows = 2500;
    CountingReportWindow window(db(), kRows);
    window.setOutputFolder(output.path());
    window.setInstalledPrinters({QStringLiteral("Office")});
    int views = 0;
    QObject::connect(&window, &ui::ReportWindow::viewerOpened, &window, [&](ui::ReportViewer* viewer) {
        ++views;
        EXPECT_EQ(viewer->windowTitle(), CountingReportWindow::title());
        EXPECT_EQ(viewer->rows().rowCount(), kRows);
        EXPECT_EQ(viewer->pageCount(), 63);
        viewer->setCurrentPage(63);
        const QString lastPage = viewer->pageDocument()->toPlainText();
        EXPECT_TRUE(lastPage.contains(QStringLiteral("C2498")));
        EXPECT_TRUE(lastPage.contains(QStringLiteral("Zoë 73")));
        EXPECT_FALSE(lastPage.contains(QStringLiteral("C2479\n")));
        QTimer::singleShot(0, viewer, &QDialog::reject);
    });
    EXPECT_TRUE(window.viewReport());
    EXPECT_EQ(views, 1);
    EXPECT_TRUE(eachOnce(window.handedOver));

    window.setPrintCommand(QStringLiteral("/bin/true"));
    EXPECT_TRUE(window.dosPrint());
    EXPECT_TRUE(eachOnce(window.handedOver));
    EXPECT_EQ(readFile(core::report::reportTextPath(output.path())),
              core::report::toText(wholeReport(kRows)).toUtf8());
    EXPECT_TRUE(messages.messages.empty());
}

// Show puts the data rows in the grid; a failing read is one "Error" message, no viewer, no file
// and an empty grid.
TEST_P(ReportKindTest, ShowFillsTheGridAndAFailureIsOneErrorMessage) {
    CountingReportWindow window(db(), 2000);
    window.setOutputFolder(output.path());
    window.showRows();
    ui::GridModel& grid = *window.reportGrid->grid();
    ASSERT_EQ(grid.rowCount(), 1996 + 1) << "the data rows and one empty row";
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("C1"));
    EXPECT_EQ(grid.text(1995, 0), QStringLiteral("C1998"));

    window.fail = true;
    int views = 0;
    QObject::connect(&window, &ui::ReportWindow::viewerOpened, &window, [&](ui::ReportViewer*) { ++views; });
    window.showRows();
    EXPECT_EQ(grid.rowCount(), 10);
    EXPECT_TRUE(grid.isEmpty(0, 0));
    EXPECT_FALSE(window.viewReport());
    EXPECT_FALSE(window.dosPrint());
    EXPECT_EQ(views, 0);
    EXPECT_FALSE(QFile::exists(core::report::reportTextPath(output.path())));
    ASSERT_EQ(messages.messages.size(), 3u);
    for (const msg::Message& m : messages.messages) {
        EXPECT_EQ(m.text, QStringLiteral("The read failed"));
        EXPECT_EQ(m.title, QStringLiteral("Error"));
    }
}

}  // namespace

BRENIT_DATABASE_TEST_SUITE(ReportKindTest);
