/*
 * Turns a grid's visible columns into comma-separated text or a one-sheet workbook. Both forms put
 * the header rows first and the data rows after them, and both go through the same list of visible
 * column indexes, so a column's place in the output can differ from its place in the grid. The two
 * file writers fill a temporary file and give it the target's name only at the end. They report
 * failure by returning false, with a message if the caller passed a string for it.
 */
#include "scenarios/ui/reportexport.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <vector>

#include "core/gui/gridmodel.h"

namespace scenarios::reportexport {

using ui::GridKind;
using ui::GridModel;

namespace {

// Holds grid indexes, not output positions: with column 1 of four hidden the list is 0, 2, 3, and
// grid column 2 lands in output column 1.
QList<int> visibleColumns(const GridModel& grid) {
    QList<int> columns;
    for (int c = 0; c < grid.columnCount(); ++c)
        if (!grid.column(c).hidden) columns << c;
    return columns;
}

// Quotes only a field whose comma, quote or line break would otherwise be read as structure: a,"b"
// becomes "a,""b""".
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

QString csvText(const GridModel& grid) {
    const QList<int> columns = visibleColumns(grid);
    QString text;
    // The caller passes in how a cell is read, so header and data rows share the quoting and the
    // line end, which the last row gets as well.
    auto line = [&](auto cell) {
        QStringList fields;
        for (int c : columns) fields << csvField(cell(c));
        text += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    };
    for (int h = 0; h < grid.headerRowCount(); ++h) line([&](int c) { return grid.headerText(h, c); });
    for (int r = 0; r < grid.rowCount(); ++r) line([&](int c) { return grid.text(r, c); });
    return text;
}

bool writeCsv(const GridModel& grid, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    const QByteArray bytes = csvText(grid).toUtf8();
    // A short write skips commit(), which leaves an earlier file at the path as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool writeXlsx(const GridModel& grid, const QString& path, QString* error) {
    // The workbook is written beside the target and moved over it once complete.
    const QFileInfo target(path);
    // Being in the target's own directory keeps the final rename within one file system.
    QTemporaryFile scratch(target.absoluteDir().filePath(QStringLiteral("REPORT-XXXXXX.xlsx")));
    if (!scratch.open()) {
        setError(error, scratch.errorString());
        return false;
    }
    // Only the reserved name is needed from here on, as the library opens the path itself.
    // Auto-remove stays on, so each early return below deletes the scratch file.
    scratch.close();
    const QByteArray scratchName = QFile::encodeName(scratch.fileName());
    lxw_workbook* book = workbook_new(scratchName.constData());
    if (book == nullptr) {
        setError(error, QStringLiteral("Cannot start a workbook"));
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(book, "Sheet1");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd-mm-yyyy");
    lxw_format* boldDate = workbook_add_format(book);
    format_set_num_format(boldDate, "dd-mm-yyyy");
    format_set_bold(boldDate);

    lxw_error failure = LXW_NO_ERROR;
    // Keeps the first error, so that a later success or a follow-on error does not hide the cause.
    auto keep = [&failure](lxw_error result) {
        if (failure == LXW_NO_ERROR) failure = result;
    };
    const QList<int> columns = visibleColumns(grid);
    lxw_row_t y = 0;
    // y runs on into the data loop: with 2 header rows, grid row 0 goes to sheet row 2.
    for (int h = 0; h < grid.headerRowCount(); ++h, ++y)
        for (int i = 0; i < columns.size(); ++i) {
            const QString text = grid.headerText(h, columns[i]);
            if (!text.isEmpty())
                keep(worksheet_write_string(ws, y, lxw_col_t(i), text.toUtf8().constData(), bold));
        }
    if (grid.headerRowCount() > 0) worksheet_freeze_panes(ws, lxw_row_t(grid.headerRowCount()), 0);
    for (int r = 0; r < grid.rowCount(); ++r, ++y) {
        for (int i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            const QVariant value = grid.value(r, c);
            // A null value leaves the cell unwritten, but its row and column still take their
            // place.
            if (value.isNull()) continue;
            const bool strong = grid.style(r, c).bold;
            const auto x = lxw_col_t(i);
            const GridKind kind = grid.column(c).kind;
            // The value's form follows the column's kind, not the type in the variant. A date
            // before 1900 goes out as text, since spreadsheet date serials begin there, and so
            // does an invalid date, whose year() is 0.
            if (kind == GridKind::Number || kind == GridKind::Integer) {
                keep(worksheet_write_number(ws, y, x, value.toDouble(), strong ? bold : nullptr));
            } else if (kind == GridKind::Date && value.toDate().year() >= 1900) {
                const QDate d = value.toDate();
                lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0.0};
                keep(worksheet_write_datetime(ws, y, x, &when, strong ? boldDate : date));
            } else {
                keep(worksheet_write_string(ws, y, x, grid.text(r, c).toUtf8().constData(),
                                            strong ? bold : nullptr));
            }
        }
    }
    // Closing writes the file and frees the workbook, so it must run even after a failed cell
    // write.
    keep(workbook_close(book));
    if (failure != LXW_NO_ERROR) {
        setError(error, QString::fromUtf8(lxw_strerror(failure)));
        return false;
    }
    // Replace the earlier file only now that the new one is complete.
    if (QFile::exists(path) && !QFile::remove(path)) {
        setError(error, QStringLiteral("Cannot replace %1").arg(path));
        return false;
    }
    // QFile::rename does not overwrite, which is why an existing target had to be removed first.
    if (!QFile::rename(scratch.fileName(), path)) {
        setError(error, QStringLiteral("Cannot write %1").arg(path));
        return false;
    }
    // The scratch name is gone after the move, so the destructor has nothing left to delete.
    scratch.setAutoRemove(false);
    return true;
}

}  // namespace scenarios::reportexport
