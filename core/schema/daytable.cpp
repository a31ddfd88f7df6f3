/*
 * Derives the names and column layouts of the per-date trade tables from a business date, and
 * creates those tables and their indexes when they are absent. Table names used in definitions and
 * DDL come through requireName(), so an unusable date ends in a DbError before any statement is
 * sent. The F&O table is built in steps: createIfMissing() first, then the index functions, which
 * need the table and can be called again. The commodity table gets its indexes in the call that
 * creates it.
 */
#include "core/schema/daytable.h"

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"

namespace daytable {

namespace {
const QString kSchema = QStringLiteral("sysadm");

// Only the prefix "FO" selects name(); any other value selects commodityName(). Throwing on an
// empty result keeps a bare "sysadm." out of the SQL.
QString requireName(const QDate& businessDate, const QString& prefix = QStringLiteral("FO")) {
    const QString table = prefix == QLatin1String("FO") ? name(businessDate) : commodityName(businessDate);
    if (table.isEmpty()) throw db::DbError(QStringLiteral("The business date is not set."));
    return table;
}
}  // namespace

QString name(const QDate& businessDate) {
    // Four-digit years keep the date part at exactly eight digits, so 5 March 2024 gives
    // FO05032024.
    if (!businessDate.isValid() || businessDate.year() < 1000 || businessDate.year() > 9999) return {};
    return QStringLiteral("FO") + businessDate.toString(QStringLiteral("ddMMyyyy"));
}

QString commodityName(const QDate& businessDate) {
    const QString fo = name(businessDate);
    // mid(2) drops the "FO", so FO28072022 becomes NCDEX28072022 and both names accept the same
    // dates.
    return fo.isEmpty() ? QString() : QStringLiteral("NCDEX") + fo.mid(2);
}

QString commodityQualifiedName(const QDate& businessDate) {
    return kSchema + QLatin1Char('.') + requireName(businessDate, QStringLiteral("NCDEX"));
}

db::TableDef commodityDefinition(const QDate& businessDate) {
    db::TableDef table = schema::cotrnmastTable();
    table.schema = kSchema;
    table.name = requireName(businessDate, QStringLiteral("NCDEX"));
    // Unlike the definition taken from fotrnmastTable(), this one has to be given its identity
    // column here, as the first column.
    table.columns.prepend(db::Column::identity());
    return table;
}

QString qualifiedName(const QDate& businessDate) {
    return kSchema + QLatin1Char('.') + requireName(businessDate);
}

db::TableDef definition(const QDate& businessDate) {
    db::TableDef table = schema::fotrnmastTable();
    table.schema = kSchema;
    table.name = requireName(businessDate);
    return table;
}

bool createIfMissing(db::Database& db, const QDate& businessDate) {
    return db::SchemaEditor(db).createTableIfMissing(definition(businessDate));
}

namespace {
void createIndexIfMissing(db::Database& db, const QDate& businessDate, const QString& suffix,
                          const QStringList& columns) {
    const QString table = requireName(businessDate);
    const QString index = table + suffix;
    if (db::Catalogue(db).indexExists(kSchema, index)) return;
    db::SchemaEditor(db).createIndex(kSchema, index, table, columns);
}
}  // namespace

bool createCommodityIfMissing(db::Database& db, const QDate& businessDate) {
    const db::TableDef table = commodityDefinition(businessDate);
    // A table that already exists ends the call here, without a look at its indexes.
    if (!db::SchemaEditor(db).createTableIfMissing(table)) return false;
    db::SchemaEditor(db).createIndex(kSchema, table.name + QStringLiteral("_idx"), table.name,
                                     {QStringLiteral("TRADENO"), QStringLiteral("ORDERNO"),
                                      QStringLiteral("TRADE_TIME"), QStringLiteral("TRN_QTY")});
    db::SchemaEditor(db).createIndex(kSchema, table.name + QStringLiteral("_idx1"), table.name,
                                     {QStringLiteral("IMP_FLAG")});
    return true;
}

void createKeyIndexIfMissing(db::Database& db, const QDate& businessDate) {
    createIndexIfMissing(db, businessDate, QStringLiteral("_idx"),
                         {QStringLiteral("TRADENO"), QStringLiteral("ORDERNO"), QStringLiteral("TRADE_TIME"),
                          QStringLiteral("TRN_QTY")});
}

void createFlagIndexIfMissing(db::Database& db, const QDate& businessDate) {
    createIndexIfMissing(db, businessDate, QStringLiteral("_idx1"), {QStringLiteral("IMP_FLAG")});
}

void createStatusIndexIfMissing(db::Database& db, const QDate& businessDate) {
    createIndexIfMissing(db, businessDate, QStringLiteral("_idx2"),
                         {QStringLiteral("TRADESTATUS"), QStringLiteral("TRADENO"), QStringLiteral("ORDERNO"),
                          QStringLiteral("USERID")});
}

// With NULL counted as a value, a row with one code NULL and the other filled matches, while a row
// with both NULL does not. A plain <> would yield NULL for the first and miss it.
QString clientCodeDiffers(const db::Dialect& dialect) {
    return QStringLiteral("NOT ") +
           dialect.notDistinct(QStringLiteral("CLIENTCODE"), QStringLiteral("ORGCLIENTID"));
}

void createClientIndexIfMissing(db::Database& db, const QDate& businessDate) {
    const QString table = requireName(businessDate);
    const QString index = table + QStringLiteral("_idx3");
    if (db::Catalogue(db).indexExists(kSchema, index)) return;
    // A partial index, which the schema editor does not make. Both databases name the index
    // inside the table's schema, each in its own way.
    const QString where = clientCodeDiffers(db.dialect());
    // SQLite takes the schema on the index name and refuses it on the table; PostgreSQL takes it
    // on the table and puts the index in that schema. The numbered placeholders let both texts
    // share one argument order.
    db.exec(
        db.backend() == db::Backend::Sqlite
            ? QStringLiteral("CREATE INDEX %1.%2 ON %3 (ROW_ID) WHERE %4").arg(kSchema, index, table, where)
            : QStringLiteral("CREATE INDEX %2 ON %1.%3 (ROW_ID) WHERE %4").arg(kSchema, index, table, where));
}

}  // namespace daytable
