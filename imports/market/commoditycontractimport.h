#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "imports/market/commoditycontractstore.h"

class QIODevice;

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
// exchange already has, or that expires on or before the business date, is passed over; one
// that expires later than core::lastExpiry() of the business date refuses the file.
//
// The file is read and checked whole first: a line too short, a figure or date that does not
// read, a zero denominator, a text wider than its column, or an empty symbol or instrument type
// is refused with its line and field, and nothing is added. Texts are kept without the blanks
// around them; the symbol also without any other space (a no-break space among them), as the
// contract's name is made. The contracts are then added in one transaction.
namespace market::commodity {

enum class Exchange { Ncdex, Mcx };

struct ContractRequest {
    Exchange exchange = Exchange::Ncdex;
    QDate businessDate;
    QString fileName;
};

// The contracts of a contract file as the import reads them, before any is added.
struct ContractRead {
    std::vector<CommodityContract> contracts;  // in file order; none when the file is refused
    QString error;                             // the refusal, naming the line and field
};

// Reads the file's bytes from a device the caller keeps open (the import reads the file at its
// path the same way), for an import on `businessDate`.
ContractRead readContracts(QIODevice& file, Exchange exchange, const QDate& businessDate);

// Outcome: the count of contracts added (0 included) and "File Successfully Imported", or the
// refusal.
core::Outcome importContracts(db::Database& db, const ContractRequest& request, core::Progress& progress);

}  // namespace market::commodity
