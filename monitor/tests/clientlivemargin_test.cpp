#include <gtest/gtest.h>

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/changedclients.h"
#include "monitor/refresh/clientlivemargin.h"
#include "monitor/refresh/leftoutclients.h"
#include "monitor/refresh/tradepass.h"
#include "monitor/tests/refreshtestdata.h"
#include "testsupport/databasetest.h"

using core::Decimal;
using monitor::AccountSelection;
using monitor::ClientCode;
using monitor::ClientLiveMargin;
using monitor::ClientLiveMarginParams;
using monitor::LiveMarginScope;

// The one statement that computed the client live margin in the database, kept as the
// reference the program's exact sums are compared with: on PostgreSQL it computes in exact
// NUMERIC, on SQLite in binary doubles (REAL).
namespace {
namespace reference {

// The columns every branch yields, in this order.
const QStringList& figureColumns() {
    static const QStringList columns = {
        QStringLiteral("SPAN"),         QStringLiteral("MTMVALUE"),     QStringLiteral("FINBAL"),
        QStringLiteral("PL"),           QStringLiteral("BUYOPT"),       QStringLiteral("SELLOPT"),
        QStringLiteral("CMB"),          QStringLiteral("OPTPREM_MTM"),  QStringLiteral("OPT_PREM"),
        QStringLiteral("OPT_PREM_MGN"), QStringLiteral("OPT_OPEN_VAL"), QStringLiteral("CL_LIMIT")};
    return columns;
}

// A branch's select list: the client code, the figures it computes and 0 for every other.
QString figures(const QString& client, const QHash<QString, QString>& named) {
    QStringList items{client + QStringLiteral(" AS CLIENTCD")};
    for (const QString& column : figureColumns())
        items << named.value(column, QStringLiteral("0")) + QStringLiteral(" AS ") + column;
    return items.join(QStringLiteral(", "));
}

// Kinds of an open-contract row (column KIND of the rows O below): futures, options of the
// member's own account, options of every other account, and options of an account that is
// neither (an empty member id compares with nothing), which count only for the option values.
enum RowKind { Futures = 1, OwnOptions = 2, OtherOptions = 3, NoAccountOptions = 4 };

// Figures of one trade row of O: its mark-to-market (SUM(qty x price) - SUM(qty x trade price)
// taken row by row; a row without a trade price counts its value alone) and its premium (paid
// negative, received positive; nothing for opening positions, status '13').
const QString kMtm = QStringLiteral("O.QC - COALESCE(O.QT, 0)");
const QString kPremium = QStringLiteral("CASE WHEN O.TRADESTATUS = '13' THEN 0 ELSE 0 - O.QT END");

QString kindIn(const QList<int>& kinds) {
    QStringList list;
    for (int kind : kinds) list << QString::number(kind);
    return QStringLiteral("O.KIND IN (%1)").arg(list.join(QStringLiteral(", ")));
}

// The statement that filled SYSADM.LIVEMARGIN1 before the figures were summed in the program:
// one branch per kind of figure, joined by UNION ALL and summed per client. Every value is
// bound; the options only choose the text.
//
// The figures of the trade table (the day's premium, P/L, bought and sold option values) come
// from one pass over sysadm.fotrnmast (O), each trade row valued at its contract's current
// price. Summing row by row per client gives the same totals as per contract first, except for
// the one figure that is not a plain sum of rows (the client option P/L flag "Y"), which is
// computed per contract.
class LiveMarginStatement {
public:
    LiveMarginStatement(const ClientLiveMarginParams& params, const db::Dialect& dialect)
        : p_(params), dialect_(dialect) {}

    QString build() {
        const bool pl = p_.scope != LiveMarginScope::MarginOnly;
        const bool clientFlag = pl && p_.optPlClient == QLatin1String("Y");
        QStringList branches{ledger(), spanAndExposure(), trades(clientFlag)};
        if (clientFlag) branches << otherOptionsPerContract();
        branches << benefit() << limit();

        QStringList totals{QStringLiteral("CASE WHEN SUM(SPAN) < 0 THEN 0 ELSE SUM(SPAN) END"),
                           QStringLiteral("CASE WHEN SUM(MTMVALUE) < 0 THEN 0 ELSE SUM(MTMVALUE) END")};
        for (const QString& column : figureColumns().mid(2)) totals << QStringLiteral("SUM(%1)").arg(column);
        return QStringLiteral(
                   "WITH %1 INSERT INTO sysadm.LIVEMARGIN1 (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT,"
                   " SELLOPT, CMB, OPTPREM_MTM, OPT_PREM, OPT_PREM_MGN, OPT_OPEN_VAL, CL_LIMIT)"
                   " SELECT CLIENTCD, %2 FROM (%3) U GROUP BY CLIENTCD")
            .arg(tradeRows(pl), totals.join(QStringLiteral(", ")),
                 branches.join(QStringLiteral(" UNION ALL ")));
    }

    const db::Binds& binds() const { return binds_; }

private:
    // A fresh placeholder bound to the value.
    QString value(const QVariant& v) {
        const QString name = QStringLiteral(":v%1").arg(binds_.size());
        binds_.append({name, v});
        return name;
    }

    // The client box limits a branch to the client code as typed.
    QString clientLimit(const QString& column) {
        if (p_.clientCode.isEmpty()) return {};
        return QStringLiteral(" AND %1 = %2").arg(column, value(p_.clientCode));
    }

    // "C" leaves the member's own account out, "P" keeps it alone. An empty member id is NULL,
    // so then neither keeps a row.
    QString accountLimit(const QString& column) {
        switch (p_.accounts) {
            case AccountSelection::Clients:
                return QStringLiteral(" AND %1 <> %2").arg(column, value(p_.memberId));
            case AccountSelection::Own:
                return QStringLiteral(" AND %1 = %2").arg(column, value(p_.memberId));
            case AccountSelection::All:
                break;
        }
        return {};
    }

    // "Kept when not 0". The sum is taken to 6 places first: a sum of amounts that is 0 in
    // decimals is 0 on SQLite's floating numbers too.
    QString nonZero(const QString& sum) const {
        return dialect_.round(sum, QStringLiteral("6")) + QStringLiteral(" <> 0");
    }

