/*
 * Looks up and adds rows of sysadm.cocontracts through parameterised queries on the database
 * handed to the store. A lookup counts any row that comes back as a match. An insert turns the
 * contract's dates and figures into variants that can carry NULL and binds them by name. The two
 * calls are independent: inserting does no lookup first, so a caller that must not add a contract
 * twice has to ask for its existence beforehand.
 */
#include "imports/market/commoditycontractstore.h"

#include "core/base/decimalvariant.h"
#include "core/db/query.h"

namespace market::commodity {

namespace {

// An invalid QDate wrapped directly in a QVariant is, in Qt 6, not a null variant. The typed empty
// variant is null and still says that the column is a date.
QVariant dateValue(const QDate& date) {
    return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
}

}  // namespace

// The answer is whether the query yields a first row. Name and exchange are bound as given, with
// no change of case, so the caller passes the name in capitals, as it is stored.
bool CommodityContractStore::exists(const QString& name, const QString& exchange) {
    db::Query q(db_, QStringLiteral("select CONTNAME from sysadm.cocontracts where CONTNAME = :name and "
                                    "EXCHANGE = :exchange"));
    q.bind(QStringLiteral(":name"), name).bind(QStringLiteral(":exchange"), exchange).exec();
    return q.next();
}

// Texts are bound at whatever length they have. The limits in ContractWidths are not applied here,
// so a caller checks them before the call.
void CommodityContractStore::insert(const CommodityContract& c) {
    // The statement has 27 columns but 26 placeholders, because OPTIONTYPE is the literal 'FF'. A
    // new column needs its name, its placeholder in the same position and a binding below.
    db::Query q(db_, QStringLiteral(
                         "insert into sysadm.cocontracts (INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, CONTNAME, "
                         "OPTIONTYPE, MULTINUM, MULTIDENO, PRICEUNIT, QTY, DELVLOT, DELVUNIT, MKTLOT, "
                         "CONTINTRODATE, CONTMATDATE, CONTEXPFLAG, MKTTYPE, CONTOPENPRICE, CONTHIGHPRICE, "
                         "CONTLOWPRICE, CONTCLOSPRICE, CONTUNDERCOMMODITY, CONTUNDERSERIES, EXCHANGE, "
                         "COMULTIPLIER, STARTDATE, CONTSETTLEPRICE, CONTUNDERPRICE) values (:instrument, "
                         ":symbol, :expiry, :name, 'FF', :multinum, :multideno, :priceunit, :qty, :delvlot, "
                         ":delvunit, :mktlot, :intro, :maturity, :expflag, :mkttype, :open, :high, :low, "
                         ":close, :undercommodity, :underseries, :exchange, :multiplier, :start, :settle, "
                         ":underprice)"));
    const auto number = [](const core::Decimal& value) { return core::decimalVariant(value); };
    q.bind({{QStringLiteral(":instrument"), c.instrumentType},
            {QStringLiteral(":symbol"), c.symbol},
            {QStringLiteral(":expiry"), dateValue(c.expiry)},
            {QStringLiteral(":name"), c.name},
            {QStringLiteral(":multinum"), number(c.multiplierNumerator)},
            {QStringLiteral(":multideno"), number(c.multiplierDenominator)},
            {QStringLiteral(":priceunit"), c.priceUnit},
            {QStringLiteral(":qty"), number(c.quantity)},
            {QStringLiteral(":delvlot"), number(c.deliveryLot)},
            {QStringLiteral(":delvunit"), c.deliveryUnit},
            {QStringLiteral(":mktlot"), number(c.marketLot)},
            {QStringLiteral(":intro"), dateValue(c.introduced)},
            {QStringLiteral(":maturity"), dateValue(c.matures)},
            {QStringLiteral(":expflag"), c.expiryFlag},
            {QStringLiteral(":mkttype"), c.marketType},
            {QStringLiteral(":open"), number(c.openPrice)},
            {QStringLiteral(":high"), number(c.highPrice)},
            {QStringLiteral(":low"), number(c.lowPrice)},
            {QStringLiteral(":close"), number(c.closePrice)},
            {QStringLiteral(":undercommodity"), c.underlyingCommodity},
            {QStringLiteral(":underseries"), c.underlyingSeries},
            {QStringLiteral(":exchange"), c.exchange},
            {QStringLiteral(":multiplier"), number(c.multiplier)},
            {QStringLiteral(":start"), dateValue(c.startDate)},
            {QStringLiteral(":settle"), number(c.settlementPrice)},
            {QStringLiteral(":underprice"), number(c.underlyingPrice)}})
        .exec();
}

}  // namespace market::commodity
