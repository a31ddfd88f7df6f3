#include "imports/market/exposuremarginfile.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <algorithm>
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

// The first control byte of the line (below 0x20 but a tab, or DEL) and the field it stands in,
// counted from 1; nothing when there is none.
struct ControlByte {
    int field = 0;
    unsigned char byte = 0;
};
std::optional<ControlByte> controlByteOf(QByteArrayView line) {
    int field = 1;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ',') ++field;
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return ControlByte{field, byte};
    }
    return std::nullopt;
}

// The next line of `data` from `at`, without its end (LF, CRLF or a CR alone); `at` moves past
// the end. A last line without its end is a line: the files are complete when imported.
QByteArrayView nextLine(const QByteArray& data, qsizetype& at) {
    const qsizetype start = at;
    qsizetype end = start;
    while (end < data.size() && data[end] != '\n' && data[end] != '\r') ++end;
    at = end;
    if (at < data.size()) {
        if (data[at] == '\r' && at + 1 < data.size() && data[at + 1] == '\n') ++at;
        ++at;
    }
    return QByteArrayView(data.constData() + start, end - start);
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

// The percentage layout a heading names (see the header), if any.
std::optional<Format> headingFormatOf(QByteArrayView heading) {
    const QStringList titles =
        decode(heading.first(std::min(heading.size(), kMaxLineLength))).split(QLatin1Char(','));
    const auto title = [&](int position) { return titles[position - 1].trimmed(); };
    const bool category =
        titles.size() >= 3 && title(3).compare(QLatin1String("Instrument Type"), Qt::CaseInsensitive) == 0;
    if (category && titles.size() >= 6 && title(6).contains(QLatin1Char('%'))) return Format::New;
    if (!category && titles.size() == 5 && title(5).contains(QLatin1Char('%'))) return Format::Old;
    return std::nullopt;
}

QString fieldError(qint64 line, int field, const char* name, const QString& problem) {
    return QStringLiteral("Line %1, field %2 (%3): %4")
        .arg(line)
        .arg(field)
        .arg(QLatin1String(name), problem);
}

// A number with blanks around it allowed; nothing for empty text or text that is no number.
std::optional<core::Decimal> number(const QString& text) {
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.isEmpty()) return std::nullopt;
    return core::Decimal::parse(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

// Reads one record line; the problem of the line (the first one found) when it cannot be read.
QString readRecord(QByteArrayView line, qint64 lineNo, const Layout& layout, Record& record) {
    if (line.size() > kMaxLineLength)
        return QStringLiteral("Line %1: longer than %2 characters.").arg(lineNo).arg(kMaxLineLength);
    if (const std::optional<ControlByte> control = controlByteOf(line))
        return QStringLiteral("Line %1, field %2: holds the control byte 0x%3; the file is text.")
            .arg(lineNo)
            .arg(control->field)
            .arg(control->byte, 2, 16, QLatin1Char('0'));

    const QStringList fields = decode(line).split(QLatin1Char(','));
    if (fields.size() < layout.percent)
        return fieldError(lineNo, layout.percent, "percentage",
                          QStringLiteral("missing, the line has %1 fields.").arg(fields.size()));
    const auto field = [&](int position) { return fields[position - 1]; };

    record.line = lineNo;
    record.first = fields[0];
    record.symbol = field(layout.symbol);
    if (record.symbol.trimmed().isEmpty())
        return fieldError(lineNo, layout.symbol, "symbol", QStringLiteral("empty."));
    if (layout.category > 0) record.category = field(layout.category);
    if (layout.instrumentType > 0) record.instrumentType = field(layout.instrumentType);
    if (layout.callPut > 0) record.callPut = field(layout.callPut);
    if (layout.expiry > 0) {
        const std::optional<QDate> expiry = dates::parseFileDate(field(layout.expiry).trimmed());
        if (!expiry)
            return fieldError(lineNo, layout.expiry, "expiry date",
                              shownField(field(layout.expiry)) + QStringLiteral(" is not a date."));
        record.expiry = *expiry;
    }
    if (layout.strike > 0) {
        const std::optional<core::Decimal> strike = number(field(layout.strike));
        if (!strike)
            return fieldError(lineNo, layout.strike, "strike price",
                              shownField(field(layout.strike)) + QStringLiteral(" is not a number."));
        if (strike->sign() < 0)
            return fieldError(lineNo, layout.strike, "strike price",
                              shownField(field(layout.strike)) + QStringLiteral(" is negative."));
        record.strike = *strike;
    }
    const std::optional<core::Decimal> percent = number(field(layout.percent));
    if (!percent)
        return fieldError(lineNo, layout.percent, "percentage",
                          shownField(field(layout.percent)) + QStringLiteral(" is not a number."));
    record.percent = *percent;
    return {};
}

}  // namespace

int percentageField(Format format) {
    return layoutOf(format).percent;
}

QString shownField(const QString& text) {
    QString shown = text.left(kMaxShownField);
    if (text.size() > kMaxShownField) {
        if (shown.back().isHighSurrogate()) shown.chop(1);
        shown += QStringLiteral("...");
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString problemList(const QStringList& problems, qint64 total) {
    QString text = problems.mid(0, kMaxProblemLines).join(QLatin1Char('\n'));
    if (total > kMaxProblemLines) text += QStringLiteral("\nand %1 more.").arg(total - kMaxProblemLines);
    return text;
}

FileRead readExposureFile(QIODevice& file, Format format, core::Progress& progress) {
    FileRead read;
    const Layout layout = layoutOf(format);
    const QByteArray data = file.readAll();
    QStringList problems;
    qint64 problemCount = 0;
    qsizetype at = 0;
    while (at < data.size()) {
        const QByteArrayView line = nextLine(data, at);
        const qint64 lineNo = ++read.lines;
        if (lineNo % kProgressStep == 0 && progress.isCancelled()) {
            read.cancelled = true;
            read.records.clear();
            return read;
        }
        if (lineNo == 1) {
            read.headingFormat = headingFormatOf(line);
            continue;
        }
        if (blankOnly(line)) continue;

        Record record;
        const QString problem = readRecord(line, lineNo, layout, record);
        if (problem.isEmpty()) {
            if (problemCount == 0) read.records.push_back(std::move(record));
            continue;
        }
        if (++problemCount <= kMaxProblemLines) problems << problem;
        read.records.clear();
    }
    if (problemCount > 0) read.error = problemList(problems, problemCount);
    return read;
}

}  // namespace market::exposure
