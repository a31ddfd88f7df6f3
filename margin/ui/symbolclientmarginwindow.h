#pragma once

#include <QString>
#include <optional>

#include "core/ui/form.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace ui {
class GridView;
}

namespace margin {

// "Symbol/Clientwise Margin": the last refresh's SPAN and exposure margin per symbol and client
// (or summed per symbol with `summarizeCheck`), for the symbol of `symbolBox` (empty: all) and the symbols
// open in the instrument type of `indexList` (ALL: every symbol). `exportButton` exports the grid to a
// spreadsheet the user names (sheet "CodeSummary"). F8 runs Show and Esc presses Exit.
class SymbolClientMarginWindow : public ui::Form {
    Q_OBJECT
public:
    explicit SymbolClientMarginWindow(db::Database& db, QWidget* parent = nullptr);

    QComboBox* symbolBox = nullptr;
    QComboBox* indexList = nullptr;
    QCheckBox* summarizeCheck = nullptr;
    ui::GridView* marginGrid = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* exitButton = nullptr;
    QToolButton* exportButton = nullptr;

    // Show(F8): fills the grid (ten rows, and one empty row after the data from ten records on);
    // a failing query is one "Error" message and an empty grid.
    void showRows();
    // Export to Excel: the grid to the file named in the save dialog (codesummaryexport.h).
    void exportGrid();
    // Exit(Esc).
    void exitWindow();

    // Set by tests and the program in place of the settings file's value: where the dialog opens.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const;

private:
    std::optional<QString> outputFolder_;
};

}  // namespace margin
