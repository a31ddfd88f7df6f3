// Fuzz program of the rate snapshot's reader: the input is a snapshot file. It is read line by
// line from a file, as the line-by-line rate import reads it (monitor/rates/rateimport.cpp,
// LineImport::run) without a database, and again from memory (ratefile::scan); both readings
// must agree, and every line taken must fit the tables it goes to.
#include <sys/mman.h>
#include <unistd.h>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/memoryfile.h"
#include "monitor/rates/ratefile.h"
#include "monitor/rates/rateimport.h"

using namespace monitor::ratefile;

namespace {

// The day the prices are read for.
const QDate kDay(2022, 7, 28);

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "fuzz_ratefile: %s\n", qPrintable(message));
    std::abort();
}

void readRateFile(const QString& path, const std::uint8_t* data, std::size_t size) {
    Reader reader(path);
    if (!reader.open()) fail(reader.errorString());
    RateParser parser(kDay);
    RateLine rate;
    qint64 lines = 0;
    qint64 priced = 0;
    monitor::RateImportResult result;
    while (reader.next()) {
        const Line& line = reader.line();
        ++lines;
        if (line.number() != lines) fail(QStringLiteral("line %1 numbered %2").arg(lines).arg(line.number()));
        if (isHeader(line) || line.isBlank()) continue;
        if (line.isTooLong() != (line.fieldCount() == 0))
            fail(QStringLiteral("line %1: fields of a long line").arg(lines));
        if (RateParser::price(line).isZero() && !shapeProblem(line)) continue;
        if (auto error = parser.read(line, &rate)) {
            ++result.rejectedCount;
            if (result.rejected.size() < monitor::RateImportResult::kListedLines)
                result.rejected << error->message();
            continue;
        }
        ++priced;
        // What the price table and CLOS_IMP hold.
        if (rate.time.size() > kTimeWidth || rate.contractName.size() > kContractNameWidth ||
            rate.optionType.isEmpty() || rate.optionType.size() > kOptionTypeWidth ||
            !rate.expiry.isValid() || rate.expiry > core::lastExpiry(kDay) || rate.strike.isNull() ||
            rate.price.isZero() || rate.price < 0 || !isTime(rate.time.toLatin1()))
            fail(QStringLiteral("line %1 taken but does not fit the tables").arg(lines));
    }
    if (!reader.errorString().isEmpty()) fail(reader.errorString());
    if (result.rejectedCount > 0) (void)monitor::RateImporter::rejectedLinesMessage(result);

    const ScanResult scanned =
        scan(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), kDay);
    if (scanned.lines != lines || scanned.unfinished != reader.unfinishedLine() || scanned.priced != priced)
        fail(
            QStringLiteral("the file and memory readings differ: %1/%2 lines").arg(lines).arg(scanned.lines));
    if (reader.peakBufferSize() > (3 << 20))
        fail(QStringLiteral("the reader held %1 bytes").arg(reader.peakBufferSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("ratefile");
    readRateFile(file.hold(data, size), data, size);
    return 0;
}
