#pragma once

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "core/db/database.h"
#include "core/ui/gridview.h"
#include "monitor/refresh/exchangesummary.h"
#include "monitor/refresh/livegrid.h"
#include "monitor/refresh/refresh.h"

namespace monitor {

// The live grid's part of the main window: lays out Grid1 and GridTotal, writes the grid's rows,
// totals and status boxes and the exchange margin summary, and handles the grid's click, pointer
// and column widths. Each refresh step is a logic call that reads the database into a plain
// result and an apply that shows it; fillGrid() and the like do both.
//
// The grid widget holds binary doubles for display only (livegrid::displayValue); the exact
// figures stay here, and the summary reads the totals' exact values, not the cells.
//
// Sorting: allowSorting() lets the user sort by any column with a header click. The rows are written
// in the database's order; a sort the user has chosen stays in force across refreshes (the new
// rows are put into that order), and refreshing keeps the scroll position and the current cell.
//
// The view finds the controls it reads and fills on its window by their names (Grid1, Text7,
// ...); a window that lacks one of them is refused at construction (std::invalid_argument
// naming every missing control).
class LiveGridView : public QObject {
    Q_OBJECT
public:
    explicit LiveGridView(QWidget& window, QObject* parent = nullptr);

    // The start-up layout: Grid1 with its 18 captioned columns and 15 rows under a 25-pixel
    // header; GridTotal with the same columns, one 17-pixel row, no header, following Grid1's
    // column widths and scrolling.
    static void layoutGrids(ui::GridView& grid1, ui::GridView& gridTotal);
    static QList<ui::GridColumn> gridColumns();

    // The client detail window, once there is one: called with the client code of a row whose
    // first column was clicked, or of a client's row double-clicked in any other column.
    // Without it a click does nothing, the pointer does not offer the
    // click and the hint under the grid stays hidden.
    void setClientDetailOpener(std::function<void(const QString& clientCode)> opener);

    // --- the grid stage
    livegrid::Request gridRequest() const;
    // Shows the rows (made ready for the grid here, on the window's thread: a refresh makes them
    // ready on its job's side, plugInto).
    void applyGrid(livegrid::Result result);
    void fillGrid(db::Database& db);  // Fill + applyGrid
    void allowSorting();
    // Fills GridTotal from the rows shown.
    void showGridTotals();
    void applyStatus(const livegrid::Status& status);
    void showStatus(db::Database& db, const QDate& businessDate);

    // --- the exchange margin summary (after the totals)
    exchangesummary::Request summaryRequest() const;
    // Writes the result; the boxes that hold no number get a "Validate" message each.
    void applySummary(const exchangesummary::Result& result);
    void showExchangeSummary(db::Database& db);

    // --- a refresh on the job thread
    // One refresh's grid stages: the requests taken from the window when the refresh starts,
    // and what the stages read on the job's connection, shown once the job has ended.
    struct RefreshData {
        livegrid::Request grid;
        exchangesummary::Request summary;
        QString detFigureIn;
        QString figureIn;
        std::optional<livegrid::Result> rows;
        // The grid's columns and how wide it draws texts when the refresh starts, and the rows made
        // ready for them where they were read, with where each column's widest text is.
        QList<ui::GridColumn> columns;
        ui::TextWidths widths;
        ui::PreparedRows gridRows;
        std::optional<livegrid::Figures> totals;
        std::optional<livegrid::Status> status;
        std::optional<exchangesummary::Result> summaryResult;
        // The status boxes' trade count and time as the window keeps them between refreshes.
        std::shared_ptr<livegrid::KeptTradeStatus> keptStatus;
        // The grid's rows as the window keeps them between refreshes.
        std::shared_ptr<livegrid::KeptGrid> keptGrid;
        // The summary's firm figures as the window keeps them between refreshes.
        std::shared_ptr<exchangesummary::KeptFirmMargins> keptMargins;
    };
    // The requests of a refresh that starts now (on the window's thread).
    std::shared_ptr<RefreshData> startRefresh() const;
    // The grid stages of that refresh, which only read and keep what they read (on the job's
    // thread): the rows inside its transaction; the totals, status boxes and summary after it.
    // The summary's "Validate" messages come back in the refresh's outcome.
    static void plugInto(RefreshStages& stages, const std::shared_ptr<RefreshData>& data);
    // Shows what the stages read, taking the grid's rows over. A filter (client, branch or group)
    // that matches no client leaves no stale figure: the summary boxes are cleared, the caption is
    // the company's again and the hint under the grid says "No client matches".
    void showRefresh(RefreshData& data);

