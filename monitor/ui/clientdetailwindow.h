#pragma once

#include <QList>
#include <QStringList>
#include <vector>

#include "core/ui/reportwindow.h"
#include "monitor/clientdetail.h"

class QCheckBox;
class QLabel;

namespace monitor {

// "Client Position & Margin Detail": one client's futures and options position per contract
// (`positionGrid`) and the client's margin per symbol of the last live refresh (`marginGrid`), each with
// its totals row. Opened modally and maximised from the live margin grid, loaded afresh on
// every opening; "Open Position Only" reloads both grids; "Export Position" writes the
// position grid to Position.xlsx in the output folder. The position rows are the window's report.
// Esc or its Close button (exitButton) closes it.
//
// A click on a margin row with a symbol emits marginSymbolChosen with the symbol, the client
// and the computer's date as "dd-MM-yyyy" (from the clock, not the business date): the margin
// calculator is filled, computed and shown modally over this window from there.
class ClientDetailWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    ClientDetailWindow(db::Database& db, const QString& client, QWidget* parent = nullptr);

    // The client shown; set before the window loads.
    QString client;

    QLabel* positionCaption = nullptr;
    ui::GridView* positionGrid = nullptr;
    QLabel* marginCaption = nullptr;
    ui::GridView* marginGrid = nullptr;
    QCheckBox* openOnlyCheck = nullptr;
    QPushButton* exportButton = nullptr;

    // Builds both grids from the database (the opening step, and every click of openOnlyCheck).
    void load();
    // Writes the totals rows of both grids.
    void showTotals();
    // Export Position.
    void exportPosition();
    // A click in the margin grid: nothing on a blank or the totals row.
    void marginRowClicked(int column, int row);

signals:
    // A margin row's symbol was clicked: the margin calculator takes the symbol, the client and
    // "position up to" date, runs Show and Calculate and is shown modally over this window.
    void marginSymbolChosen(const QString& symbol, const QString& client, const QString& positionUpto);

protected:
    // The client's position rows as the position grid shows them.
    ReportRead reportRead() override;

private:
    void fillPositions(const std::vector<QStringList>& rows);
    void fillMargins(const QList<SymbolMarginRow>& rows);
};

}  // namespace monitor
