// Fuzz program of the holding file's reader: the input is a file, read from memory as the import
// reads it from disk, without a database.
#include <QBuffer>
#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/fieldreader.h"
#include "core/base/progress.h"
#include "imports/market/holdingimport.h"

namespace {

// The message goes to stderr before the abort, so the broken rule can be read beside the input
// libFuzzer saves.
void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_holding: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No copy is made: the bytes stay the fuzzer's and are valid only until this function returns.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer file(&bytes);
    check(file.open(QIODevice::ReadOnly), "the buffer does not open");
    const market::holdings::HoldingFile read =
        market::holdings::readHoldingFile(file, core::Progress::none());
    // Reading is all or nothing: one problem must leave no holdings. Both may be empty, as for a
    // file without any holding.
    check(read.problems.isEmpty() || read.holdings.empty(), "a refused file leaves holdings");
    check(!read.cancelled, "cancelled without a cancel");
    // Without problems the split still gives one empty line, which passes the limits below.
    const QStringList lines = read.problems.split(QLatin1Char('\n'));
    check(lines.size() <= core::ProblemList::kListed + 1, "more problem lines than listed");
    for (const QString& line : lines) check(line.size() <= 400, "a problem line longer than 400 characters");
    // One holding per client, each fitting NUMBER(14,2).
    QSet<QString> clients;
    // Parsed once, outside the loop. This is 10^12, the first value with 13 whole digits, so the
    // comparison below must be strict.
    const core::Decimal beyond = *core::Decimal::parse("1000000000000");
    for (const market::holdings::Holding& holding : read.holdings) {
        // The set must be asked before the insert, otherwise each client would count as its own
        // duplicate. Codes are compared exactly, so "ab1" and "AB1" are two clients.
        check(!clients.contains(holding.client), "a client twice");
        clients.insert(holding.client);
        check(!holding.client.isEmpty() && holding.client == holding.client.trimmed() &&
                  holding.client.size() <= market::holdings::kClientWidth,
              "a client code empty, with space around it or wider than its column");
        // The sign is dropped first, so a negative holding is allowed: -999999999999.99 passes,
        // -1000000000000 fails.
        check(holding.value.abs() < beyond, "a value the column does not hold");
    }
    return 0;
}
