#include "imports/market/mplfile.h"

#include <QHash>
#include <QIODevice>

#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "core/base/progress.h"

namespace market::limits {

namespace {

constexpr qint64 kProgressStep = 1000;
constexpr qsizetype kMaxLineLength = 64 * 1024;
// The most of the first line a refusal shows.
constexpr int kShownHeading = 60;

QString problemAt(qint64 line, int field, const QString& text) {
    return QStringLiteral("Line %1, field %2: %3").arg(line).arg(field).arg(text);
}

}  // namespace

MplRead readMplFile(QIODevice& file, core::Progress& progress) {
    MplRead read;
    core::LineFormat format;
    format.kind = QStringLiteral("position limit file");
    format.fields = 2;
    format.maxLength = kMaxLineLength;
    format.lastLine = core::LineFormat::LastLine::Read;
    core::LineSource source(file, format);
    if (!source.open()) {
        read.error = source.errorString();
        return read;
    }
    core::ProblemList problems;
    QHash<QString, qint64> seen;  // symbol -> its first line
    QString heading;              // the first line, its start, for a file that holds nothing else
    const core::NumberBound amountBound{14, 2, false, false, false};
    while (source.next()) {
        const core::TextLine& line = source.line();
        read.lines = line.number();
        if (read.lines % kProgressStep == 0 && progress.isCancelled()) {
            read.cancelled = true;
            read.records.clear();
            return read;
        }
        if (read.lines == 1) {
            if (line.controlField() == 0)
                heading = core::shownField(core::trimBlanks(line.isTooLong() ? line.head() : line.bytes()),
                                           kShownHeading);
            continue;
        }
        if (line.isBlank()) continue;
        const qint64 n = line.number();
        if (line.isTooLong()) {
            problems.add(QStringLiteral("Line %1: longer than %2 characters.").arg(n).arg(kMaxLineLength));
            continue;
        }
        if (line.controlField() > 0) {
            problems.add(problemAt(n, line.controlField() - 1,
                                   QStringLiteral("holds the control byte 0x%1; the file is text.")
                                       .arg(line.controlByte(), 2, 16, QLatin1Char('0'))));
            continue;
        }
        if (line.fieldCount() < 2) {
            problems.add(QStringLiteral("Line %1: no amount (field 1).").arg(n));
            continue;
        }
        MplRecord record;
        record.line = n;
        // Blanks around the symbol are not part of it, nor any other space a code page has (a
        // no-break space of Latin-1 among them), as the ban list reads its symbols.
        const QByteArrayView symbol = line.trimmed(1);
        record.symbol = core::decodeText(symbol).trimmed();
        if (record.symbol.isEmpty()) {
            problems.add(problemAt(n, 0, QStringLiteral("the symbol is empty.")));
            continue;
        }
        if (auto error = core::checkWidth(symbol, QStringLiteral("SYMBOL"), kSymbolWidth)) {
            problems.add(problemAt(n, 0, error->message()));
            continue;
        }
        if (auto error = core::readDecimal(line.raw(2), QStringLiteral("AMT"), amountBound, &record.amount)) {
            problems.add(problemAt(n, 1, error->message()));
            continue;
        }
        if (const auto twin = seen.constFind(record.symbol); twin != seen.constEnd()) {
            problems.add(problemAt(n, 0,
                                   QStringLiteral("the symbol %1 is listed again (first on line %2).")
                                       .arg(record.symbol)
                                       .arg(*twin)));
            continue;
        }
        seen.insert(record.symbol, n);
        if (problems.isEmpty()) read.records.push_back(std::move(record));
    }
    if (!source.errorString().isEmpty()) problems.add(source.errorString());
    // A file without a limit is no limit file (an empty download, a page of the site served in
    // its place): it would leave the tracker with no limit at all.
    if (problems.isEmpty() && read.records.empty())
        problems.add(read.lines == 0
                         ? QStringLiteral("The file is empty; it holds no position limit.")
                         : QStringLiteral("The file holds no position limit after its first line%1; "
                                          "it is not the position limit file.")
                               .arg(heading.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(heading)));
    if (!problems.isEmpty()) {
        read.records.clear();
        read.error = problems.lines().join(QLatin1Char('\n'));
    }
    return read;
}

}  // namespace market::limits
