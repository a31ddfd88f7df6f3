// The SPAN risk-parameter import on a file of a full day's size: 239 underlyings, about 160,000
// option series and 717 futures, each with its 16-value risk array (about 60 MB). Measures the
// reading of the file alone, the whole import (read, check, replace the table's rows) and the
// replacing of the rows alone, on SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL)
// names a server, on PostgreSQL in a database of its own.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "bench/benchsupport.h"
#include "core/base/progress.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "imports/market/riskparamfile.h"
#include "imports/market/riskparamimport.h"
#include "imports/market/riskparamstore.h"

using core::Progress;
namespace riskparam = market::riskparam;

namespace {

constexpr int kUnderlyings = 239;
// Each future and each option series takes its date from expiry(), which has three distinct
// values, so a count above 3 here or in the next constant would repeat the last date. Series s
// also names future s as its underlying contract, so there must be at least as many futures as
// series.
constexpr int kFuturesPerUnderlying = 3;
constexpr int kSeriesPerUnderlying = 3;
constexpr int kStrikesPerSeries = 112;  // calls and puts: 239 x 3 x 112 x 2 = 160,608 options

// Writes a file in the published layout, with the elements the import skips as well.
class FileWriter {
public:
    // Keeps only a reference: the file must already be open for writing and must outlive the
    // writer.
    explicit FileWriter(QFile& file) : file_(file) {}

    // Writes the whole document in one pass. The portfolio ids come from separate ranges, 1 to 239
    // for physicals, 1000 to 1238 for futures and 2000 to 2238 for options, so that the references
    // between portfolios are unambiguous. More than 999 underlyings would make the first two
    // ranges meet.
    void write() {
        line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        open("spanFile");
        leaf("fileFormat", "4.00");
        leaf("created", "20220727184512");
        open("pointInTime");
        leaf("date", "20220727");
        leaf("isSetl", "1");
        open("clearingOrg");
        leaf("ec", "NSCCL");
        leaf("name", "National Securities Clearing Corporation");
        open("exchange");
        leaf("exch", "NSE");
        leaf("name", "National Stock Exchange");
        for (int u = 0; u < kUnderlyings; ++u) physical(u);
        for (int u = 0; u < kUnderlyings; ++u) futures(u);
        for (int u = 0; u < kUnderlyings; ++u) options(u);
        close("exchange");
        for (int u = 0; u < kUnderlyings; ++u) combined(u);
        close("clearingOrg");
        close("pointInTime");
        close("spanFile");
        // close() writes the buffer out only once it has grown large, so the tail of the document
        // reaches the file here.
        flush();
    }

private:
    // Pads to three digits, so 7 gives SYM007 and 238 gives SYM238, all of one length.
    static QByteArray symbol(int u) {
        return QByteArray("SYM") + QByteArray::number(u).rightJustified(3, '0');
    }
    // Fixed notation, so large and small values never come out with an exponent.
    static QByteArray num(double v, int decimals) { return QByteArray::number(v, 'f', decimals); }

    void physical(int u) {
        open("phyPf");
        // underlying() writes this same id to point futures and options at their physical; the two
        // expressions must change together.
        leaf("pfId", QByteArray::number(u + 1));
        leaf("pfCode", symbol(u));
        leaf("name", symbol(u));
        leaf("currency", "INR");
        leaf("cvf", "1");
        leaf("priceDl", "2");
        leaf("valueMeth", "EQTY");
        leaf("priceMeth", "STD");
        leaf("setlMeth", "CASH");
        open("phy");
        leaf("cId", QByteArray::number(u + 1));
        leaf("pe", "20220727");
        leaf("p", num(price(u), 2));
        leaf("d", "1");
        leaf("v", "0");
        leaf("cvf", "1");
        leaf("val", "1");
        leaf("sc", "1");
        riskArray(u, 0, "1");
        close("phy");
        close("phyPf");
    }

