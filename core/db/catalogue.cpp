#include "core/db/catalogue.h"

#include <QRegularExpression>

#include "core/db/query.h"

namespace db {

namespace {
// The numbers inside the parentheses of a declared type: "NUMERIC(12,2)" gives {12, 2}.
QList<int> typeArguments(const QString& type) {
    static const QRegularExpression args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = args.match(type);
    QList<int> result;
    if (!m.hasMatch()) return result;
    result << m.captured(1).toInt();
    if (!m.captured(2).isEmpty()) result << m.captured(2).toInt();
    return result;
}

bool isNumberType(const QString& type) {
    const QString upper = type.toUpper();
    return upper.startsWith(QLatin1String("NUMERIC")) || upper.startsWith(QLatin1String("REAL")) ||
           upper.startsWith(QLatin1String("NUMBER")) || upper.startsWith(QLatin1String("DECIMAL"));
}

// The dictionary keeps names in upper case; a name that is not upper case names nothing.
bool isDictionaryName(const QString& name) {
    return !name.isEmpty() && name == name.toUpper();
}
}  // namespace

int ColumnInfo::length() const {
    const QString upper = type.toUpper();
    if (!upper.contains(QLatin1String("CHAR"))) return 0;
    const QList<int> args = typeArguments(type);
    return args.isEmpty() ? 0 : args[0];
}

int ColumnInfo::scale() const {
    if (!isNumberType(type)) return -1;
    const QList<int> args = typeArguments(type);
    if (args.isEmpty()) return -1;
    return args.size() > 1 ? args[1] : 0;
}

int ColumnInfo::precision() const {
    if (!isNumberType(type)) return 0;
    const QList<int> args = typeArguments(type);
    return args.isEmpty() ? 0 : args[0];
}

bool Catalogue::exists(const QString& statement, const Binds& binds) {
    Query query(db_, statement);
    query.bind(binds).exec();
    return query.next();
}

bool Catalogue::tableExists(const QString& table, SchemaScope scope) {
    return exists(db_.dialect().tableExistsSql(scope), {{QStringLiteral(":name"), table}});
}

bool Catalogue::columnExists(const QString& schema, const QString& table, const QString& column) {
    return exists(db_.dialect().columnExistsSql(), {{QStringLiteral(":schema"), schema},
                                                    {QStringLiteral(":table"), table},
                                                    {QStringLiteral(":column"), column}});
}

bool Catalogue::indexExists(const QString& schema, const QString& index) {
    return exists(db_.dialect().indexExistsSql(),
                  {{QStringLiteral(":schema"), schema}, {QStringLiteral(":name"), index}});
}

bool Catalogue::ordersTextByCodePoint() {
    if (db_.backend() == Backend::Sqlite) return true;
    // The columns take the database's collation (no table names another one).
    const QString collation =
        db_.scalar(QStringLiteral("SELECT datcollate FROM pg_database WHERE datname = current_database()"))
            .toString();
    static const QStringList kCodePointOrder = {QStringLiteral("C"), QStringLiteral("POSIX"),
                                                QStringLiteral("C.UTF-8"), QStringLiteral("C.utf8")};
    return kCodePointOrder.contains(collation);
}

QStringList Catalogue::tableIndexes(const QString& schema, const QString& table) {
    Query query(db_, db_.dialect().tableIndexesSql());
    query.bind({{QStringLiteral(":schema"), schema}, {QStringLiteral(":table"), table}}).exec();
    QStringList names;
    while (query.next()) names << query.text(0);
    return names;
}

bool Catalogue::sequenceExists(const QString& schema, const QString& sequence) {
    return exists(db_.dialect().sequenceExistsSql(),
                  {{QStringLiteral(":schema"), schema}, {QStringLiteral(":name"), sequence}});
}

bool Catalogue::routineExists(const QString& schema, const QString& namePrefix) {
    if (namePrefix.isEmpty()) return false;
    // On SQLite the routines are C++ code registered in sysadm.db_routines once installed.
    if (db_.backend() == Backend::Sqlite && !tableExists(QStringLiteral("db_routines"), SchemaScope::Sysadm))
        return false;
    return exists(db_.dialect().functionExistsSql(),
                  {{QStringLiteral(":schema"), schema},
                   {QStringLiteral(":name"), namePrefix},
                   {QStringLiteral(":length"), static_cast<int>(namePrefix.size())}});
}

QList<ColumnInfo> Catalogue::columns(const QString& schema, const QString& table) {
    Query query(db_, db_.dialect().columnsSql());
    query.bind({{QStringLiteral(":schema"), schema}, {QStringLiteral(":table"), table}}).exec();
    QList<ColumnInfo> result;
    while (query.next()) result.append({query.text(0), query.text(1)});
    return result;
}

QStringList Catalogue::columnNames(const QString& schema, const QString& table) {
    QStringList names;
    for (const ColumnInfo& c : columns(schema, table)) names << c.name;
    return names;
}

bool tableExists(Database& db, const QString& name) {
    return isDictionaryName(name) && Catalogue(db).tableExists(name, SchemaScope::Any);
}

bool sysadmTableExists(Database& db, const QString& name) {
    return isDictionaryName(name) && Catalogue(db).tableExists(name, SchemaScope::Sysadm);
}

bool sysadmColumnExists(Database& db, const QString& table, const QString& column) {
    return isDictionaryName(table) && isDictionaryName(column) &&
           Catalogue(db).columnExists(QStringLiteral("sysadm"), table, column);
}

bool sysadmPackageExists(Database& db, const QString& name) {
    return isDictionaryName(name) &&
           Catalogue(db).routineExists(QStringLiteral("sysadm"), name + QLatin1Char('_'));
}

}  // namespace db
