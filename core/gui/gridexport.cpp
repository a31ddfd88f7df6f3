/*
 * Writes a grid out as comma-separated text, as an .xlsx workbook or as HTML for printing. All
 * three forms use visibleColumns, isExported and headerLines, so they agree on which columns, rows
 * and header lines go out. The export overloads taking a GridModel fetch its contents and pass
 * them on without progress; those taking GridContents do the work. Finished files are put in place
 * through QSaveFile, so an earlier copy stays until the new one is complete. A failed write leaves
 * through fail() as an exception.
 */
#include "core/gui/gridexport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextDocument>

#include <xlsxwriter.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/base/rounding.h"

using ui::GridColumn;
using ui::GridContents;
using ui::GridKind;
using ui::GridModel;

namespace {

// Gives the model's column numbers without the hidden ones. The position in this list is the
// output column: with column 1 of three hidden the list is 0, 2, so model column 2 is written
// second. In the code below i is mostly the position and c the model's number; the two must not be
// mixed.
QList<int> visibleColumns(const GridContents& grid) {
    QList<int> columns;
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (!grid.column(c).hidden) columns.append(c);
    }
    return columns;
}

// Whether a row is exported: a row whose visible cells are all empty is left out.
bool isExported(const GridContents& grid, int row, const QList<int>& columns) {
    // A cell is empty only when its value is null, so a figure of 0 keeps its row. With no visible
    // column there is nothing to test and no row is exported.
    return std::any_of(columns.cbegin(), columns.cend(), [&](int c) { return !grid.value(row, c).isNull(); });
}

// Tells the progress every so many rows written.
constexpr int kRowsBetweenCounts = 1000;

// The header lines: the grid's fixed header rows when it has them, else its captions.
QList<QStringList> headerLines(const GridContents& grid, const QList<int>& columns) {
    // Each line gets one text per entry of `columns`, in the same order; writeCsv relies on this
    // when it picks header texts by position.
    QList<QStringList> lines;
    if (grid.headerRowCount() == 0) {
        QStringList captions;
        for (int c : columns) captions.append(grid.column(c).caption);
        lines.append(captions);
        return lines;
    }
    for (int h = 0; h < grid.headerRowCount(); ++h) {
        QStringList texts;
        for (int c : columns) texts.append(grid.headerText(h, c));
        lines.append(texts);
    }
    return lines;
}

// A failed export: its reason, as the error box shows it.
[[noreturn]] void fail(const QString& reason) {
    // The reason travels as UTF-8, which is how functions::ShowError reads what() back.
    throw std::runtime_error(reason.toStdString());
}

// The spreadsheet number format of a figure column: its decimals, and red for negatives where
// the grid shows them in red.
QByteArray numberFormat(const GridColumn& column) {
    QByteArray format;
    // A figure kept as it is but shown rounded is written whole, in the format it is shown in.
    const int places = column.kind == GridKind::Number ? column.shownPlaces() : column.decimals;
    // Two decimals give "0.00", none or an integer column "0". A negative number of decimals means
    // no fixed count, hence "General".
    if (column.kind == GridKind::Integer || places == 0) {
        format = "0";
    } else if (places > 0) {
        format = "0." + QByteArray(places, '0');
    } else {
        format = "General";
    }
    // The spreadsheet groups by the reader's own settings.
    if (column.grouped && column.kind == GridKind::Number && places >= 0) format = "#,##" + format;
    // Comes after the grouping so that both halves carry it: two grouped decimals give
    // "#,##0.00;[Red]-#,##0.00". A separate part for negatives drops the automatic sign, so the
    // minus is written out.
    if (column.negativesRed) format += ";[Red]-" + format;
    return format;
}

}  // namespace

namespace gridexport {

QString xlsxFileName(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return fileName;
    // Only the missing letter is added, in the case of the last one; otherwise "Userid.xls" would
    // end up as "Userid.xls.xlsx".
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) {
        return fileName + (fileName.back().isUpper() ? QLatin1Char('X') : QLatin1Char('x'));
    }
    return fileName + QStringLiteral(".xlsx");
}

// --- comma-separated text ------------------------------------------------------------------

