/*
 * Turns the exchange's text into upper-case symbols or into one error text. A line source splits
 * the device into lines and fields, and each line after the heading runs through a chain of checks
 * in which the first failure records a problem and moves on to the next line. The result is all or
 * nothing: one problem anywhere empties the list.
 */
#include "imports/market/banlistfile.h"

#include <QIODevice>

#include "core/base/fieldreader.h"
#include "core/base/linesource.h"

namespace market::banlist {

namespace {

constexpr qsizetype kMaxLineLength = 64 * 1024;

}  // namespace

BanListRead readBanList(QIODevice& file) {
    BanListRead read;
    core::LineFormat format;
    format.kind = QStringLiteral("ban list");
    format.fields = 2;
    format.maxLength = kMaxLineLength;
    format.lastLine = core::LineFormat::LastLine::Read;
    core::LineSource source(file, format);
    if (!source.open()) {
        read.error = source.errorString();
        return read;
    }
    core::ProblemList problems;
    while (source.next()) {
        const core::TextLine& line = source.line();
        // Keeps the number of the last line reached, so the heading and blank lines count as well.
        const qint64 n = read.lines = line.number();
        if (n == 1 || line.isBlank()) continue;
        if (line.isTooLong()) {
            problems.add(QStringLiteral("Line %1: longer than %2 characters.").arg(n).arg(kMaxLineLength));
            continue;
        }
        // The line source counts fields from 1, with 0 for no control byte, while the messages
        // here count from 0: a bad byte in the second column is reported as field 1.
        if (line.controlField() > 0) {
            problems.add(QStringLiteral("Line %1, field %2: holds the control byte 0x%3; the list is text.")
                             .arg(n)
                             .arg(line.controlField() - 1)
                             .arg(line.controlByte(), 2, 16, QLatin1Char('0')));
            continue;
        }
        const QByteArrayView symbol = line.raw(2);
        // Trimmed of blanks and tabs alike: a symbol holds neither.
        const QString upper = core::codeText(core::decodeText(symbol));
        if (line.fieldCount() < 2 || upper.isEmpty()) {
            problems.add(QStringLiteral("Line %1, field 1: no symbol.").arg(n));
            continue;
        }
        // Measured as stored: a letter may grow in upper case ("ß" is "SS").
        if (upper.size() > kSymbolWidth) {
            problems.add(QStringLiteral("Line %1, field 1: SYMBOL \"%2\" is longer than %3 characters.")
                             .arg(n)
                             .arg(core::shownField(symbol))
                             .arg(kSymbolWidth));
            continue;
        }
        // After a first problem the list is refused anyway, so later lines are only checked, not
        // collected.
        if (problems.isEmpty()) read.symbols << upper;
    }
    // A read error can end the loop as the end of the file does; without this test a list cut
    // short would pass as complete.
    if (!source.errorString().isEmpty()) problems.add(source.errorString());
    if (!problems.isEmpty()) {
        read.symbols.clear();
        read.error = problems.lines().join(QLatin1Char('\n'));
    }
    return read;
}

}  // namespace market::banlist
