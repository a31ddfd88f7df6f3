#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/db/database.h"
#include "core/db/tabledef.h"
#include "margin/span/livemargin.h"
#include "monitor/refresh/refresh.h"
#include "monitor/tablestate.h"

namespace monitor {

class LeftOutClients;  // monitor/refresh/leftoutclients.h

// The exposure percentages (SYSADM.FOMTMPER) and the out-of-the-money series
// (SYSADM.OTM_POSITION), as the SPAN stage reads them.
struct ExposureTables {
    span::ExposureRates rates;
    span::OutOfMoneySeries outOfMoney;
};

// The risk parameters (system.repcat$_param_file) as a committed refresh read them, kept for the
// refreshes that follow while the table stays as it was: the table changes about once a day (the
// risk-parameter import), the refresh runs every minute, and reading and parsing its ~76,000 rows
// and the row-kind UPDATE are most of the SPAN stage's own time.
//
// The refresh frame owns one and hands it to every SpanMarginStage it runs. A stage that finds
// the table unchanged since the kept rows were read (monitor/tablestate.h: the same table, rows
// and highest ROW_ID, and on SQLite no commit of another connection) uses them and skips the
// row-kind UPDATE, which the run that read them made; otherwise it makes the UPDATE, reads every
// row (all underlyings) and leaves them pending. Only commit(), after the refresh's transaction
// has committed, makes pending rows the kept ones: a refresh rolled back (its UPDATE undone with
// it) leaves nothing of its own behind, and the next stage drops what such a run left pending.
//
// It keeps too what the last committed stage wrote its rows from (the near expiries, whether it
// saved them for comparison, the exposure percentages and out-of-the-money series it read): a run
// that computes only some clients again keeps every other client's rows only while those are the
// same (SpanMarginStage::rebuild), and takes the rows kept without reading any of the tables.
//
// Used on the refresh's connection and thread only.
class RiskParameterCache {
public:
    RiskParameterCache() = default;
    RiskParameterCache(const RiskParameterCache&) = delete;
    RiskParameterCache& operator=(const RiskParameterCache&) = delete;

    // The refresh's transaction has committed: the rows a stage read in it are kept.
    void commit();
    // Forgets everything: the next stage reads the table again.
    void clear();

    // How many stages read the table (and made the row-kind UPDATE), and how many used the rows
    // kept instead.
    int loads() const { return loads_; }
    int reuses() const { return reuses_; }

private:
    friend class SpanMarginStage;
    struct Entry {
        TableState state;  // the table as the rows were read, after the UPDATE
        std::shared_ptr<const span::RiskParameters> risk;
    };
    std::optional<Entry> kept_;
    std::optional<Entry> pending_;
    // What the stage's rows were written from.
    struct Written {
        QDate from;                 // the day the near expiries were counted from
        std::array<QDate, 3> near;  // the near expiries (invalid where none)
        bool savedForComparison;    // sysadm.FOMARG1_PRV holds the same rows as SYSADM.FOMARG1
    };
    std::optional<Written> keptWritten_;
    std::optional<Written> pendingWritten_;
    std::shared_ptr<const ExposureTables> keptExposure_;
    std::shared_ptr<const ExposureTables> pendingExposure_;
    int loads_ = 0;
    int reuses_ = 0;
};

// The second margin stage of the live refresh: from the open positions (SYSADM.MARGIN_TRN), the
// risk parameters (system.repcat$_param_file), the exposure percentages (SYSADM.FOMTMPER) and
// the out-of-the-money series (SYSADM.OTM_POSITION) it builds, per client and underlying, the
// SPAN and exposure margin of SYSADM.FOMARG (exact decimal arithmetic in margin/span), refills
// sysadm.symbolmargin with the clients' rows and copies SYSADM.FOMARG into SYSADM.FOMARG1 (and,
// with "Save for Comparison", into sysadm.FOMARG1_PRV).
//
// The three FOMARG tables are created here when missing and otherwise emptied and refilled,
// inside the refresh's transaction.
class SpanMarginStage {
public:
    // Without a cache every run makes the row-kind UPDATE and reads the risk rows of the
    // underlyings that have positions. `now`: the clock's time the near expiries count from (the
    // refresh's one reading).
    explicit SpanMarginStage(db::Database& db, RiskParameterCache* cache = nullptr,
                             QDateTime now = core::Clock::current().now())
        : db_(db), cache_(cache), now_(std::move(now)) {}

