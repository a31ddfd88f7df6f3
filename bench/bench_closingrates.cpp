// The other closing-price files, the closing-rate import and the missing-rate listing on a day of
// 90,000 contracts, each beside its floor measured in the same run:
// - InsertFloor: the day's 90,000 price rows, already made, written by the bulk-insert helper
//   alone (the floor of the imports);
// - MdFile: the MD file over an unpriced day (every line a new row);
// - OpenInterest: the bhavcopy over a priced day (every line updating its contract's row);
// - ClosingRates/FirstRun: the rate snapshot for a day without prices or kept time (inserts);
// - ClosingRates/Rerun: the same snapshot again over the priced day, every line newer than the
//   kept time (updates);
// - ReadFloor: the priced day's rows read once (the floor of the reads);
// - MissingRates/Show and TradesReadFloor: the missing-rate listing over the refresh benchmark's
//   day (1,000,000 trade rows), beside a plain read of that day's trades.
// SQLite always; PostgreSQL when BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL names a server. Every
// import is rolled back, so each run starts from the same state.
//
//   bench_closingrates [--contracts=90000] [benchmark options]
#include <benchmark/benchmark.h>

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "core/base/decimal.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "core/db/bulkinserter.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "imports/market/closingprice.h"
#include "imports/market/missingrates.h"
#include "monitor/rates/rateimport.h"

namespace cp = market::closingprice;