    // P: the current price of every contract priced on the business date or the previous
    // closing date: the business date's CLOSPRICE, else the previous closing date's, else 0.
    // A contract is its name, its strike (none counting as 0) and its option type, a future's
    // price rows matching whatever option type they carry. One price per contract: a position
    // counts once even where a date holds two price rows (the highest is taken).
    // O: the trade rows the figures come from, with their quantity times the current price (QC)
    // and times the trade price (QT), their kind (above; empty outside the open contracts and
    // the account option) and, with "Calc Option Value", whether they are the day's option
    // trades.
    QString tradeRows(bool withPrices) {
        QString sql;
        QString price = QStringLiteral("0");
        QString join;
        if (withPrices) {
            sql = QStringLiteral(
                      "P AS (SELECT CONTNAME, COALESCE(STRIKEPRICE, 0) AS STRIKE,"
                      " CASE WHEN SUBSTR(CONTNAME, 1, 3) = 'FUT' THEN 'FX' ELSE OPTIONTYPE END AS OTYPE,"
                      " COALESCE(MAX(CASE WHEN WDATE = %1 THEN CLOSPRICE END),"
                      " MAX(CASE WHEN WDATE = %2 THEN CLOSPRICE END), 0) AS CUR"
                      " FROM sysadm.fodailyprice WHERE WDATE IN (%3, %4)"
                      " GROUP BY CONTNAME, COALESCE(STRIKEPRICE, 0),"
                      " CASE WHEN SUBSTR(CONTNAME, 1, 3) = 'FUT' THEN 'FX' ELSE OPTIONTYPE END), ")
                      .arg(value(p_.businessDate), value(p_.previousCloseDate), value(p_.businessDate),
                           value(p_.previousCloseDate));
            price = QStringLiteral("COALESCE(P.CUR, 0)");
            join = QStringLiteral(
                " LEFT JOIN P ON P.CONTNAME = F.SECURITYNAME AND P.STRIKE = COALESCE(F.STRIKEPRICE, 0)"
                " AND P.OTYPE = CASE WHEN SUBSTR(F.INSTRUMENT_TYPE, 1, 3) = 'FUT' THEN 'FX'"
                " ELSE F.OPTIONTYPE END");
        }
        const auto open = [this] {
            return QStringLiteral("F.TRADE_DATE <= %1 AND F.EXPIRYDATE >= %2")
                .arg(value(p_.businessDate), value(p_.businessDate));
        };
        const QString kind =
            QStringLiteral(
                "CASE WHEN %1%2 THEN CASE SUBSTR(F.SECURITYNAME, 1, 3) WHEN 'FUT' THEN %3"
                " WHEN 'OPT' THEN CASE WHEN F.ORGCLIENTID = %4 THEN %5"
                " WHEN F.ORGCLIENTID <> %6 OR F.ORGCLIENTID IS NULL THEN %7 ELSE %8 END END END")
                .arg(open(), accountLimit(QStringLiteral("F.ORGCLIENTID")), QString::number(Futures),
                     value(p_.memberId), QString::number(OwnOptions), value(p_.memberId),
                     QString::number(OtherOptions), QString::number(NoAccountOptions));
        QString day = QStringLiteral("0");
        QString where = open();
        if (p_.calcOptionValue) {
            const QString today = value(p_.businessDate);
            day = QStringLiteral(
                      "CASE WHEN F.TRADE_DATE = %1 AND SUBSTR(F.INSTRUMENT_TYPE, 1, 3) = 'OPT' THEN 1 END")
                      .arg(today);
            where = QStringLiteral("(%1 OR F.TRADE_DATE = %2)").arg(open(), value(p_.businessDate));
        }
        sql += QStringLiteral(
                   "O AS MATERIALIZED (SELECT F.CLIENTCODE, F.SECURITYNAME, F.OPTIONTYPE, F.STRIKEPRICE,"
                   " F.TRN_QTY, F.TRADEPRICE, F.TRADESTATUS, F.TRN_QTY * %1 AS QC,"
                   " F.TRN_QTY * F.TRADEPRICE AS QT, %2 AS KIND, %3 AS DAY"
                   " FROM sysadm.fotrnmast F%4 WHERE %5%6)")
                   .arg(price, kind, day, join, where, clientLimit(QStringLiteral("F.CLIENTCODE")));
        return sql;
    }

    // 1. Ledger balance.
    QString ledger() {
        const QString balance = QStringLiteral("SUM(COALESCE(CREDIT, 0) - COALESCE(DEBIT, 0))");
        return QStringLiteral(
                   "SELECT %1 FROM sysadm.partytrn WHERE PARTY_CD IS NOT NULL%2%3"
                   " GROUP BY PARTY_CD HAVING %4")
            .arg(figures(QStringLiteral("PARTY_CD"), {{QStringLiteral("FINBAL"), balance}}),
                 clientLimit(QStringLiteral("PARTY_CD")), accountLimit(QStringLiteral("PARTY_CD")),
                 nonZero(balance));
    }

    // 3. SPAN and exposure per client less the benefit's shares.
    QString spanAndExposure() {
        return QStringLiteral(
                   "SELECT %1 FROM ("
                   "SELECT CLIENTCD, SUM(COALESCE(SPAN, 0)) AS SPAN, SUM(COALESCE(MTMVALUE, 0)) AS MTMVALUE"
                   " FROM sysadm.symbolmargin GROUP BY CLIENTCD"
                   " UNION ALL SELECT CLIENTCD, 0 - SUM(SPAN_BEN), 0 - SUM(EXPO_BEN)"
                   " FROM sysadm.SYMBOLMARGIN_BEN GROUP BY CLIENTCD) S"
                   " WHERE 1 = 1%2 GROUP BY CLIENTCD")
            .arg(figures(QStringLiteral("CLIENTCD"),
                         {{QStringLiteral("SPAN"), QStringLiteral("SUM(SPAN)")},
                          {QStringLiteral("MTMVALUE"), QStringLiteral("SUM(MTMVALUE)")}}),
                 clientLimit(QStringLiteral("CLIENTCD")));
    }

    // 2, 4, 5 and 6 per client from the trade rows:
    //  2. (with "Calc Option Value") the premium of the day's option trades, and the amount
    //     paid as the premium margin;
    //  4. (with "All" or "P/L Only") the mark-to-market of futures plus the P/L of options: for
    //     the member's own account the premium with "SAMEDAY", else the mark-to-market; for the
    //     other accounts the premium with "SAMEDAY" and the client flag "N", else the
    //     mark-to-market (with the flag "Y" computed per contract, see below); OPTPREM_MTM is
    //     the options' share of it; OPT_OPEN_VAL the options' value at their current price;
    //  5. (with "All" or "P/L Only") the purchase value of bought options;
    //  6. the sale value of sold options.
    // A client has a row when it has rows of branch 2 or 4, or a bought or sold value not 0.
    QString trades(bool clientFlag) {
        const bool pl = p_.scope != LiveMarginScope::MarginOnly;
        const bool sameDay = p_.optPl == QLatin1String("SAMEDAY");
        QList<int> optionMtm;
        QList<int> optionPremium;
        (sameDay ? optionPremium : optionMtm) << OwnOptions;
        if (sameDay && p_.optPlClient == QLatin1String("N"))
            optionPremium << OtherOptions;
        else if (!clientFlag)
            optionMtm << OtherOptions;

        QString optionPl = QStringLiteral("CASE");
        if (!optionMtm.isEmpty()) optionPl += QStringLiteral(" WHEN %1 THEN %2").arg(kindIn(optionMtm), kMtm);
        if (!optionPremium.isEmpty())
            optionPl += QStringLiteral(" WHEN %1 THEN %2").arg(kindIn(optionPremium), kPremium);
        optionPl += QStringLiteral(" END");
        const QString bought =
            QStringLiteral("SUM(CASE WHEN O.KIND >= %1 AND O.TRN_QTY > 0 THEN O.QT END)").arg(OwnOptions);
        const QString sold =
            QStringLiteral("SUM(CASE WHEN O.KIND >= %1 AND O.TRN_QTY < 0 THEN 0 - O.QT END)").arg(OwnOptions);
        const QString dayPremium = QStringLiteral(
            "0 - SUM(CASE WHEN O.DAY = 1 AND (O.TRADESTATUS <> '13' OR O.TRADESTATUS IS NULL)"
            " THEN O.QT END)");

        QStringList sums = {QStringLiteral("O.CLIENTCODE"),
                            QStringLiteral("COALESCE(%1, 0) AS SOLD").arg(sold)};
        QHash<QString, QString> named = {{QStringLiteral("SELLOPT"), QStringLiteral("SOLD")}};
        if (pl) {
            sums << QStringLiteral("COALESCE(SUM(CASE WHEN O.KIND = %1 THEN %2 END), 0) AS FUT_PL")
                        .arg(Futures)
                        .arg(kMtm)
                 << QStringLiteral("COALESCE(SUM(%1), 0) AS OPT_PL").arg(optionPl)
                 << QStringLiteral("COALESCE(SUM(CASE WHEN %1 THEN O.QC END), 0) AS OPEN_VAL")
                        .arg(kindIn({OwnOptions, OtherOptions}))
                 << QStringLiteral("COALESCE(%1, 0) AS BOUGHT").arg(bought);
            named.insert(QStringLiteral("PL"), QStringLiteral("FUT_PL + OPT_PL"));
            named.insert(QStringLiteral("OPTPREM_MTM"), QStringLiteral("OPT_PL"));
            named.insert(QStringLiteral("OPT_OPEN_VAL"), QStringLiteral("OPEN_VAL"));
            named.insert(QStringLiteral("BUYOPT"), QStringLiteral("BOUGHT"));
        }
        if (p_.calcOptionValue) {
            sums << QStringLiteral("COALESCE(%1, 0) AS DAY_PREM").arg(dayPremium);
            named.insert(QStringLiteral("OPT_PREM"), QStringLiteral("DAY_PREM"));
            named.insert(QStringLiteral("OPT_PREM_MGN"),
                         QStringLiteral("CASE WHEN DAY_PREM < 0 THEN ABS(DAY_PREM) ELSE 0 END"));
        }
        QStringList exists = {nonZero(sold)};
        if (pl)
            exists << QStringLiteral("COUNT(CASE WHEN O.KIND <= %1 THEN 1 END) > 0").arg(OtherOptions)
                   << nonZero(bought);
        if (p_.calcOptionValue) exists << QStringLiteral("COUNT(O.DAY) > 0");

        return QStringLiteral("SELECT %1 FROM (SELECT %2 FROM O GROUP BY O.CLIENTCODE HAVING %3) T")
            .arg(figures(QStringLiteral("CLIENTCODE"), named), sums.join(QStringLiteral(", ")),
                 exists.join(QStringLiteral(" OR ")));
    }

