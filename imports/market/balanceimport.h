#pragma once

#include <QDate>
#include <QIODevice>
#include <QString>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/db/database.h"
#include "imports/market/clientamountfile.h"

namespace core {
class Progress;
}  // namespace core

// The client balance import ("Financial Balance Opening File Import"): each client's opening
// ledger balance into sysadm.partytrn as one opening entry (TRN_TYPE 'O'; a positive balance a
// CREDIT, a negative one a DEBIT of its size), from a balance export or from the back office's
// own ledger over the back-office link. The live margin sets a client's ledger balance, the sum
// of credit less debit of its entries, against its margin.
//
// A file is read and checked whole before anything is written; then, in one transaction, the
// ledger is emptied (unless "Append Only") and the entries are written. A refusal or a failing
// statement leaves the ledger as it was.
namespace market::balances {

enum class Layout {
    Talwen,   // "code,amount[,...]": every line with an amount is written
    Norvath,  // "code|x|x|amount[|...]": a client that has a ledger entry is passed over
};

// The widest client code of the ledger.
constexpr int kClientWidth = 15;

using Balance = ClientAmount;
using BalanceFile = ClientAmountFile;

// Reads a balance file (readClientAmounts): the amount a number of at most two decimals.
BalanceFile readBalanceFile(QIODevice& device, Layout layout, core::Progress& progress);

struct FileRequest {
    QString fileName;
    QDate date;  // WDATE and VALUE_DATE of the entries
    Layout layout = Layout::Talwen;
    bool appendOnly = false;
};

// The file run. Messages: "Please Specify Date", "File Name Can't Blank" and "File Doesn't
// Exist" (Validate), a refusal
// naming the lines, "File Successfully Updated" (Message) on success; records: entries written.
// Progress gets "Deleting Previous Financial", then "Importing For Client " and the code.
core::Outcome importBalanceFile(db::Database& db, const FileRequest& request, core::Progress& progress);

struct LinkRequest {
    QDate businessDate;         // the entries' date, and the last ledger date counted
    bool includeMargin = true;  // count the back office's margin postings (SCRIPCD 'F&OMAR')
    QString ignoreClients;      // codes left out, separated by commas (each trimmed)
    bool appendOnly = false;
};

// The balances of the back office's ledger up to the business date, per client of the group
// 'Sundry Debtors/Creditors' whose balance is not 0, summed exactly, in client order.
std::vector<Balance> readLinkedBalances(db::Database& backOffice, const LinkRequest& request);

// The link run: the balances read from `backOffice`, then written as the file run writes them
// (every client; an appended run adds to the entries there). Refused without a business date,
// and when a balance is one a balance file could not bring (more than fourteen whole digits or
// two decimals), naming the client and the CREDIT or DEBIT it would be.
core::Outcome importLinkedBalances(db::Database& db, db::Database& backOffice, const LinkRequest& request,
                                   core::Progress& progress);

// The same over the named link profile of the settings file; a profile not set or a database
// that does not open is one message naming it, with nothing written.
core::Outcome importLinkedBalances(db::Database& db, const QString& settingsFile, const QString& profile,
                                   const LinkRequest& request, core::Progress& progress);

}  // namespace market::balances
