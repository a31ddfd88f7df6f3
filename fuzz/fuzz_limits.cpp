// Fuzz program of the ban list's and the position limit file's readers: the input is a file, read
// from memory as each, as the window and the import read them, without a database.
#include <QBuffer>
#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/progress.h"
#include "imports/market/banlistfile.h"
#include "imports/market/mplfile.h"

namespace {

// An abort is what makes libFuzzer treat the input as a finding; a plain return would let the run
// go on.
void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_limits: %s\n", what);
    std::abort();
}

// Shared by both readers, and called for accepted files too: their empty message splits into one
// empty line and passes.
void checkMessage(const QString& error) {
    const QStringList lines = error.split(QLatin1Char('\n'));
    check(lines.size() <= 21, "more problem lines than listed");
    for (const QString& line : lines) check(line.size() <= 200, "a problem line longer than 200 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Wraps the fuzzer's memory without copying. Both blocks read the same bytes, each through its
    // own buffer starting at position 0.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        const market::banlist::BanListRead read = market::banlist::readBanList(file);
        // A list with an error must give no symbols at all, not those read before the faulty line.
        check(read.error.isEmpty() || read.symbols.isEmpty(), "a refused list leaves symbols");
        // A symbol must already be trimmed and in capitals: "ABC" passes, "abc" and " ABC" fail.
        // Repeated symbols are not tested here, unlike in the limit file below.
        for (const QString& symbol : read.symbols)
            check(!symbol.isEmpty() && symbol.size() <= 10 && symbol == symbol.trimmed().toUpper(),
                  "a symbol the table cannot take");
        checkMessage(read.error);
    }
    {
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        const market::limits::MplRead read = market::limits::readMplFile(file, core::Progress::none());
        check(read.error.isEmpty() || read.records.empty(), "a refused file leaves records");
        QSet<QString> symbols;
        for (const market::limits::MplRecord& record : read.records) {
            check(record.line > 1 && record.line <= read.lines, "a record's line out of range");
            check(record.symbol.size() <= 20 && !record.symbol.trimmed().isEmpty(),
                  "a symbol the table cannot take");
            // Zero and negative amounts fail as well, so the upper bound needs no absolute value:
            // 0.01 is accepted, 0 is not.
            check(record.amount.sign() > 0 && record.amount < core::Decimal(1'000'000'000'000LL),
                  "an amount beyond NUMBER(14,2)");
            // Looked up before it is inserted, so only an earlier record with exactly the same
            // text counts as a duplicate.
            check(!symbols.contains(record.symbol), "a symbol twice");
            symbols.insert(record.symbol);
        }
        checkMessage(read.error);
    }
    return 0;
}