QString csvField(const QString& text) {
    static const QString special = QStringLiteral(",\"\r\n");
    const bool quote = std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return special.contains(ch); });
    if (!quote) return text;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too: 5" pipe becomes "5"" pipe".
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

namespace {

// Writes the grid as comma-separated text to `out`, `flush` handed the text written every so often
// (and once at the end), so that a grid of many rows is never held as one text.
template <class Flush>
void writeCsv(const GridContents& grid, core::Progress& progress, QString& out, Flush flush) {
    constexpr qsizetype kFlushedAt = 1 << 20;
    const QList<int> columns = visibleColumns(grid);
    const auto line = [&](const auto& fieldOf) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0) out += QLatin1Char(',');
            out += csvField(fieldOf(columns[i], i));
        }
        out += QStringLiteral("\r\n");
        // Flushing only after a whole line never cuts a character in two, so the pieces can be
        // turned into UTF-8 one by one. The limit counts UTF-16 units and may be passed by the
        // length of one line.
        if (out.size() >= kFlushedAt) flush();
    };
    for (const QStringList& header : headerLines(grid, columns)) line([&](int, int i) { return header[i]; });
    const int count = grid.rowCount();
    for (int r = 0; r < count; ++r) {
        if (r % kRowsBetweenCounts == 0) progress.setValue(r, count);
        if (isExported(grid, r, columns)) line([&](int c, int) { return grid.plainText(r, c); });
    }
    // Hands over what is left below the limit; without it the end of the text, or the whole of a
    // small grid, would be missing from the file.
    flush();
    progress.setValue(count, count);
}

}  // namespace

QString csvText(const GridModel& grid) {
    QString out;
    // The flush does nothing here, so the whole text gathers in `out`. The pointer that contents()
    // returns lives until the end of the statement, which keeps the contents valid during the
    // call.
    writeCsv(*grid.contents(), core::Progress::none(), out, [] {});
    return out;
}

void exportCsv(const GridModel& grid, const QString& path) {
    exportCsv(*grid.contents(), path, core::Progress::none());
}