    // --- the grid's events
    void gridClicked(int column, int row);
    // A double-click: a client's row opens its detail from any column but the first (a click
    // there opens it already); a blank row does nothing.
    void gridDoubleClicked(int column, int row);
    void followColumnWidths();
    void pointerOverCell(int row, int column);  // the cell under the pointer

    const livegrid::Result& shownGrid() const { return shown_; }
    // The exact totals GridTotal shows (NULL before the first totals).
    const livegrid::Figures& shownTotals() const { return totals_; }

private:
    // The window's controls that the live grid and the exchange margin summary read or fill.
    struct Controls {
        QWidget* window = nullptr;  // its caption shows the firm's figures
        ui::GridView* marginGrid = nullptr;
        ui::GridView* totalsGrid = nullptr;
        QLabel* detailHintLabel = nullptr;  // "^ Click on Row Header for Details"
        // the grid's filters
        QCheckBox* workingClientsOnlyCheck = nullptr;  // "Show Working Clients only"
        QCheckBox* optionPlInSpanCheck = nullptr;      // "Include Option P/L into SPAN"
        QLineEdit* clientCodeBox = nullptr;            // "Client Code"
        QLineEdit* branchBox = nullptr;                // "Branch"
        QLineEdit* clientGroupBox = nullptr;           // "Group"
        // status boxes
        QLineEdit* tradeCountBox = nullptr;     // "No Of Trades"
        QLineEdit* lastTradeTimeBox = nullptr;  // "Last Trade Time"
        QLineEdit* lastCloseTimeBox = nullptr;  // "Last Close Time (BroadCast)"
        // the summary
        QCheckBox* tradingCodeBasisCheck = nullptr;         // "Calc Mgn on Trading Code Basis (Show Sep.)"
        QLineEdit* totalMarginBox = nullptr;                // "Total Margin"
        QLineEdit* exposureBodBox = nullptr;                // "Expo BOD"
        QLineEdit* usedPercentBox = nullptr;                // "Used %"
        QLineEdit* usedNewPercentBox = nullptr;             // "Used-new %"
        QLabel* usedNewPercentLabel = nullptr;              // its label
        QLineEdit* usedSpanPercentBox = nullptr;            // "Used SPAN%"
        QLineEdit* usedInitialPercentBox = nullptr;         // "Used Init Mgn%"
        QLineEdit* exposurePercentBox = nullptr;            // "Expo%"
        QLineEdit* initialAndPreviousPercentBox = nullptr;  // "Init+Prev Mgn%"
        QLineEdit* depositBox = nullptr;                    // "Deposit"
        QLineEdit* usedInitialMarginBox = nullptr;          // "Used Init Mgn"
        QLineEdit* availableDepositBox = nullptr;           // "Available(Dep.-Init.)"
        QLineEdit* exposureMarginBox = nullptr;             // "Exp.Mgn."
        QLineEdit* usedInitialOfDepositBox = nullptr;       // "Used Init %"
        QLineEdit* usedExposureOfDepositBox = nullptr;      // "Used Exp. %"
        QLineEdit* mtmBox = nullptr;                        // "MTM"

        // Every control found on the window by its name; throws when one is missing.
        static Controls find(QWidget& window);
    };

    // Puts the rows of `result`, made ready for the grid, in its place.
    void showRows(livegrid::Result&& result, ui::PreparedRows&& rows);
    void applyTotals(const livegrid::Figures& totals);
    void showNoClientMatches(bool none);

    Controls c_;
    QString baseCaption_;  // the window caption before any summary
    QString hint_;         // Label4's own text
    std::function<void(const QString&)> openClientDetail_;
    livegrid::Result shown_;
    livegrid::Figures totals_ = livegrid::noFigures();
    std::shared_ptr<livegrid::KeptTradeStatus> keptStatus_ = std::make_shared<livegrid::KeptTradeStatus>();
    std::shared_ptr<livegrid::KeptGrid> keptGrid_ = std::make_shared<livegrid::KeptGrid>();
    std::shared_ptr<exchangesummary::KeptFirmMargins> keptMargins_ =
        std::make_shared<exchangesummary::KeptFirmMargins>();
};

}  // namespace monitor
