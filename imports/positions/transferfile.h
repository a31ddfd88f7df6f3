#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/base/outcome.h"
#include "core/db/database.h"

// The text files that carry rows from one database to another (BF positions, the client
// master): one row a line, fields separated by commas without quoting, Windows-1252 text.
namespace positions::transfer {

// The name an export writes: the typed name when it ends in ".txt" (in exactly that case), else
// the typed name with ".txt" appended ("pos" gives "pos.txt", "POS.TXT" gives "POS.TXT.txt").
QString exportFileName(const QString& typed);

// Lines written in Windows-1252, each ended by CRLF. The file takes the place of one of the same
// name only at commit(), once every line is written: an export that fails leaves the old file as
// it was. Throws std::runtime_error naming the file when it cannot be written.
class LineWriter {
public:
    explicit LineWriter(const QString& path);
    ~LineWriter();
    void write(const QString& line);
    void commit();

private:
    QString path_;
    std::unique_ptr<QSaveFile> file_;
};

// A line of a transfer file, its fields decoded as they stand.
struct FileLine {
    qint64 number = 0;
    QStringList fields;
};

// Whether a file of no line is one to import (nothing in it) or refused.
enum class EmptyFile { Refused, Taken };

// Every line of a finished file that is not blank, each with at least `fields` fields (more
// are ignored). A file that is missing or unreadable, one that holds no line unless `empty`
// takes it, a line too short, too long or holding a control character throws std::runtime_error
// naming the file and the line.
std::vector<FileLine> readLines(const QString& path, int fields, EmptyFile empty = EmptyFile::Refused);

// The other database of a transfer, on the link profile typed in the window (logged in as
// "internal" unless the profile names a login). When it cannot be used: none, and `outcome` holds
// the one "Error" message naming the profile and the reason.
std::unique_ptr<db::Database> connectOtherDatabase(const QString& settingsFile, const QString& profile,
                                                   core::Outcome& outcome);

// "Line 3, field 6 (TRN_QTY): ..." for a value that cannot be taken.
QString fieldProblem(const FileLine& line, int field, const QString& column, const QString& what);

}  // namespace positions::transfer