    // The whole stage, ending with the timing row MARGINCAL_END; returns the texts of the near
    // expiries for Text6, Text26 and Text27. `positions`, when given, are the rows of
    // SYSADM.MARGIN_TRN the open positions stage has just written (not read back); a stage that
    // computes every client leaves every position there (read back when it was handed only some).
    // The clients in `leftOut`, and those the stage finds a figure of that it cannot store
    // (recorded there), get no rows.
    //
    // With `changed` naming some clients, and a cache whose last committed stage wrote its rows
    // from the same near expiries into the tables there are now, only those clients' rows are
    // computed and replaced (`positions` then needs to hold only theirs; other clients'
    // positions are passed over, and `positions` is left as it was); every other client's rows
    // stand. Such a run is one that the caller knows no other input of the stage has changed
    // in since the last committed one (the risk parameters, exposure percentages,
    // out-of-the-money series and contracts: KeptRefreshInputs): it takes them as the cache
    // kept them, without reading. Otherwise, and always
    // without a cache, the stage computes every client (from SYSADM.MARGIN_TRN when `positions`
    // may hold only the changed clients'), and computedEveryone() says so: the stages after it
    // then have every client to compute too.
    //
    // `meanwhile`, when given, is called once on this thread with the connection free for it:
    // while the margins are computed on a thread of their own (which reads nothing of the
    // database) where the stage computes from `positions` alone, else before the stage reads
    // SYSADM.MARGIN_TRN. The refresh writes the positions there meanwhile.
    NearExpiryTexts rebuild(const RefreshRequest& request, std::vector<span::Position>* positions = nullptr,
                            LeftOutClients* leftOut = nullptr, const ChangedClients* changed = nullptr,
                            const std::function<void()>& meanwhile = {});
    // Whether the last rebuild() computed and wrote every client's rows.
    bool computedEveryone() const { return computedEveryone_; }

    // The clients whose rows a run that computes the `changed` clients again needs to compute:
    // the stage takes no live price, so of the clients a moved price reached only those whose
    // positions changed (`positionsChanged`, of `changed`), and those of `changed` left out now
    // (`leftOut`, before the stage) or by the last committed run (`earlier`), whose rows come or
    // go with that. Everyone when `changed` or `positionsChanged` is everyone.
    static ChangedClients clientsToCompute(const ChangedClients& changed,
                                           const ChangedClients& positionsChanged,
                                           const LeftOutClients& leftOut, const LeftOutClients& earlier);

