// Fuzz program of the CN closing-price file's line-by-line reader: the input is a CN file, read
// from memory for the import date 27 July 2022 as the import reads it from disk, without a
// database. Every row taken must fit the price table, no contract may be taken twice, and a
// refusal must be short whatever the file holds.
#include <QBuffer>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "imports/market/cnpricefile.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_cn: %s\n", what);
    std::abort();
}

const QDate kDay(2022, 7, 27);
// A figure fits when it is below its limit and has no more decimals than its column keeps
// (trailing zeros as written aside). The limits: the largest price plus one (12 whole digits)
// and the largest lot plus one (NUMBER(6)).
const core::Decimal kPriceLimit = *core::Decimal::parse("1000000000000");
const core::Decimal kLotLimit = *core::Decimal::parse("1000000");
const int kContractNameWidth = schema::fodailypriceTable().column(QStringLiteral("CONTNAME"))->length;

bool fits(const core::Decimal& value, const core::Decimal& limit, int decimals) {
    return value.isNull() || (value.sign() >= 0 && value < limit && value.round(decimals) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace market::closingprice;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer file(&bytes);
    check(file.open(QIODevice::ReadOnly), "the buffer does not open");
    const CnFileRead read = readCnFile(file, kDay, core::Progress::none());

    // What the reader promises its caller.
    check(!read.cancelled, "cancelled without a cancel");
    check(read.error.isEmpty() || read.rows.empty(), "a refused file leaves rows");
    check(!read.otherDate || !read.error.isEmpty(), "another date without a message");
    check(read.blankLines <= read.lines, "more blank lines than lines");
    check(static_cast<qint64>(read.rows.size()) <= read.lines - read.blankLines, "more rows than lines");
    // A message is short whatever the file holds: the date's heading, the listed lines and the
    // count of the others, each cut.
    const QStringList lines = read.error.split(QLatin1Char('\n'));
    check(lines.size() <= core::ProblemList::kListed + 2, "more problem lines than listed");
    for (const QString& line : lines)
        check(line.size() <= core::ProblemList::kShownLine, "a problem line longer than it is shown");

    QSet<QString> contracts;
    for (const PriceRow& row : read.rows) {
        check(!row.close.isNull() && row.close.sign() > 0, "a row without a price above 0");
        check(fits(row.close, kPriceLimit, 4), "a price the price column does not hold");
        check(fits(row.strike, kPriceLimit, 4), "a strike the price column does not hold");
        check(fits(row.lot, kLotLimit, 0), "a lot the LOTSIZE column does not hold");
        check(row.expiry.isValid(), "a row without an expiry");
        check(row.optionType.size() <= 2, "an option type wider than its column");
        check(row.contractName.size() <= kContractNameWidth, "a contract name wider than its column");
        const QString key = row.contractName + QLatin1Char('|') + row.optionType + QLatin1Char('|') +
                            QString::fromStdString(row.strike.toShortString());
        check(!contracts.contains(key), "one contract taken twice");
        contracts.insert(key);
    }
    return 0;
}
