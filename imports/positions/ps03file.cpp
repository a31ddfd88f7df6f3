#include "imports/positions/ps03file.h"

#include <QHash>
#include <QStringList>
#include <array>

#include "core/base/progress.h"
#include "core/base/windows1252.h"
#include "core/dates.h"
#include "core/schema/backofficetables.h"

namespace positions::ps03 {

namespace {

constexpr qint64 kProgressStep = 2000;

using core::windows1252::decode;

// The width of each text column of sysadm.position, by column name.
const QHash<QString, int>& widths() {
    static const QHash<QString, int> found = [] {
        QHash<QString, int> byName;
        for (const db::Column& column : schema::positionTable().columns)
            if (column.kind == db::Column::Kind::Varchar || column.kind == db::Column::Kind::Char)
                byName.insert(column.name.toUpper(), column.length);
        return byName;
    }();
    return found;
}

QString fieldError(qint64 lineNo, int fieldNo, const QString& problem) {
    // Fields are named to the user from 1, with the column they fill.
    const QString column = positionColumns()[fieldNo < 11 ? fieldNo : fieldNo + 1];
    return QStringLiteral("Line %1, field %2 (%3): %4").arg(lineNo).arg(fieldNo + 1).arg(column, problem);
}

// A file names few dates on many lines; reading one the long way costs a look at the clock's
// time zone each time.
std::optional<QDate> fileDate(const QString& text) {
    thread_local QHash<QString, std::optional<QDate>> known;
    const auto found = known.constFind(text);
    if (found != known.constEnd()) return *found;
    if (known.size() > 4096) known.clear();
    const std::optional<QDate> day = dates::parseFileDate(text);
    known.insert(text, day);
    return day;
}

}  // namespace

const QStringList& positionColumns() {
    static const QStringList columns = [] {
        QStringList names;
        for (const db::Column& column : schema::positionTable().columns) names << column.name;
        return names;
    }();
    return columns;
}

QString trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == QLatin1Char(' ')) ++from;
    while (to > from && text[to - 1] == QLatin1Char(' ')) --to;
    return text.mid(from, to - from);
}

QString readLine(const QString& text, qint64 lineNo, PositionLine& out) {
    const QList<QStringView> fields = QStringView(text).split(QLatin1Char(','));
    if (fields.size() < field::kCount)
        return QStringLiteral("Line %1: %2 fields where a position line has at least %3.")
            .arg(lineNo)
            .arg(fields.size())
            .arg(field::kCount);

    const auto date = [&](int fieldNo, QDate& into) -> QString {
        const std::optional<QDate> day = fileDate(trimBlanks(fields[fieldNo].toString()));
        if (!day)
            return fieldError(lineNo, fieldNo, QStringLiteral("\"%1\" is not a date.").arg(fields[fieldNo]));
        into = *day;
        return {};
    };
    const auto number = [&](int fieldNo, core::Decimal& into) -> QString {
        // A number is plain ASCII: read from a small buffer, without a copy on the heap.
        const QStringView field = fields[fieldNo];
        std::array<char, 64> buffer{};
        std::optional<core::Decimal> value;
        if (field.size() <= qsizetype(buffer.size()) && !field.trimmed().isEmpty()) {
            bool ascii = true;
            for (qsizetype i = 0; i < field.size() && ascii; ++i) {
                const char16_t c = field[i].unicode();
                ascii = c < 0x80;
                buffer[size_t(i)] = char(c);
            }
            if (ascii) value = core::Decimal::parse(std::string_view(buffer.data(), size_t(field.size())));
        }
        if (!value) return fieldError(lineNo, fieldNo, QStringLiteral("\"%1\" is not a number.").arg(field));
        into = *value;
        return {};
    };
    const auto fits = [&](const QString& column, const QString& value, int fieldNo) -> QString {
        const int width = widths().value(column, 0);
        if (width > 0 && value.size() > width)
            return fieldError(lineNo, fieldNo,
                              QStringLiteral("\"%1\" is longer than %2 characters.").arg(value).arg(width));
        return {};
    };

    QString error = date(field::kPositionDate, out.positionDate);
    if (!error.isEmpty()) return error;
    for (int f = 1; f <= field::kExpiry; ++f) {
        out.texts[size_t(f - 1)] = fields[f].toString();
        if (f == field::kExpiry) break;  // a date column, read below
        error = fits(positionColumns()[f], out.texts[size_t(f - 1)], f);
        if (!error.isEmpty()) return error;
    }
    error = date(field::kExpiry, out.expiry);
    if (!error.isEmpty()) return error;
    error = number(field::kStrike, out.strike);
    if (!error.isEmpty()) return error;
    const QString optionType = trimBlanks(fields[field::kOptionType].toString());
    out.optionType = optionType == QLatin1String("FF") ? QStringLiteral("FX") : optionType;
    error = fits(QStringLiteral("OPTIONTYPE"), out.optionType, field::kOptionType);
    if (!error.isEmpty()) return error;
    for (int f = field::kFirstFigure; f <= field::kLast; ++f) {
        error = number(f, out.figures[size_t(f - field::kFirstFigure)]);
        if (!error.isEmpty()) return error;
    }

    const QString type = trimBlanks(out.instrumentType());
    out.contractName =
        type + trimBlanks(out.symbol()) + trimBlanks(out.texts[field::kExpiry - 1]).remove(QLatin1Char('-'));
    error = fits(QStringLiteral("CONTNAME"), out.contractName, field::kExpiry);
    if (!error.isEmpty()) return error;
    // Options are stored at their intrinsic distance: |strike - settlement price|.
    out.fileSettlement = out.figure(field::kSettlement);
    if (type.startsWith(QLatin1String("OPT")))
        out.figures[field::kSettlement - field::kFirstFigure] = (out.strike - out.fileSettlement).abs();
    return {};
}

QString forEachLine(const QByteArray& data, const std::function<bool(const PositionLine&)>& each) {
    qint64 lineNo = 0;
    qsizetype from = 0;
    PositionLine line;
    while (from < data.size()) {
        qsizetype end = data.indexOf('\n', from);
        if (end < 0) end = data.size();
        QByteArrayView bytes(data.constData() + from, end - from);
        from = end + 1;
        ++lineNo;
        while (bytes.endsWith('\r')) bytes.chop(1);
        if (bytes.trimmed().isEmpty()) continue;
        QString error = readLine(decode(bytes), lineNo, line);
        if (!error.isEmpty()) return error;
        if (!each(line)) break;
    }
    return {};
}

FileRead readFile(QIODevice& file, core::Progress& progress) {
    FileRead read;
    // Read at once: asking a file for its end on every line costs a look at the disk each time.
    const QByteArray data = file.readAll();
    read.error = forEachLine(data, [&](const PositionLine& line) {
        read.lines.push_back(line);
        if (read.lines.size() % kProgressStep == 0) {
            progress.setValue(qint64(read.lines.size()));
            read.cancelled = progress.isCancelled();
        }
        return !read.cancelled;
    });
    return read;
}

}  // namespace positions::ps03
