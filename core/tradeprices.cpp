#include "core/tradeprices.h"

#include "core/db/query.h"

namespace core {

qint64 addPriceRowsFromTrades(db::Database& db) {
    db::Query q(db,
                QStringLiteral(
                    "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE,"
                    " OPTIONTYPE, CODE)"
                    " SELECT Y.TRADE_DATE, Y.SECURITYNAME, COALESCE(Y.STRIKEPRICE, 0), Y.TRADEPRICE,"
                    " Y.EXPIRYDATE, Y.OPTIONTYPE, Z.TOKEN"
                    " FROM (SELECT MAX(A.ROW_ID) AS RWID FROM sysadm.fotrnmast A"
                    " GROUP BY A.TRADE_DATE, A.SECURITYNAME, COALESCE(A.STRIKEPRICE, 0), A.EXPIRYDATE,"
                    " A.OPTIONTYPE) X"
                    " JOIN sysadm.fotrnmast Y ON Y.ROW_ID = X.RWID"
                    " JOIN sysadm.FO_TOKENS Z ON Z.CONT_NAME = Y.SECURITYNAME"
                    " AND COALESCE(Z.STRIKEPRICE, 0) = COALESCE(Y.STRIKEPRICE, 0)"
                    " AND COALESCE(Z.OPTIONTYPE, 'FX') = COALESCE(Y.OPTIONTYPE, 'FX')"
                    " WHERE NOT EXISTS (SELECT 1 FROM sysadm.fodailyprice P WHERE P.CONTNAME = Y.SECURITYNAME"
                    " AND COALESCE(P.STRIKEPRICE, 0) = COALESCE(Y.STRIKEPRICE, 0)"
                    " AND COALESCE(P.OPTIONTYPE, 'FX') = COALESCE(Y.OPTIONTYPE, 'FX'))"));
    q.exec();
    return q.rowsAffected();
}

}  // namespace core
