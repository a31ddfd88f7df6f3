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
// (or summed per symbol with `Check1`), for the symbol of `Combo1` (empty: all) and the symbols
// open in the instrument type of `Combo2` (ALL: every symbol). `Picture1` exports the grid to a
// spreadsheet the user names (sheet "CodeSummary"). F8 runs Show and Esc presses Exit.
class SymbolClientMargin : public ui::Form {
    Q_OBJECT
public:
    explicit SymbolClientMargin(db::Database& db, QWidget* parent = nullptr);

    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QCheckBox* Check1 = nullptr;
    ui::GridView* Grid1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QToolButton* Picture1 = nullptr;

    // Show(F8): fills the grid (ten rows, and one empty row after the data from ten records on);
    // a failing query is one "Error" message and an empty grid.
    void Command1_Click();
    // Export to Excel: the grid to the file named in the save dialog (codesummaryexport.h).
    void Picture1_Click();
    // Exit(Esc).
    void Command2_Click();

    // Set by tests and the program in place of the settings file's value: where the dialog opens.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const;

private:
    std::optional<QString> outputFolder_;
};

}  // namespace margin
