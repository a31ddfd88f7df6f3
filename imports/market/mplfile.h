#pragma once

#include <QString>
#include <vector>

#include "core/base/decimal.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// The clearing corporation's market-wide position limit file: comma-separated text (Windows-1252,
// lines ending in LF, CRLF or a CR alone, complete when read), no quoting. Line 1 is a heading,
// skipped whatever it holds; blank lines are skipped. Every other line: field 0 the symbol, blanks
// around it dropped, field 1 the limit as an amount; further fields are ignored.
//
// A line that cannot be stored refuses the file, named with its line and field: no second field,
// an empty symbol or one over 20 characters, an amount that is no number, not positive or beyond
// NUMBER(14,2), and a symbol listed twice (the position-limit tracker divides by a symbol's
// limit and would count a twin twice). A file with no limit after its heading (empty, a heading
// alone, a web page served in the file's place) is refused too: it is not the limit file.
namespace market::limits {

struct MplRecord {
    qint64 line = 0;
    QString symbol;
    core::Decimal amount;
};

struct MplRead {
    std::vector<MplRecord> records;  // in file order; none when the file is refused
    qint64 lines = 0;
    QString error;  // the problems, one a line; empty when none
    bool cancelled = false;
};

inline constexpr int kSymbolWidth = 20;

MplRead readMplFile(QIODevice& file, core::Progress& progress);

}  // namespace market::limits
