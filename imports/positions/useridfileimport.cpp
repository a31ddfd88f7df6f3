/*
 * Fills the user-id table from a text file or from the same table in a linked database. Both
 * routes first read and check all their rows into a Source, and only then open a transaction,
 * delete old rows and call storeRows(). That step passes over duplicates, inserts the rest and
 * looks for new rows whose trade mapping clashes with another. A refusal at any point returns
 * before the commit, so the table stays as it was.
 */
#include "imports/positions/useridfileimport.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <array>
#include <vector>

#include "core/appsettings.h"
#include "core/base/fieldreader.h"
#include "core/base/linesource.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/linkdatabase.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/useridstore.h"
#include "monitor/trades/tradevalidation.h"

namespace positions::userids {

namespace {

const QString kTable = QStringLiteral("sysadm.FOBRANCHFILE");
constexpr int kFields = int(std::tuple_size_v<UserIdRow>);
// Counts from 0, as columns() does, while the fields of a text line count from 1; hence the + 1
// wherever a line is asked.
constexpr int kRecordTypeField = 2;
constexpr qint64 kProgressStep = 2000;

// The columns the file's fields and the linked table's columns fill, in their order.
const QStringList& columns() {
    // The position in this list is the field number everywhere: in the file, in UserIdRow, in both
    // SELECTs and in the insert. It must hold as many names as UserIdRow has values.
    static const QStringList names = {QStringLiteral("BRANCHCODE"), QStringLiteral("CLIENTID"),
                                      QStringLiteral("RECORDTYPE"), QStringLiteral("STATION"),
                                      QStringLiteral("PROCLIENT"),  QStringLiteral("CTCLID")};
    return names;
}

// The width of each of those columns.
const std::array<int, kFields>& widths() {
    // Worked out once, at the first call, from the table's schema. A column the schema does not
    // have keeps the 0 it starts with, which widthProblem() takes as no limit.
    static const std::array<int, kFields> found = [] {
        std::array<int, kFields> byField{};
        for (const db::Column& column : schema::fobranchfileTable().columns) {
            // Columns that the import does not fill give -1 and are passed over. The name is put
            // in capitals because indexOf() compares case.
            const qsizetype field = columns().indexOf(column.name.toUpper());
            if (field >= 0) byField[size_t(field)] = column.length;
        }
        return byField;
    }();
    return found;
}

// Where a row came from, for the messages: "Line 4", "Row 4 of the linked table".
struct Source {
    // Runs parallel to numbers: rows[i] came from line or row numbers[i]. The index cannot serve
    // as the number, since blank and ignored lines leave gaps.
    std::vector<UserIdRow> rows;
    std::vector<qint64> numbers;  // the line or row number of each row
    QString (*named)(qint64 number) = nullptr;
};

QString lineNamed(qint64 number) {
    return QStringLiteral("Line %1").arg(number);
}

QString linkedRowNamed(qint64 number) {
    return QStringLiteral("Row %1 of the linked table").arg(number);
}

// A value wider than its column; none when it fits. The value is taken as it stands.
std::optional<QString> widthProblem(const QString& value, int field) {
    const int width = widths()[size_t(field)];
    // A value exactly as long as the column passes: with a width of 10, 10 characters fit and 11
    // are refused.
    if (width <= 0 || value.size() <= width) return std::nullopt;
    core::FieldError error;
    error.problem = core::FieldProblem::TooLong;
    error.field = columns()[field];
    error.value = core::shownField(value);
    error.limit = width;
    return error.message();
}

core::Outcome refusal(const QString& text, const QString& title = QStringLiteral("Validate"),
                      msg::Icon icon = msg::Icon::Warning) {
    core::Outcome outcome;
    outcome.addMessage(text, title, icon);
    return outcome;
}

core::LineFormat fileFormat() {
    core::LineFormat format;
    format.kind = QStringLiteral("user-id file");
    format.fields = kFields;
    format.maxLength = 4096;
    // A tab in a code would be stored in it: refused like any other control character.
    format.tabIsData = false;
    format.lastLine = core::LineFormat::LastLine::Read;
    format.chunk = 64 << 10;
    return format;
}

// The file's lines into `read`: the refusal's text, when there is one, in `refusal`.
void readLines(core::LineSource& file, const QString& name, bool ignoreValidCodes, core::Progress& progress,
               UserIdFileRead& read) {
    if (!file.open()) {
        read.refusal = file.errorString();
        return;
    }
    while (file.next()) {
        const core::TextLine& line = file.line();
        // Blank lines are neither checked nor counted, so a file with nothing else ends in the
        // refusal for an empty file below.
        if (line.isBlank()) continue;
        const qint64 number = line.number();
        if (line.isTooLong()) {
            read.refusal = QStringLiteral("Line %1: the line is longer than %2 characters.")
                               .arg(number)
                               .arg(file.format().maxLength);
            return;
        }
        if (line.controlField() > 0) {
            read.refusal = QStringLiteral("Line %1, field %2: holds a control character (0x%3).")
                               .arg(number)
                               .arg(line.controlField())
                               .arg(line.controlByte(), 2, 16, QLatin1Char('0'));
            return;
        }
        // Only too few fields are refused. A line with seven passes, and the loop below reads the
        // first six.
        if (line.fieldCount() < kFields) {
            read.refusal =
                QStringLiteral("Line %1: %2 fields where a line of the user-id file has at least %3.")
                    .arg(number)
                    .arg(line.fieldCount())
                    .arg(kFields);
            return;
        }
        // Counted before the valid codes are passed over: 10 lines of which 4 are ignored give
        // lines = 10 and 6 rows. A file holding nothing but ignored lines is therefore not taken
        // for an empty one.
        ++read.lines;
        // Cancelling is noticed only at every 2000th line; a file of 1999 lines is read to its
        // end.
        if (read.lines % kProgressStep == 0) {
            progress.setValue(read.lines);
            if (progress.isCancelled()) {
                read.cancelled = true;
                return;
            }
        }
        // Comes before the width check, so a value that is too wide in an ignored line does not
        // refuse the file. A small "v" does not match.
        if (ignoreValidCodes && line.trimmed(kRecordTypeField + 1) == QByteArrayView("V")) continue;
        UserIdRow row;
        for (int field = 0; field < kFields; ++field) {
            row[size_t(field)] = core::decodeText(line.raw(field + 1));
            if (const std::optional<QString> problem = widthProblem(row[size_t(field)], field)) {
                read.refusal =
                    QStringLiteral("Line %1, field %2: %3.").arg(number).arg(field + 1).arg(*problem);
                return;
            }
        }
        read.rows.push_back(std::move(row));
        read.numbers.push_back(number);
    }
    // The loop ends the same way at the end of the file and on a read error. The error is asked
    // for first, or a file that failed on its first line would be reported as empty.
    if (!file.errorString().isEmpty())
        read.refusal = file.errorString();
    else if (read.lines == 0)
        read.refusal = QStringLiteral("The file %1 holds no line of user ids.").arg(core::shownField(name));
}

}  // namespace

UserIdFileRead readUserIdFile(QIODevice& file, const QString& name, bool ignoreValidCodes,
                              core::Progress& progress) {
    UserIdFileRead read;
    core::LineSource source(file, fileFormat());
    readLines(source, name, ignoreValidCodes, progress, read);
    // A refused file gives no rows at all, so a caller cannot store the part before the bad line.
    // A cancelled read keeps the rows it had, so callers have to look at the cancelled flag.
    if (!read.refusal.isEmpty()) {
        read.rows.clear();
        read.numbers.clear();
    }
    return read;
}

namespace {

QString keyOf(const UserIdRow& row) {
    QString key;
    // The separator after each value keeps the borders between fields: without it, "AB" and "C"
    // would make the same key as "A" and "BC".
    for (const QString& value : row) key += value + QChar(0x1f);
    return key;
}

// Stores the rows in the running transaction, after the delete: rows equal to one the table
// keeps, or to an earlier one, are passed over. The refusal of a clash; none when stored.
std::optional<core::Outcome> storeRows(db::Database& db, const Source& source, const QString& ctclIdPara) {
    QSet<QString> kept;
    {
        // Runs after the caller's delete in the same transaction, so it sees only rows that stay.
        // Rows with a prefix are left out because the import never fills that column, so they are
        // not equal to an imported row.
        db::Query q(db, QStringLiteral("SELECT %1 FROM %2 WHERE PREFIX IS NULL")
                            .arg(columns().join(QStringLiteral(", ")), kTable));
        q.exec();
        while (q.next()) {
            UserIdRow row;
            for (int field = 0; field < kFields; ++field) row[size_t(field)] = q.text(field);
            kept.insert(keyOf(row));
        }
    }
    // Marks the end of the old rows: those inserted below are expected to get higher ids. In an
    // empty table the mark is 0.
    const qint64 before =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(ROW_ID), 0) FROM %1").arg(kTable)).toLongLong();
    std::vector<qint64> stored;  // the number of each row inserted, in order
    {
        db::BulkInserter rows(db, kTable, columns());
        for (size_t i = 0; i < source.rows.size(); ++i) {
            const UserIdRow& row = source.rows[i];
            const QString key = keyOf(row);
            if (kept.contains(key)) continue;
            // Added at once, so that a second equal row in the same input is passed over too.
            kept.insert(key);
            for (const QString& value : row) rows.text(value);
            rows.endRow();
            stored.push_back(source.numbers[i]);
        }
        // Has to come before the clash check, which must find all the new rows in the table.
        rows.finish();
    }
    // Looks for clashes of the rows just added only; the other row of a clash may be an old one or
    // another new one.
    const std::optional<monitor::MappingClash> clash = monitor::TradeValidator::firstMappingClash(
        db, ctclIdPara, QStringLiteral("ROW_ID > :after"), {{QStringLiteral(":after"), before}});
    if (!clash) return std::nullopt;
    // The rows stored now follow each other in the order they were added.
    const auto numberOf = [&](qint64 rowId) {
        const qint64 position =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ROW_ID > :after AND ROW_ID <= :row")
                          .arg(kTable),
                      {{QStringLiteral(":after"), before}, {QStringLiteral(":row"), rowId}})
                .toLongLong();
        return stored.at(size_t(position - 1));
    };
    const QString other = clash->other > before
                              ? source.named(numberOf(clash->other)).toLower()
                              : QStringLiteral("the row of ") + UserIdStore(db).describe(clash->other);
    return refusal(
        QStringLiteral("%1 maps trades that %2 maps too: the trade import could not tell their client.\n"
                       "Nothing has been changed.")
            .arg(source.named(numberOf(clash->row)), other));
}

}  // namespace

