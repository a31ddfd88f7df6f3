/*
 * Runs up to three SQL repairs on sysadm.fodailyprice in one transaction, each a single statement
 * whose dates are bound through one helper. The order matters: zero futures of the business date
 * go first, so the later two statements, which read that day's futures, do not take a zero as a
 * price.
 */
#include "monitor/rates/pricerepairs.h"

#include "core/dates.h"
#include "core/db/transaction.h"

namespace monitor {

namespace {
// Text that is no date is bound as a null string, and since WDATE = NULL holds for no row, the
// statement then selects nothing instead of failing.
QVariant dateValue(const QString& text) {
    const QDate date = dates::fromText(text);
    return date.isValid() ? QVariant(date) : QVariant(QMetaType::fromType<QString>());
}
}  // namespace

void PriceRepairs::run(const QString& businessDate, const QString& previousCloseDate, bool repairOptionsToo,
                       PriceRepairForm form) {
    db::Transaction tx(db_);
    // Left in place, a zero future would price a put of strike 100 at 100 - 0 = 100.
    removeZeroFutures(businessDate);
    repairPreviousCloseFutures(businessDate, previousCloseDate);
    if (repairOptionsToo) repairOptions(businessDate, form);
    tx.commit();
}

int PriceRepairs::removeZeroFutures(const QString& businessDate) {
    return db_.exec(
        QStringLiteral(
            "DELETE FROM sysadm.fodailyprice WHERE CLOSPRICE = 0 AND SUBSTR(CONTNAME, 1, 3) = 'FUT'"
            " AND WDATE = :d"),
        {{QStringLiteral(":d"), dateValue(businessDate)}});
}

// The substr drops the first 6 and last 9 characters of the name, so a 20-character name is
// matched on characters 7 to 11. With no matching future MAX gives NULL, and the zero price
// becomes empty.
int PriceRepairs::repairPreviousCloseFutures(const QString& businessDate, const QString& previousCloseDate) {
    // Of several futures of the symbol expiring that day (the rate import leaves one) the
    // highest price is taken, so the statement gives one value on every database.
    return db_.exec(
        QStringLiteral(
            "UPDATE sysadm.fodailyprice AS F SET CLOSPRICE = ("
            " SELECT MAX(F1.CLOSPRICE) FROM sysadm.fodailyprice F1 WHERE SUBSTR(F1.CONTNAME, 1, 3) = 'FUT'"
            " AND F1.WDATE = :d"
            " AND substr(F1.CONTNAME, 7, length(F1.CONTNAME) - 15) = substr(F.CONTNAME, 7, "
            "length(F.CONTNAME) - 15)"
            " AND F1.EXPIRYDATE = :expiry)"
            " WHERE SUBSTR(F.CONTNAME, 1, 3) = 'FUT' AND F.WDATE = :p AND F.CLOSPRICE = 0"),
        {{QStringLiteral(":d"), dateValue(businessDate)},
         {QStringLiteral(":expiry"), dateValue(businessDate)},
         {QStringLiteral(":p"), dateValue(previousCloseDate)}});
}

// With strike 100 and future 90, a put gets 10 and a call keeps its price; at 110 the call gets 10
// and the put keeps its own.
int PriceRepairs::repairOptions(const QString& businessDate, PriceRepairForm form) {
    // Outside the Timer form an untraded option is repriced even when its price is not zero.
    const QString selection = form == PriceRepairForm::Timer
                                  ? QStringLiteral("(A.CLOSPRICE = 0)")
                                  : QStringLiteral("(A.CLOSPRICE = 0 OR A.VOLTRADEDTODAY = 0)");
    // Without a usable future price an option keeps a price it has; a zero price becomes empty.
    return db_.exec(
        QStringLiteral(
            "UPDATE sysadm.fodailyprice AS A SET CLOSPRICE = COALESCE(("
            " SELECT MAX(CASE A.OPTIONTYPE"
            "  WHEN 'PE' THEN CASE WHEN B.CLOSPRICE - A.STRIKEPRICE > 0 THEN A.CLOSPRICE"
            "                      ELSE A.STRIKEPRICE - B.CLOSPRICE END"
            "  WHEN 'CE' THEN CASE WHEN B.CLOSPRICE - A.STRIKEPRICE > 0 THEN B.CLOSPRICE - A.STRIKEPRICE"
            "                      ELSE A.CLOSPRICE END END)"
            " FROM sysadm.fodailyprice B WHERE B.WDATE = :d AND B.OPTIONTYPE = 'FX'"
            " AND substr(A.CONTNAME, 7, 40) = substr(B.CONTNAME, 7, 40)), NULLIF(A.CLOSPRICE, 0))"
            " WHERE A.WDATE = :d2 AND A.OPTIONTYPE IN ('CE', 'PE') AND ") +
            selection,
        {{QStringLiteral(":d"), dateValue(businessDate)}, {QStringLiteral(":d2"), dateValue(businessDate)}});
}

}  // namespace monitor