    // 4. with the client flag "Y": the options of the other accounts per contract. A contract
    // with a long opening quantity whose opening rows show a loss counts only the P/L of its
    // other rows; OPTPREM_MTM keeps only a gain of a net long position and only a loss of a net
    // short one (all of a closed one).
    static QString otherOptionsPerContract() {
        const QString opening = QStringLiteral("O.TRADESTATUS = '13'");
        const QString contract =
            QStringLiteral(
                "SELECT O.CLIENTCODE, SUM(O.TRN_QTY) AS NET_QTY,"
                " SUM(CASE WHEN %1 THEN O.TRN_QTY ELSE 0 END) AS BFQTY, SUM(%2) AS PL,"
                " SUM(CASE WHEN %1 THEN 0 ELSE %2 END) AS PL1, SUM(CASE WHEN %1 THEN %2 ELSE 0 END) AS PL2"
                " FROM O WHERE O.KIND = %3"
                " GROUP BY O.CLIENTCODE, O.SECURITYNAME, O.OPTIONTYPE, O.STRIKEPRICE")
                .arg(opening, kMtm, QString::number(OtherOptions));
        const QString pl =
            QStringLiteral("SUM(CASE WHEN BFQTY <= 0 THEN PL WHEN PL2 < 0 THEN PL1 ELSE PL END)");
        const QString premium = QStringLiteral(
            "SUM(CASE WHEN NET_QTY > 0 THEN CASE WHEN PL > 0 THEN PL ELSE 0 END"
            " WHEN NET_QTY < 0 THEN CASE WHEN PL < 0 THEN PL ELSE 0 END WHEN NET_QTY = 0 THEN PL END)");
        return QStringLiteral("SELECT %1 FROM (%2) C GROUP BY CLIENTCODE")
            .arg(figures(QStringLiteral("CLIENTCODE"),
                         {{QStringLiteral("PL"), pl}, {QStringLiteral("OPTPREM_MTM"), premium}}),
                 contract);
    }

    // 7. The cross-margin benefit, for every client that has one.
    static QString benefit() {
        return QStringLiteral("SELECT %1 FROM sysadm.SYMBOLMARGIN_BEN GROUP BY CLIENTCD")
            .arg(figures(QStringLiteral("CLIENTCD"),
                         {{QStringLiteral("CMB"),
                           QStringLiteral("SUM(COALESCE(SPAN_BEN, 0) + COALESCE(EXPO_BEN, 0))")}}));
    }

    // 8. The client's limit, for every client that has one.
    QString limit() const {
        return QStringLiteral("SELECT %1 FROM sysadm.PARTYMST GROUP BY PAR_CODE HAVING %2")
            .arg(figures(QStringLiteral("PAR_CODE"),
                         {{QStringLiteral("CL_LIMIT"), QStringLiteral("SUM(CLLIMIT)")}}),
                 nonZero(QStringLiteral("SUM(CLLIMIT)")));
    }

    const ClientLiveMarginParams& p_;
    const db::Dialect& dialect_;
    db::Binds binds_;
};

// Fills SYSADM.LIVEMARGIN1 by the statement.
void run(db::Database& db, const ClientLiveMarginParams& params) {
    db::Transaction tx(db);
    LiveMarginStatement statement(params, db.dialect());
    const QString insert = statement.build();
    db.exec(db.dialect().truncateSql(QStringLiteral("sysadm.LIVEMARGIN1")));
    db.exec(insert, statement.binds());
    tx.commit();
}

}  // namespace reference
}  // namespace

