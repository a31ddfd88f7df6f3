// The identifiers of the desk's grids show whole, wherever the designed column would cut them: a
// client code of 15 characters, a client's code with the start of its name, a client's name, a
// symbol longer than its column.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <functional>
#include <memory>

#include "core/globals.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/gridview.h"
#include "margin/ui/comparativepositionswindow.h"
#include "monitor/refresh/livegrid.h"
#include "monitor/ui/livegridview.h"
#include "monitor/ui/mainwindow.h"
#include "positions/ui/scripwisenetpositionwindow.h"
#include "sms/ui/clientmasterwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

namespace {

// A code of 15 of the widest capitals, and a long name.
const QString kCode = QStringLiteral("MWMWMWMWMWMWMWM");
const QString kName = QStringLiteral("MAHAMAYA WHOLESALE MERCHANTS");

// A window on the test database and its grid, filled as its user fills it.
struct OpenedGrid {
    std::shared_ptr<QObject> window;
    ui::GridView* grid = nullptr;
    std::shared_ptr<QObject> beside{};  // what lives as long as the window
};

struct ShownWholeCase {
    const char* name;
    std::function<OpenedGrid(db::Database&)> open;
    QList<int> columns;  // the identifier columns
};

class WholeIdentifiersTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        schema::PrepareDatabase(db());
        functions::gCurDate = QStringLiteral("25-01-2024");
        functions::gPClosDate = QStringLiteral("24-01-2024");
        functions::gDetFigureIn = QStringLiteral("A");
        functions::gFigureIn = QStringLiteral("A");
        db().exec(QStringLiteral(
                      "insert into sysadm.PARTYMST (PAR_CODE, PAR_NAME, BRANCHIND) values (:c, :n, 'HO')"),
                  {{QStringLiteral(":c"), kCode}, {QStringLiteral(":n"), kName}});
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, SECURITYNAME, INSTRUMENT_TYPE, SYMBOL,"
                           " EXPIRYDATE, TRADESTATUS, TRN_QTY, TRADEPRICE, TRADE_DATE) values (:c,"
                           " 'FUTIDXBANKNIFTY', 'FUTIDX', 'BANKNIFTY', :e, '11', 25, 45000.5, :d)"),
            {{QStringLiteral(":c"), kCode},
             {QStringLiteral(":e"), QDate(2024, 1, 25)},
             {QStringLiteral(":d"), QDate(2024, 1, 25)}});
        db().exec(
            QStringLiteral("insert into sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, CL_LIMIT)"
                           " values (:c, 1000, 0, 100000, 0, 0)"),
            {{QStringLiteral(":c"), kCode}});
    }

    testsupport::RestoreGlobals globals;
    testsupport::MessageRecorder messages;
};

// The width a cell's text needs, drawn as the grid draws it.
int neededWidth(const ui::GridView& view, int row, int column) {
    const QString shown = view.grid()->text(row, column);
    if (shown.isEmpty()) return 0;
    QFont font = view.font();
    font.setBold(view.grid()->style(row, column).bold);
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return QFontMetrics(font).horizontalAdvance(shown) + 2 * margin;
}

// Each window at the display's size, shown, then filled as its user fills it.
template <class Window>
std::shared_ptr<Window> shown(std::shared_ptr<Window> window) {
    window->resize(1366, 768);
    window->show();
    return window;
}

const ShownWholeCase kCases[] = {
    {"ComparativePositionsCodeAndSymbol",
     [](db::Database& db) {
         auto w = shown(std::make_shared<margin::ComparativePositionsWindow>(db));
         w->showButton->click();
         return OpenedGrid{w, w->positionsGrid};
     },
     {0, 1}},
    {"ScripwiseNetPositionClientAndSymbol",
     [](db::Database& db) {
         auto w = shown(std::make_shared<positions::ScripwiseNetPositionWindow>(db));
         w->showButton->click();
         return OpenedGrid{w, w->positionGrid};
     },
     {0, 1}},
    {"LiveGridCode",
     [](db::Database& db) {
         auto w = shown(std::make_shared<monitor::MainWindow>());
         monitor::LiveGridView::layoutGrids(*w->marginGrid, *w->totalsGrid);
         w->workingClientsOnlyCheck->setChecked(false);
         auto view = std::make_shared<monitor::LiveGridView>(*w);
         view->fillGrid(db);
         return OpenedGrid{w, w->marginGrid, view};
     },
     {monitor::livegrid::Code}},
    {"ClientMasterCodeAndName",
     [](db::Database& db) {
         auto w = shown(std::make_shared<sms::ClientMasterWindow>(db));
         w->prepare();
         return OpenedGrid{w, w->clientGrid};
     },
     {0, 1}},
};

TEST_P(WholeIdentifiersTest, GridsShowTheirIdentifiersWhole) {
    for (const ShownWholeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const OpenedGrid opened = c.open(db());
        ASSERT_NE(opened.grid, nullptr);
        QCoreApplication::processEvents();  // the columns are fitted once the rows have come
        const ui::GridView& view = *opened.grid;
        bool listed = false;
        for (const int column : c.columns) {
            SCOPED_TRACE(view.grid()->column(column).caption.toStdString());
            int needed = 0;
            for (int r = 0; r < view.grid()->rowCount(); ++r) {
                needed = std::max(needed, neededWidth(view, r, column));
                listed = listed || view.grid()->text(r, column).startsWith(kCode);
            }
            EXPECT_GE(view.columnWidth(column), needed);
        }
        EXPECT_TRUE(listed) << "the client's row is not in the grid";
    }
}

BRENIT_DATABASE_TEST_SUITE(WholeIdentifiersTest);

}  // namespace
