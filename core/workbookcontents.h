#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/sheetreader.h"

// The sheets and cells of a workbook as the workbook reading program (core/readxls) writes them,
// read back by the desk. The frames are the only thing the desk takes from that process, so
// they are checked in full before anything is used: any fault in them makes the whole output
// unreadable, never a partly read workbook.
//
// The frames: the four bytes "XLC1", then frames of a tag (1 byte), the length of the payload
// (4 bytes, little-endian) and the payload, the last one 'Z' (empty) with nothing after it.
// - 'F': the file is refused, the payload "w" (no workbook that can be read) or "p" (protected
//   by a password); only 'Z' may follow.
// - 'S': a sheet, in the workbook's order: readable (1 byte, 0 or 1), rows (4 bytes), columns
//   (2 bytes), its name in UTF-8. An unreadable sheet has no rows, columns or cells.
// - 'C': a cell of the last sheet: row (4 bytes), column (2 bytes), kind (1 byte) and value. The
//   kinds: 'i' a whole number and 'd' a binary floating-point number, each in 8 bytes; 't' a
//   text, 'D' a date (yyyy-MM-dd), 'T' a date and time, 'h' a time, each its UTF-8 text. Cells
//   lie inside their sheet, row by row and column by column, each at most once; empty cells are
//   left out.
namespace core {

struct WorkbookSheet {
    QString name;
    bool readable = false;
    int rows = 0;
    int columns = 0;
    // The sheet's cells in order: (row << 16 | column, where the cell's kind byte lies in the frames).
    std::vector<std::pair<std::uint64_t, qsizetype>> cells;
};

class WorkbookContents {
public:
    enum class Refusal { None, NotWorkbook, Password };

    // The workbook the frames hold; nothing when they are incomplete or do not read as above.
    static std::optional<WorkbookContents> fromFrames(QByteArray frames);

    Refusal refusal() const { return refusal_; }
    const std::vector<WorkbookSheet>& sheets() const { return sheets_; }
    // A cell of one of sheets() (rows and columns from 0): an empty cell where the sheet has none.
    SheetCell cell(const WorkbookSheet& sheet, int row, int column) const;

private:
    QByteArray frames_;
    Refusal refusal_ = Refusal::None;
    std::vector<WorkbookSheet> sheets_;
};

}  // namespace core