namespace {

const QDate kMarginDay(2024, 7, 25);
const QDate kPrevClose(2024, 7, 24);
const QDate kEarlier(2024, 7, 19);
const QDate kExpiry(2024, 8, 29);
const QString kMember = QStringLiteral("M001");

const QStringList kFigures = {"SPAN", "MTMVALUE",    "FINBAL",   "PL",           "BUYOPT",       "SELLOPT",
                              "CMB",  "OPTPREM_MTM", "OPT_PREM", "OPT_PREM_MGN", "OPT_OPEN_VAL", "CL_LIMIT"};

using FiguresByName = QHash<QString, double>;
using RowsByClient = std::map<QString, FiguresByName>;

struct LiveTrade {
    const char* client;
    const char* org;  // ORGCLIENTID; nullptr: empty
    const char* contract;
    const char* optionType;
    double strike;
    double qty;
    double price;
    const char* status = "11";
    QDate date = kMarginDay;
};

class ClientLiveMarginTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::partytrnTable(), schema::fotrnmastTable(), schema::fodailypriceTable(),
                   schema::partyMasterTable(), schema::symbolmarginTable(), schema::symbolmarginBenTable(),
                   schema::livemarginTable(), schema::livemargin1Table()});
        params.businessDate = kMarginDay;
        params.previousCloseDate = kPrevClose;
        params.memberId = kMember;
        params.optPl = QStringLiteral("SAMEDAY");
        params.optPlClient = QStringLiteral("N");
    }

    void trade(const LiveTrade& t) {
        const QString contract = QString::fromLatin1(t.contract);
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fotrnmast (TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                      " STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY, TRADEPRICE, CLIENTCODE, ORGCLIENTID,"
                      " TRADESTATUS) VALUES (:d, :it, 'NIFTY', :e, :k, :ot, :sn, :q, :p, :c, :o, :s)"),
                  {{":d", t.date},
                   {":it", contract.left(6)},
                   {":e", kExpiry},
                   {":k", contract.startsWith(QLatin1String("FUT")) ? QVariant() : QVariant(t.strike)},
                   {":ot", QString::fromLatin1(t.optionType)},
                   {":sn", contract},
                   {":q", t.qty},
                   {":p", t.price},
                   {":c", QString::fromLatin1(t.client)},
                   {":o", QString::fromLatin1(t.org)},
                   {":s", QString::fromLatin1(t.status)}});
    }

    void price(const QDate& date, const char* contract, double strike, const char* optionType, double close) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE)"
                      " VALUES (:d, :c, :k, :t, :p)"),
                  {{":d", date},
                   {":c", QString::fromLatin1(contract)},
                   {":k", strike},
                   {":t", QString::fromLatin1(optionType)},
                   {":p", close}});
    }

    void ledger(const char* client, double credit, double debit) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, CREDIT, DEBIT) VALUES (:c, :cr, :dr)"),
            {{":c", QString::fromLatin1(client)}, {":cr", credit}, {":dr", debit}});
    }

    void limit(const char* client, const QVariant& amount) {
        db().exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, CLLIMIT) VALUES (:c, :l)"),
                  {{":c", QString::fromLatin1(client)}, {":l", amount}});
    }

    void symbolMargin(const char* client, const char* symbol, double span, double exposure) {
        db().exec(QStringLiteral("INSERT INTO sysadm.symbolmargin (CLIENTCD, SYMBOL, SPAN, MTMVALUE)"
                                 " VALUES (:c, :s, :sp, :m)"),
                  {{":c", QString::fromLatin1(client)},
                   {":s", QString::fromLatin1(symbol)},
                   {":sp", span},
                   {":m", exposure}});
    }

    void benefit(const char* client, const char* symbol, const QVariant& span, const QVariant& exposure) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.SYMBOLMARGIN_BEN (CLIENTCD, INDEX1, SYMBOL, SPAN_BEN, EXPO_BEN,"
                      " EXPIRYDATE) VALUES (:c, 'BANKNIFTY', :s, :sp, :e, :x)"),
                  {{":c", QString::fromLatin1(client)},
                   {":s", QString::fromLatin1(symbol)},
                   {":sp", span},
                   {":e", exposure},
                   {":x", kExpiry}});
    }

    // The option trades of one client (C1) and of the member's own account (PRO, trading code
    // M001), with prices of the business date.
    void optionBook() {
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 24000, 50, 100, "13", kEarlier});
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 24000, -20, 120});
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "PE", 23000, -40, 50, "13", kEarlier});
        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 25000, 10, 30});
        trade({"PRO", "M001", "OPTIDXNIFTY29AUG2024", "CE", 24000, 10, 100, "13", kEarlier});
        trade({"PRO", "M001", "OPTIDXNIFTY29AUG2024", "CE", 24000, -4, 120});
        price(kMarginDay, "OPTIDXNIFTY29AUG2024", 24000, "CE", 90);
        price(kMarginDay, "OPTIDXNIFTY29AUG2024", 23000, "PE", 70);
        price(kMarginDay, "OPTIDXNIFTY29AUG2024", 25000, "CE", 20);
    }

    RowsByClient run() {
        ClientLiveMargin(db()).run(params);
        return rows(QStringLiteral("sysadm.livemargin"));
    }

    RowsByClient rows(const QString& table) {
        RowsByClient result;
        db::Query q(
            db(),
            QStringLiteral("SELECT CLIENTCD, %1 FROM %2").arg(kFigures.join(QStringLiteral(", ")), table));
        q.exec();
        while (q.next()) {
            FiguresByName& f = result[q.text(0)];
            for (int i = 0; i < kFigures.size(); ++i) f[kFigures[i]] = q.number(i + 1);
        }
        return result;
    }

    ClientLiveMarginParams params;
};

// The client's row holds exactly the figures given; every other figure is 0.
void expectRow(const RowsByClient& rows, const QString& client,
               std::initializer_list<std::pair<const char*, double>> figures) {
    const auto it = rows.find(client);
    ASSERT_NE(it, rows.end()) << "no row for " << client.toStdString();
    FiguresByName expected;
    for (const auto& [name, value] : figures) expected[QString::fromLatin1(name)] = value;
    for (const QString& column : kFigures)
        EXPECT_NEAR(it->second.value(column), expected.value(column), 1e-6)
            << client.toStdString() << " " << column.toStdString();
}

std::vector<std::string> clients(const RowsByClient& rows) {
    std::vector<std::string> codes;
    for (const auto& [code, figures] : rows) codes.push_back(code.toStdString());
    return codes;
}

TEST_P(ClientLiveMarginTest, SpanAndExposureAreNetOfTheBenefitAndNeverNegative) {
    symbolMargin("X", "NIFTY", 1000, 300);
    symbolMargin("X", "BANKNIFTY", 500, 0);
    benefit("X", "HDFCBANK", 1800, 100);
    benefit("Y", "HDFCBANK", 50, QVariant());  // a benefit alone, without an exposure share
    limit("Z", 25000);
    limit("N", QVariant());
    ledger("W", 100, 100);  // balance exactly 0
    ledger("V", 0.1, 0);    // 0 in decimals, not in floating numbers
    ledger("V", 0.2, 0);
    ledger("V", 0, 0.3);
    ledger("L", 1000, 250.5);
    const RowsByClient rows = run();
    expectRow(rows, "X", {{"SPAN", 0}, {"MTMVALUE", 200}, {"CMB", 1900}});
    expectRow(rows, "Y", {{"CMB", 50}});
    expectRow(rows, "Z", {{"CL_LIMIT", 25000}});
    expectRow(rows, "L", {{"FINBAL", 749.5}});
    EXPECT_EQ(clients(rows), std::vector<std::string>({"L", "X", "Y", "Z"}))
        << "no row for a zero balance or an empty limit";
}

