#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "core/ui/form.h"
#include "positions/greeks/greeksdetail.h"
#include "positions/greeks/greekstotals.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace ui {
class GridView;
}

namespace positions {

// "Option Greeks.": the option risk of the clients' futures and options net positions. Totals
// per branch (Grid2), client group (Grid3) and client (Grid4) above, and on two tabs the detail
// of every position (Grid1) and the totals per symbol (Grid5). "Show (F8)" rebuilds the Greeks
// table first when "Calculate" is ticked; a double-click on a branch, group or client narrows the
// lower grids to it; the refresh timer re-reads the three upper grids every ten seconds.
//
// Show, the drill-downs and the timer share one busy guard: none starts while another runs, and
// a tick that comes meanwhile is passed over. Each fill reads its positions in one query and
// fills its grid in one pass. Double-click handlers take the grid's column and row as the user
// sees them: data rows and columns from 1, column 0 being the row header.
class FONETPOS1 : public ui::Form {
    Q_OBJECT
public:
    explicit FONETPOS1(db::Database& db, QWidget* parent = nullptr);
    ~FONETPOS1() override;

    // Opening: the grids' columns, 21 blank detail rows, nothing read; the window maximised.
    void Form_Load();

    void Command6_Click();  // Show (F8)
    void Command5_Click();  // the timer on or off
    void Command4_Click();  // Exit(Esc)
    void Timer1_Timer();    // refresh of the three upper grids
    void Grid2_DblClick(int column, int row);
    void Grid3_DblClick(int column, int row);
    void Grid4_DblClick(int column, int row);
    void Grid5_DblClick(int column, int row);

    void ShowBranchTotals();
    void ShowGroupTotals(const QString& clientcode, const QString& group, const QString& branch);
    void ShowClientTotals(const QString& clientcode, const QString& group, const QString& branch);
    void ShowSymbolTotals(const QString& clientcode, const QString& group, const QString& branch);
    // The drill state (Text1, Text2) replaces the client, group and branch when both are filled.
    void ShowGreeksDetail(QString clientcode, QString group, QString branch, const QString& symbol);

    // True while Show, a drill-down or a refresh runs.
    bool isBusy() const { return busy_; }

    QCheckBox* Check1 = nullptr;  // Combined
    QCheckBox* Check2 = nullptr;  // Calculate
    QPushButton* Command6 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command1 = nullptr;  // View(F11), hidden
    QPushButton* Command2 = nullptr;  // Dos Print(F12), hidden
    QPushButton* Command3 = nullptr;  // Export(F7), hidden
    QPushButton* Command4 = nullptr;  // Exit(Esc), hidden
    QTimer* Timer1 = nullptr;
    ui::GridView* Grid2 = nullptr;
    ui::GridView* Grid3 = nullptr;
    ui::GridView* Grid4 = nullptr;
    QTabWidget* SSTab1 = nullptr;
    ui::GridView* Grid1 = nullptr;
    ui::GridView* Grid5 = nullptr;
    QLineEdit* Text1 = nullptr;  // drill level: B, G or C
    QLineEdit* Text2 = nullptr;  // drill code
    QLineEdit* Text3 = nullptr;  // drill code, for the symbol grid
    QLineEdit* Text4 = nullptr;  // drill level, for the symbol grid

private:
    class BusyScope;

    // Reads the positions of the filter once and fills the totals grids given.
    void fillTotals(const greeks::TotalsFilter& filter, const QList<ui::GridView*>& grids);
    void fillDetail(const greeks::DetailFilter& filter);
    // The key text of column 1 of a totals grid's data row; empty for a row header or no row.
    static QString keyAt(ui::GridView* grid, int column, int row);
    // Runs a step that reads the database; a failure is shown as one message. False then.
    bool guarded(const std::function<void()>& step);

    // One detail row as read, before it goes to the grid: its texts (shared with the read's
    // pool), its expiry and its figures as the grid's doubles, a NULL figure flagged.
    struct DetailCells {
        QString code;
        QString name;
        QString symbol;
        QString optionType;
        QDate expiry;
        std::array<double, 15> figures{};  // strike to vega value, in the grid's order
        std::uint16_t nulls = 0;           // bit i: figure i is NULL
    };

    bool busy_ = false;
    // The memory of the totals' sums, reused by every fill (the refresh reads every ten seconds).
    greeks::TotalsWorkspace totalsWorkspace_;
    // The detail rows of the last read, their memory kept for the next Show.
    std::vector<DetailCells> detailRead_;
};

}  // namespace positions
