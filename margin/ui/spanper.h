#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/ui/form.h"

class QComboBox;
class QMenu;
class QPrinter;
class QPushButton;

namespace ui {
class GridView;
}

namespace margin {

// "Symbol Wise Margin (Per Lot)": the margin of one lot of each underlying's future for the
// near-month expiry chosen in `Combo1`, in `Grid1`; printed, or exported to SymbolMargin.xlsx in
// the output folder (sheet "Margin"). The menu "&Options" runs Show on F8 and Print on F12;
// Esc does nothing.
class SPAN_PER : public ui::Form {
    Q_OBJECT
public:
    explicit SPAN_PER(db::Database& db, QWidget* parent = nullptr);

    QComboBox* Combo1 = nullptr;
    ui::GridView* Grid1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command2 = nullptr;
    QMenu* mnuOptions = nullptr;

    // Show(F8): the table for the chosen expiry, the grid emptied first.
    void Command1_Click();
    // Print(F12): the grid on the printer the user chooses.
    void Command3_Click();
    // Export to Excel.
    void Command4_Click();
    // Exit.
    void Command2_Click();

    // The printer the grid goes to: shows the print dialog and sets the printer up; false when
    // the user cancels. Tests set it (an empty function restores the dialog).
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void setPrinterChooser(PrinterChooser chooser);

    // Set by tests and the program in place of the settings file's value.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString outputFolder() const;
    // The spreadsheet Export writes.
    QString exportPath() const;

private:
    void Form_Load();

    std::optional<QString> outputFolder_;
};

}  // namespace margin
