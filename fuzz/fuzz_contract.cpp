// Fuzz program of the contract file's reader: the input is a file, read from memory as the token
// list and as the security master, as the import reads it, without a database.
#include <QBuffer>
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/progress.h"
#include "imports/market/contractfile.h"

namespace {

// Ends the process instead of returning a failure, because libFuzzer reports and saves an input
// only when the run dies on it. Unlike assert, it still works in a build with NDEBUG.
void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_contract: %s\n", what);
    std::abort();
}

// A message is short whatever the file holds: the listed lines and the count of the others.
void checkMessage(const QString& error) {
    // Splitting an empty message gives one empty line, so an accepted file passes both checks. A
    // message with 20 line breaks gives 21 parts and passes, one with 21 breaks fails.
    const QStringList lines = error.split(QLatin1Char('\n'));
    check(lines.size() <= 21, "more problem lines than listed");
    for (const QString& line : lines) check(line.size() <= 200, "a problem line longer than 200 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace market::contracts;
    // The array borrows the fuzzer's memory without copying it, so it must not be used after this
    // call returns. Both buffers below open it read-only.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        qint64 handed = 0;
        qint64 previous = 0;
        // The records are checked inside the callback, as the reader hands them over one by one;
        // the totals can be compared only once it has returned.
        const FileRead read = readTokens(file, core::Progress::none(), [&](const TokenRecord& r) {
            ++handed;
            check(r.line > previous, "a record's line out of order");
            previous = r.line;
            check(r.expiry.isValid(), "a record without its expiry");
            check(r.instrumentType.size() <= 10 && r.symbol.size() <= 20 && r.optionType.size() <= 5,
                  "a text wider than its column");
            check(r.contractName.size() <= 50, "a contract name wider than its column");
            check(!r.symbol.trimmed().isEmpty(), "a record without its symbol");
            // Twelve whole digits are the limit on either side of zero: 999999999999.99 passes,
            // 1000000000000 does not.
            check(!r.strike.isNull() && r.strike.abs() < core::Decimal(1'000'000'000'000LL),
                  "a strike beyond NUMBER(14,2)");
        });
        // The reader may count records it does not hand over: 3 handed, 4 counted and 5 lines
        // pass, but 5 records in 4 lines do not.
        check(handed <= read.records && read.records <= read.lines, "more records than lines");
        check(!read.cancelled, "cancelled without a cancel");
        checkMessage(read.error);
    }
    {
        // A new buffer starts at the first byte again, so the second reader sees the whole input.
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        const FileRead read = readSecurityMaster(file, core::Progress::none(), [&](const MasterRow& row) {
            for (const MasterValue& value : row.values) {
                // Only the member that belongs to the value's kind is looked at; values of other
                // kinds pass unchecked.
                if (value.kind == MasterValue::Kind::Text)
                    check(value.text.size() <= 25, "a text wider than 25");
                if (value.kind == MasterValue::Kind::Date) check(value.date.isValid(), "an invalid expiry");
            }
        });
        check(read.records <= read.lines, "more records than lines");
        checkMessage(read.error);
    }
    return 0;
}
