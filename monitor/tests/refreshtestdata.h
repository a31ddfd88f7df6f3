#pragma once

// Small builders of the tables the live margin refresh reads and writes, for its tests.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"

namespace refreshtest {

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

inline std::array<double, 16> scenarios(double (*f)(int)) {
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

// The rows of a query, each as its columns' texts joined by "|" (NULL as "-", numbers in their
// shortest form, dates as yyyy-MM-dd), sorted.
inline QStringList rows(db::Database& db, const QString& statement) {
    db::Query q(db, statement);
    q.exec();
    QStringList result;
    const int columns = q.record().count();
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            const QVariant v = q.value(c);
            if (v.isNull()) {
                cells << QStringLiteral("-");
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                       v.typeId() == QMetaType::LongLong) {
                const double x = v.toDouble();
                cells << QString::number(x == 0 ? 0.0 : x, 'g', 15);
            } else if (v.typeId() == QMetaType::QDate) {
                cells << v.toDate().toString(Qt::ISODate);
            } else if (v.typeId() == QMetaType::QDateTime) {
                cells << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            } else {
                cells << v.toString();
            }
        }
        result << cells.join(QLatin1Char('|'));
    }
    result.sort();
    return result;
}

// Rows as one text, a row a line, for comparisons that show their difference readably.
inline std::string lines(const QStringList& rows) {
    return rows.join(QLatin1Char('\n')).toStdString();
}

inline int count(db::Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

}  // namespace refreshtest