TEST_P(ClientLiveMarginTest, FuturesAreValuedAtTheBusinessDateThenThePreviousCloseThenZero) {
    struct Case {
        const char* name;
        int todayPrices;  // rows of the business date: 110, then 120
        bool previousPrice;
        bool previousDateSet;
        double pl;
    };
    // Bought 10 at 100. Two price rows of one date value the position once, at the higher.
    const Case cases[] = {{"BusinessDate", 1, true, true, 100},
                          {"TwoBusinessDatePrices", 2, true, true, 200},
                          {"PreviousClose", 0, true, true, 50},
                          {"NoPrice", 0, false, true, -1000},
                          {"NoPreviousCloseDate", 0, true, false, -1000}};
    trade({"F1", "F1", "FUTIDXNIFTY29AUG2024", "FX", 0, 10, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        // A future's price row matches whatever option type it carries.
        if (c.todayPrices > 0) price(kMarginDay, "FUTIDXNIFTY29AUG2024", 0, "XX", 110);
        if (c.todayPrices > 1) price(kMarginDay, "FUTIDXNIFTY29AUG2024", 0, "FX", 120);
        if (c.previousPrice) price(kPrevClose, "FUTIDXNIFTY29AUG2024", 0, "FF", 105);
        params.previousCloseDate = c.previousDateSet ? kPrevClose : QDate();
        expectRow(run(), "F1", {{"PL", c.pl}});
    }
}

TEST_P(ClientLiveMarginTest, OptionProfitAndLossFollowsTheSettings) {
    struct Case {
        const char* name;
        const char* optPl;
        const char* optPlClient;
        double clientPl;
        double clientPremiumMtm;
        double ownPl;
    };
    // C1: CE 24000 opening +50 @ 100, sold 20 @ 120 today, price 90; PE 23000 opening -40 @ 50,
    // price 70; CE 25000 bought 10 @ 30 today, price 20. Per contract:
    //   premium 2400, 0, -300; mark-to-market 100, -800, -100;
    //   with the client flag: P/L 600 (opening rows at a loss), -800, -100 and premium-MTM
    //   100, -800 (short keeps its loss), 0 (long keeps no loss).
    // PRO (own account): premium 480, mark-to-market 20.
    const Case cases[] = {{"SameDay", "SAMEDAY", "N", 2100, 2100, 480},
                          {"DailyMtm", "DAILYMTM", "N", -800, -800, 20},
                          {"SameDayClientFlag", "SAMEDAY", "Y", -300, -700, 480},
                          {"DailyMtmClientFlag", "DAILYMTM", "Y", -300, -700, 20}};
    optionBook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.optPl = QString::fromLatin1(c.optPl);
        params.optPlClient = QString::fromLatin1(c.optPlClient);
        const RowsByClient rows = run();
        expectRow(rows, "C1",
                  {{"PL", c.clientPl},
                   {"OPTPREM_MTM", c.clientPremiumMtm},
                   {"OPT_OPEN_VAL", 100},
                   {"BUYOPT", 5300},
                   {"SELLOPT", 4400}});
        expectRow(rows, "PRO",
                  {{"PL", c.ownPl},
                   {"OPTPREM_MTM", c.ownPl},
                   {"OPT_OPEN_VAL", 540},
                   {"BUYOPT", 1000},
                   {"SELLOPT", 480}});
    }
}

TEST_P(ClientLiveMarginTest, MarginOnlyKeepsTheSoldOptionValueAndPremiumNeedsCalcOptionValue) {
    optionBook();
    params.scope = LiveMarginScope::MarginOnly;
    RowsByClient rows = run();
    expectRow(rows, "C1", {{"SELLOPT", 4400}});
    expectRow(rows, "PRO", {{"SELLOPT", 480}});

    // The day's option premium: C1 received 2400 and paid 300; PRO received 480.
    params.scope = LiveMarginScope::PlOnly;
    params.calcOptionValue = true;
    trade({"C2", "C2", "OPTIDXNIFTY29AUG2024", "CE", 25000, 5, 30});
    rows = run();
    EXPECT_DOUBLE_EQ(rows["C1"]["OPT_PREM"], 2100);
    EXPECT_DOUBLE_EQ(rows["C1"]["OPT_PREM_MGN"], 0);
    EXPECT_DOUBLE_EQ(rows["PRO"]["OPT_PREM"], 480);
    EXPECT_DOUBLE_EQ(rows["C2"]["OPT_PREM"], -150);
    EXPECT_DOUBLE_EQ(rows["C2"]["OPT_PREM_MGN"], 150);
    EXPECT_DOUBLE_EQ(rows["C1"]["PL"], 2100) << "P/L Only computes the profit and loss";
}

TEST_P(ClientLiveMarginTest, ClientBoxAndAccountOptionsLimitTheirBranches) {
    struct Case {
        const char* name;
        AccountSelection accounts;
        const char* client;
        std::vector<std::string> codes;
    };
    // C1 trades under its own code, C2 without a trading code, PRO under the member's; M001 has
    // a ledger balance, C3 only a limit, B only a benefit.
    const Case cases[] = {{"All", AccountSelection::All, "", {"B", "C1", "C2", "C3", "M001", "PRO"}},
                          {"Clients", AccountSelection::Clients, "", {"B", "C1", "C3"}},
                          {"Own", AccountSelection::Own, "", {"B", "C3", "M001", "PRO"}},
                          {"ClientBox", AccountSelection::All, "C1", {"B", "C1", "C3"}}};
    optionBook();
    trade({"C2", nullptr, "OPTIDXNIFTY29AUG2024", "CE", 25000, -5, 10});
    ledger("C1", 1000, 200);
    ledger("M001", 300, 0);
    limit("C3", 5000);
    benefit("B", "HDFCBANK", 10, 20);
    params.scope = LiveMarginScope::MarginOnly;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.accounts = c.accounts;
        params.clientCode = QString::fromLatin1(c.client);
        const RowsByClient rows = run();
        EXPECT_EQ(clients(rows), c.codes);
        if (rows.count(QStringLiteral("C1"))) expectRow(rows, "C1", {{"FINBAL", 800}, {"SELLOPT", 4400}});
        if (rows.count(QStringLiteral("C2"))) expectRow(rows, "C2", {{"SELLOPT", 50}});
        if (rows.count(QStringLiteral("M001"))) expectRow(rows, "M001", {{"FINBAL", 300}});
        expectRow(rows, "C3", {{"CL_LIMIT", 5000}});
        expectRow(rows, "B", {{"CMB", 30}});
    }
}

TEST_P(ClientLiveMarginTest, LiveMarginIsReplacedByTheWorkCopyRowForRow) {
    db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, SPAN) VALUES ('OLD', 99)"));
    db().exec(QStringLiteral("INSERT INTO sysadm.LIVEMARGIN1 (CLIENTCD, SPAN) VALUES ('OLD1', 99)"));
    symbolMargin("X", "NIFTY", 1234.56, 78.9);
    limit("X", 1e6);
    const RowsByClient rows = run();
    EXPECT_EQ(rows, this->rows(QStringLiteral("sysadm.LIVEMARGIN1")));
    EXPECT_EQ(clients(rows), std::vector<std::string>({"X"}));
    expectRow(rows, "X", {{"SPAN", 1234.56}, {"MTMVALUE", 78.9}, {"CL_LIMIT", 1e6}});
}

// ---------------------------------------------------------------- against the statement

// A row of the table read exactly: its figures in the order of kFigures.
using ExactRow = std::array<Decimal, 12>;
using ExactRows = std::map<ClientCode, ExactRow>;

ExactRows exactRows(db::Database& db, const QString& table) {
    ExactRows result;
    db::Query q(
        db, QStringLiteral("SELECT CLIENTCD, %1 FROM %2").arg(kFigures.join(QStringLiteral(", ")), table));
    q.exactNumbers();
    q.exec();
    int count = 0;
    while (q.next()) {
        ExactRow& row = result[q.isNull(0) ? ClientCode() : ClientCode(q.text(0).toStdString())];
        for (int i = 0; i < kFigures.size(); ++i) row[static_cast<std::size_t>(i)] = q.decimal(i + 1);
        ++count;
    }
    EXPECT_EQ(static_cast<std::size_t>(count), result.size())
        << "one row per client code in " << table.toStdString();
    return result;
}

std::string codeText(const ClientCode& code) {
    return code ? *code : std::string("(NULL)");
}

