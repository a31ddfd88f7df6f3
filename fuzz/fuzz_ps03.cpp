// Fuzz program of the exchange position file's reader: the input is a position file. It is read
// as the imports read it (through the line source, a chunk at a time) and again a few bytes at a
// time; both must agree, and every line read must be one the position table and the refresh can
// hold.
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/progress.h"
#include "core/db/numberbound.h"
#include "core/db/tabledef.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "imports/positions/ps03file.h"

using namespace positions::ps03;

namespace {

// The date the imports run for: the test lines are of it and of the days before it.
const QDate kWindowDate(2022, 7, 27);

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "fuzz_ps03: %s\n", qPrintable(message));
    std::abort();
}

void check(const PositionLine& line) {
    if (!line.positionDate.isValid() || !line.expiry.isValid())
        fail(QStringLiteral("a line read without its dates"));
    if (line.positionDate > kWindowDate || line.positionDate < kWindowDate.addDays(-kDaysBefore))
        fail(QStringLiteral("a position date outside the import's days"));
    // Every text fits its column of sysadm.position (the reader checks them all).
    static const db::TableDef table = schema::positionTable();
    if (const db::Column* name = table.column(QStringLiteral("CONTNAME"));
        name == nullptr || line.contractName.size() > name->length)
        fail(QStringLiteral("a contract name wider than its column"));
    if (line.optionType == QLatin1String("FF")) fail(QStringLiteral("a future kept as FF"));
    if (line.strike.isNull() || line.netQuantity().isNull()) fail(QStringLiteral("a figure read as NULL"));
    for (const int f : {field::kLongQty, field::kShortQty})
        if (line.figure(f).sign() < 0 || line.figure(f).scale() > 0)
            fail(QStringLiteral("a quantity that is not whole or negative"));
    static const db::NumberBound amount(schema::liveMarginAmount());
    if (!amount.holdsProduct(line.netQuantity(), line.figure(field::kSettlement)))
        fail(QStringLiteral("a position whose value the refresh cannot hold"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer pieces(&bytes);
    if (!pieces.open(QIODevice::ReadOnly)) fail(QStringLiteral("the buffer does not open"));
    qint64 each = 0;
    const QString error = forEachLine(
        pieces, kWindowDate,
        [&](const PositionLine& line) {
            check(line);
            ++each;
            return true;
        },
        61);
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly)) fail(QStringLiteral("the buffer does not open"));
    const FileRead whole = readFile(device, kWindowDate, core::Progress::none());
    for (const PositionLine& line : whole.lines) check(line);
    if (whole.error != error)
        fail(QStringLiteral("the two readings disagree: \"%1\" and \"%2\"").arg(whole.error, error));
    if (error.isEmpty() && qint64(whole.lines.size()) != each)
        fail(QStringLiteral("%1 lines read whole, %2 a few bytes at a time")
                 .arg(whole.lines.size())
                 .arg(each));
    return 0;
}
