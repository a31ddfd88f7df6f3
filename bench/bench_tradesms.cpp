// The trade summary SMS over 10,000 SMS-enabled clients and 200,000 pending trades, through a
// gateway that answers at once: the summaries built, sent and the trades marked. Beside it the
// floor: a plain read of the same pending trades and one update marking them all. Medians of
// five, on SQLite and on PostgreSQL.
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "core/db/query.h"
#include "core/secretstore.h"
#include "sms/gatewaystore.h"
#include "sms/tradesms.h"

namespace {

constexpr int kClients = 10000;
constexpr int kTrades = 200000;

// A gateway that takes every SMS at once.
class InstantGetter final : public core::HttpGetter {
public:
    // Counting here gives runSend its SMS figure, and handing the size of the address to
    // DoNotOptimize keeps the compiler from dropping that value as unused.
    QString get(const QString& url) override {
        ++sent;
        benchmark::DoNotOptimize(url.size());
        return QStringLiteral("Message Sent");
    }
    // Never set back to zero, so it adds up over all iterations that share one getter.
    qint64 sent = 0;
};

// The static folder is made on first use and stays until the program ends, so the path below is
// the same on every call.
QTemporaryDir& secretsFolder() {
    static QTemporaryDir folder;
    return folder;
}

// Each call makes a new store over the same file, which is how the password saved by fill can be
// found by the store that runSend passes to the send.
core::SecretStore passwords() {
    return core::SecretStore(QStringLiteral("smsGatewayPasswords"),
                             secretsFolder().filePath(QStringLiteral("brenit.ini")));
}

// Clients with a mobile number and SMS on; 20 trades each over 8 contracts, buys and sales.
void fill(db::Database& database) {
    schema::PrepareDatabase(database);
    sms::GatewayStore store(database, passwords());
    store.prepareTable();
    store.save({QStringLiteral("SMS2"),
                QStringLiteral("BRNT"),
                {},
                QStringLiteral("desk"),
                QStringLiteral("http://127.0.0.1:9/send?"),
                QStringLiteral("pw")},
               false);
    // One transaction covers the default gateway, the clients and the trades; the gateway itself
    // is saved before it begins.
    db::Transaction tx(database);
    database.exec(QStringLiteral("UPDATE SYSADM.PARAMETER SET DEFAULT_GATEWAY = 'SMS2'"));
    {
        db::BulkInserter clients(database, QStringLiteral("sysadm.partymst"),
                                 {"PAR_CODE", "PAR_NAME", "MOBILENOS", "SMS_ENABLE"});
        // The number is 98 and the client's index padded to eight digits, so client 42 gets
        // 9800000042 and no two clients share one.
        for (int c = 0; c < kClients; ++c)
            clients.text(benchsupport::clientCode(c))
                .text(QStringLiteral("Client %1").arg(c))
                .text(QStringLiteral("98%1").arg(c, 8, 10, QLatin1Char('0')))
                .text(QStringLiteral("Y"))
                .endRow();
        clients.finish();
    }
    const QStringList symbols = {QStringLiteral("NIFTY"), QStringLiteral("BANKNIFTY"), QStringLiteral("SBIN"),
                                 QStringLiteral("INFY")};
    const QDate expiries[] = {QDate(2022, 7, 28), QDate(2022, 8, 25)};
    db::BulkInserter trades(database, QStringLiteral("sysadm.fotrnmast"),
                            {"CLIENTCODE", "SYMBOL", "EXPIRYDATE", "OPTIONTYPE", "STRIKEPRICE", "TRN_QTY",
                             "TRADEPRICE", "TRADESTATUS", "TRADE_DATE"});
    // The fixed seed gives every database of a run the same trades, so Send and Floor work on
    // equal rows.
    std::mt19937 random(45);
    std::uniform_int_distribution<int> paise(10000, 2000000);
    // Or-ing the draw with 1 below makes it odd and so never zero: 0 becomes 1, 10 becomes 11 and
    // -10 becomes -9. Quantities therefore run from -225 to 275.
    std::uniform_int_distribution<int> lots(-10, 10);
    for (int t = 0; t < kTrades; ++t) {
        const int c = t % kClients;
        // Each full pass over the clients moves on to the next contract. Trade 123456 falls to
        // client 3456 in pass 12, contract 4: the first symbol with the second expiry. Twenty
        // passes give contracts 0 to 3 three trades per client and contracts 4 to 7 two.
        const int contract = (t / kClients) % 8;
        trades.text(benchsupport::clientCode(c))
            .text(symbols[contract % 4])
            .date(expiries[contract / 4])
            .text(QStringLiteral("FX"))
            .integer(0)
            .integer(25 * (lots(random) | 1))
            .decimal(core::Decimal::fromParts(paise(random), 2))
            .text(QStringLiteral("11"))
            .date(QDate(2022, 7, 28))
            .endRow();
    }
    trades.finish();
    tx.commit();
    // Refreshes the planner's statistics after the bulk load, once the rows are committed.
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

// Makes every trade pending again, the state that the floor's query selects by its null SMS_SEND.
void unmark(db::Database& database) {
    database.exec(QStringLiteral("UPDATE SYSADM.FOTRNMAST SET SMS_SEND = NULL"));
}

void runSend(benchmark::State& state, db::Database& database) {
    fill(database);
    InstantGetter getter;
    for (auto _ : state) {
        // The reset stays outside the measured time. Without it, a second iteration would start
        // with the trades the first had already marked.
        state.PauseTiming();
        unmark(database);
        state.ResumeTiming();
        core::Progress progress;
        const core::Outcome outcome = sms::sendTradeSms(database, getter, progress, passwords());
        // Any message in the outcome counts as a failure, and the first one becomes the
        // benchmark's error text.
        if (!outcome.messages.isEmpty())
            state.SkipWithError(outcome.messages.first().text.toStdString().c_str());
    }
    // The getter's total covers all iterations, so the division gives the SMS per run.
    state.counters["sms"] = static_cast<double>(getter.sent) / static_cast<double>(state.iterations());
    // Counted after the loop, so it shows the marks of the last iteration only; a figure below
    // kTrades means that some trades stayed unmarked.
    state.counters["marked"] =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.FOTRNMAST WHERE SMS_SEND = 'Y'"))
            .toDouble();
}

// The floor: the pending trades read as they are and marked with one statement.
void runFloor(benchmark::State& state, db::Database& database) {
    fill(database);
    for (auto _ : state) {
        state.PauseTiming();
        unmark(database);
        state.ResumeTiming();
        db::Query q(database,
                    QStringLiteral("SELECT F.CLIENTCODE, F.SYMBOL, F.EXPIRYDATE, F.TRN_QTY, F.TRADEPRICE,"
                                   " P.MOBILENOS FROM SYSADM.FOTRNMAST F JOIN SYSADM.PARTYMST P"
                                   " ON F.CLIENTCODE = P.PAR_CODE WHERE F.SMS_SEND IS NULL"));
        q.exactNumbers().exec();
        qint64 rows = 0;
        // All rows are read before the update starts, since the update changes the column the
        // query filters on.
        while (q.next()) {
            benchmark::DoNotOptimize(q.text(0));
            benchmark::DoNotOptimize(q.decimal(4));
            ++rows;
        }
        database.exec(QStringLiteral("UPDATE SYSADM.FOTRNMAST SET SMS_SEND = 'Y' WHERE SMS_SEND IS NULL"));
        state.counters["rows"] = static_cast<double>(rows);
    }
}

// The constructor only stores the lambda; the shared main runs it once the application object
// stands.
const benchsupport::AtStart registered([] {
    benchsupport::registerOnNewDatabases(QStringLiteral("tradesms"),
                                         {{"Send", &runSend}, {"Floor", &runFloor}});
});

}  // namespace