// The program's rows against the statement's. PostgreSQL's statement computes in exact NUMERIC:
// the figures must be equal to the last digit. SQLite's computes in binary doubles, whose sums
// stray from the decimal value in the last bits; the amounts here have two decimals and stay far
// below 2^53 cents, so the stored figures (rounded to the column's two decimals) differ by no
// more than such a stray, a millionth.
void expectSameRows(const ExactRows& got, const ExactRows& want, bool exact) {
    std::vector<std::string> gotCodes;
    std::vector<std::string> wantCodes;
    for (const auto& [code, row] : got) gotCodes.push_back(codeText(code));
    for (const auto& [code, row] : want) wantCodes.push_back(codeText(code));
    ASSERT_EQ(gotCodes, wantCodes) << "the clients with a row";
    const Decimal tolerance = *Decimal::parse("0.000001");
    for (const auto& [code, row] : want) {
        const ExactRow& mine = got.at(code);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const bool same =
                exact ? mine[i].sameAs(row[i])
                      : (mine[i].isNull() && row[i].isNull()) || (mine[i] - row[i]).abs() <= tolerance;
            EXPECT_TRUE(same) << codeText(code) << " " << kFigures[static_cast<int>(i)].toStdString() << ": "
                              << mine[i] << " against the statement's " << row[i];
        }
    }
}

// Every combination of the options and settings the statement handles, each on a day of its
// own: "C" / "P" / "All", "All" / "P/L Only" / "Margin Only", gOptPl SAMEDAY / DAILYMTM,
// gOptPlClient Y / N, "Calc Option Value" on and off; then the client box, an empty member id
// and a client flag that is neither Y nor N.
struct LiveOptionCase {
    std::string name;
    AccountSelection accounts = AccountSelection::All;
    LiveMarginScope scope = LiveMarginScope::All;
    const char* optPl = "SAMEDAY";
    const char* optPlClient = "N";
    bool calcOptionValue = false;
    const char* clientCode = "";
    const char* memberId = "M001";
};

std::vector<LiveOptionCase> optionCases() {
    std::vector<LiveOptionCase> cases;
    const std::pair<AccountSelection, const char*> accounts[] = {
        {AccountSelection::All, "All"}, {AccountSelection::Clients, "C"}, {AccountSelection::Own, "P"}};
    const std::pair<LiveMarginScope, const char*> scopes[] = {{LiveMarginScope::All, "All"},
                                                              {LiveMarginScope::PlOnly, "PlOnly"},
                                                              {LiveMarginScope::MarginOnly, "MarginOnly"}};
    for (const auto& [selection, selectionName] : accounts)
        for (const auto& [scope, scopeName] : scopes)
            for (const char* optPl : {"SAMEDAY", "DAILYMTM"})
                for (const char* optPlClient : {"N", "Y"})
                    for (const bool calc : {false, true}) {
                        LiveOptionCase c;
                        c.name = std::string(selectionName) + "_" + scopeName + "_" + optPl + "_" +
                                 optPlClient + (calc ? "_CalcOptionValue" : "");
                        c.accounts = selection;
                        c.scope = scope;
                        c.optPl = optPl;
                        c.optPlClient = optPlClient;
                        c.calcOptionValue = calc;
                        cases.push_back(c);
                    }
    const auto add = [&cases](LiveOptionCase c) { cases.push_back(std::move(c)); };
    add({"ClientBox_All_Y", AccountSelection::All, LiveMarginScope::All, "SAMEDAY", "Y", true, "C1"});
    add({"ClientBox_C_N", AccountSelection::Clients, LiveMarginScope::All, "DAILYMTM", "N", true, "C8"});
    add({"ClientBox_P_OwnAccount", AccountSelection::Own, LiveMarginScope::PlOnly, "SAMEDAY", "N", true,
         "PRO"});
    add({"ClientBox_NoSuchClient", AccountSelection::All, LiveMarginScope::All, "SAMEDAY", "Y", true,
         "NOBODY"});
    add({"NoMemberId_All_Y", AccountSelection::All, LiveMarginScope::All, "SAMEDAY", "Y", true, "", ""});
    add({"NoMemberId_All_N", AccountSelection::All, LiveMarginScope::All, "SAMEDAY", "N", false, "", ""});
    add({"NoMemberId_C", AccountSelection::Clients, LiveMarginScope::All, "DAILYMTM", "N", true, "", ""});
    add({"NoMemberId_P", AccountSelection::Own, LiveMarginScope::All, "SAMEDAY", "Y", true, "", ""});
    add({"ClientFlagNeither_SameDay", AccountSelection::All, LiveMarginScope::All, "SAMEDAY", "", true});
    add({"OptPlNeither", AccountSelection::All, LiveMarginScope::All, "", "Y", false});
    return cases;
}

TEST_P(ClientLiveMarginTest, EveryOptionCombinationGivesTheStatementsRows) {
    const refreshtest::GeneratedDay day{kMarginDay, kPrevClose, kExpiry, QDate(2024, 6, 27)};
    const std::vector<LiveOptionCase> cases = optionCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LiveOptionCase& c = cases[i];
        SCOPED_TRACE(c.name);
        day.write(db(), static_cast<unsigned>(i + 1));
        params.accounts = c.accounts;
        params.scope = c.scope;
        params.optPl = QString::fromLatin1(c.optPl);
        params.optPlClient = QString::fromLatin1(c.optPlClient);
        params.calcOptionValue = c.calcOptionValue;
        params.clientCode = QString::fromLatin1(c.clientCode);
        params.memberId = QString::fromLatin1(c.memberId);

        reference::run(db(), params);
        const ExactRows want = exactRows(db(), QStringLiteral("sysadm.LIVEMARGIN1"));
        ClientLiveMargin(db()).run(params);
        const ExactRows got = exactRows(db(), QStringLiteral("sysadm.livemargin"));
        ASSERT_FALSE(want.empty());
        expectSameRows(got, want, !isSqlite());
        if (HasFatalFailure()) return;
    }
}

TEST_P(ClientLiveMarginTest, FiguresReadForOtherOptionsAreNotTaken) {
    // The trade figures of one read are taken only for the options they were read for; for any
    // other the trades are read again.
    refreshtest::GeneratedDay{kMarginDay, kPrevClose, kExpiry, QDate(2024, 6, 27)}.write(db(), 7);
    params.calcOptionValue = true;
    ClientLiveMarginParams other = params;
    other.optPl = QStringLiteral("DAILYMTM");
    other.accounts = AccountSelection::Clients;
    std::optional<monitor::TradeFigures> figures;
    {
        db::Transaction tx(db());
        figures = monitor::readTrades(db(), nullptr, &other).figures;
        tx.commit();
    }
    ASSERT_TRUE(figures.has_value());
    EXPECT_TRUE(figures->computedFor(other));
    EXPECT_FALSE(figures->computedFor(params));

    ClientLiveMargin(db()).run(params);
    const ExactRows alone = exactRows(db(), QStringLiteral("sysadm.livemargin"));
    ClientLiveMargin(db()).run(params, &*figures);
    expectSameRows(exactRows(db(), QStringLiteral("sysadm.livemargin")), alone, true);
    ClientLiveMargin(db()).run(other, &*figures);
    const ExactRows given = exactRows(db(), QStringLiteral("sysadm.livemargin"));
    ClientLiveMargin(db()).run(other);
    expectSameRows(given, exactRows(db(), QStringLiteral("sysadm.livemargin")), true);
}

