#pragma once

#include <functional>

#include "core/ui/reportwindow.h"

class QComboBox;
class QPrinter;
class QPushButton;

namespace ui {
class GridView;
class StatusLabel;
}  // namespace ui

namespace margin {

// "Symbol Wise Margin (Per Lot)": the margin of one lot of each underlying's future for the
// near-month expiry chosen in `expiryList`, in `marginGrid`; printed, or exported to SymbolMargin.xlsx in
// the output folder (sheet "Margin"). The menu "&Options" runs Show on F8 and Print on F12;
// Esc does nothing.
class SpanPerLotWindow : public ui::ReportWindow {
    Q_OBJECT
public:
    explicit SpanPerLotWindow(db::Database& db, QWidget* parent = nullptr);

    QComboBox* expiryList = nullptr;
    ui::GridView* marginGrid = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* exportButton = nullptr;
    ui::StatusLabel* emptyResultLine = nullptr;  // why Show lists nothing; hidden otherwise

    // Show(F8): the table for the chosen expiry, the grid emptied first; while some symbol has
    // no lot size, only a message saying so. A Show that lists nothing says why under the grid
    // (no expiry chosen, or none of the symbols has figures for it).
    void showRows() override;
    // Print(F12): the grid on the printer the user chooses.
    void printGrid();
    // Export to Excel.
    void exportGrid();

    // The printer the grid goes to: shows the print dialog and sets the printer up; false when
    // the user cancels. Tests set it (an empty function restores the dialog).
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void setPrinterChooser(PrinterChooser chooser);

    // The spreadsheet Export writes.
    QString exportPath() const;

protected:
    QList<ui::GridColumn> gridColumns() const override;
    // The rows of the chosen expiry as the grid shows them (none when nothing is chosen).
    ReportRead reportRead() override;

private:
    void loadChoices();
};

}  // namespace margin
