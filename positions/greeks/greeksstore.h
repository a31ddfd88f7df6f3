#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"

// The SQL of the Greeks table rebuild: the traded contracts of sysadm.fotrnmast, the closing
// prices of sysadm.fodailyprice, the cash closes of sysadm.ratefile, PCLOSDATE of the settings
// row, and SYSADM.GREEKS itself. Every function runs inside the caller's transaction and throws
// db::DbError.
namespace positions::greeks {

// A distinct contract of the trade table.
struct TradedContract {
    QString instrumentType;
    QString symbol;
    QDate expiry;
    core::Decimal strike = core::Decimal::null();
    QString optionType;
};

// One closing price row as it is read: the texts are the row's bytes (empty for NULL), valid
// only while the row is handed over.
struct PriceRow {
    QDate day;
    std::string_view contractName;
    QDate expiry;
    core::Decimal strike = core::Decimal::null();
    std::string_view optionType;
    core::Decimal close = core::Decimal::null();
};

// One row of SYSADM.GREEKS; NULL figures are NULL.
struct GreeksRow {
    QString instrumentType;
    QString symbol;
    QDate expiry;
    core::Decimal strike = core::Decimal::null();
    QString optionType;
    core::Decimal rate = core::Decimal::null();
    core::Decimal futureRate = core::Decimal::null();
    core::Decimal sigma = core::Decimal::null();
    core::Decimal delta = core::Decimal::null();
    core::Decimal gamma = core::Decimal::null();
    core::Decimal theta = core::Decimal::null();
    core::Decimal vega = core::Decimal::null();
};

class GreeksStore {
public:
    explicit GreeksStore(db::Database& db) : db_(db) {}

    // PCLOSDATE of the settings row; nothing when the row or the date is missing.
    std::optional<QDate> previousClosingDate();
    // The distinct contracts of every trade and position row (any date, any status) that expire
    // on or after `from`: futures and options of every option type.
    std::vector<TradedContract> contractsExpiringFrom(const QDate& from);
    // Hands each closing price row of the given days to `take` as it is read (an invalid day is
    // passed over): a day's prices are many, and the caller keeps only what it looks up.
    void prices(const QDate& day, const QDate& otherDay, const std::function<void(const PriceRow&)>& take);
    // The cash-market close of each symbol (a NULL close as 0); of several rows of one symbol
    // the highest.
    QHash<QString, core::Decimal> cashCloses();
    // SYSADM.GREEKS holds the rows `next` gives and no others: each call fills the row it is
    // given (reused from call to call) and answers true, or false after the last. The count of
    // rows written.
    qint64 replace(const std::function<bool(GreeksRow&)>& next);

private:
    db::Database& db_;
};

}  // namespace positions::greeks