namespace {

int g_contracts = 90000;
// pricedDay() commits a row for every contract on this day. The bhavcopy writes the same date as
// fixed text in its last column, so the two have to change together.
const QDate kDay(2022, 7, 28);     // priced
const QDate kNewDay(2022, 7, 29);  // not priced

// The common source of the three files and of the price rows in the database. Since all come from
// the same list, the lines of a file and the stored rows name the same contracts.
struct Contract {
    QString instrument;
    QString symbol;
    QDate expiry;
    // Option strikes start at 1000, so 0 is free to mark a future, and the file writers test for
    // it.
    int strike = 0;  // 0 for a future
    QString type;    // "FX" for a future
    QString name;
};

// Futures and options of 40 strikes either way over three expiries per underlying, until there
// are `count` contracts.
std::vector<Contract> contracts(int count) {
    const QDate expiries[] = {QDate(2022, 7, 28), QDate(2022, 8, 25), QDate(2022, 9, 29)};
    std::vector<Contract> all;
    // The size is tested once per underlying, and add() tests it again for each contract, so the
    // list ends at exactly `count`. An underlying gives 3 x (1 + 80) = 243 contracts: 90000 takes
    // 370 full ones (89910), and SYM370 gives the last 90.
    for (int u = 0; int(all.size()) < count; ++u) {
        const bool index = u < 5;
        const QString symbol = QStringLiteral("SYM%1").arg(u);
        for (const QDate& expiry : expiries) {
            const auto add = [&](const char* instrument, int strike, const char* type) {
                if (int(all.size()) >= count) return;
                const QString kind = QLatin1String(instrument);
                all.push_back({kind, symbol, expiry, strike, QLatin1String(type),
                               dates::contractName(kind, symbol, expiry)});
            };
            add(index ? "FUTIDX" : "FUTSTK", 0, "FX");
            for (int s = 0; s < 40; ++s)
                for (const char* type : {"CE", "PE"}) add(index ? "OPTIDX" : "OPTSTK", 1000 + 50 * s, type);
        }
    }
    return all;
}

QByteArray price(int i) {
    // The whole part runs from 100 to 5099 and the fraction from 0 to 95 in steps of 5, written
    // without padding: 0 gives 100.0, 1 gives 101.5, 3 gives 103.15.
    return QByteArray::number(100 + i % 5000) + '.' + QByteArray::number(i % 20 * 5);
}

QByteArray mdFile(const std::vector<Contract>& all) {
    QByteArray out;
    int i = 0;
    for (const Contract& c : all) {
        // This layout marks a future by a blank option type, where the other two files write XX;
        // its strike is written as 0.
        const QByteArray option = c.strike == 0 ? QByteArray(" ") : c.type.toLatin1();
        out += "1," + c.instrument.toLatin1() + ',' + c.symbol.toLatin1() + ',' +
               c.expiry.toString(QStringLiteral("dd-MM-yyyy")).toLatin1() + ',' +
               QByteArray::number(c.strike) + ',' + option + ",1,1,1,1," + price(i++) + ",1\r\n";
    }
    return out;
}

QByteArray bhavcopy(const std::vector<Contract>& all) {
    QByteArray out =
        "INSTRUMENT,SYMBOL,EXPIRY_DT,STRIKE_PR,OPTION_TYP,OPEN,HIGH,LOW,CLOSE,SETTLE_PR,CONTRACTS,VAL_INLAKH,"
        "OPEN_INT,CHG_IN_OI,TIMESTAMP\r\n";
    int i = 0;
    for (const Contract& c : all) {
        const QByteArray option = c.strike == 0 ? QByteArray("XX") : c.type.toLatin1();
        // Fifteen fields in the order of the header: the price stands under CLOSE, i % 3000 under
        // CONTRACTS and the open interest under OPEN_INT. The open interest wraps below 900000, so
        // contract 36000 (counted from 0) is back at 0.
        out += c.instrument.toLatin1() + ',' + c.symbol.toLatin1() + ',' +
               (QStringLiteral("%1-%2-%3")
                    .arg(c.expiry.day(), 2, 10, QLatin1Char('0'))
                    .arg(dates::monthAbbreviation(c.expiry.month()))
                    .arg(c.expiry.year()))
                   .toLatin1() +
               ',' + QByteArray::number(c.strike) + ',' + option + ",1,1,1," + price(i) + ",1," +
               QByteArray::number(i % 3000) + ",5.5," + QByteArray::number(i * 25 % 900000) +
               ",0,28-JUL-2022\r\n";
        ++i;
    }
    return out;
}

QByteArray snapshot(const std::vector<Contract>& all) {
    QByteArray out = "TimeOfLogging,Instrument,Symbol,ExpiryDate,StrikePrice,OptionType\r\n";
    // One list of 37 fields serves all lines. Only fields 0 to 5 and 12 are set in the loop, and
    // the others keep their 0.
    QByteArrayList f(37, QByteArray("0"));
    int i = 0;
    for (const Contract& c : all) {
        // Has to be later than the 09:00:00 that the rerun of ClosingRates stores as the kept
        // time, or the lines would no longer be newer than it.
        f[0] = "10:15:00";
        f[1] = c.instrument.toLatin1();
        f[2] = c.symbol.toLatin1();
        f[3] = c.expiry.toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
        f[4] = c.strike == 0 ? QByteArray("XX") : QByteArray::number(c.strike);
        f[5] = c.strike == 0 ? QByteArray("XX") : c.type.toLatin1();
        f[12] = price(i++);
        out += f.join(',') + "\r\n";
    }
    return out;
}

// The files, written once.
struct Files {
    // Owns the directory the three paths point into; it is removed when this object is destroyed,
    // so the paths hold only as long as the object does.
    QTemporaryDir dir;
    std::vector<Contract> contracts;
    QString md;
    QString bhavcopy;
    QString snapshot;
};

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& data) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile out(path);
    // A short write counts as a failure too, since a truncated file would change what the imports
    // measure. qFatal ends the whole run.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

const Files& files() {
    static Files made;
    // An empty path means nothing has been made yet. The first call fixes the list at the value
    // g_contracts has then, so the option must have been read before it.
    if (made.md.isEmpty()) {
        made.contracts = contracts(g_contracts);
        made.md = write(made.dir, "md.csv", mdFile(made.contracts));
        made.bhavcopy = write(made.dir, "bhav.csv", bhavcopy(made.contracts));
        made.snapshot = write(made.dir, "rates.csv", snapshot(made.contracts));
    }
    return made;
}

// The day's price rows as the closing-price files write them.
void insertPrices(db::Database& db, const QDate& day) {
    db::BulkInserter rows(db, QStringLiteral("sysadm.fodailyprice"),
                          {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("STRIKEPRICE"),
                           QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"),
                           QStringLiteral("OPTIONTYPE"), QStringLiteral("FLAG")});
    const QString flag = QStringLiteral("C");
    int i = 0;
    for (const Contract& c : files().contracts) {
        // The price counts up in hundredths from 100.00: contract 0 gets 100.00, contract 89999
        // gets 999.99, and after 500000 contracts it starts over.
        rows.date(day)
            .text(c.name)
            .decimal(core::Decimal(c.strike))
            .decimal(core::Decimal::fromParts(10000 + i++ % 500000, 2))
            .date(c.expiry)
            .text(c.type)
            .text(flag)
            .endRow();
    }
    rows.finish();
}

