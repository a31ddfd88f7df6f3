// The margin inputs the desk imports each morning, as their windows run them: a balance file
// (Talwen layout) and a holding file of 100,000 lines each, and both back-office runs over the
// link, on a back office of 10,000 clients with 1,000,000 ledger rows and 500,000 demat rows (in
// a database of its own). Beside them, the floors: the file's 100,000 rows written straight by
// the bulk inserter and nothing else; the back office's ledger and demat rows read plainly and
// nothing else. On SQLite and, when BRENIT_BENCH_PG_URL (or BRENIT_TEST_PG_URL) names a server,
// on PostgreSQL; each of five repetitions on fresh databases.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/benchsupport.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/schemaupgrade.h"
#include "imports/market/balanceimport.h"
#include "imports/market/holdingimport.h"

using core::Progress;

namespace {

// Also the number of distinct clients in a file: the line number goes into client() without
// wrapping, so the files name C000000 to C099999.
constexpr int kFileLines = 100000;
// The back office's rows wrap their client index on this, giving each client 100 ledger rows and
// 50 demat rows.
constexpr int kClients = 10000;
constexpr int kLedgerRows = 1000000;
constexpr int kDematRows = 500000;
// Scrip codes run from 500000 to 500499; the security master, both rate tables and the demat
// ledger build them the same way and must stay in step.
constexpr int kScrips = 500;
// The newest date in the generated data. Ledger rows reach back 59 days from it and demat rows 89.
const QDate kDay(2026, 12, 15);

// Pads to six digits, so client(12) is "C000012" and codes keep one width up to 999,999.
QByteArray client(int c) {
    return "C" + QByteArray::number(c).rightJustified(6, '0');
}

// An amount of paise that repeats seldom, signed.
QByteArray amount(int i) {
    const int paise = (i * 7919) % 1000000 - 300000;
    // The sign is split off first because integer division would lose it for small sums: -5 paise
    // has a whole part of 0, yet must read "-0.05". Row 1 gives 7919 - 300000 = -292081, written
    // "-2920.81".
    const QByteArray sign = paise < 0 ? "-" : "";
    const int whole = std::abs(paise);
    return sign + QByteArray::number(whole / 100) + '.' +
           QByteArray::number(whole % 100).rightJustified(2, '0');
}

// Writes a file of kFileLines lines once per name and returns its path. The name alone decides
// reuse: a second call with the same name and another line function would get the first content.
QString sampleFile(const char* name, const std::function<QByteArray(int)>& line) {
    // Static, so the folder outlives each call and is removed when the program ends; later
    // repetitions and the other backend read the same file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (QFile::exists(path)) return path;
    QByteArray data;
    data.reserve(kFileLines * 24);
    for (int i = 0; i < kFileLines; ++i) data += line(i);
    QFile file(path);
    // A short write counts as a failure too, and qFatal ends the program, so no import is measured
    // on a truncated file. The file is closed on return, before the caller can open the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) qFatal("Cannot write %s", name);
    return path;
}

QString balanceFile() {
    return sampleFile("balances.txt", [](int i) { return client(i) + ',' + amount(i) + "\r\n"; });
}

QString holdingFile() {
    return sampleFile("holdings.txt",
                      [](int i) { return client(i) + ',' + amount(i).replace('-', "") + "\r\n"; });
}

// The back office: its client master, ledger, security master, settlements, rates and demat
// ledger, written by the bulk inserter.
void fillBackOffice(db::Database& bo) {
    schema::PrepareDatabase(bo);
    // Everything below is written in one transaction, committed after the demat ledger.
    db::Transaction tx(bo);
    {
        db::BulkInserter parties(
            bo, QStringLiteral("sysadm.PARTYMST"),
            {QStringLiteral("PAR_CODE"), QStringLiteral("GROUPCODE"), QStringLiteral("SHORTNM")});
        // Each tenth client (index ending in 9) falls in the Bank group, the rest in Sundry
        // Debtors/Creditors. Each third client has a short name, such as "SC000003"; the others
        // get an empty one.
        for (int c = 0; c < kClients; ++c)
            parties.text(QString::fromLatin1(client(c)))
                .text(c % 10 == 9 ? QStringLiteral("Bank") : QStringLiteral("Sundry Debtors/Creditors"))
                .text(c % 3 == 0 ? QString::fromLatin1("S" + client(c)) : QString())
                .endRow();
        parties.finish();
    }
    {
        db::BulkInserter ledger(
            bo, QStringLiteral("sysadm.partytrn"),
            {QStringLiteral("PARTY_CD"), QStringLiteral("WDATE"), QStringLiteral("CREDIT"),
             QStringLiteral("DEBIT"), QStringLiteral("TRN_TYPE"), QStringLiteral("SCRIPCD")});
        // A client's rows lie 10,000 apart, and 10,000 % 60 is 40, so its 100 rows fall on just
        // three dates: client 0 has rows 0, 20 and 40 days before kDay.
        for (int i = 0; i < kLedgerRows; ++i) {
            const core::Decimal value = *core::Decimal::parse(amount(i).toStdString());
            const bool credit = value.sign() > 0;
            // A signed amount goes into one column and the other gets zero: -2920.81 becomes a
            // debit of 2920.81, so neither column holds a negative figure. Each seventeenth row
            // carries the F&OMAR code.
            ledger.text(QString::fromLatin1(client(i % kClients)))
                .date(kDay.addDays(-(i % 60)))
                .decimal(credit ? value : core::Decimal(0))
                .decimal(credit ? core::Decimal(0) : -value)
                .text(QStringLiteral("J"))
                .text(i % 17 == 0 ? QStringLiteral("F&OMAR") : QString())
                .endRow();
        }
        ledger.finish();
    }
    // The rates below name these two settlements, NN2612 in ratefile and BR2612 in clgrate, so the
    // codes must agree. The single bound date serves both rows.
    bo.exec(QStringLiteral(
                "INSERT INTO sysadm.settfile (SETTNO, PERIODFROM) VALUES ('NN2612', :d), ('BR2612', :d)"),
            {{QStringLiteral(":d"), kDay}});
    {
        db::BulkInserter shares(
            bo, QStringLiteral("sysadm.SHAREMST"),
            {QStringLiteral("SH_CODE"), QStringLiteral("SH_SYMBOL"), QStringLiteral("SH_SERIES")});
        for (int s = 0; s < kScrips; ++s)
            shares.text(QString::number(500000 + s))
                .text(QStringLiteral("SCRIP%1").arg(s))
                .text(QStringLiteral("EQ"))
                .endRow();
        shares.finish();
    }
    {
        db::BulkInserter rates(bo, QStringLiteral("sysadm.ratefile"),
                               {QStringLiteral("RATE_CODE"), QStringLiteral("RATE_SETTNO"),
                                QStringLiteral("CLOS"), QStringLiteral("RATE_VAR")});
        // Only even scrips get a rate here: scrip 500002 has 10000 + 74 = 10074 hundredths, or
        // 100.74.
        for (int s = 0; s < kScrips; s += 2)
            rates.text(QString::number(500000 + s))
                .text(QStringLiteral("NN2612"))
                .decimal(core::Decimal::fromParts(10000 + 37 * s, 2))
                .integer(80 + s % 20)
                .endRow();
        rates.finish();
    }
    {
        db::BulkInserter clearing(bo, QStringLiteral("sysadm.clgrate"),
                                  {QStringLiteral("CLG_SCRIPCD"), QStringLiteral("CLG_SETTNO"),
                                   QStringLiteral("CLG_RATE"), QStringLiteral("RATE_VAR")});
        // Each third scrip from 500001 on gets a clearing rate, the first 200.11. With the rates
        // above this leaves all four situations: 167 scrips only in ratefile, 84 only in clgrate,
        // 83 in both and 166 in neither.
        for (int s = 1; s < kScrips; s += 3)
            clearing.text(QString::number(500000 + s))
                .text(QStringLiteral("BR2612"))
                .decimal(core::Decimal::fromParts(20000 + 11 * s, 2))
                .null()
                .endRow();
        clearing.finish();
    }
    {
        db::BulkInserter demat(bo, QStringLiteral("sysadm.DEMATLGR"),
                               {QStringLiteral("CLIENTCD"), QStringLiteral("CLIENTTO"),
                                QStringLiteral("SCRIPCD"), QStringLiteral("DDATE"), QStringLiteral("TRXTYPE"),
                                QStringLiteral("CREDIT"), QStringLiteral("DEBIT")});
        for (int i = 0; i < kDematRows; ++i) {
            const QString code = QString::fromLatin1(client(i % kClients));
            const int quantity = 1 + (i * 31) % 500;
            const bool in = i % 3 != 0;
            // The scrip shifts by 7 with each round of clients. As 10,000 is a multiple of 500, a
            // client would otherwise meet the same scrip each time; now client 0 has 500000,
            // 500007 and so on to 500343, one row per scrip. TRXTYPE follows the parity of the
            // row, which is also the client's, so one client's rows are all C or all M.
            demat.text(code)
                .text(code)
                .text(QString::number(500000 + (i / kClients * 7 + i) % kScrips))
                .date(kDay.addDays(-(i % 90)))
                .text(i % 2 == 0 ? QStringLiteral("C") : QStringLiteral("M"))
                .integer(in ? quantity : 0)
                .integer(in ? 0 : quantity)
                .endRow();
        }
        demat.finish();
    }
    tx.commit();
}

// An import that changes nothing may return early and pass for a fast one, so it is reported as an
// error with its first message.
void skipUnlessChanged(benchmark::State& state, const core::Outcome& outcome) {
    if (outcome.changed) return;
    state.SkipWithError(
        qPrintable(outcome.messages.isEmpty() ? QStringLiteral("import refused") : outcome.messages[0].text));
}

void runBalanceFile(benchmark::State& state, db::Database& database) {
    schema::PrepareDatabase(database);
    // The sample file is generated here if need be, before the loop, so writing it is not timed.
    const market::balances::FileRequest request{balanceFile(), kDay, market::balances::Layout::Talwen, false};
    for (auto _ : state)
        skipUnlessChanged(state, market::balances::importBalanceFile(database, request, Progress::none()));
    // Counted once after the last iteration, so it shows what all iterations together left in the
    // table.
    state.counters["rows"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.partytrn")).toDouble();
}

void runHoldingFile(benchmark::State& state, db::Database& database) {
    schema::PrepareDatabase(database);
    const QString file = holdingFile();
    for (auto _ : state)
        skipUnlessChanged(state, market::holdings::importHoldingFile(database, file, Progress::none()));
    state.counters["rows"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.holding")).toDouble();
}

// The floor of the file runs: 100,000 ledger rows written by the bulk inserter in a transaction
// rolled back untimed.
void runFileFloor(benchmark::State& state, db::Database& database) {
    schema::PrepareDatabase(database);
    for (auto _ : state) {
        db::Transaction tx(database);
        db::BulkInserter rows(
            database, QStringLiteral("sysadm.partytrn"),
            {QStringLiteral("PARTY_CD"), QStringLiteral("WDATE"), QStringLiteral("CREDIT"),
             QStringLiteral("DEBIT"), QStringLiteral("TRN_TYPE"), QStringLiteral("VALUE_DATE")});
        // Each row has its own client and an amount of i hundredths built directly from integers,
        // so no text is parsed for the amounts.
        for (int i = 0; i < kFileLines; ++i)
            rows.text(QString::fromLatin1(client(i)))
                .date(kDay)
                .decimal(core::Decimal::fromParts(i, 2))
                .decimal(core::Decimal(0))
                .text(QStringLiteral("O"))
                .date(kDay)
                .endRow();
        // Called before the clock is paused, so any rows it still has to write are part of the
        // floor.
        rows.finish();
        state.PauseTiming();
        // Empties the table again, so each iteration inserts into the same state.
        tx.rollback();
        state.ResumeTiming();
    }
}

void runLinkBalances(benchmark::State& state, db::Database& database) {
    schema::PrepareDatabase(database);
    // A second database on the same backend stands for the other end of the link. It is filled
    // before the loop and lives only for this call, so each repetition builds it anew.
    benchsupport::ScratchDatabase backOffice(database.backend(), QStringLiteral("bo"));
    fillBackOffice(backOffice.db());
    // The two codes are client(1) and client(2), which the filled client master contains.
    const market::balances::LinkRequest request{kDay, false, QStringLiteral("C000001, C000002"), false};
    for (auto _ : state)
        skipUnlessChanged(state, market::balances::importLinkedBalances(database, backOffice.db(), request,
                                                                        Progress::none()));
    // Counts the ledger rows in the receiving database, not the million in the back office.
    state.counters["clients"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.partytrn")).toDouble();
}

// The shared body of the two runs below, which differ only in the ledger they pass. They exist as
// separate functions because the registration takes functions of a state and a database alone.
void linkHoldings(benchmark::State& state, db::Database& database, market::holdings::Ledger ledger) {
    schema::PrepareDatabase(database);
    benchsupport::ScratchDatabase backOffice(database.backend(), QStringLiteral("bo"));
    fillBackOffice(backOffice.db());
    for (auto _ : state)
        skipUnlessChanged(state, market::holdings::importLinkedHoldings(database, backOffice.db(), kDay,
                                                                        ledger, Progress::none()));
    state.counters["clients"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.holding")).toDouble();
}

void runLinkHoldings(benchmark::State& state, db::Database& database) {
    linkHoldings(state, database, market::holdings::Ledger::Client);
}

void runLinkHoldingsDarv(benchmark::State& state, db::Database& database) {
    linkHoldings(state, database, market::holdings::Ledger::Darv);
}

// The floor of the link runs: the ledger's and the demat ledger's rows read plainly, nothing done
// with them.
void runLinkFloor(benchmark::State& state, db::Database& database) {
    // The database passed in supplies only the backend here; all reading is done on the filled
    // back office.
    benchsupport::ScratchDatabase backOffice(database.backend(), QStringLiteral("bo"));
    fillBackOffice(backOffice.db());
    for (auto _ : state) {
        qint64 rows = 0;
        // One transaction covers both reads. It has nothing to commit and ends with the iteration.
        db::Transaction reading(backOffice.db());
        for (const char* sql : {"SELECT PARTY_CD, CREDIT, DEBIT FROM sysadm.partytrn",
                                "SELECT CLIENTCD, SCRIPCD, CREDIT, DEBIT FROM sysadm.DEMATLGR"}) {
            db::RowReader read(backOffice.db(), QString::fromLatin1(sql));
            while (read.next()) {
                // Only the first column's text is fetched; handing it to the benchmark library
                // keeps the compiler from discarding the read.
                benchmark::DoNotOptimize(read.text(0));
                ++rows;
            }
        }
        // Both tables together, 1,500,000 rows; set inside the loop because the count is local to
        // an iteration.
        state.counters["rows"] = static_cast<double>(rows);
    }
}

const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(QStringLiteral("margininputs"),
                                         {{"BalanceFile", &runBalanceFile},
                                          {"HoldingFile", &runHoldingFile},
                                          {"FileFloor", &runFileFloor},
                                          {"LinkBalances", &runLinkBalances},
                                          {"LinkHoldings", &runLinkHoldings},
                                          {"LinkHoldingsDarv", &runLinkHoldingsDarv},
                                          {"LinkFloor", &runLinkFloor}});
});

}  // namespace
