/*
 * Runs one SQL statement through QSqlQuery and turns its failures into DbError. bind() prepares
 * the statement on first use and exec() then runs the prepared form, or the plain text if nothing
 * was bound; next() moves through the rows, whose values are read by column. The readers that take
 * a column name look its index up in columnIndex() and go on as those by number do.
 */
#include "core/db/query.h"

#include <QSqlError>

#include "core/base/decimalvariant.h"
#include "core/db/dberror.h"

namespace db {

namespace {
// The database's own message is preferred, then the driver's, and a fixed text keeps the error
// from being blank.
QString errorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Unknown database error");
    return text;
}
}  // namespace

Query::Query(Database& db, const QString& statement) : db_(db), query_(db.sql()), statement_(statement) {
    query_.setForwardOnly(true);
}

Query& Query::bind(const QString& placeholder, const QVariant& value) {
    // Prepared on the first value: PostgreSQL cannot prepare statements such as SET or
    // CREATE, which take no values and run directly.
    if (!prepared_) {
        if (!query_.prepare(statement_)) throw DbError(errorText(query_.lastError()), statement_);
        prepared_ = true;
    }
    query_.bindValue(placeholder, db_.bindValue(value));
    return *this;
}

Query& Query::bind(const Binds& binds) {
    for (const auto& [name, value] : binds) bind(name, value);
    return *this;
}

Query& Query::exec() {
    const bool ok = prepared_ ? query_.exec() : query_.exec(statement_);
    if (!ok) throw DbError(errorText(query_.lastError()), statement_);
    return *this;
}

Query& Query::exactNumbers() {
    // Qt applies the policy at the next prepare or direct run, so after a bind() it would quietly
    // have no effect on the statement already prepared.
    if (prepared_)
        throw DbError(QStringLiteral("Exact numbers are asked for after the statement was prepared."),
                      statement_);
    query_.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return *this;
}

bool Query::next() {
    return query_.next();
}

bool Query::isNull(int column) const {
    return query_.isNull(column);
}

QVariant Query::value(int column) const {
    return query_.value(column);
}

// Fetches the record and searches it at each call, so a loop over many rows does better with the
// index.
QVariant Query::value(const QString& column) const {
    return query_.value(columnIndex(column));
}

QString Query::text(int column) const {
    return query_.isNull(column) ? QString() : query_.value(column).toString();
}

QString Query::text(const QString& column) const {
    return text(columnIndex(column));
}

// NULL reads as 0 here; isNull() tells the two apart.
double Query::number(int column) const {
    return query_.value(column).toDouble();
}

double Query::number(const QString& column) const {
    return number(columnIndex(column));
}

qint64 Query::integer(int column) const {
    return query_.value(column).toLongLong();
}

core::Decimal Query::decimal(int column) const {
    return core::decimalOf(query_.value(column));
}

QDate Query::date(int column) const {
    return toDateTime(query_.value(column)).date();
}

QDateTime Query::dateTime(int column) const {
    return toDateTime(query_.value(column));
}

QDateTime Query::toDateTime(const QVariant& value) {
    if (value.isNull()) return {};
    switch (value.typeId()) {
        case QMetaType::QDate:
            return QDateTime(value.toDate(), QTime(0, 0));
        case QMetaType::QDateTime:
            return value.toDateTime();
        default:
            break;
    }
    const QString text = value.toString().trimmed();
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    // Cuts off fractions of a second and a time zone: 2024-03-05T14:07:09.250 becomes 2024-03-05
    // 14:07:09. A text of another form gives an invalid QDateTime.
    QString normal = text.left(19);
    normal.replace(QLatin1Char('T'), QLatin1Char(' '));
    return QDateTime::fromString(normal, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

int Query::columnIndex(const QString& column) const {
    const int index = query_.record().indexOf(column);
    if (index < 0) throw DbError(QStringLiteral("No column %1 in the result").arg(column), statement_);
    return index;
}

}  // namespace db
