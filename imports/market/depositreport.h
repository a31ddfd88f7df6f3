#pragma once

#include <QList>
#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The deposit report: each client's ledger balance, the sum of credit less debit over every row
// of sysadm.partytrn (opening entries included, NULL as 0), summed exactly.
namespace market {

struct DepositBalance {
    QString code;
    core::Decimal balance;  // credit positive
};

// The balances that are not 0, by client code; only the typed code's when `code` is not empty
// (compared as typed). Throws db::DbError.
QList<DepositBalance> readDepositBalances(db::Database& db, const QString& code);

}  // namespace market