    void futures(int u) {
        open("futPf");
        leaf("pfId", QByteArray::number(1000 + u));
        leaf("pfCode", symbol(u));
        leaf("name", symbol(u));
        leaf("currency", "INR");
        leaf("cvf", "1");
        leaf("priceDl", "2");
        leaf("valueMeth", "FUT");
        leaf("priceMeth", "STD");
        leaf("setlMeth", "FUT");
        underlying(u);
        for (int f = 0; f < kFuturesPerUnderlying; ++f) {
            open("fut");
            // The factor 10 leaves one digit for the future's index, which keeps the ids of all
            // futures distinct while there are at most ten per underlying. options() rebuilds the
            // same number for its undC element.
            leaf("cId", QByteArray::number(100000 + u * 10 + f));
            leaf("pe", expiry(f));
            // Each later expiry is dearer by 0.4% of the spot price: for underlying 0 the three
            // futures cost 150.00, 150.60 and 151.20.
            leaf("p", num(price(u) * (1.0 + 0.004 * f), 2));
            leaf("d", "1");
            leaf("v", "0");
            leaf("cvf", "1");
            leaf("val", "1");
            leaf("sc", "1");
            leaf("setlDate", expiry(f));
            leaf("t", "0.0821917");
            riskArray(u, f, "1");
            open("scanRate");
            leaf("r", "1");
            leaf("priceScan", num(price(u) * 0.12, 2));
            leaf("volScan", "0.04");
            close("scanRate");
            close("fut");
        }
        close("futPf");
    }

    void options(int u) {
        open("oopPf");
        leaf("pfId", QByteArray::number(2000 + u));
        leaf("pfCode", symbol(u));
        leaf("name", symbol(u));
        leaf("exercise", "EURO");
        leaf("assign", "EURO");
        leaf("currency", "INR");
        leaf("cvf", "1");
        leaf("priceDl", "2");
        leaf("valueMeth", "PREM");
        leaf("priceMeth", "STD");
        leaf("setlMeth", "CASH");
        underlying(u);
        for (int s = 0; s < kSeriesPerUnderlying; ++s) {
            open("series");
            leaf("pe", expiry(s));
            leaf("v", "0.2134");
            leaf("volSrc", "1");
            leaf("setlDate", expiry(s));
            leaf("t", "0.0821917");
            leaf("cvf", "1");
            leaf("svf", "1");
            leaf("sc", "1");
            open("undC");
            leaf("exch", "NSE");
            leaf("pfId", QByteArray::number(1000 + u));
            // Names the future of the same underlying with the same expiry, by the ids that
            // futures() wrote.
            leaf("cId", QByteArray::number(100000 + u * 10 + s));
            close("undC");
            leaf("intrRate", "0.10");
            for (int k = 0; k < kStrikesPerSeries; ++k) {
                for (const char* kind : {"C", "P"}) {
                    // Strikes run evenly from 60% of the price to just under 140%. For underlying
                    // 0, k = 0 gives 90.00, k = 56 gives 150.00 and k = 111 gives 208.93. The
                    // product 0.8 * k is formed first, so the division is not an integer one.
                    const double strike = price(u) * (0.6 + 0.8 * k / kStrikesPerSeries);
                    open("opt");
                    // The counter is not reset between series or underlyings, so option ids run
                    // from 1 to 160,608 without repeats.
                    leaf("cId", QByteArray::number(++contract_));
                    leaf("o", kind);
                    leaf("k", num(strike, 2));
                    // Uses the id just assigned: contract 1 costs 1.35, and at contract 9973 the
                    // remainder is 0 and the price falls back to 1.00.
                    leaf("p", num(1.0 + (contract_ % 9973) * 0.35, 2));
                    // The size goes from 0.01 at k = 0 to 0.97 at k = 96, then starts again at
                    // 0.01 for k = 97, which keeps it below 1. Puts get the same size with a minus
                    // sign.
                    leaf("d", num((kind[0] == 'C' ? 1.0 : -1.0) * (0.01 + (k % 97) / 100.0), 6));
                    leaf("v", "0.2134");
                    leaf("val", "1");
                    // The salt is the strike's index, so the call and the put of one strike carry
                    // the same sixteen values.
                    riskArray(u, k, "0.5");
                    close("opt");
                }
            }
            close("series");
        }
        close("oopPf");
    }

