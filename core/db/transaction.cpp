#include "core/db/transaction.h"

#include <QtGlobal>

#include "core/db/dberror.h"

namespace db {

Transaction::Transaction(Database& db) : db_(db) {
    db_.begin();
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        db_.rollback();
    } catch (const DbError& e) {
        qWarning("Rollback failed: %s", e.what());
    }
}

void Transaction::commit() {
    if (!open_) throw DbError(QStringLiteral("The transaction is already closed."), QStringLiteral("COMMIT"));
    db_.commit();  // on failure the transaction stays open and the destructor rolls it back
    open_ = false;
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    db_.rollback();
}

}  // namespace db
