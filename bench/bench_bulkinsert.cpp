// Rows per second of the bulk-insert helper against prepared QSqlQuery inserts, on SQLite.
#include <benchmark/benchmark.h>

#include <QSqlQuery>

#include "bench/benchsupport.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"

namespace {

// The caller has to hold the returned owner for the whole run, because both benchmarks keep a bare
// pointer to the database inside it.
std::unique_ptr<benchsupport::ScratchDatabase> openSample() {
    auto sample =
        std::make_unique<benchsupport::ScratchDatabase>(db::Backend::Sqlite, QStringLiteral("bulkinsert"));
    db::SchemaEditor(sample->db())
        .createTable(
            {QStringLiteral("sysadm"),
             QStringLiteral("trades"),
             {db::Column::varchar(QStringLiteral("TRADENO"), 20),
              db::Column::varchar(QStringLiteral("SYMBOL"), 10), db::Column::number(QStringLiteral("QTY")),
              db::Column::number(QStringLiteral("PRICE"), 12, 2),
              db::Column::date(QStringLiteral("TRADE_DATE"))}});
    return sample;
}

QVariantList row(int i) {
    // The order follows the column lists of both inserts, so a new column has to be added here and
    // there alike. Row 0 is 100000, NIFTY, -3, 17500.05; the quantity cycles from -3 to 3 every
    // seven rows.
    return {QString::number(100000 + i), QStringLiteral("NIFTY"), i % 7 - 3, 17500.05 + i * 0.05,
            QDate(2022, 7, 27)};
}

void BulkInserter(benchmark::State& state) {
    const auto sample = openSample();
    db::Database* database = &sample->db();
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration starts on an empty table because the rollback below undoes the one
        // before. Both the begin and the rollback are timed, here and in PreparedQuery, so the two
        // rates stay comparable.
        db::Transaction tx(*database);
        db::BulkInserter bulk(*database, QStringLiteral("sysadm.trades"),
                              {QStringLiteral("TRADENO"), QStringLiteral("SYMBOL"), QStringLiteral("QTY"),
                               QStringLiteral("PRICE"), QStringLiteral("TRADE_DATE")});
        for (int i = 0; i < rows; ++i) bulk.add(row(i));
        bulk.finish();
        tx.rollback();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BulkInserter)->Arg(20000)->Unit(benchmark::kMillisecond);

void PreparedQuery(benchmark::State& state) {
    const auto sample = openSample();
    db::Database* database = &sample->db();
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        db::Transaction tx(*database);
        QSqlQuery q(database->sql());
        // Prepared once per iteration, so its cost is spread over the 20000 rows.
        q.prepare(QStringLiteral(
            "insert into sysadm.trades (TRADENO, SYMBOL, QTY, PRICE, TRADE_DATE) values (?,?,?,?,?)"));
        for (int i = 0; i < rows; ++i) {
            const QVariantList values = row(i);
            // Positions count from 0 and match the five placeholders; row() must give exactly that
            // many values.
            for (int c = 0; c < values.size(); ++c) q.bindValue(c, database->bindValue(values[c]));
            q.exec();
        }
        tx.rollback();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(PreparedQuery)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
