#pragma once

#include <QString>
#include <QStringList>

// What the report windows share besides the report itself: how many rows their grid keeps,
// which printer a report goes to, where its text lands and how the site's print command is
// started.
namespace core::report {

// Rows of a report window's grid after `records` records: ten, and one empty row after the
// data from ten records on.
int gridRowCount(int records);
// The same for a grid designed with `designedRows` rows: max(designedRows, records + 1).
int gridRowCount(int records, int designedRows);

// The printer a report is sent to: of the installed printers (in the system's order) the last
// one named exactly "Hewlett-Packard HP-GL/2 Plotter" or "Epson LQ-1070 ESC/P 2"; empty when
// none is installed (the default printer then).
QString chooseReportPrinter(const QStringList& installedPrinters);

// The printer chosen last for a report: the program's printer from then on (empty: the
// system's default).
QString programPrinter();
void setProgramPrinter(const QString& printerName);

// The report text file in the output folder: "report.txt".
QString reportTextPath(const QString& outputFolder);

// Starts the site's print command with the file as its only argument, without a shell and
// without waiting for it. Throws std::runtime_error with the reason when no command is configured
// or it cannot be started.
void startPrintCommand(const QString& command, const QString& file);

}  // namespace core::report
