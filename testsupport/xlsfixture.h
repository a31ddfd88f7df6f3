#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Small .xls workbooks written at test time by Debian's python3-xlwt, run as /usr/bin/python3 (the
// interpreter the package installs into).
namespace testsupport {

// One worksheet: its name and its rows, each a list of cells. A cell is a QString (text), an
// int or a double (a number), a QDate (a date cell shown as dd-mm-yyyy) or a null QVariant (left
// empty).
struct XlsSheet {
    QString name;
    QList<QVariantList> rows;
};

// Empty when workbooks can be written; else why not (for GTEST_SKIP).
QString xlsWriterMissing();

// Writes the sheets, in order, as the workbook `path`. Throws std::runtime_error with the
// writer's message when it fails.
void writeXls(const QString& path, const QList<XlsSheet>& sheets);

}  // namespace testsupport

// Skips the test, saying why, when no workbook can be written here.
#define BRENIT_REQUIRE_XLS_WRITER()                                    \
    do {                                                               \
        const QString missing = ::testsupport::xlsWriterMissing();     \
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString(); \
    } while (false)
