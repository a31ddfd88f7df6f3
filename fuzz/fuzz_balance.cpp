// Fuzz program of the balance files' reader: the input is a file, read from memory in both
// layouts (Talwen, Norvath) as the import reads it from disk, without a database.
#include <QBuffer>
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/fieldreader.h"
#include "core/base/progress.h"
#include "imports/market/balanceimport.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_balance: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using market::balances::Layout;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const Layout layout : {Layout::Talwen, Layout::Norvath}) {
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        const market::balances::BalanceFile read =
            market::balances::readBalanceFile(file, layout, core::Progress::none());
        // What the reader promises its caller.
        check(read.problems.isEmpty() || read.rows.empty(), "a refused file leaves balances");
        check(!read.cancelled, "cancelled without a cancel");
        // A message is short whatever the file holds: the listed lines and the count of the others.
        const QStringList lines = read.problems.split(QLatin1Char('\n'));
        check(lines.size() <= core::ProblemList::kListed + 1, "more problem lines than listed");
        for (const QString& line : lines)
            check(line.size() <= 400, "a problem line longer than 400 characters");
        qint64 previous = 0;
        for (const market::balances::Balance& balance : read.rows) {
            check(balance.line > previous && balance.line <= read.lines, "a balance's line out of order");
            check(!balance.client.isEmpty() && balance.client == balance.client.trimmed() &&
                      balance.client.size() <= market::balances::kClientWidth,
                  "a client code empty, with space around it or wider than its column");
            check(!balance.amount.isNull() && balance.amount.scale() <= 2,
                  "an amount of more than two decimals");
            previous = balance.line;
        }
    }
    return 0;
}
