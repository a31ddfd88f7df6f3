// Fuzz program of the MG13 margin file's reader: the input is a margin file, read from memory
// for the trade date 28 July 2022 as the import reads it, without a database. Every line taken
// must fit the margin table, and the faults listed must stay few and short.
#include <QByteArray>
#include <QDate>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/fieldreader.h"
#include "margin/reports/mg13import.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_mg13: %s\n", what);
    std::abort();
}

const QDate kTradeDate(2022, 7, 28);
// Above every figure kFigureBound allows: 14 whole digits.
const core::Decimal kFigureLimit = *core::Decimal::parse("100000000000000");

bool fits(const core::Decimal& value) {
    // Trailing zeros as written aside, no more decimals than the column keeps.
    return !value.isNull() && value.abs() < kFigureLimit && value.round(margin::kFigureBound.scale) == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const margin::Mg13File file = margin::parseMg13(bytes, kTradeDate);

    check(file.faults.size() <= margin::kMaxFaults, "more faults listed than kMaxFaults");
    check(file.faultCount >= file.faults.size(), "fewer faults counted than listed");
    for (const QString& fault : file.faults)
        check(fault.size() <= core::ProblemList::kShownLine, "a fault longer than it is shown");
    check(!file.empty || (file.lines.isEmpty() && file.faults.isEmpty()), "an empty file with content");

    int previous = 0;
    for (const margin::Mg13Line& line : file.lines) {
        check(line.lineNo > previous, "lines out of order");
        previous = line.lineNo;
        check(line.wdate == kTradeDate, "a line of another date taken");
        check(line.actualcode.size() <= margin::kActualCodeWidth, "a code wider than its column");
        check(line.mirror.size() <= margin::kMirrorWidth, "a mirror wider than its column");
        check(fits(line.margin) && fits(line.initmargin) && fits(line.mtmvalue),
              "a figure its column does not hold");
    }
    return 0;
}
