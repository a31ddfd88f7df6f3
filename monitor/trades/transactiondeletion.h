#pragma once

#include <QDate>
#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace monitor {

// One day's imported exchange trades removed, so that the day can be imported again: the trades
// ('11') and modified trades ('12') of the date leave the trade table (the online import's contra
// rows with them), and the date's day table is emptied, keeping its columns and indexes. Every
// other row of the date (opening positions '13', 'BF', 'CF' and the rest) stays. One transaction;
// the trade keys the main import keeps in memory are dropped afterwards, so its next import
// reads the emptied day table and takes the whole file again.
class TransactionDeletion {
public:
    explicit TransactionDeletion(db::Database& db) : db_(db) {}

    // The question asked before anything is deleted (Yes/No, "Confirm").
    static QString question(const QDate& day);

    // The deletion; the outcome's message says what went ("Transaction Successfully Deleted",
    // "Information"): the trades deleted and the day table's rows, or that the date has no day
    // table. Throws db::DbError (rolled back by then).
    core::Outcome run(const QDate& day);

private:
    db::Database& db_;
};

}  // namespace monitor
