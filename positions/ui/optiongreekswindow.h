#pragma once

#include <QDate>
#include <QString>
#include <memory>

#include "core/ui/form.h"
#include "positions/greeks/greeksdetail.h"
#include "positions/greeks/greekstotals.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace ui {
class GridView;
}

namespace positions {

// "Option Greeks.": the option risk of the clients' futures and options net positions. Totals
// per branch (branchGrid), client group (groupGrid) and client (clientGrid) above, and on two tabs the detail
// of every position (detailGrid) and the totals per symbol (symbolGrid). "Show (F8)" rebuilds the Greeks
// table first when "Calculate" is ticked; a double-click on a branch, group or client narrows the
// lower grids to it; the refresh timer re-reads the three upper grids every ten seconds.
// The positions come from SYSADM.NETPOS, which only the back office fills: when Show or the
// refresh finds it empty, the line under the buttons (emptySourceLabel) says so.
//
// Show, the drill-downs and the timer share one busy guard: none starts while another runs, and
// a tick that comes meanwhile is passed over. Each fill reads its positions in one query and
// fills its grid in one pass; Show and a drill-down read the totals and the detail of the same
// clients in one (not when combined, nor when the drill state narrows the detail apart). The
// detail grid asks for each cell as it shows it. Double-click handlers take the grid's column and row as the
// user sees them: data rows and columns from 1, column 0 being the row header.
class OptionGreeksWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::OptionGreeksWindow";

    explicit OptionGreeksWindow(db::Database& db, QWidget* parent = nullptr);
    ~OptionGreeksWindow() override;

    // Opening: the grids' columns, 21 blank detail rows, nothing read; the window maximised.
    void prepareGrids();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &OptionGreeksWindow::prepareGrids;

    void showGreeks();     // Show (F8)
    void switchTimer();    // the timer on or off
    void exitWindow();     // Exit(Esc)
    void refreshTotals();  // refresh of the three upper grids
    void drillIntoBranch(int column, int row);
    void drillIntoGroup(int column, int row);
    void drillIntoClient(int column, int row);
    void showSymbolPositions(int column, int row);

    void showBranchTotals();
    void showGroupTotals(const QString& clientcode, const QString& group, const QString& branch);
    void showClientTotals(const QString& clientcode, const QString& group, const QString& branch);
    void showSymbolTotals(const QString& clientcode, const QString& group, const QString& branch);
    // The drill state (drillLevelBox, drillCodeBox) replaces the client, group and branch when both are
    // filled.
    void showDetail(QString clientcode, QString group, QString branch, const QString& symbol);

    // True while Show, a drill-down or a refresh runs.
    bool isBusy() const { return busy_; }

    QCheckBox* combinedCheck = nullptr;   // Combined
    QCheckBox* calculateCheck = nullptr;  // Calculate
    QPushButton* showButton = nullptr;
    QPushButton* timerButton = nullptr;
    QPushButton* viewButton = nullptr;      // View(F11), hidden
    QPushButton* dosPrintButton = nullptr;  // Dos Print(F12), hidden
    QPushButton* exportButton = nullptr;    // Export(F7), hidden
    QPushButton* exitButton = nullptr;      // Exit(Esc), hidden
    QTimer* refreshTimer = nullptr;
    ui::GridView* branchGrid = nullptr;
    ui::GridView* groupGrid = nullptr;
    ui::GridView* clientGrid = nullptr;
    QTabWidget* detailTabs = nullptr;
    ui::GridView* detailGrid = nullptr;
    ui::GridView* symbolGrid = nullptr;
    QLineEdit* drillLevelBox = nullptr;        // drill level: B, G or C
    QLineEdit* drillCodeBox = nullptr;         // drill code
    QLineEdit* symbolDrillCodeBox = nullptr;   // drill code, for the symbol grid
    QLineEdit* symbolDrillLevelBox = nullptr;  // drill level, for the symbol grid
    QLabel* emptySourceLabel = nullptr;        // hidden while SYSADM.NETPOS has rows

private:
    class BusyScope;

    // Fills the three upper grids and says whether SYSADM.NETPOS is empty (Show and the refresh);
    // with `detail`, the same read gives the detail of every client, kept there.
    bool fillUpperGrids(greeks::DetailTable* detail = nullptr);
    // Reads the positions of the filter once and fills the totals grids given; with `detail`, the
    // same read gives the detail of the filter's clients (uncombined, every symbol), kept there;
    // `also` reads more in the same read. False when the read failed (after its message).
    bool fillTotals(const greeks::TotalsFilter& filter, const QList<ui::GridView*>& grids,
                    greeks::DetailTable* detail = nullptr,
                    const std::function<void(db::Database&)>& also = {});
    // The detail's filter: the one given, unless the drill state replaces it.
    greeks::DetailFilter detailFilter(QString clientcode, QString group, QString branch,
                                      const QString& symbol) const;
    // Whether the detail of `detail` comes from the read of the totals of `totals` (see fillTotals).
    bool sharesRead(const greeks::TotalsFilter& totals, const greeks::DetailFilter& detail) const;
    void fillDetail(greeks::DetailTable&& table);
    // The key text of column 1 of a totals grid's data row; empty for a row header or no row.
    static QString keyAt(ui::GridView* grid, int column, int row);
    // Runs a read of the window (Form::runRead, off the window's thread); a failure is shown as
    // one "Error" message with the driver's reason. False then.
    bool readFigures(const std::function<void(db::Database& db)>& read);

    bool busy_ = false;
    // The memory of the totals' sums, reused by every fill (the refresh reads every ten seconds).
    greeks::TotalsWorkspace totalsWorkspace_;
    // The detail shown (the grid's rows hold it too) and the one shown before it, whose memory
    // the next read takes over.
    std::shared_ptr<greeks::DetailTable> shownDetail_;
    greeks::DetailTable spareDetail_;
};

}  // namespace positions