// A backend's database with kDay priced, kept for the run.
db::Database& pricedDay(db::Backend backend) {
    // The imports share this one database per backend, which works only because rolledBack()
    // undoes what each of them writes.
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("closrates"));
                   db::Database& db = made->db();
                   db::SchemaEditor editor(db);
                   for (const db::TableDef& table :
                        {schema::fodailypriceTable(), schema::closImpTable(), schema::parameterTable(),
                         schema::fosymbolclospriceTable(), schema::contractsTable(), schema::fomtmperTable()})
                       editor.createTable(table);
                   db::Transaction tx(db);
                   insertPrices(db, kDay);
                   db.exec(QStringLiteral("INSERT INTO sysadm.parameter (PCLOSDATE) VALUES (:d)"),
                           {{QStringLiteral(":d"), kDay.addDays(-1)}});
                   tx.commit();
                   // PostgreSQL plans by gathered statistics; after the bulk load they are brought
                   // up to date here rather than whenever autovacuum gets to it, which could fall
                   // into a timed run.
                   if (backend == db::Backend::Postgres) db.exec(QStringLiteral("ANALYZE"));
                   return made;
               })
        .db();
}

// Runs `work` once per iteration inside a transaction rolled back afterwards; `expected` rows
// must have been written.
template <class Work>
void rolledBack(benchmark::State& state, db::Backend backend, Work work) {
    benchsupport::orSkip(state, [&] {
        // The database and the files are made on first use, before the loop, so their making is
        // not timed.
        db::Database& db = pricedDay(backend);
        const Files& all = files();
        for (auto _ : state) {
            db::Transaction tx(db);
            // `work` returns an empty text on success, or else what went wrong, which becomes the
            // benchmark's error.
            const QString problem = work(db, all, state);
            // Undoing the rows is housekeeping and stays out of the time; opening the transaction
            // is part of it.
            state.PauseTiming();
            if (!problem.isEmpty()) state.SkipWithError(qPrintable(problem));
            tx.rollback();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * qint64(all.contracts.size()));
    });
}

QString importProblem(const cp::Result& result, qint64 expected) {
    if (!result.error.isEmpty()) return result.error;
    // An import without an error text can still have missed lines. `records` may be empty: that
    // compares unequal to any number and shows as -1, as in "-1 records of 90000".
    if (result.outcome.records != expected)
        return QStringLiteral("%1 records of %2: %3")
            .arg(result.outcome.records.value_or(-1))
            .arg(expected)
            .arg(result.outcome.messages.isEmpty() ? QString() : result.outcome.messages.last().text);
    return {};
}

cp::Request request(cp::FileType type, const QDate& day, const QString& file) {
    cp::Request r;
    r.type = type;
    r.tradeDate = dates::toText(day);
    r.fileName = file;
    r.reimport = true;
    return r;
}

void InsertFloor(benchmark::State& state, db::Backend backend) {
    rolledBack(state, backend, [](db::Database& db, const Files&, benchmark::State&) {
        // Goes to the unpriced day while kDay's rows stay in the table, so the floor inserts into
        // a table as full as the one MdFile finds.
        insertPrices(db, kNewDay);
        return QString();
    });
}

void MdFile(benchmark::State& state, db::Backend backend) {
    rolledBack(state, backend, [](db::Database& db, const Files& all, benchmark::State&) {
        const cp::Result r = cp::ClosingPriceImport(db, cp::Readers::standard())
                                 .run(request(cp::FileType::MdFo, kNewDay, all.md), core::Progress::none());
        return importProblem(r, qint64(all.contracts.size()));
    });
}

void OpenInterest(benchmark::State& state, db::Backend backend) {
    rolledBack(state, backend, [](db::Database& db, const Files& all, benchmark::State&) {
        // The file lists the very contracts that pricedDay() stored for kDay, so each line has a
        // row to update.
        cp::Request r = request(cp::FileType::CnFo, kDay, all.bhavcopy);
        r.openInterest = true;
        const cp::Result result =
            cp::ClosingPriceImport(db, cp::Readers::standard()).run(r, core::Progress::none());
        return importProblem(result, qint64(all.contracts.size()));
    });
}

