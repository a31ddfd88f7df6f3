// Fuzz program of the Talwen, Norvath and Other position files' reader. The first byte of the
// input chooses the layout and its options (bits 0-1: Talwen, Norvath, Other; bit 2 "Append
// Only"; bit 3 "Include OrgClientId"), the rest is the file. It is read as the import checks it
// (a chunk at a time) and again a few bytes at a time; both must agree, and every row read must
// be one the opening positions can hold.
#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QHash>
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
#include "imports/positions/openingpositionfile.h"

using namespace positions;

namespace {

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "fuzz_opening: %s\n", qPrintable(message));
    std::abort();
}

void fits(const QString& column, const QString& value) {
    static const db::TableDef table = schema::fotrnmastTable();
    const db::Column* c = table.column(column);
    if (c == nullptr || value.size() > c->length) fail(column + QStringLiteral(" wider than its column"));
}

// The date the positions are imported for.
const QDate kDay(2022, 7, 27);

void check(const ps03::OpeningRow& row, const opening::LayoutOptions& options) {
    if (!row.expiry.isValid()) fail(QStringLiteral("a row read without its expiry"));
    if (row.expiry > kDay.addYears(10)) fail(QStringLiteral("an expiry more than ten years ahead"));
    fits(QStringLiteral("CLIENTCODE"), row.client);
    fits(QStringLiteral("ORGCLIENTID"), row.orgClientId);
    fits(QStringLiteral("INSTRUMENT_TYPE"), row.instrumentType);
    fits(QStringLiteral("SYMBOL"), row.symbol);
    fits(QStringLiteral("SECURITYNAME"), row.contract);
    fits(QStringLiteral("OPTIONTYPE"), row.optionType);
    if (row.strike.isNull() || row.quantity.isNull() || row.price.isNull())
        fail(QStringLiteral("a figure read as NULL"));
    if (row.strike.sign() < 0 || row.price.sign() < 0) fail(QStringLiteral("a negative strike or price"));
    if (options.layout == opening::Layout::Other && row.netPrice.isNull())
        fail(QStringLiteral("an Other row without its net price"));
    if (options.layout == opening::Layout::Norvath) {
        if (row.optionType.isEmpty()) fail(QStringLiteral("a Norvath row without an option type"));
        if (row.quantity.isZero()) fail(QStringLiteral("a Norvath row of quantity 0"));
        if (row.client != row.orgClientId)
            fail(QStringLiteral("a Norvath row whose ORGCLIENTID is not its client"));
    }
    static const db::NumberBound amount(schema::liveMarginAmount());
    if (!amount.holdsProduct(row.quantity, row.price))
        fail(QStringLiteral("a position whose value the refresh cannot hold"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    opening::LayoutOptions options;
    const int layout = data[0] & 3;
    options.layout = layout == 1   ? opening::Layout::Norvath
                     : layout == 2 ? opening::Layout::Other
                                   : opening::Layout::Talwen;
    options.appendOnly = (data[0] & 4) != 0;
    options.includeOrgClientId = (data[0] & 8) != 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    QBuffer pieces(&bytes);
    if (!pieces.open(QIODevice::ReadOnly)) fail(QStringLiteral("the buffer does not open"));
    qint64 each = 0;
    const QString error = opening::forEachLine(
        pieces, options, kDay,
        [&](const ps03::OpeningRow& row) {
            check(row, options);
            ++each;
            return true;
        },
        61);
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly)) fail(QStringLiteral("the buffer does not open"));
    const opening::FileRead whole = opening::readFile(device, options, kDay, core::Progress::none());
    if (whole.error != error)
        fail(QStringLiteral("the two readings disagree: \"%1\" and \"%2\"").arg(whole.error, error));
    if (error.isEmpty() && qint64(whole.rows.size()) != each)
        fail(QStringLiteral("%1 rows read whole, %2 a few bytes at a time").arg(whole.rows.size()).arg(each));
    return 0;
}
