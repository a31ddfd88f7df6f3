/*
 * Reads transfer files into decoded fields, writes lines back as Windows-1252 bytes, and opens the
 * second database of a transfer. Trouble with a file is thrown through fail(), while an
 * unavailable link comes back as a null pointer with a message in the outcome, so callers handle
 * the two differently. A LineWriter is constructed, given its lines and committed last;
 * readLines() does its whole work in one call.
 */
#include "imports/positions/transferfile.h"

#include <stdexcept>

#include "core/base/linesource.h"
#include "core/base/windows1252.h"
#include "core/linkdatabase.h"

namespace positions::transfer {

namespace {

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

}  // namespace

std::unique_ptr<db::Database> connectOtherDatabase(const QString& settingsFile, const QString& profile,
                                                   core::Outcome& outcome) {
    try {
        return core::openLinkDatabase(core::AppSettings(settingsFile), profile,
                                      QStringLiteral("The database"), db::Database::Schemas::Prepare,
                                      QStringLiteral("internal"));
    } catch (const core::LinkUnavailable& e) {
        outcome.addMessage(e.text(), QStringLiteral("Error"), msg::Icon::Information);
        return nullptr;
    }
}

QString exportFileName(const QString& typed) {
    return typed.endsWith(QLatin1String(".txt"), Qt::CaseSensitive) ? typed : typed + QStringLiteral(".txt");
}

LineWriter::LineWriter(const QString& path) : path_(path), file_(std::make_unique<QSaveFile>(path)) {
    // Opening here means that a LineWriter which exists can be written to.
    if (!file_->open(QIODevice::WriteOnly))
        fail(QStringLiteral("The file %1 cannot be written: %2").arg(path, file_->errorString()));
}

// QSaveFile writes to a temporary file and discards it when destroyed without a commit, so leaving
// by an exception keeps the old file.
LineWriter::~LineWriter() = default;

void LineWriter::write(const QString& line) {
    QByteArray bytes;
    core::windows1252::encodeInto(line, bytes);
    bytes.append("\r\n");
    // Both an error (-1) and a short write fail this comparison.
    if (file_->write(bytes) != bytes.size())
        fail(QStringLiteral("The file %1 cannot be written: %2").arg(path_, file_->errorString()));
}

void LineWriter::commit() {
    if (!file_->commit())
        fail(QStringLiteral("The file %1 cannot be written: %2").arg(path_, file_->errorString()));
}

std::vector<FileLine> readLines(const QString& path, int fields, EmptyFile empty) {
    core::LineFormat format;
    format.kind = QStringLiteral("file");
    format.fields = fields;
    format.lastLine = core::LineFormat::LastLine::Read;
    core::LineSource source(path, format);
    if (!source.open()) fail(source.errorString());
    std::vector<FileLine> lines;
    while (source.next()) {
        const core::TextLine& line = source.line();
        if (line.isBlank()) continue;
        const QString where = QStringLiteral("Line %1 of %2").arg(line.number()).arg(path);
        if (line.isTooLong()) fail(QStringLiteral("%1 is too long.").arg(where));
        if (line.controlField() != 0)
            fail(QStringLiteral("%1, field %2, holds a control character.")
                     .arg(where)
                     .arg(line.controlField()));
        if (line.fieldCount() < fields)
            fail(QStringLiteral("%1 has %2 fields instead of %3.")
                     .arg(where)
                     .arg(line.fieldCount())
                     .arg(fields));
        FileLine read;
        read.number = line.number();
        // The source counts fields from 1 and FileLine from 0: raw(1) becomes fields[0].
        for (int i = 1; i <= fields; ++i) read.fields << core::windows1252::decode(line.raw(i));
        lines.push_back(std::move(read));
    }
    // next() also ends the loop on a read error. This check must precede the one for an empty
    // file, or a failed read could pass for a file without lines.
    if (!source.errorString().isEmpty()) fail(source.errorString());
    if (lines.empty() && empty == EmptyFile::Refused)
        fail(QStringLiteral("The file %1 holds no line to import.").arg(path));
    return lines;
}

QString fieldProblem(const FileLine& line, int field, const QString& column, const QString& what) {
    // `field` is the index into FileLine::fields, so index 5 is reported as field 6. Passing the
    // last two texts in one arg() call keeps a "%1" inside `column` from being replaced.
    return QStringLiteral("Line %1, field %2 (%3): %4").arg(line.number).arg(field + 1).arg(column, what);
}

}  // namespace positions::transfer
