/*
 * Loads one of two tables at a time through a single bulk inserter. A begin call empties its table
 * and opens the inserter on that table's columns, each add call appends one row, and finish() ends
 * the load. The add calls use the inserter without testing it, so the matching begin has to come
 * first. Only ensureTables() opens a transaction of its own; a load relies on the caller's.
 */
#include "imports/market/contractstore.h"

#include <QStringList>

#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/dialect.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"

namespace market::contracts {

namespace {

const QString kTokens = QStringLiteral("sysadm.FO_TOKENS");
const QString kMaster = QStringLiteral("sysadm.SECUFNO");

}  // namespace

ContractStore::ContractStore(db::Database& db) : db_(db) {}

// Defined here, where BulkInserter is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
ContractStore::~ContractStore() = default;

void ContractStore::ensureTables() {
    db::Transaction tx(db_);
    db::SchemaEditor editor(db_);
    if (!db::sysadmTableExists(db_, QStringLiteral("FO_TOKENS"))) editor.createTable(schema::foTokensTable());
    if (!db::sysadmTableExists(db_, QStringLiteral("SECUFNO"))) {
        editor.createTable(schema::secufnoTable());
        editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("SECUFNO_idx"), QStringLiteral("SECUFNO"),
                           {QStringLiteral("TOKEN")});
    }
    tx.commit();
}

void ContractStore::beginTokens() {
    db_.exec(db_.dialect().truncateSql(kTokens));
    rows_ = std::make_unique<db::BulkInserter>(
        db_, kTokens,
        QStringList{QStringLiteral("TOKEN"), QStringLiteral("INSTRUMENT_TYPE"), QStringLiteral("SYMBOL"),
                    QStringLiteral("EXPIRYDATE"), QStringLiteral("STRIKEPRICE"), QStringLiteral("CONT_NAME"),
                    QStringLiteral("OPTIONTYPE")});
}

void ContractStore::addToken(const TokenRecord& r) {
    // The values follow the column order that beginTokens() gave the inserter; a change to one
    // list needs the same change to the other.
    rows_->integer(r.token)
        .text(r.instrumentType)
        .text(r.symbol)
        .date(r.expiry)
        .decimal(r.strike)
        .text(r.contractName)
        .text(r.optionType)
        .endRow();
}

void ContractStore::beginSecurityMaster() {
    db_.exec(db_.dialect().truncateSql(kMaster));
    QStringList columns;
    for (const char* name : masterColumns()) columns << QLatin1String(name);
    rows_ = std::make_unique<db::BulkInserter>(db_, kMaster, columns);
}

void ContractStore::addSecurityMaster(const MasterRow& row) {
    // Columns are matched by position alone: row.values must hold one value for each name in
    // masterColumns(), in that order.
    for (const MasterValue& value : row.values) {
        switch (value.kind) {
            case MasterValue::Kind::Number:
                rows_->decimal(value.number);
                break;
            case MasterValue::Kind::Text:
                rows_->text(value.text);
                break;
            case MasterValue::Kind::Date:
                rows_->date(value.date);
                break;
        }
    }
    rows_->endRow();
}

qint64 ContractStore::finish() {
    // Returns 0 when no load is open. Dropping the inserter means another begin is needed before
    // more rows.
    const qint64 rows = rows_ ? rows_->finish() : 0;
    rows_.reset();
    return rows;
}

}  // namespace market::contracts
