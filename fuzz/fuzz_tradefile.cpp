// Fuzz program of the trade file's reader: the input is a trade file. It is read line by line
// and every line goes through the steps the line-by-line import takes before it writes a row
// (monitor/trades/tradeimport.cpp, Import::take), without a database: no user or client filter, no
// known trades, no column widths. The rejected lines become the import's message at the end.
#include <sys/mman.h>
#include <unistd.h>

#include <QDate>
#include <QList>
#include <QString>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "fuzz/memoryfile.h"
#include "monitor/trades/tradefile.h"
#include "monitor/trades/tradeimport.h"

using namespace monitor::tradefile;

namespace {

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "fuzz_tradefile: %s\n", qPrintable(message));
    std::abort();
}

// One line as Import::take handles it.
void take(const Line& line, TradeParser& parser, Trade& trade, QList<LineError>& rejected) {
    if (line.fieldCount() < kMinimumFields) return;
    if (line.trimmed(USERID).isEmpty()) return;
    // The filters' look-ups.
    (void)parser.text(line, USERID);
    (void)parser.text(line, CLIENTCODE);
    qint64 quantity = 0;
    std::optional<LineError> error = checkNumber(line, TRADENO);
    if (!error) error = checkNumber(line, ORDERNO);
    if (!error) error = signedQuantity(line, &quantity);
    if (error) {
        rejected.append(*error);
        return;
    }
    // The key of a known trade.
    QByteArray timeStorage;
    (void)tradeTimeKey(line, &timeStorage);
    if ((error = parser.read(line, &trade))) {
        rejected.append(*error);
        return;
    }
    // A trade read is one the day table can hold.
    if (!trade.tradeDate.isValid() || !trade.expiry.isValid() || trade.quantity != quantity)
        fail(QStringLiteral("line %1 read as a trade with an invalid date or another quantity")
                 .arg(line.number()));
}

void readTradeFile(const QString& path) {
    Reader reader(path);
    if (!reader.open()) fail(reader.errorString());
    // A business date the seed lines' trade dates fall on.
    TradeParser parser(QDate(2022, 7, 28));
    Trade trade;
    QList<LineError> rejected;
    while (reader.next()) take(reader.line(), parser, trade, rejected);
    if (!reader.errorString().isEmpty()) fail(reader.errorString());
    if (!rejected.isEmpty()) {
        monitor::TradeImportResult result;
        result.rejectedCount = rejected.size();
        result.rejected = rejected;
        (void)monitor::TradeImporter::rejectedLinesMessage(result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("tradefile");
    readTradeFile(file.hold(data, size));
    return 0;
}
