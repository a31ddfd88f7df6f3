#pragma once

// Small builders of the tables the live margin refresh reads and writes, for its tests.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/db/bulkinserter.h"
#include "core/db/transaction.h"

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

namespace refreshtest {

// The tables' rows as texts, sorted, for comparing what the stages write.
using testsupport::sortedRows;

inline const QDate kBusinessDate(2022, 7, 28);
inline const QDate kExpiryToday(2022, 7, 28);
inline const QDate kNear1(2022, 8, 25);
inline const QDate kNear2(2022, 9, 29);
inline const QDate kNear3(2022, 10, 27);
inline const QDate kFourth(2022, 11, 24);

inline QVariant nullNumber() {
    return QVariant(QMetaType::fromType<double>());
}
inline QVariant number(double x) {
    return std::isnan(x) ? nullNumber() : QVariant(x);
}

// Every table the margin stages touch, empty; the NIFTY futures of the contract master.
inline void createTables(db::Database& db) {
    testsupport::createTables(
        db, {schema::fotrnmastTable(), schema::marginTrnTable(), schema::repcatParamFileTable(),
             schema::fomtmperTable(), schema::otmPositionTable(), schema::contractsTable(),
             schema::symbolmarginTable(), schema::performanceTable()});
    for (const QDate& expiry : {kExpiryToday, kNear1, kNear2, kNear3, kFourth}) {
        db.exec(QStringLiteral("INSERT INTO sysadm.CONTRACTS (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, CONTNAME)"
                               " VALUES ('FUTIDX', 'NIFTY', :e, :c)"),
                {{QStringLiteral(":e"), expiry},
                 {QStringLiteral(":c"),
                  QStringLiteral("FUTIDXNIFTY") + expiry.toString(QStringLiteral("ddMMMyyyy")).toUpper()}});
    }
}

struct Trade {
    QString client;
    QString instrument;  // FUTIDX, OPTSTK, ...
    QString symbol;
    QDate expiry;
    std::optional<double> strike;
    QString optionType;
    double quantity = 0;
    QString orgClient;
    QDate tradeDate = kBusinessDate;
    QString status = QStringLiteral("11");
};

inline QString contractName(const QString& instrument, const QString& symbol, const QDate& expiry) {
    return instrument + symbol + expiry.toString(QStringLiteral("ddMMMyyyy")).toUpper();
}

inline void addTrade(db::Database& db, const Trade& t) {
    db.exec(QStringLiteral(
                "INSERT INTO sysadm.fotrnmast (TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                " STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY, CLIENTCODE, ORGCLIENTID, TRADESTATUS,"
                " TRADEPRICE) VALUES (:d, :i, :s, :e, :k, :o, :n, :q, :c, :g, :st, 100)"),
            {{QStringLiteral(":d"), t.tradeDate},
             {QStringLiteral(":i"), t.instrument},
             {QStringLiteral(":s"), t.symbol},
             {QStringLiteral(":e"), t.expiry},
             {QStringLiteral(":k"), t.strike ? QVariant(*t.strike) : nullNumber()},
             {QStringLiteral(":o"), t.optionType},
             {QStringLiteral(":n"), contractName(t.instrument, t.symbol, t.expiry)},
             {QStringLiteral(":q"), t.quantity},
             {QStringLiteral(":c"), t.client},
             {QStringLiteral(":g"), t.orgClient},
             {QStringLiteral(":st"), t.status}});
}

// A trade at its own price.
inline void addPricedTrade(db::Database& db, const Trade& t, double price) {
    addTrade(db, t);
    db.exec(QStringLiteral("UPDATE sysadm.fotrnmast SET TRADEPRICE = :p WHERE CLIENTCODE = :c"),
            {{QStringLiteral(":p"), price}, {QStringLiteral(":c"), t.client}});
}

// An open position written straight into SYSADM.MARGIN_TRN.
inline void addPosition(db::Database& db, const QString& client, const QString& instrument,
                        const QString& symbol, const QDate& expiry, double strike, const QString& optionType,
                        double quantity) {
    db.exec(
        QStringLiteral("INSERT INTO sysadm.MARGIN_TRN (TRADE_DATE, TRADESTATUS, INSTRUMENT_TYPE, CLIENTCODE,"
                       " SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE, TRN_QTY)"
                       " VALUES (:d, '11', :i, :c, :s, :e, :n, :k, :o, :q)"),
        {{QStringLiteral(":d"), kBusinessDate},
         {QStringLiteral(":i"), instrument},
         {QStringLiteral(":c"), client},
         {QStringLiteral(":s"), symbol},
         {QStringLiteral(":e"), expiry},
         {QStringLiteral(":n"), contractName(instrument, symbol, expiry)},
         {QStringLiteral(":k"), strike},
         {QStringLiteral(":o"), optionType},
         {QStringLiteral(":q"), quantity}});
}

// One row of system.repcat$_param_file; NaN figures are NULL.
struct Risk {
    QString kind;  // INSTRUMENT_TYPE
    QString symbol;
    QString indexType;
    QDate expiry;
    double price = NAN;
    std::array<double, 16> scenarios{};
    double spread = NAN;
    double delta = NAN;
    double strike = NAN;
    QString callPut;
};

inline std::array<double, 16> scenarioValues(double (*f)(int)) {
    std::array<double, 16> a{};
    for (int i = 1; i <= 16; ++i) a[static_cast<std::size_t>(i - 1)] = f(i);
    return a;
}
inline std::array<double, 16> flat(double value) {
    std::array<double, 16> a{};
    a.fill(value);
    return a;
}

inline void addRisk(db::Database& db, const Risk& r) {
    QString columns = QStringLiteral(
        "INSTRUMENT_TYPE, SYMBOL, INDEXTYPE, EXPDATE, PRICE, SPREADVAL, DELTA,"
        " STRIKEPRICE, CALLPUTFLAG");
    QString values = QStringLiteral(":k, :s, :x, :e, :p, :sv, :d, :st, :cp");
    db::Binds binds = {{QStringLiteral(":k"), r.kind},          {QStringLiteral(":s"), r.symbol},
                       {QStringLiteral(":x"), r.indexType},     {QStringLiteral(":e"), r.expiry},
                       {QStringLiteral(":p"), number(r.price)}, {QStringLiteral(":sv"), number(r.spread)},
                       {QStringLiteral(":d"), number(r.delta)}, {QStringLiteral(":st"), number(r.strike)},
                       {QStringLiteral(":cp"), r.callPut}};
    for (int i = 1; i <= 16; ++i) {
        columns += QStringLiteral(", PARA%1").arg(i, 2, 10, QLatin1Char('0'));
        values += QStringLiteral(", :p%1").arg(i);
        binds.append({QStringLiteral(":p%1").arg(i), number(r.scenarios[static_cast<std::size_t>(i - 1)])});
    }
    db.exec(QStringLiteral("INSERT INTO system.repcat$_param_file (%1) VALUES (%2)").arg(columns, values),
            binds);
}

inline void addRate(db::Database& db, const QString& instrument, double percent, double otm) {
    db.exec(QStringLiteral("INSERT INTO sysadm.FOMTMPER (INSTRUMENT, MTMVALPER, OTM) VALUES (:i, :m, :o)"),
            {{QStringLiteral(":i"), instrument},
             {QStringLiteral(":m"), number(percent)},
             {QStringLiteral(":o"), number(otm)}});
}

inline void addOutOfMoney(db::Database& db, const QString& symbol, const QDate& expiry, double strike,
                          const QString& callPut) {
    db.exec(QStringLiteral("INSERT INTO sysadm.OTM_POSITION (INSTRU, SYM, EXPDT, STRK, CALLPUT)"
                           " VALUES ('OPTSTK', :s, :e, :k, :c)"),
            {{QStringLiteral(":s"), symbol},
             {QStringLiteral(":e"), expiry},
             {QStringLiteral(":k"), strike},
             {QStringLiteral(":c"), callPut}});
}

// Rows as one text, a row a line, for comparisons that show their difference readably.
inline std::string lines(const QStringList& rows) {
    return rows.join(QLatin1Char('\n')).toStdString();
}

inline int count(db::Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// A small day drawn from a seed, for comparing the refresh's figures with the statements they
// replace: several clients, futures and options (a MINIFTY series among them), opening rows
// '13' and rows of other statuses, trades after the business date and in expired contracts,
// prices on the business date only, the previous close only, both, neither or twice on one date
// (futures' price rows carrying 'FX', 'XX' or 'FF'), the member's own account (trading code
// M001), trades without a trading code, with an empty one, under another client's, and one
// without a client code; a ledger (one party netting to 0), limits (one client with a limit only,
// an empty and a zero limit) and SPAN rows with benefits (a benefit larger than the SPAN, a
// client with a benefit only). Amounts have two decimals, quantities are whole.
struct GeneratedDay {
    QDate today;
    QDate previousClose;
    QDate expiry;
    QDate expired;

    // Empties the tables the refresh reads and fills them.
    void write(db::Database& db, unsigned seed) const {
        db::Transaction tx(db);
        for (const char* table :
             {"fotrnmast", "fodailyprice", "partytrn", "PARTYMST", "symbolmargin", "SYMBOLMARGIN_BEN"})
            db.exec(QStringLiteral("DELETE FROM sysadm.%1").arg(QLatin1String(table)));
        std::mt19937 rng(seed);
        const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // A whole number of paise: amounts with two decimals.
        const auto amount = [&rng](int fromRupees, int toRupees) {
            return (fromRupees * 100 +
                    static_cast<int>(rng() % static_cast<unsigned>((toRupees - fromRupees) * 100))) /
                   100.0;
        };

        struct Contract {
            QString instrument, symbol;
            QDate expiry;
            QVariant strike;  // none for futures
            QString optionType;
            double price;  // about where it trades
        };
        const QVariant none;
        const std::vector<Contract> contracts = {
            {"FUTIDX", "NIFTY", expiry, none, "FX", 24000},
            {"FUTSTK", "ABC", expiry, none, "FX", 1200},
            {"FUTIDX", "MINIFTY", expiry, none, "FX", 24000},
            {"OPTIDX", "NIFTY", expiry, 24000.0, "CE", 180},
            {"OPTIDX", "NIFTY", expiry, 24000.0, "PE", 150},
            {"OPTIDX", "NIFTY", expiry, 24500.0, "CE", 60},
            {"OPTIDX", "MINIFTY", expiry, 24000.0, "CE", 180},
            {"OPTSTK", "ABC", expiry, 1200.0, "CE", 35},
            {"OPTSTK", "ABC", expiry, none, "PE", 20},      // an option row without a strike
            {"OPTIDX", "NIFTY", today, 24000.0, "CE", 90},  // expiring on the business date
            {"FUTIDX", "NIFTY", expired, none, "FX", 23800},
            {"OPTIDX", "NIFTY", expired, 23500.0, "PE", 40},
        };
        // Client code and trading code of the accounts that trade.
        const std::vector<std::pair<QString, QVariant>> accounts = {
            {"C1", "C1"},    {"C2", "C2"}, {"C3", "C3"}, {"C4", "C4"}, {"C5", "C5"},
            {"PRO", "M001"}, {"C6", none}, {"C7", "C7"}, {"C8", "C1"}, {QString(), "C9"}};

        db::BulkInserter trades(
            db, QStringLiteral("sysadm.fotrnmast"),
            {"TRADE_DATE", "INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE",
             "SECURITYNAME", "TRN_QTY", "TRADEPRICE", "CLIENTCODE", "ORGCLIENTID", "TRADESTATUS"});
        const QStringList statuses = {"11", "11", "11", "11", "13", "13", "BF", "12"};
        for (int i = 0; i < 70; ++i) {
            const Contract& c = contracts[static_cast<std::size_t>(pick(static_cast<int>(contracts.size())))];
            const auto& [client, trading] =
                accounts[static_cast<std::size_t>(pick(static_cast<int>(accounts.size())))];
            const int days = pick(10);
            // Mostly on or before the business date, some on it, a few after it.
            const QDate date = days == 0 ? today.addDays(1) : days < 4 ? today : today.addDays(-days);
            const int lots = pick(13) - 6;
            const double quantity = (lots == 0 ? 1 : lots) * 25;
            const double price = std::max(0.05, c.price * (0.8 + 0.4 * pick(100) / 100.0));
            const QString status = statuses[pick(static_cast<int>(statuses.size()))];
            trades.add({date, c.instrument, c.symbol, c.expiry, c.strike, c.optionType,
                        contractName(c.instrument, c.symbol, c.expiry), quantity,
                        std::round(price * 100) / 100, client, trading, status});
        }
        // A row without a quantity, one without a trade price and one without a status.
        trades.add({today, "FUTIDX", "NIFTY", expiry, none, "FX", contractName("FUTIDX", "NIFTY", expiry),
                    none, 24010.5, "C1", "C1", "11"});
        trades.add({today, "OPTIDX", "NIFTY", expiry, 24000.0, "CE", contractName("OPTIDX", "NIFTY", expiry),
                    -50.0, none, "C2", "C2", "11"});
        trades.add({today.addDays(-2), "OPTIDX", "NIFTY", expiry, 24000.0, "PE",
                    contractName("OPTIDX", "NIFTY", expiry), 75.0, 148.35, "C3", "C3", none});
        // A future whose trade carries 'XX' for its option type.
        trades.add({today.addDays(-1), "FUTSTK", "ABC", expiry, none, "XX",
                    contractName("FUTSTK", "ABC", expiry), -25.0, 1188.4, "C4", "C4", "11"});
        // Opening rows that net to no quantity at a loss, and a trade of the day in the same series.
        const QString series = contractName("OPTIDX", "NIFTY", expiry);
        trades.add({today.addDays(-3), "OPTIDX", "NIFTY", expiry, 24500.0, "CE", series, 50.0, 100.0, "C5",
                    "C5", "13"});
        trades.add({today.addDays(-3), "OPTIDX", "NIFTY", expiry, 24500.0, "CE", series, -50.0, 40.0, "C5",
                    "C5", "13"});
        trades.add({today, "OPTIDX", "NIFTY", expiry, 24500.0, "CE", series, 25.0, 70.0, "C5", "C5", "11"});
        trades.finish();
        // A trading code that is empty rather than absent.
        db.exec(QStringLiteral("UPDATE sysadm.fotrnmast SET ORGCLIENTID = '' WHERE CLIENTCODE = 'C7'"));

        db::BulkInserter prices(db, QStringLiteral("sysadm.fodailyprice"),
                                {"WDATE", "CONTNAME", "STRIKEPRICE", "OPTIONTYPE", "CLOSPRICE"});
        for (const Contract& c : contracts) {
            const QString name = contractName(c.instrument, c.symbol, c.expiry);
            const bool future = c.instrument.startsWith(QLatin1String("FUT"));
            const auto type = [&] { return future ? QStringList{"FX", "XX", "FF"}[pick(3)] : c.optionType; };
            const auto close = [&] {
                return std::round(c.price * (0.7 + 0.6 * pick(100) / 100.0) * 100) / 100;
            };
            const QVariant strike = c.strike.isNull() ? QVariant(0.0) : c.strike;
            switch (pick(6)) {
                case 0:  // none
                    break;
                case 1:
                    prices.add({today, name, strike, type(), close()});
                    break;
                case 2:
                    prices.add({previousClose, name, strike, type(), close()});
                    break;
                case 3:
                    prices.add({today, name, strike, type(), close()});
                    prices.add({previousClose, name, strike, type(), close()});
                    break;
                case 4:  // two rows of the business date
                    prices.add({today, name, strike, type(), close()});
                    prices.add({today, name, strike, type(), close()});
                    break;
                default:  // the business date's row without a price
                    prices.add({today, name, strike, type(), none});
                    prices.add({previousClose, name, strike, type(), close()});
            }
            // An older day's price never counts.
            prices.add({today.addDays(-5), name, strike, type(), close()});
        }
        prices.finish();

        db::BulkInserter ledger(db, QStringLiteral("sysadm.partytrn"), {"PARTY_CD", "CREDIT", "DEBIT"});
        for (const char* party : {"C1", "C2", "C4", "C6", "M001", "PRO"})
            for (int i = 0, n = 1 + pick(3); i < n; ++i)
                ledger.add({party, pick(2) ? QVariant(amount(100, 90000)) : none,
                            pick(2) ? QVariant(amount(100, 90000)) : none});
        ledger.add({"W", 1500.25, 0.0});  // nets to 0
        ledger.add({"W", 0.0, 1500.25});
        ledger.add({none, 100.0, 0.0});  // no party
        ledger.finish();

        db::BulkInserter master(db, QStringLiteral("sysadm.PARTYMST"), {"PAR_CODE", "CLLIMIT"});
        master.add({"C1", amount(10000, 500000)});
        master.add({"C3", none});
        master.add({"C4", 0.0});
        master.add({"LIM", 250000.0});  // a limit only
        master.add({"PRO", amount(10000, 500000)});
        master.finish();

        db::BulkInserter margins(db, QStringLiteral("sysadm.symbolmargin"),
                                 {"CLIENTCD", "SYMBOL", "SPAN", "MTMVALUE"});
        for (const char* client : {"C1", "C2", "C5", "PRO"})
            for (const char* symbol : {"NIFTY", "ABC"})
                if (pick(3) > 0)
                    margins.add(
                        {client, symbol, amount(0, 50000), pick(4) ? QVariant(amount(0, 9000)) : none});
        margins.finish();

        db::BulkInserter benefits(db, QStringLiteral("sysadm.SYMBOLMARGIN_BEN"),
                                  {"CLIENTCD", "INDEX1", "SYMBOL", "SPAN_BEN", "EXPO_BEN", "EXPIRYDATE"});
        benefits.add({"C1", "NIFTY", "ABC", 60000.0, amount(0, 500), expiry});  // beyond any SPAN
        benefits.add({"C2", "NIFTY", "ABC", amount(0, 5000), none, expiry});
        benefits.add({"BEN", "BANKNIFTY", "ABC", amount(0, 5000), amount(0, 500), expiry});  // a benefit only
        benefits.finish();
        tx.commit();
    }
};

}  // namespace refreshtest
