#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include "core/base/decimal.h"
#include "core/db/database.h"

namespace db {

// One statement with bound values (prepared once, so it can run again with new values).
// Failures throw DbError carrying the statement and the driver's message. Reads are
// forward-only.
//
//   Query q(db, "select par_name from sysadm.partymst where par_code = :code");
//   q.bind(":code", code).exec();
//   if (q.next()) name = q.text(0);
class Query {
public:
    Query(Database& db, const QString& statement);

    // Binds a value through Database::bindValue (empty text becomes NULL).
    Query& bind(const QString& placeholder, const QVariant& value);
    Query& bind(const Binds& binds);
    Query& exec();
    // Numbers of this statement's result come back exactly (PostgreSQL's NUMERIC as its text,
    // not as a double), for decimal(). Before the first bind() or exec().
    Query& exactNumbers();

    bool next();
    bool isNull(int column) const;
    QVariant value(int column) const;
    QVariant value(const QString& column) const;
    // Text of a column; NULL reads as empty text.
    QString text(int column) const;
    QString text(const QString& column) const;
    double number(int column) const;
    double number(const QString& column) const;
    qint64 integer(int column) const;
    // A number as a decimal (NULL as NULL): exact for PostgreSQL's NUMERIC after
    // exactNumbers(), SQLite's REAL as the decimal it was written from.
    core::Decimal decimal(int column) const;
    QDate date(int column) const;
    QDateTime dateTime(int column) const;

    QSqlRecord record() const { return query_.record(); }
    int rowsAffected() const { return query_.numRowsAffected(); }
    const QString& statement() const { return statement_; }
    QSqlQuery& raw() { return query_; }

    // Reads a date or a date and time as either backend returns it (a date value or ISO text).
    static QDateTime toDateTime(const QVariant& value);

private:
    int columnIndex(const QString& column) const;

    Database& db_;
    QSqlQuery query_;
    QString statement_;
    bool prepared_ = false;
};

}  // namespace db