    void combined(int u) {
        open("ccDef");
        leaf("cc", symbol(u));
        leaf("name", symbol(u));
        leaf("currency", "INR");
        leaf("riskExponent", "0");
        leaf("capAnov", "0");
        leaf("procMeth", "BAS");
        leaf("wfprMeth", "PLOW");
        leaf("spotMeth", "NONE");
        leaf("somMeth", "GROSS");
        leaf("cmbMeth", "0");
        leaf("marginMeth", "0");
        open("pfLink");
        leaf("exch", "NSE");
        leaf("pfId", QByteArray::number(1000 + u));
        leaf("pfCode", symbol(u));
        leaf("pfType", "FUT");
        leaf("sc", "1");
        close("pfLink");
        open("somTiers");
        open("tier");
        leaf("tn", "0");
        open("rate");
        leaf("r", "1");
        // Every fifth underlying, starting with 0, has a zero rate, so the file holds both zero
        // and non-zero charges; underlying 1 gets 8.37.
        leaf("val", num(u % 5 == 0 ? 0.0 : price(u) * 0.0375, 2));
        close("rate");
        close("tier");
        close("somTiers");
        for (int d = 0; d < 2; ++d) {
            open("dSpread");
            leaf("spread", QByteArray::number(d + 1));
            leaf("chargeMeth", "10");
            open("rate");
            leaf("r", "1");
            leaf("val", "0.005");
            close("rate");
            close("dSpread");
        }
        close("ccDef");
    }

    void underlying(int u) {
        open("undPf");
        leaf("exch", "NSE");
        leaf("pfId", QByteArray::number(u + 1));
        leaf("pfCode", symbol(u));
        leaf("pfType", "PHY");
        leaf("s", "1");
        leaf("i", "1");
        close("undPf");
    }

    // The values are computed, not random, so each run writes the same file. The remainder lies in
    // 0 to 1999, which puts every value between -123.4000 and 123.2766. With u and salt both 0 the
    // array starts -123.4000, -122.5362. The delta follows the sixteen values in an element of its
    // own.
    void riskArray(int u, int salt, const QByteArray& delta) {
        open("ra");
        leaf("r", "1");
        for (int i = 0; i < 16; ++i) {
            const double value = ((u * 31 + salt * 17 + i * 7) % 2000 - 1000) * 0.1234;
            leaf("a", num(value, 4));
        }
        leaf("d", delta);
        close("ra");
    }

    // From 150.00 for underlying 0 to 17,583.50 for underlying 238.
    static double price(int u) { return 150.0 + u * 73.25; }
    static QByteArray expiry(int i) {
        return QByteArray(i == 0 ? "20220728" : i == 1 ? "20220825" : "20220929");
    }

    void open(const char* name) {
        buffer_ += '<';
        buffer_ += name;
        buffer_ += ">\n";
    }
    void close(const char* name) {
        buffer_ += "</";
        buffer_ += name;
        buffer_ += ">\n";
        // Only close() checks the size, which is enough because elements close often: the buffer
        // stays little above 4 MiB instead of growing to the whole document.
        if (buffer_.size() > (1 << 22)) flush();
    }
    // The value goes in as it is, without escaping, so callers must not pass markup characters
    // such as < or &.
    void leaf(const char* name, const QByteArray& value) {
        buffer_ += '<';
        buffer_ += name;
        buffer_ += '>';
        buffer_ += value;
        buffer_ += "</";
        buffer_ += name;
        buffer_ += ">\n";
    }
    void line(const char* text) {
        buffer_ += text;
        buffer_ += '\n';
    }
    void flush() {
        file_.write(buffer_);
        buffer_.clear();
    }

