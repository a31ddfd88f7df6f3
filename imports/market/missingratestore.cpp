/*
 * Runs the queries behind the two listings and the statements that change a contract's price rows.
 * Both listings return the same four columns in the same order, so one reader turns either into
 * contract rates. A contract is matched by name, option type and strike; the update and the delete
 * compare them so that a null option type or strike still finds its row. No transaction is opened
 * here: a caller that needs several statements to stand or fall together holds it.
 */
#include "imports/market/missingratestore.h"

#include "core/db/dialect.h"
#include "core/db/query.h"

namespace market {

namespace {

// The statements spell this placeholder out in their text, so the two must change together.
const QString kDay = QStringLiteral(":day");
// The previous closing date, as each statement reads it.
const QString kPreviousDay = QStringLiteral("(SELECT MAX(PCLOSDATE) FROM sysadm.parameter)");

// Expects name, option type, strike and rate as columns 0 to 3, which is also the member order of
// ContractRate.
std::vector<ContractRate> readRates(db::Query& q) {
    std::vector<ContractRate> rows;
    while (q.next()) rows.push_back({q.text(0), q.text(1), q.decimal(2), q.decimal(3)});
    return rows;
}

}  // namespace

// EXCEPT returns distinct rows and treats nulls as equal, so a contract traded 50 times is listed
// once and a null option type pairs with a null one. The strike is coalesced in all three parts,
// or a null would not cancel a 0. A contract priced 0 on the day but 12.50 on the previous closing
// date is taken out by the second EXCEPT.
std::vector<ContractRate> MissingRateStore::missingRates(const QDate& day) {
    db::Query q(db_,
                QStringLiteral("SELECT M.SECURITYNAME, M.OPTIONTYPE, M.STRIKE, 0 FROM ("
                               "SELECT SECURITYNAME, OPTIONTYPE, COALESCE(STRIKEPRICE, 0) AS STRIKE"
                               " FROM sysadm.fotrnmast WHERE TRADE_DATE = :day"
                               " EXCEPT SELECT CONTNAME, OPTIONTYPE, COALESCE(STRIKEPRICE, 0)"
                               " FROM sysadm.fodailyprice WHERE WDATE = :day AND COALESCE(CLOSPRICE, 0) <> 0"
                               " EXCEPT SELECT CONTNAME, OPTIONTYPE, COALESCE(STRIKEPRICE, 0)"
                               " FROM sysadm.fodailyprice WHERE WDATE = %1 AND COALESCE(CLOSPRICE, 0) <> 0"
                               ") M")
                    .arg(kPreviousDay));
    q.exactNumbers().bind(kDay, day).exec();
    return readRates(q);
}

// The repeats are counted on the previous closing date, but the rows listed are those of the day.
// EXISTS keeps a day's row from being multiplied: three rows on the previous date still list it
// once. Without a closing date in the parameter table the comparison is with null, and nothing is
// listed.
std::vector<ContractRate> MissingRateStore::doubleRates(const QDate& day) {
    db::Query q(
        db_, QStringLiteral("SELECT P.CONTNAME, P.OPTIONTYPE, P.STRIKEPRICE, P.CLOSPRICE"
                            " FROM sysadm.fodailyprice P WHERE P.WDATE = :day AND EXISTS ("
                            "SELECT 1 FROM (SELECT CONTNAME, OPTIONTYPE, COALESCE(STRIKEPRICE, 0) AS STRIKE"
                            " FROM sysadm.fodailyprice WHERE WDATE = %1"
                            " GROUP BY CONTNAME, OPTIONTYPE, COALESCE(STRIKEPRICE, 0) HAVING COUNT(*) > 1) G"
                            " WHERE G.CONTNAME = P.CONTNAME AND G.STRIKE = P.STRIKEPRICE"
                            " AND G.OPTIONTYPE = P.OPTIONTYPE)")
                 .arg(kPreviousDay));
    q.exactNumbers().bind(kDay, day).exec();
    return readRates(q);
}

// A plain equals is not true for two nulls, hence the dialect's own comparison for the option
// type. A blank strike cell arrives as 0 and finds rows stored with 0 or null.
// MissingRates::save() relies on the count to decide whether to insert.
int MissingRateStore::updateRate(const QDate& day, const ContractRate& rate) {
    return db_.exec(
        QStringLiteral("UPDATE sysadm.fodailyprice SET CLOSPRICE = :rate WHERE WDATE = :day"
                       " AND CONTNAME = :name AND %1 AND COALESCE(STRIKEPRICE, 0) = :strike")
            .arg(db_.dialect().notDistinct(QStringLiteral("OPTIONTYPE"), QStringLiteral(":type"))),
        {{kDay, day},
         {QStringLiteral(":rate"), QVariant::fromValue(rate.rate)},
         {QStringLiteral(":name"), rate.contractName},
         {QStringLiteral(":type"), rate.optionType},
         {QStringLiteral(":strike"), QVariant::fromValue(rate.strike)}});
}

// Does not look for an existing row, so call it only after updateRate() has returned 0; otherwise
// the contract gets a second price row for the day.
void MissingRateStore::insertRate(const QDate& day, const ContractRate& rate, const QDate& expiry) {
    db_.exec(QStringLiteral(
                 "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, OPTIONTYPE, STRIKEPRICE, EXPIRYDATE,"
                 " CLOSPRICE) VALUES (:day, :name, :type, :strike, :expiry, :rate)"),
             {{kDay, day},
              {QStringLiteral(":name"), rate.contractName},
              {QStringLiteral(":type"), rate.optionType},
              {QStringLiteral(":strike"), QVariant::fromValue(rate.strike)},
              {QStringLiteral(":expiry"), expiry},
              {QStringLiteral(":rate"), QVariant::fromValue(rate.rate)}});
}

// Matches the key as updateRate() does and the price as well, so two rows of a contract both
// priced 100 go together and the count is 2.
int MissingRateStore::deleteRate(const QDate& day, const ContractRate& rate) {
    return db_.exec(
        QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE WDATE = :day AND CONTNAME = :name"
                       " AND COALESCE(STRIKEPRICE, 0) = :strike AND %1 AND CLOSPRICE = :rate")
            .arg(db_.dialect().notDistinct(QStringLiteral("OPTIONTYPE"), QStringLiteral(":type"))),
        {{kDay, day},
         {QStringLiteral(":name"), rate.contractName},
         {QStringLiteral(":strike"), QVariant::fromValue(rate.strike)},
         {QStringLiteral(":type"), rate.optionType},
         {QStringLiteral(":rate"), QVariant::fromValue(rate.rate)}});
}

}  // namespace market
