#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/workbookcontents.h"

// Reading a workbook in a child process: the workbook reading program (brenit-readxls, built
// with the desk and installed beside it) opens the file with the workbook library and writes
// its cells to its standard output; this side waits for it under a time limit, a cap on the
// output and a limit on the memory the child may take, and reads the frames back
// (WorkbookContents). The library reads a damaged or crafted file past its buffers; in the child
// that ends the child, and the desk reports the workbook as unreadable.
namespace core {

class WorkbookChild {
public:
    struct Limits {
        // A workbook of the desk's size (thousands of rows) reads in well under a second; a
        // minute leaves room for a large one on a loaded machine, and ends a child that a
        // crafted file keeps busy.
        int milliseconds = 60'000;
        // About six million numeric cells (a cell takes about 20 bytes in the frames), many
        // times the largest sheet the desk imports, while keeping what the desk holds in memory
        // for one workbook to a few hundred megabytes.
        qint64 outputBytes = qint64{128} << 20;
        // The memory the child may take: its address space, set before the program starts. The
        // library holds a table of every cell up to a sheet's last one, 16 bytes each: a sheet of
        // the desk's size takes a few megabytes, while a small crafted file whose one cell is the
        // last of a sheet (row 65536, column 256) asks 256 MB for that sheet alone, and as much
        // again for each further sheet. 192 MB leave room for ten million cells.
        qint64 memoryBytes = qint64{192} << 20;
    };

    enum class Status {
        Read,         // contents holds the workbook
        NotStarted,   // the program is missing or does not start
        Failed,       // the program crashed, was killed or ended with an error
        TimedOut,     // still running at the time limit: killed
        TooLarge,     // more output than the cap: killed
        OutOfMemory,  // the workbook needs more memory than the limit
        Malformed,    // output that does not read as frames
    };

    struct Result {
        Status status = Status::NotStarted;
        std::optional<WorkbookContents> contents;
    };

    // The workbook reading program: the one beside this program, else the one of the build tree
    // this program was built in (test and benchmark programs run from there); empty when
    // neither exists.
    static QString program();

    // Runs `program` with `arguments` (the workbook's path last; never through a shell) and reads
    // its output within the limits.
    static Result read(const QString& program, const QStringList& arguments, const Limits& limits);
    // The workbook at `path` read by program() within the default limits.
    static Result read(const QString& path) { return read(program(), {path}, Limits{}); }
};

}  // namespace core
