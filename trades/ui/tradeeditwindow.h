#pragma once

#include <QDate>
#include <QPersistentModelIndex>
#include <QString>
#include <memory>
#include <optional>

#include "core/db/database.h"
#include "core/ui/editorwindow.h"
#include "trades/tradeeditstore.h"
#include "trades/tradeentrygrid.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ui {
class GridView;
}

namespace trades {

// "Trade Edit After Transfer(New)": the day's trades of the trade table (or of the custodian
// table) listed by filters into a grid where the desk corrects them, keys in new trades, marks
// trades for deletion and saves it all at once after a question; "&Update" gives the listed
// trades another client code. The grid's rules are TradeEntryGrid's, the statements the
// store's.
class TradeEditWindow final : public ui::EditorWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "trades::TradeEditNew";
    explicit TradeEditWindow(db::Database& db, QWidget* parent = nullptr);

    // Fills "Index" from sysadm.instruments and chooses FUTIDX. Throws db::DbError.
    void loadInstrumentTypes();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &TradeEditWindow::loadInstrumentTypes;

    // "Show/Add(F8)": lists the trades of the filters.
    void showTrades();
    // "Save(F9)": checks the lines, asks, then writes them and the marked deletions at once.
    void saveTrades();
    // "&Delete": takes the current line out; a listed trade is deleted at the next save.
    void deleteLine();
    // "&Update": gives every listed trade the code in "Replace Code With", once the client master
    // is seen to hold it.
    void recodeTrades();
    // "&Refresh": an empty grid, today's date and the filters cleared.
    void refresh();

    TradeEntryGrid& entry() { return *entry_; }
    TradeTable tradeTable() const;

    QLineEdit* tradeDateBox = nullptr;         // Text10
    QLineEdit* contractBox = nullptr;          // Text2
    QToolButton* contractButton = nullptr;     // Command1
    QPushButton* saveButton = nullptr;         // Command6
    QPushButton* refreshButton = nullptr;      // Command5
    QPushButton* exitButton = nullptr;         // Command4
    QPushButton* markCountButton = nullptr;    // Command9
    QComboBox* instrumentList = nullptr;       // Combo3
    QCheckBox* custodianCheck = nullptr;       // Check3
    QCheckBox* exerciseCheck = nullptr;        // Check4
    QPushButton* deleteButton = nullptr;       // Command7
    QPushButton* showButton = nullptr;         // Command3
    QLineEdit* clientBox = nullptr;            // Text3
    QPushButton* clientButton = nullptr;       // Command2
    QLineEdit* clientNameBox = nullptr;        // Text4
    QCheckBox* nullClientsCheck = nullptr;     // Check1
    QCheckBox* clearingMemberCheck = nullptr;  // Check2
    QComboBox* searchList = nullptr;           // Combo1
    QLineEdit* searchBox = nullptr;            // Text9
    QLineEdit* tradePriceBox = nullptr;        // Text12
    QComboBox* orderList = nullptr;            // Combo2
    QCheckBox* manualCheck = nullptr;          // Check5
    QLineEdit* userIdBox = nullptr;            // Text13
    QLineEdit* symbolBox = nullptr;            // Text14
    QToolButton* symbolButton = nullptr;       // Command11
    QRadioButton* buyOption = nullptr;         // Option1
    QRadioButton* saleOption = nullptr;        // Option2
    QRadioButton* allOption = nullptr;         // Option3
    ui::GridView* tradeGrid = nullptr;         // Grid1
    QLineEdit* userIdShown = nullptr;          // Text5
    QLineEdit* orgClientShown = nullptr;       // Text6
    QLineEdit* buyTotalBox = nullptr;          // Text7
    QLineEdit* saleTotalBox = nullptr;         // Text8
    QLineEdit* replacementBox = nullptr;       // Text1
    QToolButton* replacementButton = nullptr;  // Command10
    QLineEdit* replacementNameBox = nullptr;   // Text11
    QPushButton* recodeButton = nullptr;       // Command8
    QComboBox* deleteList = nullptr;           // Combo4, never shown
    QAction* saveEntry = nullptr;
    QAction* showEntry = nullptr;

private:
    void buildControls();
    void connectControls();
    // Empties the grid to 10 lines and clears the totals, the clicked trade, the replacement
    // code and the marks.
    void resetGrid();
    void showTotals();
    void syncDeleteList();
    void instrumentChosen(bool picked);
    void cellLeft(int row, int column);
    // Notes the cell the cursor is on and its text, once the rules of the cell left have run.
    void noteCurrentCell();
    // Whether the cell the cursor is on was changed since the cursor came to it (typed, pasted,
    // picked with F3 or F4).
    bool currentCellChanged() const;
    void lineClicked(int row);
    void pickContractForLine();
    void pickClientForLine();
    void pickClientFilter();
    void pickReplacement();
    void checkClientFilter();
    void checkReplacement();
    // "Client Code does not Exist!", and the focus back in "Replace Code With".
    void refuseReplacement();
    // The trade date of the window; "Invalid Date" and none when it is not a date.
    std::optional<QDate> tradeDate();

    std::unique_ptr<TradeEntryGrid> entry_;
    int rowLimit_ = 10000;
    // The cell the cursor came to last (it follows rows taken out or put in before it) and its
    // text then.
    QPersistentModelIndex currentCell_;
    QString currentCellText_;
};

}  // namespace trades
