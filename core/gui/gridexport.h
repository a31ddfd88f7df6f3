#pragma once

#include <QString>

#include "core/base/outcome.h"
#include "core/base/progress.h"
#include "core/gui/gridmodel.h"

class QPagedPaintDevice;

// A grid's contents written out: as a spreadsheet (.xlsx), as comma-separated text, or printed.
// Every export takes the grid as it is shown: the visible columns (never a hidden key column)
// with their captions as the first row, then the rows in their current order, leaving out
// rows whose visible cells are all empty (the blank rows a filled grid keeps at its end).
// A grid with fixed header rows (GridModel::setHeaderRowCount) has them written, one line
// each, in place of the caption row. Cell texts are those the grid shows, except that comma-separated
// text writes figures without their digit grouping (a file a program reads keeps plain numbers).
namespace gridexport {

// The name of a spreadsheet export whose name ends in ".xls": the same name with ".xlsx"
// ("REPORT.XLS" -> "REPORT.XLSX", "Userid.xls" -> "Userid.xlsx"); a name ending in ".xlsx"
// stays; any other name gets ".xlsx" added.
QString xlsxFileName(const QString& fileName);

// RFC 4180 text: fields holding a comma, a double quote or a line break are enclosed in double
// quotes, with double quotes doubled; every line ends with CR LF.
QString csvText(const ui::GridModel& grid);
// One field of such text: as it is, or enclosed in double quotes (doubled inside) when it holds
// a comma, a double quote or a line break.
QString csvField(const QString& text);
// Writes csvText as UTF-8, replacing the file as a whole (never half-written). A file that
// cannot be written throws std::runtime_error with the reason.
void exportCsv(const ui::GridModel& grid, const QString& path);
// The same from a grid's contents taken before (GridModel::contents), on any thread, the rows
// written told to `progress` as they go; the text is written as it is made, never held whole.
void exportCsv(const ui::GridContents& grid, const QString& path, core::Progress& progress);

// One worksheet (named "Sheet1" when no name is given): captions (or header rows) in bold and
// kept in view, numbers as numbers with the column's decimals (negatives in red where the grid
// shows them so), dates as dates (dd-mm-yyyy), check boxes as TRUE/FALSE, the rest as text;
// a cell the grid shows in bold is bold. An earlier file is replaced; on failure no file is
// left behind and std::runtime_error is thrown with the reason.
void exportXlsx(const ui::GridModel& grid, const QString& path, const QString& sheetName = {});
// The same from a grid's contents taken before, on any thread, the rows written told to `progress`.
void exportXlsx(const ui::GridContents& grid, const QString& path, const QString& sheetName,
                core::Progress& progress);

// A window's "Export to Excel": writes the grid to the spreadsheet named in the save dialog,
// one sheet of that name (".xlsx" made sure of; a name without a folder goes into `folder`),
// then "File Exported Successfully" (title "Message"). No name (the dialog cancelled): "Enter
// Filename to Export" (title "Validate") and nothing written. The messages come back in the
// outcome; a failing write throws with its reason, for the window's short work to show as one
// "Error" message.
core::Outcome exportChosenXlsx(const QString& chosen, const ui::GridModel& grid, const QString& folder,
                               const QString& sheetName);
// The same from a grid's contents taken before, on any thread, the rows written told to `progress`.
core::Outcome exportChosenXlsx(const QString& chosen, const ui::GridContents& grid, const QString& folder,
                               const QString& sheetName, core::Progress& progress);

// The grid as an HTML table for printing: the title (when given) above, captions as the header
// row (repeated on every page), numbers right-aligned, each cell in its shown colour.
QString gridHtml(const ui::GridModel& grid, const QString& title = {});
// Prints gridHtml on the printer (which the caller has chosen and set up: a QPrinter, or a
// QPdfWriter).
void printGrid(const ui::GridModel& grid, QPagedPaintDevice* printer, const QString& title = {});

}  // namespace gridexport
