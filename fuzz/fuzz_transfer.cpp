// Fuzz program of the transfer files' reader: the input is a transfer file, read as the BF
// position import of 28 July 2022 reads it (every value checked against its column of
// sysadm.fotrnmast) and as the client master import splits it, from a file in memory, without a
// database. A refused file gives one short message naming its line or the file.
#include <QDate>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/schema/backofficetables.h"
#include "fuzz/memoryfile.h"
#include "imports/positions/bftransfer.h"
#include "imports/positions/transferfile.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_transfer: %s\n", what);
    std::abort();
}

int widthOf(const char* column) {
    static const db::TableDef trades = schema::fotrnmastTable();
    const db::Column* found = trades.column(QString::fromLatin1(column));
    check(found != nullptr, "a column of the trade table is missing");
    return found->length;
}

// The date the BF positions are imported for.
const QDate kDay(2022, 7, 28);

void checkRefusal(const std::runtime_error& e) {
    const QString text = QString::fromStdString(e.what());
    check(text.startsWith(QStringLiteral("Line ")) || text.startsWith(QStringLiteral("The file ")),
          "a refusal that names neither a line nor the file");
    check(!text.contains(QLatin1Char('\n')) && text.size() <= 500, "a refusal too long");
}

// A control character, or the C1 control a byte Windows-1252 leaves unassigned decodes to.
bool holdsControl(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t') || u == 0x7f || u == 0x81 || u == 0x8d || u == 0x8f || u == 0x90 ||
            u == 0x9d)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("fuzz_transfer");
    const QString& path = file.hold(data, size);
    try {
        const core::Decimal quantityLimit(10'000'000'000LL);
        const core::Decimal priceLimit(1'000'000'000'000LL);
        for (const positions::bf::Position& p : positions::bf::readPositions(path, kDay)) {
            check(p.symbol.size() <= widthOf("SYMBOL") && p.contract.size() <= widthOf("SECURITYNAME") &&
                      p.buySell.size() <= widthOf("BUYSELLIND") && p.client.size() <= widthOf("CLIENTCODE"),
                  "a text wider than its column");
            check(p.expiry.isValid() && p.expiry <= kDay.addYears(10),
                  "a position without its expiry or one more than ten years ahead");
            check(!p.client.isEmpty() && p.client == p.client.trimmed(),
                  "a client code empty or with space around it");
            check(p.buySell.isEmpty() || (p.buySell == QLatin1String("1") && p.quantity.sign() >= 0) ||
                      (p.buySell == QLatin1String("2") && p.quantity.sign() <= 0),
                  "a buy/sell indicator other than 1 or 2, or against the quantity's sign");
            for (const QString& text : {p.symbol, p.contract, p.buySell, p.client})
                check(!holdsControl(text), "a control character in a text");
            check(
                !p.quantity.isNull() && p.quantity.abs() < quantityLimit && p.quantity.round() == p.quantity,
                "a quantity missing, with decimals or beyond 10 digits");
            for (const core::Decimal& price : {p.price, p.netPrice})
                check(!price.isNull() && price.sign() >= 0 && price < priceLimit && price.round(4) == price,
                      "a price missing, negative or beyond what a price column holds");
        }
    } catch (const std::runtime_error& e) {
        checkRefusal(e);
    }
    try {
        qint64 previous = 0;
        for (const positions::transfer::FileLine& line : positions::transfer::readLines(path, 11)) {
            check(line.number > previous, "lines out of order");
            previous = line.number;
            check(line.fields.size() == 11, "a line without its fields");
            for (const QString& field : line.fields)
                check(!holdsControl(field), "a control character in a field");
        }
    } catch (const std::runtime_error& e) {
        checkRefusal(e);
    }
    return 0;
}
