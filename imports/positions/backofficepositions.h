#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/database.h"
#include "imports/positions/positionstore.h"

// The back office's open positions, read on its own database (the link profile's connection):
// its trades and positions (SYSADM.FOTRNMAST), closing rates (SYSADM.FODAILYPRICE), member row
// (SYSADM.PARA) and client master (SYSADM.PARTYMST). Throws db::DbError.
namespace positions::backoffice {

// The codes of the "Ignore Clients" box: its text split at each ",", every code as typed
// (blanks kept); an empty code (a doubled or trailing comma) is no code.
QStringList ignoredClients(const QString& text);

// The latest date of the back office's closing rates; nothing when it has none.
std::optional<QDate> latestRateDate(db::Database& backOffice);

// The opening positions of the back office: one per client, contract and ORGCLIENTID whose trades
// net to a quantity other than 0, valued at the close of rateDate (0 where the contract has none;
// the latest price row where it has several):
//  - trades and positions of the business date and before, in contracts expiring on it or later;
//    the back office's carried-over rows ('BF', 'CF') and the clearing member's own code
//    (PARA.FOCMID) never count;
//  - the client is the client master's code (empty for a client it lacks, all such summed);
//  - ORGCLIENTID is the member's trading id (PARA.NSETRDID) for trades whose TMID is their
//    ORGCLIENTID (both empty counting as equal), else the client code;
//  - the clients named in `ignored` are left out.
// The positions are summed when it is made; their rows are made one at a time as they are
// passed on, so that a few hundred thousand of them are never held as rows together.
class OpenPositions {
public:
    OpenPositions(db::Database& backOffice, const QDate& businessDate, const QDate& rateDate,
                  const QStringList& ignored);
    ~OpenPositions();
    OpenPositions(const OpenPositions&) = delete;
    OpenPositions& operator=(const OpenPositions&) = delete;

    // Each row in turn; the row passed is valid during its call only.
    void forEachRow(const std::function<void(const ps03::OpeningRow&)>& each) const;

private:
    struct Summed;
    std::unique_ptr<Summed> summed_;
};

// What keeps the positions from being stored: each position whose figures an opening position
// may not have (positions::figures: the summed TRN_QTY, the STRIKEPRICE, the matched CLOSPRICE,
// the quantity at the close within a position's value) as one line naming its client, contract
// and field, the first core::ProblemList::kListed of them and then how many more. Empty when
// every position can be stored.
QString unstorable(const OpenPositions& positions);

// The rows of OpenPositions, all together.
std::vector<ps03::OpeningRow> openPositions(db::Database& backOffice, const QDate& businessDate,
                                            const QDate& rateDate, const QStringList& ignored);

}  // namespace positions::backoffice
