#pragma once

#include <QDate>
#include <QIODevice>
#include <QString>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// The holding value import ("Stock File Import"): one value per client in sysadm.holding, the
// value of its securities holding that the live grid shows beside its margin (joined one row
// per client). The values come from a file (client, value) or are worked out from the back
// office's demat ledger and the closing or clearing rates of the day's settlements, over the
// back-office link. Each run replaces the table in one transaction; a refusal or a failure
// leaves it as it was. Money is exact: quantities, rates and values are decimals, and a valued
// rate is rounded half away from zero, as the database rounds.
namespace market::holdings {

// The widest client code of the table, and its NUMBER(14,2) value.
constexpr int kClientWidth = 15;

struct Holding {
    QString client;
    core::Decimal value;
};

// A holding file read and checked: one holding per client (a client listed twice gets the sum
// of its lines), in the order the clients first come; or what is wrong with it.
struct HoldingFile {
    std::vector<Holding> holdings;
    qint64 lines = 0;
    QString problems;
    bool cancelled = false;
};

// Reads "code,value[,...]" lines: blank lines are passed over; a line without a client code, or
// without a value that is a number of at most two decimals, is a problem, and so is a client
// whose summed value does not fit the column.
HoldingFile readHoldingFile(QIODevice& device, core::Progress& progress);

// The file run. Messages: "File Name Can't Blank", "File Doesn't Exist" (Validate), a refusal
// naming the lines, "File Successfully Updated" (Message); records: the clients written.
core::Outcome importHoldingFile(db::Database& db, const QString& fileName, core::Progress& progress);

// Which demat ledger the back office keeps.
enum class Ledger {
    Client,  // client CLIENTCD, TRXTYPE 'C', quantity credit less debit
    Darv,    // "BO Darv": client CLIENTTO, TRXTYPE 'M', quantity debit less credit, at RATE_VAR %
};

// The holdings of the back office on a date: per client (its short name when it has one) the
// sum over its scrips of quantity times rate, where the rate is the closing rate of the date's
// NN settlement, else the clearing rate of its BR settlement, else 0. In the "BO Darv" ledger a
// rate counts at its RATE_VAR percentage (the closing rate's, else the clearing rate's, else
// 100), rounded to paise per unit before the quantity. A scrip whose quantity nets to 0 counts
// nothing, and a client whose every scrip nets to 0 has no holding. In client order.
std::vector<Holding> valueHoldings(db::Database& backOffice, const QDate& date, Ledger ledger);

// The link run. An invalid date is refused ("Please Specify Date"). A failure shows
// "Stock Import : " and its reason, titled "Error at Line : " and how far the run came (1
// reading the settlements, 2 valuing, 3 writing), then "Error During Stock File Import".
core::Outcome importLinkedHoldings(db::Database& db, db::Database& backOffice, const QDate& date,
                                   Ledger ledger, core::Progress& progress);
// The same over the named link profile of the settings file.
core::Outcome importLinkedHoldings(db::Database& db, const QString& settingsFile, const QString& profile,
                                   const QDate& date, Ledger ledger, core::Progress& progress);

}  // namespace market::holdings
