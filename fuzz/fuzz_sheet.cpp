// Fuzz program of the workbook reading's frames: the input is what the workbook reading program
// writes to its standard output, read back as the desk reads it. The workbook library itself
// runs in that program's process, where a fault on a crafted file ends the child only; what
// runs in the desk is this reading of the frames, so it must take any bytes: refuse them or
// give sheets and cells that agree with themselves.
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/workbookcontents.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_sheet: %s\n", what);
    std::abort();
}

// The cells read of each sheet: frames may claim a sheet of 2^31 rows of 65536 columns.
constexpr int kRows = 200;
constexpr int kColumns = 40;

void checkCell(const core::SheetCell& cell) {
    using Kind = core::SheetCell::Kind;
    if (cell.kind == Kind::Empty) check(cell.text.isEmpty(), "an empty cell with text");
    if (cell.kind == Kind::Text) check(!cell.text.isEmpty(), "a text cell without text");
    if (cell.kind == Kind::Number && !cell.number.isNull())
        check(cell.text == QString::fromStdString(cell.number.toShortString()), "a number shown otherwise");
    if (cell.kind != Kind::Number) check(cell.number.isNull(), "a number in a cell of another kind");
    if (cell.kind == Kind::Date || cell.kind == Kind::DateTime) {
        if (cell.date.isValid())
            check(cell.text.startsWith(cell.date.toString(Qt::ISODate)), "a date shown otherwise");
    } else {
        check(!cell.date.isValid(), "a date in a cell of another kind");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray frames(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<core::WorkbookContents> contents = core::WorkbookContents::fromFrames(frames);
    if (!contents) return 0;
    check(contents->refusal() == core::WorkbookContents::Refusal::None || contents->sheets().empty(),
          "a refused file with sheets");
    for (const core::WorkbookSheet& sheet : contents->sheets()) {
        check(sheet.rows >= 0 && sheet.columns >= 0 && sheet.columns <= 0xffff, "impossible dimensions");
        check(sheet.readable || (sheet.rows == 0 && sheet.columns == 0 && sheet.cells.empty()),
              "an unreadable sheet with rows, columns or cells");
        std::uint64_t previous = 0;
        for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
            const std::uint64_t key = sheet.cells[i].first;
            check(i == 0 || key > previous, "cells out of order");
            previous = key;
            check((key >> 16) < static_cast<std::uint64_t>(sheet.rows) &&
                      (key & 0xffff) < static_cast<std::uint64_t>(sheet.columns),
                  "a cell outside its sheet");
            check(sheet.cells[i].second > 0 && sheet.cells[i].second < frames.size(),
                  "a cell outside the frames");
            if (i < 64)
                checkCell(contents->cell(sheet, static_cast<int>(key >> 16), static_cast<int>(key & 0xffff)));
        }
        for (int row = 0; row < std::min(sheet.rows, kRows); ++row)
            for (int column = 0; column < std::min(sheet.columns + 1, kColumns); ++column)
                checkCell(contents->cell(sheet, row, column));
        check(contents->cell(sheet, -1, 0).isEmpty() && contents->cell(sheet, 0, -1).isEmpty() &&
                  contents->cell(sheet, sheet.rows, 0).isEmpty(),
              "a cell outside the sheet");
    }
    return 0;
}
