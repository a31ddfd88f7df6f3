#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "monitor/refresh/changedclients.h"

namespace span {
struct Position;  // margin/span/livemargin.h
}

namespace monitor {

class LeftOutClients;  // monitor/refresh/leftoutclients.h

struct CrossMarginBenefitParams {
    // The site's client codes that get the benefit; no other client, and no pseudo-client
    // ("*#...#*"), ever gets one.
    QStringList eligibleClients;
};

// The index baskets of the benefit, in the order they are granted.
enum class Basket { BankNifty, Nifty };

// What the benefit reads besides the positions: the baskets (sysadm.crossmargin), their futures'
// prices and worst scenarios (system.repcat$_param_file) and exposure percentages
// (sysadm.FOMTMPER). Defined in crossmarginbenefit.cpp.
struct BasketInputs;

// The basket inputs as a committed refresh's benefit read them, for the refreshes that follow: a
// run that computes only some clients again is one in which none of those tables changed since
// the last committed run (KeptRefreshInputs watches them), so it takes them from here without
// reading. What a run reads stays pending; commit(), after the refresh's transaction has
// committed, keeps it. A run that computes everyone reads again and replaces what is kept (with
// nothing, when it computed no client). Used on the refresh's connection and thread only.
class KeptBasketInputs {
public:
    KeptBasketInputs();
    ~KeptBasketInputs();
    KeptBasketInputs(const KeptBasketInputs&) = delete;
    KeptBasketInputs& operator=(const KeptBasketInputs&) = delete;

    void commit();
    void clear();
    // How many runs read the tables, and how many took the inputs kept instead.
    int loads() const { return loads_; }
    int reuses() const { return reuses_; }

private:
    friend class CrossMarginBenefit;
    std::shared_ptr<const BasketInputs> kept_;
    std::shared_ptr<const BasketInputs> pending_;
    bool replacing_ = false;  // commit() replaces what is kept with `pending_`
    int loads_ = 0;
    int reuses_ = 0;
};

// The refresh step between the SPAN stage and the client live margin. For each eligible client
// and each expiry in which it holds open positions (SYSADM.MARGIN_TRN), it counts how many whole
// units of the BANKNIFTY basket, then of the NIFTY basket on the quantities BANKNIFTY left, the
// client's futures in the constituents (sysadm.crossmargin) make up, and grants for them 75 % of
// the worst-scenario loss and of the exposure margin of those futures. The rows go to
// SYSADM.SYMBOLMARGIN_BEN, which each run rebuilds from nothing (for the clients it computes
// again), so a refresh gives the same benefit whatever ran before it and the rows of a closed
// hedge are gone.
//
// The eligible clients' positions and the baskets' risk parameters are read once; the rows are
// written together at the end. Quantities, units, prices, the worst scenario, percentages and
// the benefits are exact decimals, as the database's NUMBER computes them; the table's columns
// round what is written to their scale (half away from zero). Runs inside the caller's
// transaction (a savepoint of its own guards its statements); the caller writes the timing rows
// around it.
class CrossMarginBenefit {
public:
    explicit CrossMarginBenefit(db::Database& db);
    ~CrossMarginBenefit();

    // The clients in `leftOut` get no rows; nor does a client with a figure that the table
    // cannot hold (or beyond 38 digits), which is recorded there (when given). With `changed`
    // naming some clients, only those of them that are eligible are computed and get their rows
    // replaced; every other client's rows stand (a client's benefit depends on nothing of
    // another's). `positions`, when given, are the rows of SYSADM.MARGIN_TRN of at least the
    // clients computed, which it then does not read. With `kept`, a run naming some clients
    // takes the basket inputs kept there (reading them when none are), and every run leaves what
    // it read pending there.
    void run(const CrossMarginBenefitParams& params, LeftOutClients* leftOut = nullptr,
             const ChangedClients* changed = nullptr, const std::vector<span::Position>* positions = nullptr,
             KeptBasketInputs* kept = nullptr);

    // Whole basket units one constituent's position makes: the exact quotient quantity / units
    // rounded half away from zero (the database's ROUND); for BANKNIFTY a sold position counts
    // towards zero instead (CEIL: 1.5 gives 2, -1.5 gives -1). A missing position (NULL), or a
    // constituent without units, makes 0.
    static core::Decimal basketUnits(Basket basket, const core::Decimal& quantity,
                                     const core::Decimal& units);

private:
    struct Run;

    // The BANKNIFTY benefit of one client in one expiry.
    void Margin_Ben_BANK(const QString& client, const QDate& expiry);
    // The NIFTY benefit, counted on each constituent's position less the MIN_QTY of each of the
    // client's BANKNIFTY rows of that symbol.
    void Margin_Ben_NIFTY(const QString& client, const QDate& expiry);
    // The worst scenario of a future: the greatest of PARA01 to PARA16 of its first risk row
    // (empty values passed over); 0 without a risk row.
    core::Decimal Get_Max_Para(const QString& symbol, const QDate& expiry) const;
    void grant(Basket basket, const QString& client, const QDate& expiry);
    // The eligible clients' positions.
    void loadPositions(const QStringList& clients, const std::vector<span::Position>* positions);
    std::shared_ptr<const BasketInputs> loadBaskets();
    // Leaves out the rows of each client with a figure that the table cannot hold.
    void leaveOutMisfits(LeftOutClients& leftOut);
    void write();

    db::Database& db_;
    std::unique_ptr<Run> run_;
};

}  // namespace monitor
