/*
 * Sizes report grids, picks a printer by name and passes a report file to an external command.
 * Picking a printer only returns its name; programPrinter() gives it back only after
 * setProgramPrinter() has stored it, in memory for this process.
 */
#include "core/report/printing.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

namespace core::report {

namespace {
// Returns a reference to one static string, so the setter's assignment is what the getter later
// reads.
QString& printerSlot() {
    static QString name;
    return name;
}
}  // namespace

int gridRowCount(int records) {
    return gridRowCount(records, 10);
}

int gridRowCount(int records, int designedRows) {
    // With 10 designed rows, 9 records give 10 rows and 10 records give 11.
    return std::max(designedRows, records + 1);
}

QString chooseReportPrinter(const QStringList& installedPrinters) {
    QString chosen;
    // The whole list is read: of several matches the one listed last wins.
    for (const QString& name : installedPrinters)
        if (name == QLatin1String("Hewlett-Packard HP-GL/2 Plotter") ||
            name == QLatin1String("Epson LQ-1070 ESC/P 2"))
            chosen = name;
    return chosen;
}

QString programPrinter() {
    return printerSlot();
}

void setProgramPrinter(const QString& printerName) {
    printerSlot() = printerName;
}

QString reportTextPath(const QString& outputFolder) {
    return QDir(outputFolder).filePath(QStringLiteral("report.txt"));
}

void startPrintCommand(const QString& command, const QString& file) {
    if (command.trimmed().isEmpty())
        throw std::runtime_error("No print command is set (paths/printCommand in the settings file).");
    QProcess process;
    process.setProgram(command);
    // A single list element, so a path with blanks stays one argument.
    process.setArguments({QDir::toNativeSeparators(file)});
    process.setWorkingDirectory(QFileInfo(file).absolutePath());
    // Success means only that the command started; its exit code is never seen here.
    if (!process.startDetached())
        throw std::runtime_error(QStringLiteral("The print command %1 could not be started: %2")
                                     .arg(command, process.errorString())
                                     .toStdString());
}

}  // namespace core::report
