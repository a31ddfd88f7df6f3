#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/db/database.h"
#include "core/decimal.h"
#include "core/outcome.h"

// The database side of the live-rate feed: the broadcast receiver writes the exchange's live
// rates into SYSADM.SECUFNO (securities) and SYSADM.SECUIDX (indices) through the stored package
// SYSADM.RMSPKG (UPD_LINDEX, UPD_LRATE, UPD_RATE). On PostgreSQL the package is PL/pgSQL
// functions sysadm.rmspkg_upd_lindex, _upd_lrate and _upd_rate; on SQLite it is LiveRateStore's
// own code, installed by recording its routines and their arity in sysadm.db_routines.
namespace monitor {

// The package's two forms: UPD_LRATE and UPD_RATE with nine arguments ("Old Procudure Rate")
// or with LTURNOVER and LQTYTRADE after them, eleven ("New Procudure Rate").
enum class RateProcedures { Old, New };

// The window "Data Analyze" (DataTuning) without its controls.
class LiveRateObjects {
public:
    explicit LiveRateObjects(db::Database& db) : db_(db) {}

    // Proceed in the frame: SYSADM.SECUFNO and SYSADM.SECUIDX when missing, the package anew in
    // the form chosen, and SECUFNO_idx on TOKEN when SECUFNO has no index. One transaction: the
    // package is replaced as a whole, so a call between never finds it missing.
    void createObjects(RateProcedures form);

    // Proceed(F9): with `clearLogs`, SYSADM.MARGIN_MAX, SYSADM.LIVEMARGINLOG and
    // SYSADM.PERFORMANCE emptied ("Successfully"); else the optimiser statistics of the trade,
    // price, terminal-map, net-position and risk-parameter tables ("Data Analyzed Successfully"),
    // `status` told "Analyze Table " + name before each. A table that does not exist is passed
    // over.
    core::Outcome analyze(bool clearLogs, const std::function<void(const QString&)>& status = {});

    // The tables analysed, in order, as the status names them.
    static const QStringList& analysedTables();

private:
    db::Database& db_;
};

// The package's operations, as the receiver calls them; each call is one transaction of its own
// (a savepoint when the caller has one open). Only EXCH 'F' changes anything; rows are only
// updated, never inserted. A call whose arity is not that of the installed form, or any call
// when the package is not installed, throws db::DbError.
class LiveRateStore {
public:
    explicit LiveRateStore(db::Database& db) : db_(db) {}

    struct IndexRate {
        QString token;  // the index's NAME, compared without blanks at both ends
        core::Decimal rate;
        QString exch;
        core::Decimal high;
        core::Decimal low;
        core::Decimal open;
        core::Decimal changePercent;
        QString indicator;  // accepted, not stored
    };
    struct SecurityRate {
        qint64 token = 0;
        core::Decimal rate;
        QString exch;
        core::Decimal high;
        core::Decimal low;
        core::Decimal average;
        core::Decimal tradedQuantity;
        core::Decimal closeRate;
        qint64 seconds = 0;  // LTTIME: seconds since 1 January 1980 00:00:00
        // The new form's two arguments (accepted, not stored); absent: a nine-argument call.
        std::optional<core::Decimal> turnover;
        std::optional<core::Decimal> quantityTraded;
    };

    void UPD_LINDEX(const IndexRate& rate);
    void UPD_LRATE(const SecurityRate& rate);
    void UPD_RATE(const SecurityRate& rate);

private:
    void updateSecurity(const QString& routine, const SecurityRate& rate);
    db::Database& db_;
};

}  // namespace monitor
