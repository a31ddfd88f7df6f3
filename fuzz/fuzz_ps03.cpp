// Fuzz program of the exchange position file's reader: the input is a position file. It is read
// as the import reads it (through a device, in pieces) and line by line as the settlement-price
// reader does; both must agree, and every line read must be one the position table can hold.
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/progress.h"
#include "core/db/tabledef.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/ps03file.h"

using namespace positions::ps03;

namespace {

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "fuzz_ps03: %s\n", qPrintable(message));
    std::abort();
}

void check(const PositionLine& line) {
    if (!line.positionDate.isValid() || !line.expiry.isValid())
        fail(QStringLiteral("a line read without its dates"));
    // Every text fits its column of sysadm.position (the reader checks them all).
    static const db::TableDef table = schema::positionTable();
    if (const db::Column* name = table.column(QStringLiteral("CONTNAME"));
        name == nullptr || line.contractName.size() > name->length)
        fail(QStringLiteral("a contract name wider than its column"));
    if (line.optionType == QLatin1String("FF")) fail(QStringLiteral("a future kept as FF"));
    if (line.strike.isNull() || line.netQuantity().isNull()) fail(QStringLiteral("a figure read as NULL"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qint64 each = 0;
    const QString error = forEachLine(bytes, [&](const PositionLine& line) {
        check(line);
        ++each;
        return true;
    });
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly)) fail(QStringLiteral("the buffer does not open"));
    const FileRead whole = readFile(device, core::Progress::none());
    for (const PositionLine& line : whole.lines) check(line);
    if (whole.error.isEmpty() != error.isEmpty())
        fail(QStringLiteral("the two readings disagree: \"%1\" and \"%2\"").arg(whole.error, error));
    if (error.isEmpty() && qint64(whole.lines.size()) != each)
        fail(QStringLiteral("%1 lines read whole, %2 line by line").arg(whole.lines.size()).arg(each));
    return 0;
}
