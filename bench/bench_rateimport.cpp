// The three rate imports on a full snapshot of 90,000 contracts, against their floors.
// - LineByLine/NewDay: every line inserted (the first run of a day), beside BulkInsertFloor: the
//   same price rows, already made, written by the bulk-insert helper alone;
// - LineByLine/Priced: every line finding its row (the runs after it, the rows there), the
//   prices as they were, so that nothing is written; beside ReadFloor, the reads it cannot avoid:
//   the file read and split into its fields, and the day's price rows (id, contract, strike,
//   option type, price, FLAG) read as stored (SQLite: each column in its own type; PostgreSQL:
//   COPY's texts), neither of them decoded;
// - LineByLine/Moved: the same, every price moved since, so that every row is updated; beside
//   UpdateFloor, the write it cannot avoid: the day's 90,000 rows given their new strike, price
//   and FLAG by the fastest plain means, every value made beforehand: the values bulk-inserted
//   into a temporary table and one UPDATE ... FROM by ROW_ID (on SQLite 110-130 ms against
//   130-210 ms for one prepared UPDATE per row on the connection's own handle; on PostgreSQL
//   COPY against a round trip a row). The job must also do the reads of ReadFloor: its floor
//   is the sum of the two;
// - Loader: the file through the loader, the snapshot replacing the day's rows of its contracts,
//   beside LoaderFloor, the plain work it cannot avoid (the whole file written to the staging
//   table, the day's rows deleted, the snapshot's rows inserted), every value already made;
// - Broadcast: the day rebuilt from 90,000 live rates of SYSADM.SECUFNO.
// SQLite always; PostgreSQL when BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL names a server (a
// database of the benchmark's own, dropped afterwards). Every run is rolled back, so each starts
// from the same state.
//
//   bench_rateimport [--contracts=90000] [benchmark options]
#include <benchmark/benchmark.h>

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "core/base/decimal.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/loader.h"
#include "core/db/rowreader.h"
#include "core/db/schemaeditor.h"
#include "core/db/stagingtable.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/rates/rateimport.h"

using monitor::RateImporter;
using monitor::RateImportRequest;
using monitor::RateImportResult;

namespace {

int g_contracts = 90000;
const QDate kDay(2022, 7, 28);
const QDate kNewDay(2022, 7, 29);

// One contract of the snapshot.
struct Contract {
    QByteArray instrument;
    QByteArray symbol;
    QDate expiry;
    int strike = 0;   // 0 for a future
    QByteArray type;  // "XX" for a future
};

// Futures and options of index and stock underlyings over three expiries: each underlying has a
// future and calls and puts over a ladder of strikes, until there are `count` contracts.
std::vector<Contract> contracts(int count) {
    const QDate expiries[] = {QDate(2022, 7, 28), QDate(2022, 8, 25), QDate(2022, 9, 29)};
    std::vector<Contract> all;
    all.reserve(static_cast<std::size_t>(count));
    for (int u = 0; static_cast<int>(all.size()) < count; ++u) {
        const bool index = u < 5;
        const QByteArray symbol = "SYM" + QByteArray::number(u);
        for (const QDate& expiry : expiries) {
            if (static_cast<int>(all.size()) >= count) break;
            all.push_back({index ? "FUTIDX" : "FUTSTK", symbol, expiry, 0, "XX"});
            for (int s = 0; s < 40 && static_cast<int>(all.size()) < count; ++s)
                for (const char* type : {"CE", "PE"})
                    if (static_cast<int>(all.size()) < count)
                        all.push_back({index ? "OPTIDX" : "OPTSTK", symbol, expiry, 1000 + 50 * s, type});
        }
    }
    return all;
}

// The snapshot file: a header and one line of 37 fields per contract, all logged at `time`, the
// prices each a little above the first snapshot's when `moved`.
QByteArray snapshotFile(const std::vector<Contract>& all, const char* time, bool moved = false) {
    QByteArray out =
        "TimeOfLogging,Instrument,Symbol,ExpiryDate,StrikePrice,OptionType,CALevel,BookType,"
        "VolTradedToday,LastTradedQty,HighPrice,LowPrice,LastTradedPrice,ClosingPrice,OpenPrice\r\n";
    out.reserve(static_cast<qsizetype>(all.size()) * 190);
    QByteArrayList f(37, QByteArray("0"));
    int i = 0;
    for (const Contract& c : all) {
        f[0] = time;
        f[1] = c.instrument;
        f[2] = c.symbol;
        f[3] = dates::expiryText(c.expiry).toLatin1();
        f[4] = c.strike == 0 ? QByteArray("XX") : QByteArray::number(c.strike) + ".00";
        f[5] = c.type;
        f[8] = QByteArray::number(1000 + i % 977);
        f[9] = QByteArray::number(25 + i % 50);
        // A moved price has one more decimal digit: 100.5 becomes 100.51.
        f[12] =
            QByteArray::number(100 + i % 5000) + "." + QByteArray::number(i % 20 * 5) + (moved ? "1" : "");
        f[15] = f[12];
        f[25] = f[12];
        out += f.join(',') + "\r\n";
        ++i;
    }
    return out;
}

struct Sample {
    db::Database* db = nullptr;
    QString path;
    QString movedPath;  // the snapshot with every price moved
    const std::vector<Contract>* contracts = nullptr;
};

// False (the run skipped with the reason) when the import failed or took another count of lines:
// the caller then stops timing.
bool check(benchmark::State& state, const RateImportResult& r, qint64 expected) {
    if (r.outcome != RateImportResult::Outcome::Imported) {
        state.SkipWithError(qPrintable(QStringLiteral("import failed: ") + r.error));
        return false;
    }
    if (r.taken != expected) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 taken of %2").arg(r.taken).arg(expected)));
        return false;
    }
    state.counters["inserted"] = static_cast<double>(r.inserted);
    state.counters["updated"] = static_cast<double>(r.updated);
    state.counters["deleted"] = static_cast<double>(r.deleted);
    return true;
}

