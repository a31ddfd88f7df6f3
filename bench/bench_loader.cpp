// The in-process loader on a full day's CN closing-price file (90,000 lines of 21 fields) into
// sysadm.CN_Loader, against its floor: the same rows, already split and converted, written by
// the bulk-insert helper alone. SQLite always; PostgreSQL when BRENIT_BENCH_PG_URL or
// BRENIT_TEST_PG_URL names a server (the benchmark makes a database of its own there and drops
// it afterwards). Every run is rolled back, so each starts from an empty table.
//
//   bench_loader [--lines=90000] [benchmark options]
#include <benchmark/benchmark.h>

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "bench/benchsupport.h"
#include "core/base/decimal.h"
#include "core/db/bulkinserter.h"
#include "core/db/loader.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"

using core::Decimal;

namespace {

int g_lines = 90000;

// A CN file as the exchange writes it: futures and the options of a few hundred underlyings
// over three expiries, strikes and prices to the paisa, CRLF.
QByteArray cnFile(int lines) {
    static const char* const expiries[] = {"25-JUL-2024", "29-AUG-2024", "26-SEP-2024"};
    QByteArray out;
    out.reserve(static_cast<qsizetype>(lines) * 130);
    for (int i = 0; i < lines; ++i) {
        const int underlying = i % 180;
        const bool future = i % 60 == 0;
        const bool index = underlying < 4;
        const QByteArray symbol = "SYMB" + QByteArray::number(underlying);
        QByteArrayList f;
        f << "25-JUL-2024" << (future ? (index ? "FUTIDX" : "FUTSTK") : (index ? "OPTIDX" : "OPTSTK"))
          << symbol << expiries[i / 7 % 3]
          << (future ? QByteArray("0") : QByteArray::number(1000 + 5 * (i % 400)) + ".00")
          << (future ? "FF" : (i % 2 == 0 ? "CE" : "PE")) << "0" << QByteArray::number(25 * (1 + i % 40));
        for (int t = 0; t < 10; ++t)
            f << QByteArray::number((i * 7 + t * 13) % 100000) + "." +
                     QByteArray::number(t * 5 % 100).rightJustified(2, '0');
        f << QByteArray::number(100 + i % 9000) + "." + QByteArray::number(i % 100).rightJustified(2, '0')
          << QByteArray::number(i % 50000) << QByteArray::number(i % 20 - 10);
        out += f.join(',') + "\r\n";
    }
    return out;
}

db::LoaderControl cnControl() {
    db::LoaderControl control;
    control.table = schema::cnLoaderTable();
    for (const db::Column& column : control.table.columns)
        control.fields.append({column.name, column.name != QLatin1String("LOTSIZE") &&
                                                column.name != QLatin1String("CLOSPRICE")});
    return control;
}

// The file's rows as the bulk-insert helper takes them: texts and exact decimals.
struct Row {
    std::vector<QString> texts;    // one per text column, in order
    std::vector<Decimal> numbers;  // one per NUMBER column, in order
};

std::vector<Row> parsedRows(const QByteArray& file, const db::TableDef& table) {
    std::vector<Row> rows;
    for (const QByteArray& line : file.split('\n')) {
        const QByteArray trimmedLine = line.trimmed();
        if (trimmedLine.isEmpty()) continue;
        const QByteArrayList fields = trimmedLine.split(',');
        Row row;
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].kind == db::Column::Kind::Number)
                row.numbers.push_back(*Decimal::parse(fields[i].toStdString()));
            else
                row.texts.push_back(QString::fromLatin1(fields[i]));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

struct Sample {
    db::Database* db;
    QString path;
    const std::vector<Row>* rows;
};

// A rolled-back load leaves its rows dead in the table; the next load's DELETE would scan every
// one of them (the table grows by a file a run). Cleared outside the timing, as a day's load
// starts from a table that holds one file.
void clearDeadRows(benchmark::State& state, const Sample& sample) {
    if (sample.db->backend() != db::Backend::Postgres) return;
    state.PauseTiming();
    sample.db->exec(QStringLiteral("VACUUM sysadm.CN_Loader"));
    state.ResumeTiming();
}

void LoadFile(benchmark::State& state, Sample sample) {
    const db::LoaderControl control = cnControl();
    qint64 loaded = 0;
    for (auto _ : state) {
        db::Transaction tx(*sample.db);
        loaded = db::loadFile(*sample.db, control, sample.path).loaded;
        tx.rollback();
        clearDeadRows(state, sample);
    }
    if (loaded != g_lines) state.SkipWithError("not every line was loaded");
    state.SetItemsProcessed(state.iterations() * loaded);
}

// The floor: the bulk-insert helper writing the same rows, nothing read, split or checked.
void BulkInsertFloor(benchmark::State& state, Sample sample) {
    const db::TableDef table = schema::cnLoaderTable();
    QStringList columns;
    for (const db::Column& column : table.columns) columns << column.name;
    for (auto _ : state) {
        db::Transaction tx(*sample.db);
        db::BulkInserter bulk(*sample.db, table.qualifiedName(), columns);
        for (const Row& row : *sample.rows) {
            std::size_t text = 0;
            std::size_t number = 0;
            for (const db::Column& column : table.columns) {
                if (column.kind == db::Column::Kind::Number)
                    bulk.decimal(row.numbers[number++]);
                else
                    bulk.text(row.texts[text++]);
            }
            bulk.endRow();
        }
        bulk.finish();
        tx.rollback();
        clearDeadRows(state, sample);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<qint64>(sample.rows->size()));
}

// The file of --lines lines and its rows, written and parsed once for all benchmarks.
struct File {
    QTemporaryDir dir;
    QString path;
    std::vector<Row> rows;
};
const File& file() {
    static File made;
    if (made.path.isEmpty()) {
        made.path = made.dir.filePath(QStringLiteral("cn25JUL2024.csv"));
        const QByteArray bytes = cnFile(g_lines);
        QFile out(made.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(made.path));
        made.rows = parsedRows(bytes, schema::cnLoaderTable());
    }
    return made;
}

// The sample on a backend: its database with the empty table, built on first use and kept for the
// program's run.
Sample sampleOn(db::Backend backend) {
    db::Database& database =
        benchsupport::kept<benchsupport::ScratchDatabase>(backend, [backend] {
            auto made = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("loader"));
            db::SchemaEditor(made->db()).createTable(schema::cnLoaderTable());
            return made;
        }).db();
    return Sample{&database, file().path, &file().rows};
}

const benchsupport::AtStart registered([] {
    g_lines = benchsupport::intOption("--lines", g_lines);
    for (db::Backend backend : benchsupport::backends()) {
        const std::string name = db::backendName(backend).toStdString();
        benchmark::RegisterBenchmark(("LoadFile/" + name).c_str(), [backend](benchmark::State& state) {
            benchsupport::orSkip(state, [&] { LoadFile(state, sampleOn(backend)); });
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BulkInsertFloor/" + name).c_str(), [backend](benchmark::State& state) {
            benchsupport::orSkip(state, [&] { BulkInsertFloor(state, sampleOn(backend)); });
        })->Unit(benchmark::kMillisecond);
    }
});

}  // namespace