TEST_P(ClientLiveMarginTest, SumsAreExactWhereBinaryDoublesStray) {
    // Futures of client D bought and sold in large quantities, valued at 80.5887: the P/L is
    // 3834445.805 exactly, stored as 3834445.81 (the column's two decimals, half away from
    // zero). Valued row by row and summed in binary doubles it comes out below the half and
    // would be stored as 3834445.80.
    const std::pair<double, double> trades[] = {{-9446931, 81.8095}, {-6080412, 80.9161}, {6595622, 81.7767},
                                                {-4000868, 84.4322}, {6466510, 83.7626},  {8083516, 80.1813}};
    const double close = 80.5887;
    double binary = 0;
    for (const auto& [quantity, tradePrice] : trades) {
        trade({"D", "D", "FUTIDXNIFTY29AUG2024", "FX", 0, quantity, tradePrice, "11", kEarlier});
        binary += quantity * close - quantity * tradePrice;
    }
    ASSERT_EQ(Decimal::fromDouble(binary).round(2), *Decimal::parse("3834445.80"))
        << "the doubles must stray here";
    price(kMarginDay, "FUTIDXNIFTY29AUG2024", 0, "FX", close);

    // Ledger entries of Z that net to 0 exactly; summed in binary doubles they leave about a
    // millionth, which the "kept when not 0" rule (a sum taken to 6 places) would keep.
    const std::pair<double, double> entries[] = {{1586218993.49, 0}, {2756680300.11, 0}, {5085081090.46, 0},
                                                 {5176708499.60, 0}, {0, 1140045848.09}, {0, 5479259052.22},
                                                 {0, 7985383983.35}};
    double balance = 0;
    for (const auto& [credit, debit] : entries) {
        ledger("Z", credit, debit);
        balance += credit - debit;
    }
    ASSERT_NE(Decimal::fromDouble(balance).round(6), 0) << "the doubles must stray here";

    ClientLiveMargin(db()).run(params);
    const ExactRows rows = exactRows(db(), QStringLiteral("sysadm.livemargin"));
    ASSERT_EQ(rows.count(std::string("D")), 1u);
    EXPECT_EQ(rows.at(std::string("D"))[3], *Decimal::parse("3834445.81")) << "PL";
    EXPECT_EQ(rows.count(std::string("Z")), 0u) << "a balance of exactly 0 gives no row";
}

// The balances and limits a run read are kept for the next: a run of some clients with the same
// options takes them (the refresh makes a run whole when the ledger or the client master
// changed), any other run reads the tables; only a read its caller committed is taken.
TEST_P(ClientLiveMarginTest, KeptBalancesAndLimitsServeARunOfSomeClientsWithTheSameOptions) {
    struct Case {
        const char* name;
        bool someClients;   // the second run computes C1 alone
        bool otherOptions;  // its options differ from the first run's
        bool committed;     // the first run's read was committed
        bool keptTaken;     // the second run shows what the first read
    };
    const Case cases[] = {
        {"some clients, the same options", true, false, true, true},
        {"a whole run", false, false, true, false},
        {"other options", true, true, true, false},
        {"a read never committed", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* table : {"partytrn", "PARTYMST"})
            db().exec(QStringLiteral("DELETE FROM sysadm.%1").arg(QLatin1String(table)));
        ledger("C1", 1000, 0);
        ledger("C2", 0, 400);
        limit("C1", 50000);
        monitor::KeptLiveMarginInputs kept;
        ClientLiveMargin(db(), &kept).run(params);
        if (c.committed) kept.commit();
        EXPECT_EQ(kept.holdsInputs(), c.committed);

        ledger("C1", 250, 0);
        ledger("C2", 0, 100);
        db().exec(QStringLiteral("UPDATE sysadm.PARTYMST SET CLLIMIT = 60000 WHERE PAR_CODE = 'C1'"));
        ClientLiveMarginParams second = params;
        if (c.otherOptions) second.calcOptionValue = !second.calcOptionValue;
        const monitor::ChangedClients some = monitor::ChangedClients::only({std::string("C1")});
        ClientLiveMargin(db(), &kept).run(second, nullptr, nullptr, c.someClients ? &some : nullptr);
        const RowsByClient live = rows(QStringLiteral("sysadm.livemargin"));
        if (c.keptTaken)
            expectRow(live, QStringLiteral("C1"), {{"FINBAL", 1000}, {"CL_LIMIT", 50000}});
        else
            expectRow(live, QStringLiteral("C1"), {{"FINBAL", 1250}, {"CL_LIMIT", 60000}});
        // C2 is computed by the whole run alone.
        expectRow(live, QStringLiteral("C2"), {{"FINBAL", c.someClients ? -400 : -500}});
        kept.commit();
        EXPECT_TRUE(kept.holdsInputs()) << "what the second run read or took";
    }
}

