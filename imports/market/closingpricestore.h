#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/decimal.h"
#include "core/daypricerows.h"
#include "core/db/database.h"
#include "imports/market/closingprice.h"

// The SQL of the closing-price import: sysadm.fodailyprice, sysadm.fosymbolclosprice, the
// staging table sysadm.CN_Loader, sysadm.CONTRACTS, SYSADM.FOMTMPER and the closing date of
// sysadm.parameter. Every function runs inside the caller's transaction and throws db::DbError.
namespace market::closingprice {

// One closing price of the CN F&O file, ready for sysadm.fodailyprice.
struct PriceRow {
    QString contractName;  // instrument type + symbol + DDMONYYYY
    QDate expiry;
    core::Decimal strike = core::Decimal::null();
    QString optionType;  // 'CE', 'PE' or 'FX'
    core::Decimal close;
    core::Decimal lot = core::Decimal::null();
};

struct CashPriceRow;
struct OpenInterestRow;

// The traded contracts and open interest a price row gets.
struct OpenInterestUpdate {
    qint64 rowId = 0;
    core::Decimal contracts;
    core::Decimal openInterest;
};

// The expiry texts of the staged lines with the day each names: the staged lines are moved
// with these, so every text must have a day.
using StagedExpiries = QList<std::pair<QString, QDate>>;

// The near month's expiries: those whose month is the month of the earliest expiry (counting
// only expiries on or after `onOrAfter` when given), whatever their year. Empty when there is
// no such earliest expiry.
QList<QDate> nearMonthExpiries(const QList<QDate>& expiries, const std::optional<QDate>& onOrAfter);

// The exposure-margin percentage (MTMVALPER) of an underlying the bulk load adds to
// SYSADM.FOMTMPER.
inline constexpr int kNewUnderlyingPercent = 10;

class ClosingPriceStore {
public:
    explicit ClosingPriceStore(db::Database& db) : db_(db) {}

    // Deletes the date's rows that a file of this type replaces: every price of the date for the
    // CN and MD F&O files, the date's futures prices for the PS03 file, the date's cash closes
    // for the CN cash file. Returns the rows deleted.
    int deleteDay(FileType type, const QDate& day);
    // Whether the date has any price row.
    bool hasPrices(const QDate& day);
    // PCLOSDATE of the settings row.
    void setPreviousClosingDate(const QDate& day);

    // Writes one closing price (FLAG 'C') per row, dated `day`.
    void insertPrices(const QDate& day, const std::vector<PriceRow>& rows);
    // Writes one futures settlement price per row, dated `day`, with strike 0 and neither option
    // type nor FLAG.
    void insertSettlementPrices(const QDate& day, const std::vector<PriceRow>& rows);
    // The cash closes of the date, one row per symbol; sysadm.fosymbolclosprice is made when the
    // database lacks it.
    void insertCashPrices(const QDate& day, const std::vector<CashPriceRow>& rows);
    // Every price row of the date, with its key.
    std::vector<core::DayPriceRow> dayPrices(const QDate& day);
    // CONTRACTS and OPEN_INT of the rows named.
    void setOpenInterest(const std::vector<OpenInterestUpdate>& updates);
    // New price rows of the date from the bhavcopy: its closing price, FLAG 'C', the traded
    // contracts and the open interest.
    void insertOpenInterestRows(const QDate& day, const std::vector<OpenInterestRow>& rows);
    // The distinct expiries of the date's price rows.
    QList<QDate> expiries(const QDate& day);

    // The near month's lot sizes of the date's price rows reach SYSADM.FOMTMPER: every row of an
    // underlying there takes its lot size, and, with `addNew`, an underlying without a row gets
    // one with MTMVALPER kNewUnderlyingPercent. The underlying is the symbol in the contract name. An
    // underlying priced with several lot sizes in the near month takes the lot size of its earliest
    // near-month expiry, the largest when that expiry has several. Returns the underlyings
    // added (none without `addNew`).
    int setNearMonthLotSizes(const QDate& day, const QList<QDate>& nearMonth, bool addNew);

    // --- the staging table sysadm.CN_Loader, filled by the loader
    // The distinct texts of a staged column (NULL as an empty text).
    QStringList stagedTexts(const QString& column);
    // Every staged line becomes a closing price of `day` (FLAG 'C', 'FF' as 'FX'), a zero price
    // too.
    void movePrices(const QDate& day, const StagedExpiries& expiries);
    // The staged contracts (instrument type, symbol and expiry) reach sysadm.CONTRACTS: a row for
    // each contract name it lacks, and the lot size set on every row of each. A contract staged
    // with several lot sizes takes the largest. Returns the number of contract names.
    qint64 storeContracts(const StagedExpiries& expiries);

private:
    db::Database& db_;
};

}  // namespace market::closingprice
