#pragma once

#include <QString>

namespace ui {
class GridModel;
}

// The expiry position window's grid written out with its fixed header rows: the header rows
// (as texts, in bold in the spreadsheet), then every data row, visible columns only. An earlier
// file of the name is replaced; on failure none is left half-written.
namespace scenarios::reportexport {

// RFC 4180 text, CR LF line ends, UTF-8.
QString csvText(const ui::GridModel& grid);
bool writeCsv(const ui::GridModel& grid, const QString& path, QString* error);
// One worksheet "Sheet1": numbers as numbers, dates as dates (dd-mm-yyyy), bold cells bold.
bool writeXlsx(const ui::GridModel& grid, const QString& path, QString* error);

}  // namespace scenarios::reportexport
