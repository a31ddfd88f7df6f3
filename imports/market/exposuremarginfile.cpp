#include "imports/market/exposuremarginfile.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <array>
#include <optional>
#include <string_view>

#include "core/base/progress.h"
#include "core/base/windows1252.h"
#include "core/dates.h"

namespace market::exposure {

namespace {

constexpr qint64 kProgressStep = 500;

using core::windows1252::decode;

bool blankOnly(QByteArrayView line) {
    for (const char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// The fields a layout reads, counted from 1, and the number of fields its lines need.
struct Layout {
    int symbol = 2;
    int category = 0;
    int instrumentType = 0;
    int expiry = 0;
    int strike = 0;
    int callPut = 0;
    int percent = 0;  // the last field a layout reads
};

Layout layoutOf(Format format) {
    switch (format) {
        case Format::Old:
            return Layout{.symbol = 2, .percent = 5};
        case Format::New:
            return Layout{.symbol = 2, .category = 3, .percent = 6};
        case Format::Series:
            return Layout{
                .symbol = 2, .instrumentType = 1, .expiry = 3, .strike = 4, .callPut = 5, .percent = 7};
    }
    return {};
}

QString fieldError(qint64 line, int field, const char* name, const QString& problem) {
    return QStringLiteral("Line %1, field %2 (%3): %4")
        .arg(line)
        .arg(field)
        .arg(QLatin1String(name), problem);
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A number with blanks around it allowed; nothing for empty text or text that is no number.
std::optional<core::Decimal> number(const QString& text) {
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.isEmpty()) return std::nullopt;
    return core::Decimal::parse(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

}  // namespace

FileRead readExposureFile(QIODevice& file, Format format, core::Progress& progress) {
    FileRead read;
    const Layout layout = layoutOf(format);
    const QByteArray data = file.readAll();
    qsizetype at = 0;
    while (at < data.size()) {
        qsizetype end = data.indexOf('\n', at);
        if (end < 0) end = data.size();
        QByteArrayView line(data.constData() + at, end - at);
        at = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        const qint64 lineNo = ++read.lines;
        if (lineNo % kProgressStep == 0 && progress.isCancelled()) {
            read.cancelled = true;
            return read;
        }
        if (lineNo == 1 || blankOnly(line)) continue;  // the heading, whatever it holds

        const QStringList fields = decode(line).split(QLatin1Char(','));
        if (fields.size() < layout.percent) {
            read.error = fieldError(lineNo, layout.percent, "percentage",
                                    QStringLiteral("missing, the line has %1 fields.").arg(fields.size()));
            return read;
        }
        const auto field = [&](int position) { return fields[position - 1]; };

        Record record;
        record.line = lineNo;
        record.first = fields[0];
        record.symbol = field(layout.symbol);
        if (record.symbol.trimmed().isEmpty()) {
            read.error = fieldError(lineNo, layout.symbol, "symbol", QStringLiteral("empty."));
            return read;
        }
        if (layout.category > 0) record.category = field(layout.category);
        if (layout.instrumentType > 0) record.instrumentType = field(layout.instrumentType);
        if (layout.callPut > 0) record.callPut = field(layout.callPut);
        if (layout.expiry > 0) {
            const std::optional<QDate> expiry = dates::parseFileDate(field(layout.expiry).trimmed());
            if (!expiry) {
                read.error = fieldError(lineNo, layout.expiry, "expiry date",
                                        quoted(field(layout.expiry)) + QStringLiteral(" is not a date."));
                return read;
            }
            record.expiry = *expiry;
        }
        if (layout.strike > 0) {
            const std::optional<core::Decimal> strike = number(field(layout.strike));
            if (!strike) {
                read.error = fieldError(lineNo, layout.strike, "strike price",
                                        quoted(field(layout.strike)) + QStringLiteral(" is not a number."));
                return read;
            }
            record.strike = *strike;
        }
        const std::optional<core::Decimal> percent = number(field(layout.percent));
        if (!percent) {
            read.error = fieldError(lineNo, layout.percent, "percentage",
                                    quoted(field(layout.percent)) + QStringLiteral(" is not a number."));
            return read;
        }
        record.percent = *percent;
        read.records.push_back(std::move(record));
    }
    return read;
}

}  // namespace market::exposure
