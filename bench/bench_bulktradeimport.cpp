// The bulk-loader trade imports with their validation, on the trade file of a busy day: the file
// into an empty day table (a new database each run), and the same file again when every line is
// known; both forms, with "Update Rate" clear and ticked. Beside them the floor: the same rows
// written by a bare db::BulkInserter into an empty day table (values ready in memory, no file, no
// checks, no validation), and that with the rows copied into the trade table as the posting does. SQLite
// always; PostgreSQL when BRENIT_BENCH_PG_URL or BRENIT_TEST_PG_URL names a server. Five runs each; the
// medians are reported.
//
//   bench_bulktradeimport [--lines=1000000] [--without-trade-order-indexes] [benchmark options]
//
// The trade table gets the indexes a new database gives it; --without-trade-order-indexes leaves
// out the trade editor's two order indexes, as on a database made before they came.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/tradefilegenerator.h"
#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/daytable.h"
#include "core/schema/programtables.h"
#include "core/schema/workingindexes.h"
#include "monitor/trades/bulktradeimport.h"

using monitor::BulkTradeForm;
using monitor::BulkTradeImporter;
using monitor::BulkTradeImportResult;

namespace {

int g_lines = 1000000;
bool g_tradeOrderIndexes = true;
const QDate kDay(2022, 7, 28);

class NoStatus final : public monitor::TradeImportStatus {
public:
    void showState(const QString&) override {}
    void showCount(const QString&) override {}
};

const QString& filePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("trade.txt"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(benchsupport::tradeFile(g_lines)) < 0)
            qFatal("cannot write the trade file");
        return p;
    }();
    return path;
}

std::unique_ptr<benchsupport::ScratchDatabase> freshDatabase(db::Backend backend) {
    auto scratch = std::make_unique<benchsupport::ScratchDatabase>(backend, QStringLiteral("bulktrades"));
    db::SchemaEditor editor(scratch->db());
    for (const db::TableDef& table :
         {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable(),
          schema::trfoTable(), schema::fodailypriceTable(), schema::foTokensTable()})
        editor.createTable(table);
    // As a new database has them.
    for (const db::TableDef& table : {schema::fotrnmastTable(), schema::partyMasterTable()})
        schema::createWorkingIndexes(editor, table);
    if (!g_tradeOrderIndexes) benchsupport::dropTradeOrderIndexes(scratch->db());
    // A token for every future of the day, so "Update Rate" has prices to write.
    db::Database& db = scratch->db();
    for (const char* symbol : {"NIFTY", "BANKNIFTY", "FINNIFTY"})
        for (const char* expiry : {"28JUL2022", "25AUG2022", "29SEP2022"})
            db.exec(QStringLiteral(
                        "INSERT INTO sysadm.FO_TOKENS (TOKEN, CONT_NAME, OPTIONTYPE) VALUES (:t, :n, 'FX')"),
                    {{QStringLiteral(":t"), 35000},
                     {QStringLiteral(":n"),
                      QStringLiteral("FUTIDX%1%2").arg(QLatin1String(symbol), QLatin1String(expiry))}});
    return scratch;
}

monitor::TradeImportRequest request() {
    monitor::TradeImportRequest r;
    r.tradeFile = filePath();
    r.businessDate = kDay;
    r.proCode = QStringLiteral("PRO");
    return r;
}

BulkTradeImportResult runImport(db::Database& db, BulkTradeForm form, bool updateRate) {
    NoStatus status;
    return BulkTradeImporter(db).run(form, request(), updateRate, status);
}

void report(benchmark::State& state, const BulkTradeImportResult& result) {
    if (result.outcome != BulkTradeImportResult::Outcome::Imported)
        state.SkipWithError(qPrintable(result.error));
    state.counters["inserted"] = static_cast<double>(result.inserted);
    state.counters["known"] = static_cast<double>(result.known);
    state.counters["posted"] = static_cast<double>(result.validation.posted);
    state.counters["prices"] = static_cast<double>(result.priceRows);
}

void FirstImport(benchmark::State& state, db::Backend backend, BulkTradeForm form, bool updateRate) {
    filePath();
    for (auto _ : state) {
        state.PauseTiming();
        auto scratch = freshDatabase(backend);
        state.ResumeTiming();
        const BulkTradeImportResult result = runImport(scratch->db(), form, updateRate);
        state.PauseTiming();
        report(state, result);
        scratch.reset();
        state.ResumeTiming();
    }
}

// Every line known: what each timer tick does for the rest of the day.
void ReImport(benchmark::State& state, db::Backend backend, BulkTradeForm form, bool updateRate) {
    filePath();
    auto scratch = freshDatabase(backend);
    runImport(scratch->db(), form, updateRate);
    for (auto _ : state) report(state, runImport(scratch->db(), form, updateRate));
}

// The rows the import writes, held in memory: their texts in one buffer, each value a span of it.
struct Rows {
    static constexpr int kTexts = 19;
    QString buffer;
    std::vector<std::array<std::pair<quint32, quint32>, kTexts>> texts;
    std::vector<std::array<QDate, 2>> dates;
    std::vector<std::array<core::Decimal, 3>> numbers;
};