    struct NearExpiries {
        QDate first, second, third;  // invalid where there is none
    };
    // The near NIFTY future expiries from SYSADM.CONTRACTS: the first expiry at or after `now`
    // (the clock's time, so an expiry day's own contract no longer counts once the day has
    // begun), then the next two.
    NearExpiries findNearExpiries(const QDateTime& now);
    // The first day an expiry must reach to count from `now`: today at midnight sharp, else
    // tomorrow.
    static QDate nearExpiriesFrom(const QDateTime& now);
    // Option rows of the price kind that carry a strike and a price become risk rows.
    int markOptionRiskRows();
    // What the computation reads: the open positions, the risk rows (after the row-kind change),
    // the exposure percentages and the out-of-the-money series.
    struct Inputs {
        std::vector<span::Position> positions;
        std::shared_ptr<const span::RiskParameters> risk;
        std::shared_ptr<const ExposureTables> exposure;
        span::NearExpiries near;
    };
    // Makes the row-kind change and reads the inputs (with a cache, the risk rows it keeps while
    // the table is unchanged, the change then already made).
    Inputs readInputs(const NearExpiries& near, std::vector<span::Position>* positions = nullptr);
    // The rows of SYSADM.FOMARG.
    static std::vector<span::ClientSymbolMargin> compute(const Inputs& inputs);
    std::vector<span::ClientSymbolMargin> computeMargins(const NearExpiries& near) {
        return compute(readInputs(near));
    }
    // Empties and fills SYSADM.FOMARG, sysadm.symbolmargin and SYSADM.FOMARG1 (and
    // sysadm.FOMARG1_PRV when asked) from the rows. A client with a row beyond the exact range,
    // or with a figure that its column cannot hold, gets no row in any of them and is recorded
    // in `leftOut` (when given); so is every client already there.
    void writeMargins(const std::vector<span::ClientSymbolMargin>& rows, bool saveForComparison,
                      LeftOutClients* leftOut = nullptr);

    // Replaces only the `changed` clients' rows in SYSADM.FOMARG, sysadm.symbolmargin and
    // SYSADM.FOMARG1 (and, when asked, sysadm.FOMARG1_PRV: with `comparisonInStep` its rows too,
    // otherwise it is made a whole copy of SYSADM.FOMARG1) by `rows`, which are those clients'
    // rows; the clients are left out as writeMargins() leaves them out. The tables are there.
    void replaceMargins(const std::vector<span::ClientSymbolMargin>& rows, const ChangedClients& changed,
                        bool saveForComparison, bool comparisonInStep, LeftOutClients* leftOut = nullptr);

    // SYSADM.FOMARG and its copies: CLIENTCODE, SYMBOL, the figures, SPAN_NEW, FLAG, FLAG1.
    static db::TableDef fomargTable(const QString& name = QStringLiteral("FOMARG"));

private:
    // The near expiries at or after `from`.
    NearExpiries findNearExpiriesFrom(const QDate& from);
    std::shared_ptr<const span::RiskParameters> riskParameters(const std::vector<span::Position>& positions);
    // SYSADM.MARGIN_TRN's rows.
    std::vector<span::Position> readPositions();
    // SYSADM.FOMTMPER and SYSADM.OTM_POSITION.
    std::shared_ptr<const ExposureTables> readExposure();
    // Creates the table when missing, otherwise gives it the columns it lacks and empties it; it
    // is left without its client-code index, which the caller makes once the rows are in.
    void prepareTable(const db::TableDef& table);
    // The index on the client code of a margin table, on SQLite: a run that computes only some
    // clients again finds their rows through it instead of reading the table whole. A whole run
    // drops it before it fills the table and makes it again after, which costs less than keeping
    // it up row by row. On PostgreSQL it is not made (and a whole run drops one left there).
    void dropClientIndex(const QString& schema, const QString& table);
    void indexClientCodes(const QString& schema, const QString& table, const QString& column);
    // Whether each table is there with every column (all three in one schema).
    std::array<bool, 3> tablesComplete(const std::array<db::TableDef, 3>& tables);
    void copyTable(const QString& from, const QString& to);
    // Records the clients with a figure that cannot be stored (or beyond the exact range) in `out`.
    static void leaveOutMisfits(const std::vector<span::ClientSymbolMargin>& rows, LeftOutClients& out);
    void insertRows(const QString& table, const std::vector<span::ClientSymbolMargin>& rows,
                    const LeftOutClients& out);
    void insertSymbolMargins(const std::vector<span::ClientSymbolMargin>& rows, const LeftOutClients& out);

    db::Database& db_;
    RiskParameterCache* cache_;
    QDateTime now_;
    bool computedEveryone_ = true;
};

}  // namespace monitor
