#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "margin/calc/calcarithmetic.h"

// Every statement of the margin calculator: the symbol list, the client's open positions, the
// what-if rows of sysadm.margincal and the figures a calculation reads. Every value is bound;
// failures throw db::DbError.
namespace margincalc {

// A client's open position in one contract, as the position grid shows it.
struct OpenPosition {
    QString insType;  // "FUTURE" or "OPTION"
    QString symbol;
    QDate expiry;
    core::Decimal strike;  // a NULL strike reads as 0
    QString optionType;    // "CAL", "PUT" or "FUT"
    core::Decimal netPos;
};

// One what-if row to store.
struct MarginRow {
    QString insType;
    QString instrument;
    QDate expiry;
    core::Decimal strike;
    QString optionType;
    core::Decimal netPos;
};

class SpanCalStore {
public:
    explicit SpanCalStore(db::Database& db) : db_(db) {}

    // Every symbol of the contract master, in order, each once.
    QStringList contractSymbols();
    // The client's net positions of the contracts traded up to `upto` and expiring on or after
    // it, without brought- and carried-forward rows, non-zero sums only, by symbol. An empty
    // symbol takes every symbol; an invalid date finds nothing.
    std::vector<OpenPosition> openPositions(const QString& client, const QDate& upto, const QString& symbol);
    // Replaces the client's what-if rows (within the caller's transaction).
    void replaceRows(const QString& client, const std::vector<MarginRow>& rows);
    // The client's what-if rows as stored, the risk-parameter rows of their symbols in the order
    // stored and the exposure percentages of those symbols: one read of each.
    Inputs readInputs(const QString& client);

private:
    db::Database& db_;
};

}  // namespace margincalc
