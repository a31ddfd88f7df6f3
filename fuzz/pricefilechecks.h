#pragma once

// What the readers of the MD, cash and bhavcopy files promise their import whatever the file
// holds: a refused file leaves no row, its message is short, and every row taken fits the
// columns it goes into.
#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/fieldreader.h"
#include "core/schema/backofficetables.h"
#include "imports/market/otherpricefiles.h"

namespace fuzz {

inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "price file fuzz: %s\n", what);
    std::abort();
}

// A price or strike: at most 12 whole digits and 4 decimals, never negative.
inline bool fitsPrice(const core::Decimal& value) {
    static const core::Decimal limit = *core::Decimal::parse("1000000000000");
    return !value.isNull() && value.sign() >= 0 && value < limit && value.round(4) == value;
}

// A count as CONTRACTS and OPEN_INT hold it (NUMBER(14,2)).
inline bool fitsCount(const core::Decimal& value) {
    static const core::Decimal limit = *core::Decimal::parse("1000000000000");
    return !value.isNull() && value.sign() >= 0 && value < limit && value.round(2) == value;
}

// The import date the files are read for.
inline const QDate kImportDay(2022, 7, 27);

// An expiry no later than a file of the import date may name.
inline bool fitsExpiry(const QDate& expiry) {
    return expiry.isValid() && expiry <= kImportDay.addYears(10);
}

inline int priceColumnWidth(const char* column) {
    return schema::fodailypriceTable().column(QLatin1String(column))->length;
}

// The file read from memory by `read`, and the promises common to every reader checked.
template <class Read>
auto readChecked(const std::uint8_t* data, std::size_t size, Read read) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer file(&bytes);
    check(file.open(QIODevice::ReadOnly), "the buffer does not open");
    auto result = read(file);
    check(!result.cancelled, "cancelled without a cancel");
    check(result.error.isEmpty() || result.rows.empty(), "a refused file leaves rows");
    check(!result.empty || (result.error.isEmpty() && result.rows.empty()),
          "an empty file with rows or a refusal");
    check(static_cast<qint64>(result.rows.size()) <= result.lines, "more rows than lines");
    const QStringList lines = result.error.split(QLatin1Char('\n'));
    check(lines.size() <= core::ProblemList::kListed + 1, "more problem lines than listed");
    for (const QString& line : lines)
        check(line.size() <= core::ProblemList::kShownLine, "a problem line longer than it is shown");
    return result;
}

}  // namespace fuzz