// On PostgreSQL the rows a rolled-back run wrote stay behind as dead rows until a vacuum (in real
// use the autovacuum's); they are cleared outside the timing, so that every run reads and writes
// the same table whatever ran before it.
// Called with the timing paused.
void clearDeadRows(const Sample& s) {
    if (s.db->backend() == db::Backend::Postgres)
        s.db->exec(QStringLiteral("VACUUM sysadm.fodailyprice, sysadm.loader_forate"));
}
// The same in a loop whose timing runs.
void clearDeadRows(benchmark::State& state, const Sample& s) {
    state.PauseTiming();
    clearDeadRows(s);
    state.ResumeTiming();
}

enum class Day { New, Priced, Moved };

void LineByLine(benchmark::State& state, Sample s, Day run) {
    const bool priced = run != Day::New;
    const qint64 expected = static_cast<qint64>(s.contracts->size());
    for (auto _ : state) {
        db::Transaction tx(*s.db);
        if (priced) {
            // The rows are there from an earlier run; the kept time is forgotten, so every line is new.
            state.PauseTiming();
            s.db->exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
            state.ResumeTiming();
        }
        const RateImportResult r = RateImporter(*s.db).RateImport(
            RateImportRequest{run == Day::Moved ? s.movedPath : s.path, priced ? kDay : kNewDay, {}},
            core::Progress::none());
        state.PauseTiming();
        const bool good = check(state, r, expected);
        tx.rollback();
        if (!good) break;
        clearDeadRows(s);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

void Loader(benchmark::State& state, Sample s) {
    const qint64 expected = static_cast<qint64>(s.contracts->size());
    for (auto _ : state) {
        db::Transaction tx(*s.db);
        const RateImportResult r =
            RateImporter(*s.db).RateImport_New(RateImportRequest{s.path, kDay, {}}, core::Progress::none());
        state.PauseTiming();
        const bool good = check(state, r, expected);
        tx.rollback();
        if (!good) break;
        clearDeadRows(s);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

void Broadcast(benchmark::State& state, Sample s) {
    const qint64 expected = static_cast<qint64>(s.contracts->size());
    for (auto _ : state) {
        db::Transaction tx(*s.db);
        const RateImportResult r = RateImporter(*s.db).RateImport_BR(kDay, core::Progress::none());
        state.PauseTiming();
        const bool good = check(state, r, expected);
        tx.rollback();
        if (!good) break;
        clearDeadRows(s);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

// The floor: the day's price rows, already made, written by the bulk-insert helper alone.
void BulkInsertFloor(benchmark::State& state, Sample s) {
    std::vector<QString> names;
    for (const Contract& c : *s.contracts)
        names.push_back(
            dates::contractName(QString::fromLatin1(c.instrument), QString::fromLatin1(c.symbol), c.expiry));
    const QString flag = QStringLiteral("O");
    for (auto _ : state) {
        db::Transaction tx(*s.db);
        db::BulkInserter rows(
            *s.db, QStringLiteral("sysadm.fodailyprice"),
            {QStringLiteral("VOLTRADEDTODAY"), QStringLiteral("WDATE"), QStringLiteral("CONTNAME"),
             QStringLiteral("STRIKEPRICE"), QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"),
             QStringLiteral("OPTIONTYPE"), QStringLiteral("FLAG")});
        std::size_t i = 0;
        for (const Contract& c : *s.contracts) {
            rows.decimal(core::Decimal(25 + static_cast<int>(i) % 50))
                .date(kNewDay)
                .text(names[i])
                .decimal(core::Decimal(c.strike))
                .decimal(core::Decimal::fromParts(10000 + static_cast<int>(i) % 500000, 2))
                .date(c.expiry)
                .text(c.strike == 0 ? QStringLiteral("FX") : QString::fromLatin1(c.type))
                .text(flag)
                .endRow();
            ++i;
        }
        rows.finish();
        tx.rollback();
        clearDeadRows(state, s);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<qint64>(s.contracts->size()));
}

// The priced run's floor: the file read and split into its fields, and the day's price rows read
// as stored, nothing decoded (each value only counted or summed, so that none is skipped).
void ReadFloor(benchmark::State& state, Sample s) {
    const bool sqlite = s.db->backend() == db::Backend::Sqlite;
    for (auto _ : state) {
        db::Transaction tx(*s.db);
        qint64 bytes = 0;
        monitor::ratefile::Reader file(s.path);
        if (!file.open()) qFatal("cannot read %s", qPrintable(s.path));
        while (file.next()) {
            const monitor::ratefile::Line& line = file.line();
            for (int field = monitor::ratefile::TIMEOFLOGGING; field <= monitor::ratefile::LASTTRADEDPRICE;
                 ++field)
                bytes += line.raw(field).size();
        }
        db::RowReader rows(*s.db,
                           QStringLiteral("SELECT ROW_ID, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, FLAG"
                                          " FROM sysadm.fodailyprice WHERE WDATE = :day"),
                           {{QStringLiteral(":day"), kDay}});
        qint64 read = 0;
        double numbers = 0;
        while (rows.next()) {
            if (sqlite) {
                // Each column in the type SQLite holds it: a REAL spelled as text would cost a
                // conversion the job does not make.
                bytes += rows.integer(0) + static_cast<qint64>(rows.text(1).size() + rows.text(3).size());
                numbers += rows.number(2) + rows.number(4);
                if (const auto flag = rows.nullableText(5)) bytes += static_cast<qint64>(flag->size());
            } else {
                // COPY gives every value as its text.
                for (int column = 0; column < 6; ++column)
                    if (const auto text = rows.nullableText(column))
                        bytes += static_cast<qint64>(text->size());
            }
            ++read;
        }
        benchmark::DoNotOptimize(numbers);
        benchmark::DoNotOptimize(bytes);
        tx.rollback();
        if (read != static_cast<qint64>(s.contracts->size())) {
            state.SkipWithError("the day's rows are not the snapshot's");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<qint64>(s.contracts->size()));
}

// The moved run's floor: the day's rows given a new strike, price and FLAG each, found by
// ROW_ID, the values made beforehand, by the fastest plain means (see the top of the file).
void UpdateFloor(benchmark::State& state, Sample s) {
    struct NewValues {
        qint64 rowId;
        core::Decimal strike;
        core::Decimal price;
    };
    std::vector<NewValues> values;
    {
        db::Transaction tx(*s.db);
        db::RowReader rows(
            *s.db, QStringLiteral("SELECT ROW_ID, STRIKEPRICE FROM sysadm.fodailyprice WHERE WDATE = :day"),
            {{QStringLiteral(":day"), kDay}});
        int i = 0;
        while (rows.next())
            values.push_back(
                {rows.integer(0), rows.decimal(1), core::Decimal::fromParts(100001 + i++ % 500000, 3)});
    }
    const QString flag = QStringLiteral("O");
    for (auto _ : state) {
        {
            db::Transaction tx(*s.db);
            db::StagingTable staged(*s.db, QStringLiteral("update_floor"),
                                    QStringLiteral("sysadm.fodailyprice"),
                                    {QStringLiteral("ROW_ID"), QStringLiteral("STRIKEPRICE"),
                                     QStringLiteral("CLOSPRICE"), QStringLiteral("FLAG")});
            for (const NewValues& v : values)
                staged.rows().integer(v.rowId).decimal(v.strike).decimal(v.price).text(flag).endRow();
            staged.load();
            s.db->exec(QStringLiteral("UPDATE sysadm.fodailyprice AS T SET STRIKEPRICE = S.STRIKEPRICE,"
                                      " CLOSPRICE = S.CLOSPRICE, FLAG = S.FLAG FROM %1 AS S"
                                      " WHERE T.ROW_ID = S.ROW_ID")
                           .arg(staged.name()));
            staged.drop();
            tx.rollback();
        }
        clearDeadRows(state, s);
    }
    if (values.size() != s.contracts->size()) state.SkipWithError("the day's rows are not the snapshot's");
    state.SetItemsProcessed(state.iterations() * static_cast<qint64>(values.size()));
}

// The loader's floor: the plain work its import cannot avoid, every value already made. The
// staging table keeps the whole file between imports (every field of every line, as the import
// aborted by a bad line leaves it), so the floor writes it: the table emptied and the file's rows
// bulk-inserted, then the day's price rows of the snapshot's contracts deleted with one
// statement and the snapshot's price rows bulk-inserted.
void LoaderFloor(benchmark::State& state, Sample s) {
    const db::LoaderControl control = RateImporter::loaderControl();
    QStringList columns;
    std::vector<bool> numeric;
    for (const db::LoaderField& field : control.fields) {
        columns << field.column;
        numeric.push_back(control.table.column(field.column)->kind == db::Column::Kind::Number);
    }
    // The file's values: each field as the staging table takes it (empty text is NULL).
    struct Value {
        QString text;
        core::Decimal number = core::Decimal::null();
    };
    std::vector<std::vector<Value>> lines;
    {
        QFile in(s.path);
        if (!in.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(s.path));
        const QByteArray bytes = in.readAll();
        for (const QByteArray& line : bytes.split('\n')) {
            const QByteArray text = line.trimmed();
            if (text.isEmpty() || text.startsWith("TimeOfLogging")) continue;
            const QByteArrayList fields = text.split(',');
            std::vector<Value> values(numeric.size());
            for (std::size_t i = 0; i < numeric.size(); ++i) {
                const QByteArray field = fields.value(static_cast<qsizetype>(i)).trimmed();
                if (numeric[i] && !field.isEmpty())
                    values[i].number = *core::Decimal::parse(field.toStdString());
                else
                    values[i].text = QString::fromLatin1(field);
            }
            lines.push_back(std::move(values));
        }
    }
    std::vector<QString> names;
    for (const Contract& c : *s.contracts)
        names.push_back(
            dates::contractName(QString::fromLatin1(c.instrument), QString::fromLatin1(c.symbol), c.expiry));
    for (auto _ : state) {
        db::Transaction tx(*s.db);
        s.db->exec(QStringLiteral("DELETE FROM sysadm.loader_forate"));
        db::BulkInserter staged(*s.db, QStringLiteral("sysadm.loader_forate"), columns);
        for (const std::vector<Value>& line : lines) {
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (numeric[i])
                    staged.decimal(line[i].number);
                else
                    staged.text(line[i].text);
            }
            staged.endRow();
        }
        staged.finish();
        s.db->exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE WDATE = :day"),
                   {{QStringLiteral(":day"), kDay}});
        db::BulkInserter rows(
            *s.db, QStringLiteral("sysadm.fodailyprice"),
            {QStringLiteral("VOLTRADEDTODAY"), QStringLiteral("WDATE"), QStringLiteral("CONTNAME"),
             QStringLiteral("STRIKEPRICE"), QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"),
             QStringLiteral("OPTIONTYPE")});
        std::size_t i = 0;
        for (const Contract& c : *s.contracts) {
            rows.decimal(core::Decimal(1000 + static_cast<int>(i) % 977))
                .date(kDay)
                .text(names[i])
                .decimal(core::Decimal(c.strike))
                .decimal(core::Decimal::fromParts(10000 + static_cast<int>(i) % 500000, 2))
                .date(c.expiry)
                .text(c.strike == 0 ? QStringLiteral("FX") : QString::fromLatin1(c.type))
                .endRow();
            ++i;
        }
        rows.finish();
        tx.rollback();
        clearDeadRows(state, s);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<qint64>(s.contracts->size()));
}

// The live rates the broadcast receiver keeps: one SECUFNO row per contract.
void fillLiveRates(db::Database& db, const std::vector<Contract>& all) {
    db::Transaction tx(db);
    db::BulkInserter rows(db, QStringLiteral("sysadm.SECUFNO"),
                          {QStringLiteral("TOKEN"), QStringLiteral("INSTRUMENT"), QStringLiteral("SYMBF"),
                           QStringLiteral("EXPDATE"), QStringLiteral("STRIKE"), QStringLiteral("CALLPUT"),
                           QStringLiteral("RATE")});
    qint64 token = 35000;
    for (const Contract& c : all) {
        ++token;
        rows.integer(token)
            .text(QString::fromLatin1(c.instrument))
            .text(QString::fromLatin1(c.symbol))
            .date(c.expiry)
            .integer(c.strike)
            .text(QString::fromLatin1(c.type))
            .decimal(core::Decimal::fromParts(10000 + token % 500000, 2))
            .endRow();
    }
    rows.finish();
    tx.commit();
}

// The snapshot of --contracts contracts and its file, made once for all benchmarks.
struct Snapshot {
    QTemporaryDir dir;
    QString path;
    QString movedPath;
    std::vector<Contract> contracts;
};
const Snapshot& snapshot() {
    static Snapshot made;
    if (made.path.isEmpty()) {
        made.path = made.dir.filePath(QStringLiteral("rates.csv"));
        made.contracts = contracts(g_contracts);
        made.movedPath = made.dir.filePath(QStringLiteral("moved.csv"));
        for (const auto& [path, moved] : {std::pair{made.path, false}, std::pair{made.movedPath, true}}) {
            const QByteArray file = snapshotFile(made.contracts, "10:15:00", moved);
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
                qFatal("cannot write %s", qPrintable(path));
        }
    }
    return made;
}

// The sample on a backend: its database with the day priced once already, as after the day's first
// run, and the live rates; built on first use and kept for the program's run.
Sample sampleOn(db::Backend backend) {
    const Snapshot& file = snapshot();
    db::Database& database =
        benchsupport::kept<benchsupport::ScratchDatabase>(backend, [backend, &file] {
            auto made = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("rates"));
            db::Database& db = made->db();
            db::SchemaEditor editor(db);
            for (const db::TableDef& table : {schema::fodailypriceTable(), schema::closImpTable(),
                                              schema::loaderForateTable(), schema::secufnoTable()})
                editor.createTable(table);
            const RateImportResult first =
                RateImporter(db).RateImport(RateImportRequest{file.path, kDay, {}}, core::Progress::none());
            if (first.taken != g_contracts)
                throw db::DbError(
                    QStringLiteral("the first import took %1 lines: %2").arg(first.taken).arg(first.error));
            fillLiveRates(db, file.contracts);
            return made;
        }).db();
    return Sample{&database, file.path, file.movedPath, &file.contracts};
}

template <class... Args>
void add(const std::string& name, db::Backend backend, void (*run)(benchmark::State&, Sample, Args...),
         Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), [backend, run, args...](benchmark::State& state) {
        benchsupport::orSkip(state, [&] { run(state, sampleOn(backend), args...); });
    })->Apply(benchsupport::medianOfFive);
}

const benchsupport::AtStart registered([] {
    g_contracts = benchsupport::intOption("--contracts", g_contracts);
    for (db::Backend backend : benchsupport::backends()) {
        const std::string name = db::backendName(backend).toStdString();
        add("BulkInsertFloor/" + name, backend, BulkInsertFloor);
        add("ReadFloor/" + name, backend, ReadFloor);
        add("UpdateFloor/" + name, backend, UpdateFloor);
        add("LineByLine/NewDay/" + name, backend, LineByLine, Day::New);
        add("LineByLine/Priced/" + name, backend, LineByLine, Day::Priced);
        add("LineByLine/Moved/" + name, backend, LineByLine, Day::Moved);
        add("LoaderFloor/" + name, backend, LoaderFloor);
        add("Loader/" + name, backend, Loader);
        add("Broadcast/" + name, backend, Broadcast);
    }
});

}  // namespace
