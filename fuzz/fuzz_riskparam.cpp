// Fuzz program of the risk-parameter file's reader: the input is a risk-parameter file, read
// from memory as the import reads it from disk, without a database.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/progress.h"
#include "imports/market/riskparamfile.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_riskparam: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer file(&bytes);
    check(file.open(QIODevice::ReadOnly), "the buffer does not open");
    const market::riskparam::ReadResult result =
        market::riskparam::readRiskParamFile(file, core::Progress::none());
    // What the reader promises its caller.
    check(result.ok() || result.rows.empty(), "a file not read to its end leaves rows");
    check(!result.ok() || result.records >= static_cast<qint64>(result.rows.size()),
          "the records counter is below the number of rows");
    return 0;
}
