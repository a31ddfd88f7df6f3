/*
 * Creates the net positions, client master and Greeks tables of a test and inserts single rows
 * into them. createTables has to run before client, position or greeks, since their INSERT
 * statements name those tables. A test fills a Position or Greeks with only the fields it cares
 * about and hands it over; the row is written at once and nothing is kept between calls. Figures
 * travel as decimal texts and pass through num on their way to the database, so no binary floating
 * point touches them.
 */
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include "core/base/decimalvariant.h"
#include "core/db/database.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

// Builds the back office's net positions, client master and Greeks rows of a test.
namespace netposfixture {

// The expiry of the net positions a test builds unless it gives its own.
inline const QDate kNetposExpiry(2024, 7, 25);

// A figure bound exactly; nullptr is NULL.
inline QVariant num(const char* text) {
    // A default-constructed QVariant carries no value and is bound as NULL; the check comes first
    // because the next line hands the text on as it is.
    if (text == nullptr) return {};
    return core::decimalVariant(testsupport::dec(text));
}

inline void createTables(db::Database& db) {
    testsupport::createTables(db, {schema::netposTable(), schema::partyMasterTable(), schema::greeksTable()});
}

// A client; an empty branch or group is NULL.
inline void client(db::Database& db, const QString& code, const QString& branch, const QString& group,
                   const QString& member = QStringLiteral("Y"), const QString& name = {}) {
    // An empty name is replaced by one made from the code, so code C1 without a name is stored as
    // "Name of C1".
    db.exec(QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, PAR_NAME, BRANCHIND, GROUPCLIENT, MEMBER)"
                           " VALUES (:c, :n, :b, :g, :m)"),
            {{QStringLiteral(":c"), code},
             {QStringLiteral(":n"), name.isEmpty() ? QStringLiteral("Name of ") + code : name},
             {QStringLiteral(":b"), branch},
             {QStringLiteral(":g"), group},
             {QStringLiteral(":m"), member}});
}

// One row of SYSADM.NETPOS; figures as decimal texts, nullptr for NULL.
struct Position {
    // The one field without a default worth keeping: a row needs its client code from the test.
    QString code;
    QString instrumentType = QStringLiteral("OPTIDX");
    QString symbol = QStringLiteral("NIFTY");
    QString optionType = QStringLiteral("CE");
    // NULL unless given, unlike the figures below, which start at zero. The struct holds bare
    // pointers, so the texts must live until position() has run; string literals do.
    const char* strike = nullptr;
    const char* netQty = "0";
    const char* avgRate = "0";
    const char* mtm = "0";
    const char* optMtm = "0";
    const char* optNetAvg = nullptr;  // NULL: the average rate
    const char* closeRate = "0";
    QDate expiry = kNetposExpiry;
};

// OPT_NET_AVG falls back to the average rate: avgRate "12.5" with optNetAvg unset stores 12.5 in
// both columns. It is NULL only when both pointers are null.
inline void position(db::Database& db, const Position& p) {
    db.exec(
        QStringLiteral(
            "INSERT INTO SYSADM.NETPOS (CODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, OPTIONTYPE, STRIKEPRICE,"
            " NET_QTY, AVGRATE, OPT_NET_AVG, CLOSE_RATE, MTM, OPT_MTM)"
            " VALUES (:c, :it, :s, :e, :o, :k, :q, :a, :na, :cl, :m, :om)"),
        {{QStringLiteral(":c"), p.code},
         {QStringLiteral(":it"), p.instrumentType},
         {QStringLiteral(":s"), p.symbol},
         {QStringLiteral(":e"), p.expiry},
         {QStringLiteral(":o"), p.optionType},
         {QStringLiteral(":k"), num(p.strike)},
         {QStringLiteral(":q"), num(p.netQty)},
         {QStringLiteral(":a"), num(p.avgRate)},
         {QStringLiteral(":na"), num(p.optNetAvg != nullptr ? p.optNetAvg : p.avgRate)},
         {QStringLiteral(":cl"), num(p.closeRate)},
         {QStringLiteral(":m"), num(p.mtm)},
         {QStringLiteral(":om"), num(p.optMtm)}});
}

// One row of SYSADM.GREEKS.
struct Greeks {
    // The contract defaults equal those of Position, so a default row of each describes the same
    // contract once the strikes agree.
    QString instrumentType = QStringLiteral("OPTIDX");
    QString symbol = QStringLiteral("NIFTY");
    QString optionType = QStringLiteral("CE");
    const char* strike = nullptr;
    // This and the figures below stay NULL until a test sets them, so a row can lack single
    // Greeks.
    const char* futRate = nullptr;
    const char* sigma = nullptr;
    const char* delta = nullptr;
    const char* gamma = nullptr;
    const char* theta = nullptr;
    const char* vega = nullptr;
    QDate expiry = kNetposExpiry;
};

// Unlike position(), no figure falls back to another one: an unset pointer is stored as NULL in
// its own column.
inline void greeks(db::Database& db, const Greeks& g) {
    db.exec(QStringLiteral(
                "INSERT INTO SYSADM.GREEKS (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, "
                "FUT_RATE,"
                " SIGMA, DELTA, GAMMA, THETA, VEGA) VALUES (:it, :s, :e, :k, :o, :f, :sg, :d, :g, :t, :v)"),
            {{QStringLiteral(":it"), g.instrumentType},
             {QStringLiteral(":s"), g.symbol},
             {QStringLiteral(":e"), g.expiry},
             {QStringLiteral(":k"), num(g.strike)},
             {QStringLiteral(":o"), g.optionType},
             {QStringLiteral(":f"), num(g.futRate)},
             {QStringLiteral(":sg"), num(g.sigma)},
             {QStringLiteral(":d"), num(g.delta)},
             {QStringLiteral(":g"), num(g.gamma)},
             {QStringLiteral(":t"), num(g.theta)},
             {QStringLiteral(":v"), num(g.vega)}});
}

}  // namespace netposfixture
