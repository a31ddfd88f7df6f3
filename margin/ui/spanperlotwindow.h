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
// near-month expiry chosen in `expiryList`, in `marginGrid`; printed, or exported to SymbolMargin.xlsx in
// the output folder (sheet "Margin"). The menu "&Options" runs Show on F8 and Print on F12;
// Esc does nothing.
class SpanPerLotWindow : public ui::Form {
    Q_OBJECT
public:
    explicit SpanPerLotWindow(db::Database& db, QWidget* parent = nullptr);

    QComboBox* expiryList = nullptr;
    ui::GridView* marginGrid = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* exitButton = nullptr;
    QMenu* optionsMenu = nullptr;

    // Show(F8): the table for the chosen expiry, the grid emptied first.
    void showRows();
    // Print(F12): the grid on the printer the user chooses.
    void printGrid();
    // Export to Excel.
    void exportGrid();
    // Exit.
    void exitWindow();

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
    void loadChoices();

    std::optional<QString> outputFolder_;
};

}  // namespace margin
