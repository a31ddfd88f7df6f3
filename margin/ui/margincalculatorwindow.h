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
// rows; Calculate checks every cell as leaving it would, then stores the usable rows in
// sysadm.margincal and shows both margins.
class MarginCalculatorWindow final : public ui::Form {
    Q_OBJECT
public:
    explicit MarginCalculatorWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* clientBox = nullptr;
    QToolButton* clientListButton = nullptr;
    QLineEdit* clientNameBox = nullptr;
    QComboBox* symbolBox = nullptr;
    ui::DateBox* positionUptoBox = nullptr;
    ui::DateBox* nonSpreadExpiryBox = nullptr;
    ui::GridView* positionGrid = nullptr;
    QLabel* instrumentHelpLabel = nullptr;  // "Press F3 for Instrument Help"
    QLineEdit* spanMarginBox = nullptr;
    QLineEdit* exposureMarginBox = nullptr;
    QLineEdit* sequenceBox = nullptr;  // a new sequence value per opening
    QPushButton* showButton = nullptr;
    QPushButton* calculateButton = nullptr;
    QPushButton* refreshButton = nullptr;  // "Refresh": no action
    QPushButton* exitButton = nullptr;

    // The short-option-minimum flag as the last Calculate left it.
    bool shortOptionMinimumFlag() const { return logic_.somFlag(); }

    // Opening: the symbol list, the grid's columns and 30 rows, the sequence value.
    void Form_Load();
    void pickClient();
    void showPositions();
    void calculate();
    void exitWindow();
    // The margins of one symbol of a client from the client's detail: the symbol, the client
    // and the position date are filled in, then Show and Calculate run.
    void showSymbolMargin(const QString& symbol, const QString& client, const QString& positionUpto);
    // F3 in the grid: the symbol lookup; a pick fills the instrument type and symbol of the row.
    void lookUpSymbol();
    // The check on leaving a cell: false (the cell cleared and made current again, a message
    // shown) for an expiry that is no date or an option type that is none.
    bool checkCellOnLeaving(int column, int row);

    // Every cell of the grid checked as leaving it would check it, row by row; the first that
    // fails stops the check (false), cleared and current, with its message shown.
    bool checkEveryCell();

    // The grid's texts, row by row.
    QList<QStringList> gridTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void currentCellChanged(const QModelIndex& current, const QModelIndex& previous);
    // Entering the grid by the keyboard: row 1, column 1 current and open for typing.
    void editFirstCell();

    SpanCalLogic logic_;
    bool returning_ = false;
};

}  // namespace margincalc