void ClosingRates(benchmark::State& state, db::Backend backend, bool rerun) {
    rolledBack(state, backend, [rerun](db::Database& db, const Files& all, benchmark::State& s) {
        if (rerun) {
            // The kept time is a precondition and not part of the import, so it is stored untimed.
            // It goes with the rollback, which is why every iteration stores it again.
            s.PauseTiming();
            db.exec(
                QStringLiteral("INSERT INTO sysadm.CLOS_IMP (IMP_DATE, IMP_TIME) VALUES (:d, '09:00:00')"),
                {{QStringLiteral(":d"), kDay}});
            s.ResumeTiming();
        }
        const monitor::RateImportResult r = monitor::RateImporter(db).ClosingRateImport(
            rerun ? kDay : kNewDay, all.snapshot, QString(), core::Progress::none());
        if (!r.error.isEmpty()) return r.error;
        // Checked by kind: a rerun that inserted rows instead of updating them is reported, even
        // if the total is right.
        const qint64 written = rerun ? r.updated : r.inserted;
        if (written != qint64(all.contracts.size()))
            return QStringLiteral("%1 rows written of %2").arg(written).arg(all.contracts.size());
        return QString();
    });
}

void ReadFloor(benchmark::State& state, db::Backend backend) {
    benchsupport::orSkip(state, [&] {
        benchsupport::runPlainRead(state, pricedDay(backend),
                                   QStringLiteral("SELECT ROW_ID, CONTNAME, STRIKEPRICE, OPTIONTYPE"
                                                  " FROM sysadm.fodailyprice WHERE WDATE = :d"),
                                   4, {{QStringLiteral(":d"), kDay}});
    });
}

// The refresh benchmark's day, kept for the run.
db::Database& refreshDay(db::Backend backend) {
    // Kept apart from pricedDay(), and built only when the first of the two benchmarks that read
    // it runs.
    return benchsupport::kept<benchsupport::ScratchDatabase>(
               backend,
               [backend] {
                   auto made =
                       std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("missrate"));
                   benchsupport::refreshday::buildDay(made->db());
                   return made;
               })
        .db();
}

void MissingRatesShow(benchmark::State& state, db::Backend backend) {
    benchsupport::orSkip(state, [&] {
        db::Database& db = refreshDay(backend);
        std::size_t rows = 0;
        for (auto _ : state)
            rows = market::MissingRates(db)
                       .show(market::MissingRates::Listing::Missing, benchsupport::refreshday::kToday)
                       .size();
        state.counters["rows"] = double(rows);
    });
}

void TradesReadFloor(benchmark::State& state, db::Backend backend) {
    benchsupport::orSkip(state, [&] {
        benchsupport::runPlainRead(state, refreshDay(backend),
                                   QStringLiteral("SELECT SECURITYNAME, OPTIONTYPE, STRIKEPRICE"
                                                  " FROM sysadm.fotrnmast WHERE TRADE_DATE = :d"),
                                   3, {{QStringLiteral(":d"), benchsupport::refreshday::kToday}});
    });
}

template <class... Args>
void add(const std::string& name, db::Backend backend, void (*run)(benchmark::State&, db::Backend, Args...),
         Args... args) {
    // The benchmark runs after add() has returned, so the lambda holds copies of its arguments.
    // `Args` is deduced from the function and from the values alike, so they must agree exactly:
    // ClosingRates takes false, not 0.
    benchmark::RegisterBenchmark(name.c_str(), [backend, run, args...](benchmark::State& state) {
        run(state, backend, args...);
    })->Apply(benchsupport::medianOfFive);
}

const benchsupport::AtStart registered([] {
    // Read before a benchmark can call files(), which makes its list once and keeps it.
    g_contracts = benchsupport::intOption("--contracts", g_contracts);
    for (db::Backend backend : benchsupport::backends()) {
        const std::string name = db::backendName(backend).toStdString();
        add("InsertFloor/" + name, backend, InsertFloor);
        add("MdFile/" + name, backend, MdFile);
        add("OpenInterest/" + name, backend, OpenInterest);
        add("ClosingRates/FirstRun/" + name, backend, ClosingRates, false);
        add("ClosingRates/Rerun/" + name, backend, ClosingRates, true);
        add("ReadFloor/" + name, backend, ReadFloor);
        add("TradesReadFloor/" + name, backend, TradesReadFloor);
        add("MissingRates/Show/" + name, backend, MissingRatesShow);
    }
});

}  // namespace