// A run of some clients takes the SPAN and exposure sums the last run kept, except those of the
// clients whose rows the SPAN stage wrote again and of a client left out since (the refresh
// removes its rows after the stage), which it reads.
TEST_P(ClientLiveMarginTest, KeptSpanSumsAreReadAgainWhereTheRowsWereWrittenOrTheClientLeftOut) {
    struct Case {
        const char* name;
        bool rewritten;  // the SPAN stage names C1 as written again
        bool leftOut;    // the first run left C1 out
        double span;     // C1's SPAN after the second run
    };
    const Case cases[] = {
        {"not written again", false, false, 1000},
        {"written again", true, false, 2500},
        {"left out since", false, true, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.symbolmargin"));
        symbolMargin("C1", "NIFTY", 600, 0);
        symbolMargin("C1", "ABC", 400, 0);
        symbolMargin("C2", "NIFTY", 700, 0);
        monitor::KeptLiveMarginInputs kept;
        monitor::LeftOutClients firstLeftOut;
        if (c.leftOut) firstLeftOut.add("C1", monitor::leftout::beyondExactRange(QStringLiteral("a test")));
        ClientLiveMargin(db(), &kept).run(params, nullptr, &firstLeftOut);
        kept.commit();

        db().exec(QStringLiteral(
            "UPDATE sysadm.symbolmargin SET SPAN = 2100 WHERE CLIENTCD = 'C1' AND SYMBOL = 'NIFTY'"));
        const monitor::ChangedClients some = monitor::ChangedClients::only({std::string("C1")});
        const monitor::ChangedClients rewritten = monitor::ChangedClients::only(
            c.rewritten ? std::vector<ClientCode>{std::string("C1")} : std::vector<ClientCode>{});
        ClientLiveMargin(db(), &kept, &rewritten).run(params, nullptr, nullptr, &some);
        expectRow(rows(QStringLiteral("sysadm.livemargin")), QStringLiteral("C1"), {{"SPAN", c.span}});
        kept.commit();

        // What the second run kept holds C1's rows as they stand.
        const monitor::ChangedClients none = monitor::ChangedClients::only({});
        ClientLiveMargin(db(), &kept, &none).run(params, nullptr, nullptr, &some);
        expectRow(rows(QStringLiteral("sysadm.livemargin")), QStringLiteral("C1"), {{"SPAN", c.span}});
    }
}

TEST_P(ClientLiveMarginTest, OnlyTheChangedClientsAreComputedAgain) {
    struct Case {
        const char* name;
        LiveMarginScope scope;
        const char* optPl;
        const char* optPlClient;
        bool calcOptionValue;
        AccountSelection accounts;
        const char* clientBox;
    };
    const Case cases[] = {
        {"All", LiveMarginScope::All, "SAMEDAY", "N", true, AccountSelection::All, ""},
        {"PlOnly", LiveMarginScope::PlOnly, "DAILYMTM", "N", false, AccountSelection::All, ""},
        {"MarginOnly", LiveMarginScope::MarginOnly, "SAMEDAY", "N", true, AccountSelection::All, ""},
        {"ClientOptionPl", LiveMarginScope::All, "SAMEDAY", "Y", true, AccountSelection::All, ""},
        {"ClientsOnly", LiveMarginScope::All, "DAILYMTM", "Y", false, AccountSelection::Clients, ""},
        {"ClientBox", LiveMarginScope::All, "SAMEDAY", "Y", true, AccountSelection::All, "C1"},
    };
    const refreshtest::GeneratedDay day{kMarginDay, kPrevClose, kExpiry, QDate(2024, 6, 27)};
    const auto tables = [this] {
        QStringList all;
        for (const char* table : {"LIVEMARGIN1", "livemargin"})
            all << QStringLiteral("== %1").arg(QLatin1String(table))
                << testsupport::sortedRows(
                       db(), QStringLiteral("SELECT CLIENTCD, %1 FROM sysadm.%2")
                                 .arg(kFigures.join(QStringLiteral(", ")), QLatin1String(table)));
        return all;
    };
    const auto rowsOf = [](const QStringList& rows, const QString& client) {
        return rows.filter(QRegularExpression(QStringLiteral("^%1\\|").arg(client)));
    };
    // C1 trades and pays in, C2's positions closed (its trades and margins gone), C5 has nothing
    // left, NEW is a new client, the client without a code trades, PRO's limit moves, LIM's
    // limit goes and BIG's balance is too large to store. C4's limit moves too, but C4 is not named.
    const std::vector<ClientCode> changed = {"C1", "C2", "C5", "NEW", std::nullopt, "PRO", "LIM", "BIG"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        day.write(db(), static_cast<unsigned>(i + 31));
        params.scope = c.scope;
        params.optPl = QString::fromLatin1(c.optPl);
        params.optPlClient = QString::fromLatin1(c.optPlClient);
        params.calcOptionValue = c.calcOptionValue;
        params.accounts = c.accounts;
        params.clientCode = QString::fromLatin1(c.clientBox);
        ClientLiveMargin(db()).run(params);
        const QStringList before = tables();

        trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 24000, -25, 210});
        ledger("C1", 1234.56, 0);
        for (const char* table :
             {"fotrnmast WHERE CLIENTCODE", "symbolmargin WHERE CLIENTCD", "SYMBOLMARGIN_BEN WHERE CLIENTCD"})
            db().exec(QStringLiteral("DELETE FROM sysadm.%1 IN ('C2', 'C5')").arg(QLatin1String(table)));
        trade({"NEW", "NEW", "FUTIDXNIFTY29AUG2024", "FX", 0, 50, 23950});
        symbolMargin("NEW", "NIFTY", 41000.25, 3000.5);
        limit("NEW", 75000);
        trade({"", "C9", "FUTIDXNIFTY29AUG2024", "FX", 0, -25, 24100});
        db().exec(QStringLiteral("UPDATE sysadm.PARTYMST SET CLLIMIT = 123456.78 WHERE PAR_CODE = 'PRO'"));
        db().exec(QStringLiteral("DELETE FROM sysadm.PARTYMST WHERE PAR_CODE = 'LIM'"));
        ledger("BIG", 2e12, 0);
        limit("C4", 5000);

        monitor::LeftOutClients partialLeftOut;
        const monitor::ChangedClients some = monitor::ChangedClients::only(changed);
        ClientLiveMargin(db()).run(params, nullptr, &partialLeftOut, &some);
        const QStringList partial = tables();
        EXPECT_EQ(rowsOf(partial, QStringLiteral("C4")), rowsOf(before, QStringLiteral("C4")))
            << "a client not named stands as the last run left it";

        db().exec(QStringLiteral("DELETE FROM sysadm.PARTYMST WHERE PAR_CODE = 'C4' AND CLLIMIT = 5000"));
        monitor::LeftOutClients wholeLeftOut;
        ClientLiveMargin(db()).run(params, nullptr, &wholeLeftOut);
        EXPECT_EQ(refreshtest::lines(partial), refreshtest::lines(tables()));
        EXPECT_NE(refreshtest::lines(partial), refreshtest::lines(before));
        EXPECT_EQ(wholeLeftOut.codes(), *c.clientBox ? QStringList() : QStringList{QStringLiteral("BIG")});
        EXPECT_EQ(partialLeftOut.message(), wholeLeftOut.message());
    }
}

// The rows the live margin hands to the margin log's peaks are the rows sysadm.livemargin holds,
// figure for figure and, on PostgreSQL, to the column's scale: after a whole run every row, after
// a run of some clients those clients' rows alone.
TEST_P(ClientLiveMarginTest, TheRowsHandedToThePeaksAreThoseTheTableHolds) {
    using Figures = std::map<QString, std::array<Decimal, 3>>;
    const auto tableRows = [this](const monitor::ChangedClients& only) {
        Figures rows;
        db::RowReader r(
            db(), QStringLiteral("SELECT CLIENTCD, SPAN, MTMVALUE, OPT_PREM_MGN FROM sysadm.livemargin"));
        while (r.next()) {
            const std::optional<std::string_view> code = r.nullableText(0);
            if (!only.contains(code ? ClientCode(std::string(*code)) : ClientCode())) continue;
            rows[code ? QString::fromUtf8(code->data(), static_cast<qsizetype>(code->size())) : QString()] = {
                r.decimal(1), r.decimal(2), r.decimal(3)};
        }
        return rows;
    };
    const auto expectHandedAsHeld =
        [this](const std::optional<std::vector<monitor::LiveMarginFigures>>& handed, const Figures& held) {
            ASSERT_TRUE(handed.has_value());
            Figures rows;
            for (const monitor::LiveMarginFigures& f : *handed)
                rows[f.code] = {f.span, f.mtmValue, f.premiumMargin};
            ASSERT_EQ(rows.size(), held.size());
            const bool scaleShows = db().backend() == db::Backend::Postgres;
            for (const auto& [code, figures] : held) {
                SCOPED_TRACE(code.toStdString());
                ASSERT_TRUE(rows.count(code));
                for (std::size_t i = 0; i < figures.size(); ++i) {
                    EXPECT_EQ(rows[code][i], figures[i]) << "figure " << i;
                    if (scaleShows) {
                        EXPECT_EQ(rows[code][i].toString(), figures[i].toString()) << "figure " << i;
                    }
                }
            }
        };
    refreshtest::GeneratedDay{kMarginDay, kPrevClose, kExpiry, QDate(2024, 6, 27)}.write(db(), 41);
    params.calcOptionValue = true;
    // Option premiums of three and four decimals, which the columns hold to two.
    trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 24000, -25, 210.1234});
    std::optional<std::vector<monitor::LiveMarginFigures>> handed;
    ClientLiveMargin(db()).run(params, nullptr, nullptr, nullptr, &handed);
    const Figures whole = tableRows(monitor::ChangedClients());
    ASSERT_GT(whole.size(), 3u);
    expectHandedAsHeld(handed, whole);

    trade({"C1", "C1", "OPTIDXNIFTY29AUG2024", "CE", 24000, 50, 99.9995});
    trade({"NEW", "NEW", "FUTIDXNIFTY29AUG2024", "FX", 0, 50, 23950});
    symbolMargin("NEW", "NIFTY", 41000.25, 3000.5);
    const monitor::ChangedClients some = monitor::ChangedClients::only({"C1", "NEW", "C2"});
    ClientLiveMargin(db()).run(params, nullptr, nullptr, &some, &handed);
    const Figures partial = tableRows(some);
    ASSERT_TRUE(partial.count(QStringLiteral("NEW")));
    expectHandedAsHeld(handed, partial);
}

BRENIT_DATABASE_TEST_SUITE(ClientLiveMarginTest);

}  // namespace
