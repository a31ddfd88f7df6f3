#pragma once

#include <QDate>
#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// The commodity contract master import ("Contract Master Import"): the futures contracts of an
// exchange's contract file added to sysadm.cocontracts. Every line of the file is a contract,
// its fields separated by commas:
//  - NCDEX: field 1 instrument type, 2 symbol, 3 expiry date, 7 and 8 the multiplier's numerator
//    and denominator (COMULTIPLIER is their quotient), 9 price unit, 10 quantity, 11 delivery
//    lot, 12 delivery unit, 13 market lot, 14 introduction date (also the start date), 15
//    maturity date, 18 expiry flag, 19 market type, 20 to 23 open, high, low and close, 24
//    settlement price, 25 underlying price, 27 underlying commodity, 28 underlying series;
//  - MCX: only lines whose field 0 is "FUTCOM": field 4 symbol, 9 expiry (ddMONyyyy), 12 price
//    unit, 13 quantity unit (also the quantity when it is a number), 18 lot; multiplier 1.
// A contract whose name (instrument type, symbol and expiry as DDMONYYYY, in capitals) the
// exchange already has, or that expires on or before the business date, is passed over.
//
// The file is read and checked whole first: a line too short, a figure or date that does not
// read, a zero denominator or a text wider than its column is refused with its line and field,
// and nothing is added. The contracts are then added in one transaction.
namespace market::commodity {

enum class Exchange { Ncdex, Mcx };

struct ContractRequest {
    Exchange exchange = Exchange::Ncdex;
    QDate businessDate;
    QString fileName;
};

// Outcome: the count of contracts added (0 included) and "File Successfully Imported", or the
// refusal.
core::Outcome importContracts(db::Database& db, const ContractRequest& request, core::Progress& progress);

}  // namespace market::commodity