void exportCsv(const GridContents& grid, const QString& path, core::Progress& progress) {
    progress.setStatus(QStringLiteral("Writing ") + QFileInfo(path).fileName());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
    QString text;
    bool written = true;
    writeCsv(grid, progress, text, [&] {
        const QByteArray bytes = text.toUtf8();
        // Once a write falls short, `written` stays false and later pieces are dropped, though the
        // grid is still walked to its end. Clearing the text each time keeps memory to about one
        // piece.
        written = written && file.write(bytes) == bytes.size();
        text.clear();
    });
    if (!written || !file.commit()) {
        // Read before cancelWriting, which sets an error text of its own and would hide the real
        // reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
}

// --- spreadsheet ---------------------------------------------------------------------------

namespace {

// Writes the workbook into `target` (a scratch file); throws with the reason on failure.
void writeWorkbook(const GridContents& grid, const QString& target, const QString& sheetName,
                   core::Progress& progress) {
    const QByteArray fileName = QFile::encodeName(target);
    const QByteArray sheet = (sheetName.isEmpty() ? QStringLiteral("Sheet1") : sheetName).toUtf8();
    lxw_workbook* book = workbook_new(fileName.constData());
    if (book == nullptr) fail(QStringLiteral("Cannot start a workbook"));
    // Spreadsheet sheet names have limits, such as 31 characters, so the name is tested before a
    // sheet is made with it.
    lxw_error failure = workbook_validate_sheet_name(book, sheet.constData());
    if (failure != LXW_NO_ERROR) {
        lxw_workbook_free(book);  // nothing has been written yet
        fail(QString::fromUtf8(lxw_strerror(failure)));
    }
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet.constData());

    const QList<int> columns = visibleColumns(grid);
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    std::vector<lxw_format*> formats;
    std::vector<lxw_format*> boldFormats(columns.size(), nullptr);  // made when a bold cell needs one
    for (int c : columns) {
        const GridColumn& column = grid.column(c);
        lxw_format* format = nullptr;
        if (column.kind == GridKind::Number || column.kind == GridKind::Integer) {
            format = workbook_add_format(book);
            format_set_num_format(format, numberFormat(column).constData());
        } else if (column.kind == GridKind::Date) {
            format = workbook_add_format(book);
            format_set_num_format(format, "dd-mm-yyyy");
        }
        formats.push_back(format);
    }

    // A bold cell's format: its column's, in bold.
    auto formatOf = [&](int i, bool bold) {
        if (!bold) return formats[i];
        // Built at the column's first bold cell and used again for the later ones. The number
        // format has to be set anew, since a cell takes one format and cannot combine two.
        if (boldFormats[i] == nullptr) {
            boldFormats[i] = workbook_add_format(book);
            format_set_bold(boldFormats[i]);
            const GridColumn& column = grid.column(columns[i]);
            if (column.kind == GridKind::Number || column.kind == GridKind::Integer) {
                format_set_num_format(boldFormats[i], numberFormat(column).constData());
            } else if (column.kind == GridKind::Date) {
                format_set_num_format(boldFormats[i], "dd-mm-yyyy");
            }
        }
        return boldFormats[i];
    };
    // Keeps the first error only. Later calls still run, so a failed cell does not stop the code
    // from reaching workbook_close, which frees the workbook.
    auto keep = [&failure](lxw_error result) {
        if (failure == LXW_NO_ERROR) failure = result;
    };
    for (int i = 0; i < columns.size(); ++i) {
        const auto x = lxw_col_t(i);
        keep(worksheet_set_column_pixels(ws, x, x, std::max(grid.column(columns[i]).width, 0), nullptr));
    }
    lxw_row_t y = 0;
    for (const QStringList& line : headerLines(grid, columns)) {
        for (int i = 0; i < line.size(); ++i)
            keep(worksheet_write_string(ws, y, lxw_col_t(i), line[i].toUtf8().constData(), header));
        ++y;
    }
    worksheet_freeze_panes(ws, y, 0);

    const int count = grid.rowCount();
    for (int r = 0; r < count; ++r) {
        if (r % kRowsBetweenCounts == 0) progress.setValue(r, count);
        // The sheet row y moves on only for exported rows, so a skipped row leaves no gap: if row
        // 1 of rows 0 to 2 is empty, row 2 lands directly under row 0.
        if (!isExported(grid, r, columns)) continue;
        for (int i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            const GridColumn& column = grid.column(c);
            const QVariant value = grid.value(r, c);
            const auto x = lxw_col_t(i);
            if (value.isNull()) continue;
            const bool bold = grid.style(r, c).bold;
            switch (column.kind) {
                case GridKind::Number: {
                    // The figure as shown: rounded to the column's decimals.
                    const double v = column.decimals >= 0
                                         ? core::roundHalfAway(value.toDouble(), column.decimals)
                                         : value.toDouble();
                    keep(worksheet_write_number(ws, y, x, v, formatOf(i, bold)));
                    break;
                }
                case GridKind::Integer:
                    keep(worksheet_write_number(ws, y, x, double(value.toLongLong()), formatOf(i, bold)));
                    break;
                case GridKind::Date: {
                    const QDate d = value.toDate();
                    // Spreadsheet dates start at 1900, so an earlier date is written as the text
                    // the grid shows. An invalid QDate has year 0 and goes the same way.
                    if (d.year() >= 1900) {
                        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0.0};
                        keep(worksheet_write_datetime(ws, y, x, &when, formatOf(i, bold)));
                    } else {
                        keep(worksheet_write_string(ws, y, x, grid.text(r, c).toUtf8().constData(),
                                                    bold ? formatOf(i, true) : nullptr));
                    }
                    break;
                }
                case GridKind::Check:
                    keep(worksheet_write_boolean(ws, y, x, value.toBool() ? 1 : 0, formatOf(i, bold)));
                    break;
                case GridKind::Text:
                    keep(worksheet_write_string(ws, y, x, grid.text(r, c).toUtf8().constData(),
                                                formatOf(i, bold)));
                    break;
            }
        }
        ++y;
    }

    progress.setValue(count, count);
    keep(workbook_close(book));  // writes the file and frees the workbook
    if (failure != LXW_NO_ERROR) fail(QString::fromUtf8(lxw_strerror(failure)));
}

}  // namespace

void exportXlsx(const GridModel& grid, const QString& path, const QString& sheetName) {
    exportXlsx(*grid.contents(), path, sheetName, core::Progress::none());
}