// The columns the floor writes: the import's own (texts, then dates, then numbers), the client
// code among them as the user-id mapping leaves it, since the posting copies it into the trade
// table's client-code index.
const QStringList kFloorColumns = {
    QStringLiteral("TRADENO"),      QStringLiteral("INSTRUMENT_TYPE"), QStringLiteral("SYMBOL"),
    QStringLiteral("OPTIONTYPE"),   QStringLiteral("TRADE_TIME"),      QStringLiteral("USERID"),
    QStringLiteral("ORDERNO"),      QStringLiteral("ORGCLIENTID"),     QStringLiteral("SECURITYNAME"),
    QStringLiteral("BOOKTYPE"),     QStringLiteral("BOOKTYPENAME"),    QStringLiteral("MKT_TYPE"),
    QStringLiteral("OPENCLOSFLAG"), QStringLiteral("TRADESTATUS"),     QStringLiteral("TMID"),
    QStringLiteral("BUYSELLIND"),   QStringLiteral("ORDER_TIME"),      QStringLiteral("TRN_CTCLID"),
    QStringLiteral("CLIENTCODE"),   QStringLiteral("TRADE_DATE"),      QStringLiteral("EXPIRYDATE"),
    QStringLiteral("STRIKEPRICE"),  QStringLiteral("TRADEPRICE"),      QStringLiteral("TRN_QTY"),
    QStringLiteral("NETPRICE"),     QStringLiteral("TRN_BROK")};

// Read from a day table the import filled.
const Rows& floorRows(db::Backend backend) {
    static Rows rows;
    if (!rows.texts.empty()) return rows;
    auto scratch = freshDatabase(backend);
    runImport(scratch->db(), BulkTradeForm::Refusing, false);
    QStringList select;
    for (int i = 0; i < Rows::kTexts; ++i) select << kFloorColumns[i];
    select << QStringLiteral("TRADE_DATE, EXPIRYDATE, STRIKEPRICE, TRADEPRICE, TRN_QTY");
    db::Query q(scratch->db(), QStringLiteral("SELECT %1 FROM %2")
                                   .arg(select.join(QLatin1String(", ")), daytable::qualifiedName(kDay)));
    q.raw().setForwardOnly(true);
    q.exactNumbers().exec();
    while (q.next()) {
        auto& spans = rows.texts.emplace_back();
        for (int i = 0; i < Rows::kTexts; ++i) {
            const QString text = q.text(i);
            spans[static_cast<std::size_t>(i)] = {static_cast<quint32>(rows.buffer.size()),
                                                  static_cast<quint32>(text.size())};
            rows.buffer += text;
        }
        rows.dates.push_back({q.date(Rows::kTexts), q.date(Rows::kTexts + 1)});
        rows.numbers.push_back(
            {q.decimal(Rows::kTexts + 2), q.decimal(Rows::kTexts + 3), q.decimal(Rows::kTexts + 4)});
    }
    return rows;
}

// `posted`: the same rows are then copied into the trade table by one statement, as a first
// import's posting must write them twice.
void Floor(benchmark::State& state, db::Backend backend, bool posted) {
    const Rows& rows = floorRows(backend);
    auto scratch = freshDatabase(backend);
    db::Database& db = scratch->db();
    daytable::createIfMissing(db, kDay);
    daytable::createKeyIndexIfMissing(db, kDay);
    const QString columns = kFloorColumns.join(QLatin1String(", "));
    for (auto _ : state) {
        db::Transaction tx(db);
        db::BulkInserter bulk(db, daytable::qualifiedName(kDay), kFloorColumns);
        for (std::size_t r = 0; r < rows.texts.size(); ++r) {
            for (const auto& [from, size] : rows.texts[r])
                bulk.text(QString::fromRawData(rows.buffer.constData() + from, static_cast<qsizetype>(size)));
            bulk.date(rows.dates[r][0]).date(rows.dates[r][1]);
            bulk.decimal(rows.numbers[r][0]).decimal(rows.numbers[r][1]).decimal(rows.numbers[r][2]);
            bulk.decimal(rows.numbers[r][1]).integer(0);
            bulk.endRow();
        }
        state.counters["inserted"] = static_cast<double>(bulk.finish());
        if (posted)
            db.exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (%1) SELECT %1 FROM %2 ORDER BY ROW_ID")
                        .arg(columns, daytable::qualifiedName(kDay)));
        state.PauseTiming();
        tx.rollback();
        state.ResumeTiming();
    }
}

void registerOn(db::Backend backend) {
    const QString name = db::backendName(backend);
    const auto add = [](const QString& label, auto function, auto... args) {
        benchmark::RegisterBenchmark(qPrintable(label),
                                     [function, args...](benchmark::State& state) {
                                         benchsupport::orSkip(state, [&] { function(state, args...); });
                                     })
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics(
                "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    add(QStringLiteral("Floor/%1").arg(name), Floor, backend, false);
    add(QStringLiteral("FloorPosted/%1").arg(name), Floor, backend, true);
    for (const auto& [form, formName] :
         {std::pair{BulkTradeForm::Refusing, "New"}, std::pair{BulkTradeForm::Lenient, "New_new"}})
        for (const bool updateRate : {false, true}) {
            const QString suffix =
                QStringLiteral("%1/%2/%3")
                    .arg(QLatin1String(formName), name,
                         updateRate ? QStringLiteral("UpdateRate") : QStringLiteral("NoUpdateRate"));
            add(QStringLiteral("FirstImport/") + suffix, FirstImport, backend, form, updateRate);
            add(QStringLiteral("ReImport/") + suffix, ReImport, backend, form, updateRate);
        }
}

const benchsupport::AtStart registered([] {
    g_lines = benchsupport::intOption("--lines", g_lines);
    g_tradeOrderIndexes = !benchsupport::flagOption("--without-trade-order-indexes");
    for (db::Backend backend : benchsupport::backends()) registerOn(backend);
});

}  // namespace
