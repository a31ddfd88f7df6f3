#pragma once

#include <QDate>
#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The back office's commodity contract table sysadm.cocontracts, as the contract master import
// adds to it: a contract is known by its name and exchange.
namespace market::commodity {

// One contract as stored. Optional figures and dates are NULL (Decimal::null(), an invalid date).
struct CommodityContract {
    QString instrumentType;
    QString symbol;
    QDate expiry;
    QString name;  // CONTNAME, in capitals
    core::Decimal multiplierNumerator = core::Decimal::null();
    core::Decimal multiplierDenominator = core::Decimal::null();
    QString priceUnit;
    core::Decimal quantity = core::Decimal::null();
    core::Decimal deliveryLot = core::Decimal::null();
    QString deliveryUnit;
    core::Decimal marketLot = core::Decimal::null();
    QDate introduced;
    QDate matures;
    QString expiryFlag;
    QString marketType;
    core::Decimal openPrice = core::Decimal::null();
    core::Decimal highPrice = core::Decimal::null();
    core::Decimal lowPrice = core::Decimal::null();
    core::Decimal closePrice = core::Decimal::null();
    QString underlyingCommodity;
    QString underlyingSeries;
    QString exchange;
    core::Decimal multiplier = core::Decimal::null();  // COMULTIPLIER
    QDate startDate;
    core::Decimal settlementPrice = core::Decimal::null();
    core::Decimal underlyingPrice = core::Decimal::null();
};

// Widths of the text columns a contract fills.
struct ContractWidths {
    static constexpr int kInstrumentType = 10;
    static constexpr int kSymbol = 20;
    static constexpr int kName = 50;
    static constexpr int kUnit = 20;
    static constexpr int kExpiryFlag = 5;
    static constexpr int kMarketType = 10;
    static constexpr int kUnderlying = 50;
};

class CommodityContractStore {
public:
    explicit CommodityContractStore(db::Database& db) : db_(db) {}

    // True when the exchange has a contract of that name (compared as stored). Throws db::DbError.
    bool exists(const QString& name, const QString& exchange);
    // Adds the contract. Throws db::DbError.
    void insert(const CommodityContract& contract);

private:
    db::Database& db_;
};

}  // namespace market::commodity