void exportXlsx(const GridContents& grid, const QString& path, const QString& sheetName,
                core::Progress& progress) {
    progress.setStatus(QStringLiteral("Writing ") + QFileInfo(path).fileName());
    // The workbook is built in a scratch file and then put in place as a whole, so a failed
    // export neither leaves a broken file nor destroys an earlier one.
    QTemporaryFile scratch;
    // Opening creates the file and settles its name; it is closed again because the library opens
    // it by that name. The QTemporaryFile object deletes it on leaving the function, also after a
    // throw.
    if (!scratch.open()) fail(scratch.errorString());
    scratch.close();
    writeWorkbook(grid, scratch.fileName(), sheetName, progress);
    QFile built(scratch.fileName());
    QSaveFile file(path);
    if (!built.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly))
        fail(built.isOpen() ? file.errorString() : built.errorString());
    const QByteArray bytes = built.readAll();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
}

// --- printing ------------------------------------------------------------------------------

QString gridHtml(const GridModel& model, const QString& title) {
    // Holds the contents for the whole function, because `grid` is only a reference into them.
    const std::shared_ptr<const GridContents> contents = model.contents();
    const GridContents& grid = *contents;
    const QList<int> columns = visibleColumns(grid);
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    if (!title.isEmpty()) html += QStringLiteral("<h3>%1</h3>").arg(title.toHtmlEscaped());
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    html += QStringLiteral("<thead>");
    for (const QStringList& line : headerLines(grid, columns)) {
        html += QStringLiteral("<tr>");
        for (const QString& text : line) html += QStringLiteral("<th>%1</th>").arg(text.toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</thead><tbody>");
    for (int r = 0; r < grid.rowCount(); ++r) {
        if (!isExported(grid, r, columns)) continue;
        html += QStringLiteral("<tr>");
        for (int c : columns) {
            const Qt::Alignment align = GridModel::defaultAlignment(grid.column(c));
            QString attributes;
            // An alignment is a set of flags and may hold a vertical part too, so single bits are
            // tested rather than the whole value.
            if (align & Qt::AlignRight) {
                attributes += QStringLiteral(" align=\"right\"");
            } else if (align & Qt::AlignHCenter) {
                attributes += QStringLiteral(" align=\"center\"");
            }
            const ui::GridCellStyle style = grid.style(r, c);
            if (style.background.isValid()) {
                attributes += QStringLiteral(" bgcolor=\"%1\"").arg(style.background.name());
            }
            // The text is escaped before any tag is put around it, so a cell holding "A < B"
            // prints as it stands and is not read as markup.
            QString content = grid.text(r, c).toHtmlEscaped();
            const QColor colour = grid.foreground(r, c);
            if (colour.isValid()) {
                content = QStringLiteral("<font color=\"%1\">%2</font>").arg(colour.name(), content);
            }
            if (style.bold) content = QStringLiteral("<b>%1</b>").arg(content);
            html += QStringLiteral("<td%1>%2</td>").arg(attributes, content);
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table></body></html>");
    return html;
}

void printGrid(const GridModel& grid, QPagedPaintDevice* printer, const QString& title) {
    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(8);
    document.setDefaultFont(font);
    document.setHtml(gridHtml(grid, title));
    document.print(printer);
}

core::Outcome exportChosenXlsx(const QString& chosen, const GridModel& grid, const QString& folder,
                               const QString& sheetName) {
    return exportChosenXlsx(chosen, *grid.contents(), folder, sheetName, core::Progress::none());
}

core::Outcome exportChosenXlsx(const QString& chosen, const GridContents& grid, const QString& folder,
                               const QString& sheetName, core::Progress& progress) {
    core::Outcome outcome;
    if (chosen.isEmpty()) {
        outcome.addMessage(QStringLiteral("Enter Filename to Export"), QStringLiteral("Validate"),
                           msg::Icon::Information);
        return outcome;
    }
    // filePath leaves an absolute name alone and puts a relative one under `folder`: "bhav.xls"
    // with the folder "/out" is written as "/out/bhav.xlsx". A failed export throws from here, so
    // the success message and the changed flag are set only after a complete write.
    exportXlsx(grid, xlsxFileName(QDir(folder).filePath(chosen)), sheetName, progress);
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("File Exported Successfully"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace gridexport
