#pragma once

#include "core/ui/reportwindow.h"

class QCheckBox;
class QComboBox;
class QToolButton;

namespace margin {

// "Symbol/Clientwise Margin": the last refresh's SPAN and exposure margin per symbol and client
// (or summed per symbol with `summarizeCheck`), for the symbol of `symbolBox` (empty: all) and the symbols
// open in the instrument type of `indexList` (ALL: every symbol), in the report grid. `exportButton`
// exports the grid to a spreadsheet the user names (sheet "CodeSummary"), in the output folder unless
// the name has a folder. F8 runs Show and Esc presses Exit.
class SymbolClientMarginWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    explicit SymbolClientMarginWindow(db::Database& db, QWidget* parent = nullptr);

    QComboBox* symbolBox = nullptr;
    QComboBox* indexList = nullptr;
    QCheckBox* summarizeCheck = nullptr;
    QToolButton* exportButton = nullptr;

    // Export to Excel: the grid to the file named in the save dialog (codesummaryexport.h).
    void exportGrid();

protected:
    // The rows Show(F8) puts in the grid.
    ReportRead reportRead() override;
    QList<ui::GridColumn> gridColumns() const override;
};

}  // namespace margin
