#pragma once

// The generated day of the expiry position window's benchmarks (bench_expiry.cpp,
// bench_netposition.cpp): 10,000 clients of the refresh benchmark's client master, 1,000,000
// trade rows and its full price table. Each client holds 20 contracts of 5 underlyings, each
// contract traded 5 times on one of the last five days (about one in nine closed again), with
// a net price and a brokerage (every tenth trade none): about 200,000 position lines, with or
// without the breakup by trade date.
#include <QDate>
#include <QVariant>
#include <map>
#include <memory>
#include <random>

#include "bench/benchsupport.h"

namespace benchsupport::expiryday {

constexpr int kContractsPerClient = 20;
constexpr int kTradesPerContract = 5;

inline void loadPositionTrades(db::Database& database, const std::vector<refreshday::Underlying>& all) {
    using namespace refreshday;
    db::BulkInserter bulk(
        database, QStringLiteral("sysadm.fotrnmast"),
        {"TRADENO", "ORDERNO", "TRADE_DATE", "TRADE_TIME", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE",
         "STRIKEPRICE", "OPTIONTYPE", "SECURITYNAME", "TRN_QTY", "BUYSELLIND", "TRADEPRICE", "NETPRICE",
         "TRN_BROK", "CLIENTCODE", "ORGCLIENTID", "USERID", "TRADESTATUS"});
    std::mt19937 rng(13);
    qint64 tradeNo = 1000000;
    for (int i = 0; i < kClients; ++i) {
        const QString client = clientCode(i);
        const int lot = 25 + static_cast<int>(rng() % 4) * 25;
        for (int n = 0; n < kContractsPerClient; ++n) {
            const int s = n / 4;
            // Indices are held by many clients, stocks spread evenly.
            const Underlying& u =
                all[static_cast<std::size_t>(s == 0 && i % 2 ? i % kIndices : rng() % all.size())];
            const Contract c = randomContract(u, rng);
            const int m = static_cast<int>(kExpiries.indexOf(c.expiry));
            const double close =
                c.future ? futurePrice(u, m) : optionPremium(u, c.strike, c.optionType == "CE", m);
            const QString instrument = c.future ? u.futType() : u.optType();
            const QString name = dates::contractName(instrument, u.symbol, c.expiry);
            const QDate date = kToday.addDays(-static_cast<int>(rng() % 5));
            const int lots = static_cast<int>(rng() % 9) - 4;
            double sum = 0;
            for (int t = 0; t < kTradesPerContract; ++t) {
                double q = (static_cast<int>(rng() % 7) - 3) * lot;
                if (q == 0) q = lot;
                if (t + 1 == kTradesPerContract) q = lots * lot - sum;
                sum += q;
                // Prices in ticks of 0.05 about the close; the net price carries the charges.
                const double price = std::max(0.05, std::round((close + (static_cast<int>(rng() % 21) - 10) *
                                                                            0.05 * (c.future ? 20 : 1)) *
                                                               20) /
                                                        20);
                const double net = std::round(price * (q > 0 ? 1.0002 : 0.9998) * 100) / 100;
                const QVariant brokerage =
                    tradeNo % 10 ? QVariant(std::round(std::abs(q) * 2) / 100) : QVariant();
                ++tradeNo;
                bulk.add({QString::number(tradeNo), QString::number(tradeNo * 3), date,
                          QStringLiteral("10:15:22"), instrument, u.symbol, c.expiry,
                          c.future ? QVariant() : QVariant(c.strike), c.optionType, name, q,
                          q > 0 ? "1" : "2", price, net, brokerage, client, client, QStringLiteral("U1"),
                          t == 0 && n % 3 == 0 ? QStringLiteral("13") : QStringLiteral("11")});
            }
        }
    }
    bulk.finish();
}

// A database with the program's tables and the day's rows.
inline void buildDay(db::Database& database) {
    schema::PrepareDatabase(database);
    const std::vector<refreshday::Underlying> all = refreshday::underlyings();
    db::Transaction tx(database);
    loadPositionTrades(database, all);
    refreshday::loadPrices(database, all);
    refreshday::loadPartyMaster(database);
    tx.commit();
    if (database.backend() == db::Backend::Postgres) database.exec(QStringLiteral("ANALYZE"));
}

// The day on a backend, built on first use and kept for the program's run.
inline db::Database& day(db::Backend backend) {
    return kept<ScratchDatabase>(backend,
                                 [backend] {
                                     auto made =
                                         std::make_unique<ScratchDatabase>(backend, QStringLiteral("expiry"));
                                     buildDay(made->db());
                                     return made;
                                 })
        .db();
}

}  // namespace benchsupport::expiryday
