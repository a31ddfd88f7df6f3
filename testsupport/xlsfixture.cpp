/*
 * Writes .xls workbooks for tests by handing the work to a Python script that uses xlwt.
 * writeXls() describes the sheets as JSON, with cellJson() tagging each cell by kind, and run()
 * feeds that to the script's standard input and collects its error text. xlsWriterMissing() uses
 * the same run() to find out whether the module can be imported.
 */
#include "testsupport/xlsfixture.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <stdexcept>

namespace testsupport {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// Reads the workbook's description (JSON) from its standard input and writes it with xlwt.
const char kWriter[] = R"(
import json, sys, datetime, xlwt
spec = json.load(sys.stdin)
book = xlwt.Workbook()
dates = xlwt.easyxf(num_format_str='dd-mm-yyyy')
for sheet in spec['sheets']:
    ws = book.add_sheet(sheet['name'])
    for r, row in enumerate(sheet['rows']):
        for c, cell in enumerate(row):
            if cell is None:
                continue
            kind, value = cell
            if kind == 'date':
                ws.write(r, c, datetime.datetime.strptime(value, '%Y-%m-%d'), dates)
            else:
                ws.write(r, c, value)
book.save(spec['path'])
)";

QJsonValue cellJson(const QVariant& cell) {
    // The script skips a JSON null, leaving the cell unwritten; the null still holds its place, so
    // later cells keep their columns.
    if (cell.isNull()) return QJsonValue();
    switch (cell.typeId()) {
        case QMetaType::QDate:
            // JSON has no date type, so a date travels as text, such as ["date","2022-07-28"],
            // which the script parses and writes with a date format.
            return QJsonArray{QStringLiteral("date"), cell.toDate().toString(Qt::ISODate)};
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            // Integers pass through a double, which is exact up to 2^53.
            return QJsonArray{QStringLiteral("number"), cell.toDouble()};
        default:
            return QJsonArray{QStringLiteral("text"), cell.toString()};
    }
}

QString run(const QStringList& arguments, const QByteArray& input, int* exitCode) {
    QProcess python;
    python.start(kPython, arguments);
    if (!python.waitForStarted()) {
        *exitCode = -1;
        // The exit code is -1 both here and after a crash, so callers need only compare it with 0.
        return python.errorString();
    }
    python.write(input);
    // Ends the script's input; json.load reads to the end and would otherwise wait forever.
    python.closeWriteChannel();
    // Waits without a time limit.
    python.waitForFinished(-1);
    *exitCode = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
    return QString::fromUtf8(python.readAllStandardError());
}

}  // namespace

QString xlsWriterMissing() {
    // Worked out on the first call and kept for the rest of the program, so Python is started only
    // once for this check. Empty text means the writer can be used.
    static const QString missing = [] {
        int exitCode = 0;
        const QString error = run({QStringLiteral("-c"), QStringLiteral("import xlwt")}, {}, &exitCode);
        if (exitCode == 0) return QString();
        return QStringLiteral("%1 cannot import xlwt (Debian package python3-xlwt): %2")
            .arg(kPython, error.trimmed());
    }();
    return missing;
}

void writeXls(const QString& path, const QList<XlsSheet>& sheets) {
    QJsonArray sheetList;
    for (const XlsSheet& sheet : sheets) {
        QJsonArray rows;
        for (const QVariantList& row : sheet.rows) {
            QJsonArray cells;
            for (const QVariant& cell : row) cells.append(cellJson(cell));
            rows.append(cells);
        }
        sheetList.append(QJsonObject{{QStringLiteral("name"), sheet.name}, {QStringLiteral("rows"), rows}});
    }
    const QJsonObject spec{{QStringLiteral("path"), path}, {QStringLiteral("sheets"), sheetList}};
    int exitCode = 0;
    // The script itself is the -c argument, which leaves standard input free for the workbook's
    // description.
    const QString error = run({QStringLiteral("-c"), QString::fromLatin1(kWriter)},
                              QJsonDocument(spec).toJson(QJsonDocument::Compact), &exitCode);
    // A failure to start, a crash and a Python exception all end here, with the error text in the
    // message.
    if (exitCode != 0) throw std::runtime_error(("writing " + path + ": " + error).toStdString());
}

}  // namespace testsupport
