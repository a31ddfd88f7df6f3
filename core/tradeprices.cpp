#include "core/tradeprices.h"

#include "core/db/query.h"

namespace core {

qint64 addPriceRowsFromTrades(db::Database& db) {
    // The token list and the priced contracts are each gathered once (MATERIALIZED), so the
    // trades' groups are matched against them by lookup on both backends (SQLite indexes them
    // itself) rather than each group scanning both tables.
    db::Query q(db,
                QStringLiteral(
                    "WITH Z AS MATERIALIZED (SELECT TOKEN, CONT_NAME, COALESCE(STRIKEPRICE, 0) AS S,"
                    " COALESCE(OPTIONTYPE, 'FX') AS T FROM sysadm.FO_TOKENS),"
                    " P AS MATERIALIZED (SELECT DISTINCT CONTNAME, COALESCE(STRIKEPRICE, 0) AS S,"
                    " COALESCE(OPTIONTYPE, 'FX') AS T FROM sysadm.fodailyprice)"
                    " INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE,"
                    " OPTIONTYPE, CODE)"
                    " SELECT Y.TRADE_DATE, Y.SECURITYNAME, COALESCE(Y.STRIKEPRICE, 0), Y.TRADEPRICE,"
                    " Y.EXPIRYDATE, Y.OPTIONTYPE, Z.TOKEN"
                    " FROM (SELECT MAX(A.ROW_ID) AS RWID FROM sysadm.fotrnmast A"
                    " GROUP BY A.TRADE_DATE, A.SECURITYNAME, COALESCE(A.STRIKEPRICE, 0), A.EXPIRYDATE,"
                    " A.OPTIONTYPE) X"
                    " JOIN sysadm.fotrnmast Y ON Y.ROW_ID = X.RWID"
                    " JOIN Z ON Z.CONT_NAME = Y.SECURITYNAME AND Z.S = COALESCE(Y.STRIKEPRICE, 0)"
                    " AND Z.T = COALESCE(Y.OPTIONTYPE, 'FX')"
                    " LEFT JOIN P ON P.CONTNAME = Y.SECURITYNAME AND P.S = COALESCE(Y.STRIKEPRICE, 0)"
                    " AND P.T = COALESCE(Y.OPTIONTYPE, 'FX')"
                    " WHERE P.CONTNAME IS NULL"));
    q.exec();
    return q.rowsAffected();
}

}  // namespace core
