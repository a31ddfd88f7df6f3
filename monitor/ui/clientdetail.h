#pragma once

#include <QString>
#include <optional>

#include "core/ui/form.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ui {
class GridView;
}

namespace monitor {

// "Client Position & Margin Detail": one client's futures and options position per contract
// (`Grid2`) and the client's margin per symbol of the last live refresh (`Grid3`), each with
// its totals row. Opened modally and maximised from the live margin grid, loaded afresh on
// every opening; "Open Position Only" reloads both grids; "Export Position" writes the
// position grid to Position.xlsx in the output folder.
//
// A click on a margin row with a symbol emits marginSymbolChosen with the symbol, the client
// and the computer's date as "dd-MM-yyyy" (from the clock, not the business date): the margin
// calculator is filled, computed and shown modally over this window from there.
class ClientDetail : public ui::Form {
    Q_OBJECT
public:
    ClientDetail(db::Database& db, const QString& client, QWidget* parent = nullptr);

    // The client shown; set before the window loads.
    QString v_client;

    QLabel* Label4 = nullptr;
    ui::GridView* Grid2 = nullptr;
    QLabel* Label8 = nullptr;
    ui::GridView* Grid3 = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* Command7 = nullptr;

    // Builds both grids from the database (the opening step, and every click of Check1).
    void Form_Load();
    // Writes the totals rows of both grids.
    void ShowTotals();
    // Export Position.
    void Command7_Click();
    // A click in the margin grid: nothing on a blank or the totals row.
    void Grid3_Click(int column, int row);

    // Set by tests and the program in place of the settings file's output folder.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const;

signals:
    // A margin row's symbol was clicked: the margin calculator takes the symbol, the client and
    // "position up to" date, runs Show and Calculate and is shown modally over this window.
    void marginSymbolChosen(const QString& symbol, const QString& client, const QString& positionUpto);

private:
    void loadPositions();
    void loadMargins();

    std::optional<QString> outputFolder_;
};

}  // namespace monitor
