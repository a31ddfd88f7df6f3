#include "core/schema/daytable.h"

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"

namespace daytable {

namespace {
const QString kSchema = QStringLiteral("sysadm");

QString requireName(const QDate& businessDate) {
    const QString table = name(businessDate);
    if (table.isEmpty()) throw db::DbError(QStringLiteral("The business date is not set."));
    return table;
}
}  // namespace

QString name(const QDate& businessDate) {
    if (!businessDate.isValid() || businessDate.year() < 1000 || businessDate.year() > 9999) return {};
    return QStringLiteral("FO") + businessDate.toString(QStringLiteral("ddMMyyyy"));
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

}  // namespace daytable
