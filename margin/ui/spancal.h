#pragma once

#include "core/ui/form.h"
#include "margin/calc/spancallogic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QToolButton;

namespace ui {
class DateBox;
class GridView;
}  // namespace ui

namespace margincalc {

// "Margin Calculator": the what-if SPAN and exposure margin of one client. Show loads the
// client's open positions up to a date into the position grid; the user edits, adds or ignores
// rows; Calculate stores the usable rows in sysadm.margincal and shows both margins.
class SpanCal final : public ui::Form {
    Q_OBJECT
public:
    explicit SpanCal(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;       // "Client Code"
    QToolButton* Command1 = nullptr;  // client lookup
    QLineEdit* Text2 = nullptr;       // client name
    QComboBox* Combo1 = nullptr;      // "Symbol"
    ui::DateBox* Text3 = nullptr;     // "Position Upto"
    ui::DateBox* Text4 = nullptr;     // "Non-Spread Expiry"
    ui::GridView* Grid1 = nullptr;    // the positions
    QLabel* Label7 = nullptr;         // "Press F3 for Instrument Help"
    QLineEdit* Text5 = nullptr;       // "SPAN Margin"
    QLineEdit* Text6 = nullptr;       // "Exposure Margin"
    QLineEdit* Text7 = nullptr;       // a new sequence value per opening
    QPushButton* Command5 = nullptr;  // "Show(F8)"
    QPushButton* Command2 = nullptr;  // "Calculate(F9)"
    QPushButton* Command4 = nullptr;  // "Refresh": no action
    QPushButton* Command3 = nullptr;  // "Exit(Esc)"

    // The short-option-minimum flag as the last Calculate left it.
    bool SOMFlag() const { return logic_.somFlag(); }

    // Opening: the symbol list, the grid's columns and 30 rows, the sequence value.
    void Form_Load();
    void Command1_Click();
    void Command5_Click();
    void Command2_Click();
    void Command3_Click();
    // The margins of one symbol of a client from the client's detail: the symbol, the client
    // and the position date are filled in, then Show and Calculate run.
    void showSymbolMargin(const QString& symbol, const QString& client, const QString& positionUpto);
    // F3 in the grid: the symbol lookup; a pick fills the instrument type and symbol of the row.
    void Grid1_KeyDown(int key);
    // The check on leaving a cell: false (the cell cleared and made current again, a message
    // shown) for an expiry that is no date or an option type that is none.
    bool Grid1_LeaveCell(int column, int row);

    // The grid's texts, row by row.
    QList<QStringList> gridTexts() const;

private:
    void currentCellChanged(const QModelIndex& current, const QModelIndex& previous);

    SpanCalLogic logic_;
    bool returning_ = false;
};

}  // namespace margincalc
