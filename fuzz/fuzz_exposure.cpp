// Fuzz program of the exposure-margin files' reader: the input is a file, read from memory in
// each of the three layouts as the import reads it from disk, without a database.
#include <QBuffer>
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/progress.h"
#include "imports/market/exposuremarginfile.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_exposure: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using market::exposure::Format;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const Format format : {Format::Old, Format::New, Format::Series}) {
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        const market::exposure::FileRead read =
            market::exposure::readExposureFile(file, format, core::Progress::none());
        // What the reader promises its caller.
        check(read.error.isEmpty() || read.records.empty(), "a refused file leaves records");
        check(!read.cancelled, "cancelled without a cancel");
        // A message is short whatever the file holds: at most the listed lines and the count of
        // the others, each cut.
        const QStringList lines = read.error.split(QLatin1Char('\n'));
        check(lines.size() <= market::exposure::kMaxProblemLines + 1, "more problem lines than listed");
        for (const QString& line : lines)
            check(line.size() <= 200, "a problem line longer than 200 characters");
        qint64 previous = 1;  // the heading
        for (const market::exposure::Record& record : read.records) {
            check(record.line > previous && record.line <= read.lines, "a record's line out of order");
            check(!record.symbol.trimmed().isEmpty(), "a record without a symbol");
            check(!record.percent.isNull(), "a record without a percentage");
            previous = record.line;
        }
    }
    return 0;
}
