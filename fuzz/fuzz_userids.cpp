// Fuzz program of the user-id file's reader: the input is a user-id file, read from memory with
// and without "Ignore Valid Codes" as the import reads it from disk, without a database. Every row
// taken must fit SYSADM.FOBRANCHFILE as it stands; a refused file gives no row and one short
// message.
#include <QBuffer>
#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/useridfileimport.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_userids: %s\n", what);
    std::abort();
}

// The widths of the columns the six fields fill.
const std::array<int, 6>& widths() {
    // Built once, on the first call, and reused for every later input, so the table definition is
    // not rebuilt for each row. A column name the schema does not know aborts here instead of
    // leaving a width of 0.
    static const std::array<int, 6> found = [] {
        const QStringList names = {QStringLiteral("BRANCHCODE"), QStringLiteral("CLIENTID"),
                                   QStringLiteral("RECORDTYPE"), QStringLiteral("STATION"),
                                   QStringLiteral("PROCLIENT"),  QStringLiteral("CTCLID")};
        // Entry i must describe field i of a UserIdRow, because the width check below uses one
        // index for both. Reordering the names would compare fields with the wrong columns.
        std::array<int, 6> byField{};
        const db::TableDef table = schema::fobranchfileTable();
        for (int i = 0; i < 6; ++i) {
            const db::Column* column = table.column(names[i]);
            check(column != nullptr, "a column of the user-id table is missing");
            byField[std::size_t(i)] = column->length;
        }
        return byField;
    }();
    return found;
}

// Tab counts as a control character here: every code below 0x20 does, and so does 0x7f.
bool holdsControl(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes are not copied, so data has to outlive both passes; the buffer is opened for
    // reading only.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Stays -1 when the first pass is refused, and the second pass then has no count to compare
    // with.
    qint64 allRows = -1;
    // The order matters: the pass that keeps every row runs first and sets the upper limit for the
    // pass that leaves valid codes out.
    for (const bool ignoreValid : {false, true}) {
        // A new buffer for each pass starts again at the first byte.
        QBuffer file(&bytes);
        check(file.open(QIODevice::ReadOnly), "the buffer does not open");
        const positions::userids::UserIdFileRead read = positions::userids::readUserIdFile(
            file, QStringLiteral("ids.txt"), ignoreValid, core::Progress::none());
        check(!read.cancelled, "cancelled without a cancel");
        check(read.rows.size() == read.numbers.size(), "rows and line numbers disagree");
        if (!read.refusal.isEmpty()) {
            check(read.rows.empty(), "a refused file leaves rows");
            check(read.refusal.startsWith(QStringLiteral("Line ")) ||
                      read.refusal.startsWith(QStringLiteral("The file ")),
                  "a refusal that names neither a line nor the file");
            check(!read.refusal.contains(QLatin1Char('\n')) && read.refusal.size() <= 400,
                  "a refusal too long");
            continue;
        }
        // A file without a single line must therefore have come back as a refusal.
        check(read.lines > 0 && qint64(read.rows.size()) <= read.lines, "more rows than lines, or no line");
        if (!ignoreValid) {
            check(qint64(read.rows.size()) == read.lines, "a line left out without Ignore Valid Codes");
            allRows = qint64(read.rows.size());
        } else if (allRows >= 0) {
            check(qint64(read.rows.size()) <= allRows, "more rows when valid codes are left out");
        }
        // Starting from 0 also makes the first number at least 1. Gaps are allowed, as left-out
        // lines keep their numbers.
        qint64 previous = 0;
        for (std::size_t i = 0; i < read.rows.size(); ++i) {
            check(read.numbers[i] > previous, "line numbers out of order");
            previous = read.numbers[i];
            const positions::userids::UserIdRow& row = read.rows[i];
            for (std::size_t field = 0; field < row.size(); ++field) {
                check(row[field].size() <= widths()[field], "a field wider than its column");
                check(!holdsControl(row[field]), "a control character in a field");
            }
            // Field 2 is RECORDTYPE. QString::trimmed() also strips a no-break space, so a V
            // followed by U+00A0 would look like a plain V here; the second condition lets such a
            // row stay.
            if (ignoreValid)
                check(row[2].trimmed() != QStringLiteral("V") || row[2].contains(QChar(0xa0)),
                      "a valid code kept with Ignore Valid Codes");
        }
    }
    return 0;
}
