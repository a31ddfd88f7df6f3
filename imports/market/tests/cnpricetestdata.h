#pragma once

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "core/db/database.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

// CN F&O price files and the tables their import writes, for the closing-price tests.
namespace cntest {

// The trade date of the files (27 July 2022) and the window's text of it.
inline const QDate kDay(2022, 7, 27);
inline const QString kDayText = QStringLiteral("27-07-2022");
// A closing date the settings row holds before an import.
inline const QDate kEarlier(2022, 7, 26);

// One line of a CN file; the fields not named are the exchange's open, high, low and volume
// figures, which the import does not read.
struct CnLine {
    QString date = QStringLiteral("27-Jul-2022");
    QString type = QStringLiteral("FUTIDX");
    QString symbol = QStringLiteral("NIFTY");
    QString expiry = QStringLiteral("28-Jul-2022");
    QString strike = QStringLiteral("0");
    QString option = QStringLiteral("FF");
    QString lot = QStringLiteral("50");
    QString close = QStringLiteral("16641.25");

    // The line with one field written otherwise.
    CnLine with(QString CnLine::*field, const QString& value) const {
        CnLine line = *this;
        line.*field = value;
        return line;
    }

    QByteArray text() const {
        const QStringList fields{date,
                                 type,
                                 symbol,
                                 expiry,
                                 strike,
                                 option,
                                 QStringLiteral("16500.00"),
                                 lot,
                                 "16500.00",
                                 "16720.50",
                                 "16438.10",
                                 "16641.25",
                                 "16641.25",
                                 "16630.00",
                                 "16612.40",
                                 "125043",
                                 "1040512",
                                 "1023.5",
                                 close,
                                 "0",
                                 "12456750"};
        return fields.join(QLatin1Char(',')).toLatin1();
    }
};

// The lines as a file, each ending with CRLF as the exchange writes them.
inline QString writeFile(const QTemporaryDir& dir, const QList<CnLine>& lines,
                         const QString& name = QStringLiteral("cn.csv")) {
    QByteArray data;
    for (const CnLine& line : lines) data += line.text() + "\r\n";
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return {};
    return path;
}

inline QString writeBytes(const QTemporaryDir& dir, const QByteArray& data,
                          const QString& name = QStringLiteral("cn.csv")) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return {};
    return path;
}

// The tables of the import, the settings row with the closing date kEarlier, and a price row of
// that date that no import of kDay may touch.
inline void createTables(db::Database& db) {
    testsupport::createTables(
        db, {schema::fodailypriceTable(), schema::contractsTable(), schema::fomtmperTable(),
             schema::parameterTable(), schema::fosymbolclospriceTable(), schema::cnLoaderTable()});
    db.exec(QStringLiteral("INSERT INTO sysadm.parameter (PCLOSDATE) VALUES (:d)"),
            {{QStringLiteral(":d"), kEarlier}});
    db.exec(
        QStringLiteral(
            "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE,"
            " OPTIONTYPE, FLAG, LOTSIZE) VALUES (:d, 'FUTIDXNIFTY28JUL2022', 0, 16500, :e, 'FX', 'C', 50)"),
        {{QStringLiteral(":d"), kEarlier}, {QStringLiteral(":e"), QDate(2022, 7, 28)}});
}

// The price rows of a date: contract, strike, option type, close, expiry, flag, lot.
inline QStringList prices(db::Database& db, const QDate& day = kDay) {
    return testsupport::rows(
        db,
        QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, EXPIRYDATE, FLAG, LOTSIZE"
                       " FROM sysadm.fodailyprice WHERE WDATE = :d"
                       " ORDER BY CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE"),
        {{QStringLiteral(":d"), day}});
}

inline QStringList allPrices(db::Database& db) {
    return testsupport::rows(db,
                             QStringLiteral("SELECT WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, FLAG"
                                            " FROM sysadm.fodailyprice"
                                            " ORDER BY WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE"));
}

inline QStringList closingDate(db::Database& db) {
    return testsupport::rows(db, QStringLiteral("SELECT PCLOSDATE FROM sysadm.parameter"));
}

// INSTRUMENT, LOTSIZE, MTMVALPER of SYSADM.FOMTMPER.
inline QStringList exposureRows(db::Database& db) {
    return testsupport::rows(
        db, QStringLiteral(
                "SELECT INSTRUMENT, LOTSIZE, MTMVALPER FROM sysadm.FOMTMPER ORDER BY INSTRUMENT, LOTSIZE"));
}

inline void addUnderlying(db::Database& db, const QString& symbol, int lot, int percent = 5) {
    db.exec(
        QStringLiteral("INSERT INTO sysadm.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER) VALUES (:s, :l, :p)"),
        {{QStringLiteral(":s"), symbol}, {QStringLiteral(":l"), lot}, {QStringLiteral(":p"), percent}});
}

inline QStringList contracts(db::Database& db) {
    return testsupport::rows(db,
                             QStringLiteral("SELECT CONTNAME, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, LOTSIZE"
                                            " FROM sysadm.CONTRACTS ORDER BY CONTNAME, LOTSIZE"));
}

}  // namespace cntest