core::Outcome UserIdFileImport::importFile(const ImportRequest& request, core::Progress& progress) {
    if (request.fileName.isEmpty() || !QFileInfo(request.fileName).isFile())
        return refusal(QStringLiteral("Invalid File"));
    UserIdFileRead read;
    core::LineSource file(request.fileName, fileFormat());
    readLines(file, QFileInfo(request.fileName).fileName(), request.ignoreValidCodes, progress, read);
    // Cancelling returns an empty outcome without a message, and nothing has been deleted yet.
    if (read.cancelled) return {};
    if (!read.refusal.isEmpty()) return refusal(read.refusal);
    Source source;
    source.named = lineNamed;
    source.rows = std::move(read.rows);
    source.numbers = std::move(read.numbers);

    db::Transaction tx(db_);
    // Without "Delete Previous", rows that have a CTCL id stay, and storeRows() compares the new
    // rows with them.
    db_.exec(request.deletePrevious ? QStringLiteral("DELETE FROM %1").arg(kTable)
                                    : QStringLiteral("DELETE FROM %1 WHERE CTCLID IS NULL").arg(kTable));
    // Leaving without a commit undoes the delete and the inserts together.
    if (std::optional<core::Outcome> refused = storeRows(db_, source, request.ctclIdPara)) return *refused;
    tx.commit();
    core::Outcome outcome;
    outcome.changed = true;
    // The number of lines read, not of rows inserted: ignored lines and duplicates are in it.
    outcome.records = read.lines;
    progress.setValue(read.lines);
    outcome.addMessage(QStringLiteral("File Successfully Imported"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

// The outer try answers for a link that cannot be opened, the inner one for a linked table that
// cannot be read. Errors of the program's own database, in the transaction further down, are
// caught by neither and go to the caller.
core::Outcome UserIdFileImport::copyFromLink(const CopyRequest& request) {
    Source source;
    source.named = linkedRowNamed;
    try {
        const core::AppSettings settings(request.settingsFile.isEmpty() ? core::AppSettings::defaultFilePath()
                                                                        : request.settingsFile);
        const std::unique_ptr<db::Database> linked =
            core::openLinkDatabase(settings, request.profile, QStringLiteral("The user-id database"));
        try {
            db::Query q(
                *linked,
                QStringLiteral("SELECT %1 FROM %2").arg(columns().join(QStringLiteral(", ")), kTable));
            q.exec();
            qint64 number = 0;
            while (q.next()) {
                ++number;
                UserIdRow row;
                for (int field = 0; field < kFields; ++field) {
                    row[size_t(field)] = q.text(field);
                    // Measured against this program's own schema, since the linked table may have
                    // wider columns. The first value that does not fit stops the copy before
                    // anything is deleted.
                    if (const std::optional<QString> problem = widthProblem(row[size_t(field)], field))
                        return refusal(QStringLiteral("%1 (link profile %2): %3.")
                                           .arg(linkedRowNamed(number), request.profile, *problem));
                }
                source.rows.push_back(std::move(row));
                source.numbers.push_back(number);
            }
        } catch (const db::DbError& e) {
            return refusal(QStringLiteral("The user-id table of link profile %1 cannot be read: %2")
                               .arg(request.profile, e.driverText()),
                           QStringLiteral("Error"), msg::Icon::Critical);
        }
    } catch (const core::LinkUnavailable& e) {
        return refusal(e.text(), QStringLiteral("Error"), msg::Icon::Critical);
    }

    db::Transaction tx(db_);
    // With the table empty, storeRows() starts with no kept rows and a mark of 0, so it can only
    // pass over duplicates among the linked rows themselves.
    db_.exec(QStringLiteral("DELETE FROM %1").arg(kTable));
    if (std::optional<core::Outcome> refused = storeRows(db_, source, request.ctclIdPara)) return *refused;
    tx.commit();
    core::Outcome outcome;
    outcome.changed = true;
    outcome.addMessage(QStringLiteral(" UserId Table Successfully Updated..."));
    return outcome;
}

}  // namespace positions::userids
