/*
 * Reads a file of client codes and amounts into rows, with separator, amount column, code width
 * and number bound supplied by the caller's format. Each line is checked from the outside in:
 * length, control characters, code, field count, amount. The first failure is noted and reading
 * goes on, so one run can report several bad lines. Rows are handed over only when no problem was
 * found, except after a cancel, which ends the reading early.
 */
#include "imports/market/clientamountfile.h"

#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/base/windows1252.h"

namespace market {

ClientAmountFile readClientAmounts(QIODevice& device, const ClientAmountFormat& layout,
                                   core::Progress& progress) {
    ClientAmountFile file;
    core::LineFormat format;
    format.kind = layout.kind;
    format.separator = layout.separator;
    // The field index counts from 0, so an amount in field 3 needs four fields.
    format.fields = layout.amountField + 1;
    format.maxLength = 4096;
    format.lastLine = core::LineFormat::LastLine::Read;
    core::LineSource source(device, format);
    core::ProblemList problems;
    if (!source.open()) {
        file.problems = source.errorString();
        return file;
    }
    const int amountAt = layout.amountField;
    while (source.next()) {
        const core::TextLine& line = source.line();
        ++file.lines;
        // True on each 4096th line, which keeps the cancel check cheap in a long file.
        if ((file.lines & 0xfff) == 0) {
            if (progress.isCancelled()) {
                // The rows read so far stay in the result and the problems found are not copied
                // into it, so a caller must test `cancelled` before using either.
                file.cancelled = true;
                return file;
            }
        }
        const QString at = QStringLiteral("Line %1").arg(line.number());
        if (line.isTooLong()) {
            problems.add(at + QStringLiteral(" is longer than %1 characters.").arg(format.maxLength));
            continue;
        }
        if (line.isBlank()) continue;
        if (line.controlField() > 0) {
            problems.add(at +
                         QStringLiteral(", field %1 holds a control character.").arg(line.controlField()));
            continue;
        }
        // Blanks around the code are not part of it, nor a tab or any other space of the code page
        // (a no-break space of Latin-1 among them): a code holds none, and one made only of them
        // is no code.
        const QString client = core::decodeText(line.trimmed(1)).trimmed();  // fields count from 1
        if (client.isEmpty()) {
            problems.add(at + QStringLiteral(", field 1: the client code is empty."));
            continue;
        }
        QByteArray code;
        // The width is checked on the Windows-1252 bytes of the code, not on the QString.
        core::windows1252::encodeInto(client, code);
        if (const auto error = core::checkWidth(code, QStringLiteral("client code"), layout.clientWidth)) {
            problems.add(at + QStringLiteral(", field 1: ") + error->message() + QLatin1Char('.'));
            continue;
        }
        // With the amount at index 3, a line of three fields stops here and is reported as lacking
        // field 4.
        if (line.fieldCount() <= amountAt) {
            problems.add(at + QStringLiteral(", field %1: the amount is missing.").arg(amountAt + 1));
            continue;
        }
        ClientAmount row;
        if (const auto error = core::readDecimal(line.trimmed(amountAt + 1), QStringLiteral("amount"),
                                                 layout.bound, &row.amount)) {
            problems.add(at + QStringLiteral(", field %1: ").arg(amountAt + 1) + error->message() +
                         QLatin1Char('.'));
            continue;
        }
        // Once a problem is known no more rows are kept, but the lines after it are still checked.
        if (!problems.isEmpty()) continue;
        // A client named on two lines gives two rows; nothing is merged or refused here.
        row.line = line.number();
        row.client = client;
        file.rows.push_back(std::move(row));
    }
    // An error of the source itself also refuses the file, so rows from a partly read file are not
    // passed on.
    if (!source.errorString().isEmpty()) problems.add(source.errorString());
    if (!problems.isEmpty()) {
        file.problems = problems.lines().join(QLatin1Char('\n'));
        file.rows.clear();
    }
    return file;
}

}  // namespace market
