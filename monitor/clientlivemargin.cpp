#include "monitor/clientlivemargin.h"

#include <QHash>
#include <QStringList>

#include "core/db/transaction.h"

namespace {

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

// Parts of an open-contract row (column PART of the rows O below): futures, options of the
// member's own account, options of every other account, and options of an account that is
// neither (an empty member id compares with nothing), which count only for the option values.
enum Part { Futures = 1, OwnOptions = 2, OtherOptions = 3, NoAccountOptions = 4 };

// Figures of one trade row of O: its mark-to-market (SUM(qty x price) - SUM(qty x trade price)
// taken row by row; a row without a trade price counts its value alone) and its premium (paid
// negative, received positive; nothing for opening positions, status '13').
const QString kMtm = QStringLiteral("O.QC - COALESCE(O.QT, 0)");
const QString kPremium = QStringLiteral("CASE WHEN O.TRADESTATUS = '13' THEN 0 ELSE 0 - O.QT END");

QString partIn(const QList<int>& parts) {
    QStringList list;
    for (int part : parts) list << QString::number(part);
    return QStringLiteral("O.PART IN (%1)").arg(list.join(QStringLiteral(", ")));
}

// Builds the statement that fills SYSADM.LIVEMARGIN1: one branch per kind of figure, joined by
// UNION ALL and summed per client. Every value is bound; the options only choose the text.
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
    // so then neither keeps a row, as on the original database.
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
    // and times the trade price (QT), their part (above; empty outside the open contracts and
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
        const QString part =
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
                   " F.TRN_QTY * F.TRADEPRICE AS QT, %2 AS PART, %3 AS DAY"
                   " FROM sysadm.fotrnmast F%4 WHERE %5%6)")
                   .arg(price, part, day, join, where, clientLimit(QStringLiteral("F.CLIENTCODE")));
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

    // 3. SPAN and exposure per client less the benefit's parts.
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
    //     the options' part of it; OPT_OPEN_VAL the options' value at their current price;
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
        if (!optionMtm.isEmpty()) optionPl += QStringLiteral(" WHEN %1 THEN %2").arg(partIn(optionMtm), kMtm);
        if (!optionPremium.isEmpty())
            optionPl += QStringLiteral(" WHEN %1 THEN %2").arg(partIn(optionPremium), kPremium);
        optionPl += QStringLiteral(" END");
        const QString bought =
            QStringLiteral("SUM(CASE WHEN O.PART >= %1 AND O.TRN_QTY > 0 THEN O.QT END)").arg(OwnOptions);
        const QString sold =
            QStringLiteral("SUM(CASE WHEN O.PART >= %1 AND O.TRN_QTY < 0 THEN 0 - O.QT END)").arg(OwnOptions);
        const QString dayPremium = QStringLiteral(
            "0 - SUM(CASE WHEN O.DAY = 1 AND (O.TRADESTATUS <> '13' OR O.TRADESTATUS IS NULL)"
            " THEN O.QT END)");

        QStringList sums = {QStringLiteral("O.CLIENTCODE"),
                            QStringLiteral("COALESCE(%1, 0) AS SOLD").arg(sold)};
        QHash<QString, QString> named = {{QStringLiteral("SELLOPT"), QStringLiteral("SOLD")}};
        if (pl) {
            sums << QStringLiteral("COALESCE(SUM(CASE WHEN O.PART = %1 THEN %2 END), 0) AS FUT_PL")
                        .arg(Futures)
                        .arg(kMtm)
                 << QStringLiteral("COALESCE(SUM(%1), 0) AS OPT_PL").arg(optionPl)
                 << QStringLiteral("COALESCE(SUM(CASE WHEN %1 THEN O.QC END), 0) AS OPEN_VAL")
                        .arg(partIn({OwnOptions, OtherOptions}))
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
            exists << QStringLiteral("COUNT(CASE WHEN O.PART <= %1 THEN 1 END) > 0").arg(OtherOptions)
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
                " FROM O WHERE O.PART = %3"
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

}  // namespace

void ClientLiveMargin::run(const ClientLiveMarginParams& params) {
    db::Transaction tx(db_);
    LiveMarginStatement statement(params, db_.dialect());
    const QString insert = statement.build();
    db_.exec(db_.dialect().truncateSql(QStringLiteral("sysadm.LIVEMARGIN1")));
    db_.exec(insert, statement.binds());
    // sysadm.livemargin is emptied only once the new rows stand in SYSADM.LIVEMARGIN1; the copy
    // takes whole rows, the two tables having the same columns in the same order.
    db_.exec(db_.dialect().truncateSql(QStringLiteral("sysadm.LIVEMARGIN")));
    db_.exec(QStringLiteral("INSERT INTO sysadm.LIVEMARGIN SELECT * FROM sysadm.LIVEMARGIN1"));
    tx.commit();
}
