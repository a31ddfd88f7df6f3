/*
 * Turns a comma-separated margin file into checked records, or into one list of problem lines.
 * readExposureFile() pulls lines from a core::LineSource, lets the first line name a layout, and
 * passes each later line that is not blank to readRecord(), which picks fields by the positions in
 * a Layout. Problems gather across the whole file, and a single one leaves the result without
 * records. Nothing is stored here; the caller judges the heading's layout and the range of the
 * percentages.
 */
#include "imports/market/exposuremarginfile.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <optional>
#include <string_view>

#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/dates.h"

namespace market::exposure {

namespace {

constexpr qint64 kProgressStep = 500;

// True for a line without characters too, so an empty line counts as blank.
bool blankOnly(QByteArrayView line) {
    for (const char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// The fields a layout reads, counted from 1, and the number of fields its lines need.
struct Layout {
    // A position of 0 means the layout has no such field; readRecord() then leaves the record's
    // member at its default.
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
    // "a,b,c,d,ELM %" has five titles with a % in the last, so it names Old; with a sixth title it
    // names nothing unless title 3 is "Instrument Type" and title 6 holds a %. The size tests
    // stand first in each condition because title() indexes without a check.
    const QStringList titles = core::decodeText(heading).split(QLatin1Char(','));
    const auto title = [&](int position) { return titles[position - 1].trimmed(); };
    const bool category =
        titles.size() >= 3 && title(3).compare(QLatin1String("Instrument Type"), Qt::CaseInsensitive) == 0;
    if (category && titles.size() >= 6 && title(6).contains(QLatin1Char('%'))) return Format::New;
    if (!category && titles.size() == 5 && title(5).contains(QLatin1Char('%'))) return Format::Old;
    return std::nullopt;
}

// The name and the problem go in by one two-argument arg() call, which replaces both at once: a
// "%1" inside quoted file text then stays as it is.
QString fieldError(qint64 line, int field, const char* name, const QString& problem) {
    return QStringLiteral("Line %1, field %2 (%3): %4")
        .arg(line)
        .arg(field)
        .arg(QLatin1String(name), problem);
}

// A number with blanks around it allowed; nothing for empty text or text that is no number.
std::optional<core::Decimal> number(const QString& text) {
    // The view handed to parse() points into this array, so it has to be a named local that
    // outlives the call.
    const QByteArray latin = text.trimmed().toLatin1();
    if (latin.isEmpty()) return std::nullopt;
    return core::Decimal::parse(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

// Reads one record line; the problem of the line (the first one found) when it cannot be read.
QString readRecord(const core::TextLine& line, const Layout& layout, Record& record) {
    const qint64 lineNo = line.number();
    // Length and control bytes are tested before the line is decoded and split, so such a line is
    // reported without any of its text.
    if (line.isTooLong())
        return QStringLiteral("Line %1: longer than %2 characters.").arg(lineNo).arg(kMaxLineLength);
    if (line.controlField() > 0)
        return QStringLiteral("Line %1, field %2: holds the control byte 0x%3; the file is text.")
            .arg(lineNo)
            .arg(line.controlField())
            .arg(line.controlByte(), 2, 16, QLatin1Char('0'));

    const QStringList fields = core::decodeText(line.bytes()).split(QLatin1Char(','));
    // The percentage has the highest position in every layout, so this one test makes each field()
    // below valid. An old-layout line of four fields is refused here for its missing field 5.
    if (fields.size() < layout.percent)
        return fieldError(lineNo, layout.percent, "percentage",
                          QStringLiteral("missing, the line has %1 fields.").arg(fields.size()));
    const auto field = [&](int position) { return fields[position - 1]; };

    record.line = lineNo;
    record.first = fields[0];
    record.symbol = field(layout.symbol);
    // Trimmed for the test only; the record keeps the blanks around a symbol.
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
        // A strike of 0 passes.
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
    return QLatin1Char('"') + core::shownField(text, kMaxShownField) + QLatin1Char('"');
}

// total may exceed the number of texts in problems, since a caller can stop collecting texts and
// go on counting.
QString problemList(const QStringList& problems, qint64 total) {
    return core::ProblemList::lines(problems, total).join(QLatin1Char('\n'));
}

FileRead readExposureFile(QIODevice& file, Format format, core::Progress& progress) {
    FileRead read;
    const Layout layout = layoutOf(format);
    core::LineFormat lines;
    lines.kind = QStringLiteral("exposure margin file");
    lines.maxLength = kMaxLineLength;
    // The exchange's files are complete when imported: a last line without its end is a line.
    lines.lastLine = core::LineFormat::LastLine::Read;
    core::LineSource source(file, lines);
    if (!source.open()) {
        read.error = source.errorString();
        return read;
    }
    core::ProblemList problems;
    while (source.next()) {
        const core::TextLine& line = source.line();
        const qint64 lineNo = read.lines = line.number();
        if (lineNo % kProgressStep == 0 && progress.isCancelled()) {
            read.cancelled = true;
            read.records.clear();
            return read;
        }
        // The first line is taken as the heading whatever it holds, even blanks. An overlong one
        // names no layout but is not a problem by itself.
        if (lineNo == 1) {
            if (!line.isTooLong()) read.headingFormat = headingFormatOf(line.bytes());
            continue;
        }
        if (!line.isTooLong() && blankOnly(line.bytes())) continue;

        Record record;
        const QString problem = readRecord(line, layout, record);
        if (problem.isEmpty()) {
            // After the first problem no record is kept, yet the remaining lines are still checked
            // so that the message can account for them all.
            if (problems.isEmpty()) read.records.push_back(std::move(record));
            continue;
        }
        problems.add(problem);
        read.records.clear();
    }
    // A source that fails midway also ends the loop; asking for its error here keeps a partial
    // read from passing as the whole file.
    if (!source.errorString().isEmpty()) problems.add(source.errorString());
    if (!problems.isEmpty()) {
        read.records.clear();
        read.error = problems.lines().join(QLatin1Char('\n'));
    }
    return read;
}

}  // namespace market::exposure