    QFile& file_;
    QByteArray buffer_;
    int contract_ = 0;
};

// The sample file, written once for all benchmarks.
const QString& sampleFile() {
    // Static, because the directory is deleted with its object: the file has to stay until the
    // last benchmark has read it.
    static QTemporaryDir dir;
    static QString name;
    // The name is empty on the first call only; later calls return the path at once.
    if (name.isEmpty()) {
        name = dir.filePath(QStringLiteral("nsccl.20220727.s.spn.xml"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly)) qFatal("Cannot write the sample file");
        FileWriter(file).write();
        std::fprintf(stderr, "sample file: %.1f MB\n", static_cast<double>(file.size()) / 1e6);
    }
    return name;
}

void createTable(db::Database& database) {
    db::SchemaEditor editor(database);
    // Callers run this once, ahead of their timed loop. With the index in place, the measured
    // times include its upkeep as rows are replaced.
    editor.createTable(schema::repcatParamFileTable());
    editor.createIndex(QStringLiteral("system"), QStringLiteral("repcat_idx"),
                       QStringLiteral("repcat$_param_file"), {QStringLiteral("SYMBOL")});
}

void ReadFile(benchmark::State& state) {
    // Fetched before the loop, so that generating the file is not counted in the reading time.
    const QString& name = sampleFile();
    qint64 rows = 0;
    for (auto _ : state) {
        // A new QFile in each iteration starts reading from the beginning; opening it is part of
        // the measured time.
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("cannot open the sample file");
        const riskparam::ReadResult result = riskparam::readRiskParamFile(file, Progress::none());
        if (!result.ok()) state.SkipWithError(qPrintable(result.error));
        rows = static_cast<qint64>(result.rows.size());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(ReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void runImport(benchmark::State& state, db::Database& database) {
    const QString& name = sampleFile();
    createTable(database);
    // The table and the import object are set up outside the timing. The first iteration meets an
    // empty table, the later ones a table already filled by the one before.
    riskparam::RiskParamImport import(database);
    for (auto _ : state) {
        const core::Outcome outcome = import.run({name, QStringLiteral("27-07-2022")}, Progress::none());
        if (!outcome.changed) {
            // The message list may be empty on failure, so it is checked before its first entry is
            // used.
            state.SkipWithError(outcome.messages.isEmpty() ? "import failed"
                                                           : qPrintable(outcome.messages[0].text));
            break;
        }
    }
    // Counted in the table itself after the timed loop, so the figure shows what was stored and
    // not what the import reported.
    state.counters["rows"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM system.repcat$_param_file")).toDouble();
}

// The writing alone: the table's rows replaced by the rows of the file, read once beforehand.
void runStore(benchmark::State& state, db::Database& database) {
    QFile file(sampleFile());
    if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("cannot open the sample file");
    const riskparam::ReadResult read = riskparam::readRiskParamFile(file, Progress::none());
    if (!read.ok()) state.SkipWithError(qPrintable(read.error));
    createTable(database);
    riskparam::RiskParamStore store(database);
    for (auto _ : state) {
        try {
            // The same rows go in each time, so the iterations after the first replace a full set
            // with an equal one.
            store.replaceAll(QDate(2022, 7, 27), read.rows);
        } catch (const db::DbError& e) {
            // Catching the error here makes it the result of this benchmark; uncaught, it would
            // leave the function and could end the whole program.
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(read.rows.size());
}

// Each run on a database of its own, dropped afterwards.
void threeRuns(benchmark::internal::Benchmark* b) {
    // A fixed count keeps the library from choosing the number of iterations itself; it matches
    // the setting of ReadFile.
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}
// These two benchmarks take a database as well as the state, so they are registered through
// benchsupport and not with the BENCHMARK macro that serves ReadFile.
const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(QStringLiteral("riskparam"), {{"Import", &runImport}}, threeRuns);
    benchsupport::registerOnNewDatabases(QStringLiteral("riskparam"), {{"Store", &runStore}}, threeRuns);
});

}  // namespace
