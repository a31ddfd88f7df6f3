#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/textpool.h"
#include "core/db/database.h"
#include "core/db/rowreader.h"
#include "positions/greeks/greekslookup.h"

// The detail of the option Greeks window: every net position (SYSADM.NETPOS) of member clients
// with its price, profit and loss, intrinsic value and, for an option, its Greeks row of
// SYSADM.GREEKS (matched on symbol, expiry, strike and option type; of rows differing only by
// instrument type, the position's own) and the position's values. One row per position.
namespace positions::greeks {

// An empty text is no filter; a filled one matches exactly.
struct DetailFilter {
    QString clientCode{};
    QString group{};
    QString branch{};
    QString symbol{};
};

// One detail row. Figures the row does not have are NULL.
struct DetailRow {
    QString code;  // "xx" when combined
    QString name;  // "xx" when combined
    QString symbol{};
    QDate expiry;
    core::Decimal strike = core::Decimal::null();
    QString optionType;
    core::Decimal netQty = core::Decimal::null();
    core::Decimal avgRate = core::Decimal::null();  // OPT_NET_AVG; 0 when combined
    core::Decimal closeRate = core::Decimal::null();
    core::Decimal mtm = core::Decimal::null();  // OPT_MTM
    // A future: intrinsic = OPT_MTM, delta 1 and delta value q, the rest NULL. An option
    // without a Greeks row: all NULL. An option with one: every figure (a NULL Greek as 0).
    core::Decimal intrinsic = core::Decimal::null();
    core::Decimal sigma = core::Decimal::null();
    core::Decimal delta = core::Decimal::null();
    core::Decimal deltaValue = core::Decimal::null();
    core::Decimal gamma = core::Decimal::null();
    core::Decimal gammaValue = core::Decimal::null();
    core::Decimal theta = core::Decimal::null();  // per day
    core::Decimal thetaValue = core::Decimal::null();
    core::Decimal vega = core::Decimal::null();  // per volatility point
    core::Decimal vegaValue = core::Decimal::null();
};

// The detail rows of one read, in their order, kept as read: the texts once each, the position's
// figures and its Greeks row. The row's other figures are worked out when asked for, so a grid
// that shows a few rows at a time works out only those.
class DetailTable {
public:
    // A row's figures, in the order the window shows them.
    enum Figure {
        Strike,
        NetQty,
        AvgRate,
        CloseRate,
        Mtm,
        Intrinsic,
        Sigma,
        Delta,
        DeltaValue,
        Gamma,
        GammaValue,
        Theta,
        ThetaValue,
        Vega,
        VegaValue,
        FigureCount
    };

    DetailTable();
    ~DetailTable();
    DetailTable(DetailTable&&) noexcept;
    DetailTable& operator=(DetailTable&&) noexcept;

    int size() const { return static_cast<int>(order_.size()); }
    const QString& code(int row) const { return pool_->text(at(row).code); }
    const QString& name(int row) const { return pool_->text(at(row).name); }
    const QString& symbol(int row) const { return pool_->text(at(row).symbol); }
    const QString& optionType(int row) const { return pool_->text(at(row).optionType); }
    QDate expiry(int row) const { return at(row).expiry; }
    // NULL where the row has no such figure (see DetailRow).
    core::Decimal figure(int row, Figure figure) const;
    // The whole row.
    DetailRow row(int row) const;

private:
    friend class DetailTableBuilder;

    // How a row's Greek figures are worked out.
    enum class Kind : std::uint8_t {
        Future,       // intrinsic MTM, delta 1
        Call,         // an option of type CE with its Greeks row
        OtherOption,  // any other option with its Greeks row
        NoGreeks,     // every Greek figure NULL
    };
    // The figures of a Greeks row a position takes, per unit of quantity.
    struct Greeks {
        core::Decimal futRate;
        core::Decimal sigma;
        core::Decimal delta;
        core::Decimal gamma;
        core::Decimal theta;  // per day
        core::Decimal vega;   // per volatility point
    };
    struct Entry {
        int code;  // ids of pool_
        int name;
        int symbol;
        int optionType;
        QDate expiry;
        int greeks;  // index into greeks_, -1 for none
        Kind kind;
        core::Decimal strike;
        core::Decimal netQty;
        core::Decimal avgRate;
        core::Decimal closeRate;
        core::Decimal mtm;
    };

    // Where a row goes: the texts as ids (ranks once read); the strike is the row's own.
    struct Key {
        int branch;
        int group;
        int code;
        int symbol;
        int optionType;
        int expiry;  // Julian day; a missing date after every other
        int row;
    };

    const Entry& at(int row) const {
        return read_[static_cast<std::size_t>(order_[static_cast<std::size_t>(row)])];
    }

    std::unique_ptr<core::TextPool> pool_;
    std::vector<Entry> read_;  // in the order read
    std::vector<int> order_;   // the rows' places in read_, in the table's order
    std::vector<Greeks> greeks_;
    std::vector<Key> keys_;  // room for the order of a read that takes this table's memory over
};

// Builds a DetailTable row by row from a read of the positions: the detail's own, or one it
// shares with the totals.
class DetailTableBuilder {
public:
    // Where the read holds a position's columns.
    struct Columns {
        int code;
        int symbol;
        int expiry;
        int strike;
        int optionType;
        int netQty;
        int avgRate;
        int closeRate;
        int mtm;
        int instrumentType;
        // The read's own branch, group and name (combined); -1 where they come from the clients.
        int branch = -1;
        int group = -1;
        int name = -1;
    };

    // `recycled`: a table no longer shown, whose memory the new one takes over; a large read into
    // memory used before costs less than one into fresh memory.
    explicit DetailTableBuilder(DetailTable&& recycled = DetailTable());
    ~DetailTableBuilder();
    DetailTableBuilder(const DetailTableBuilder&) = delete;
    DetailTableBuilder& operator=(const DetailTableBuilder&) = delete;

    // The texts of the read, the table's: whatever the read looks up interns into them.
    core::TextPool& pool() { return *table_.pool_; }
    // The current position of `q`, its code interned as `code`: once for each client row from
    // `firstClient` on (read with the detail's columns), or once with the read's own branch,
    // group and name when `clients` is null. An option takes one Greeks row of its contract.
    void add(const db::RowReader& q, const Columns& columns, int code, const GreeksLookup& greeks,
             const MemberClients* clients, int firstClient);
    // What a read that shares its rows has taken from the current row already: the ids of the
    // symbol, option type and instrument type (-1 for NULL), the contract (read with the
    // instrument type's column) and, where given, the net quantity and profit and loss.
    struct Known {
        int symbol;
        int optionType;
        int instrumentType;
        const GreeksLookup::Contract* contract;
        const core::Decimal* netQty = nullptr;
        const core::Decimal* mtm = nullptr;
    };
    // The same with those.
    void add(const db::RowReader& q, const Columns& columns, int code, const GreeksLookup& greeks,
             const MemberClients* clients, int firstClient, const Known& known);
    // The rows added, in the detail's order. The builder is spent.
    DetailTable finish();

private:
    int greeksIndex(const GreeksLookup& greeks, const GreeksFigures& g);
    void push(const DetailTable::Entry& e, DetailTable::Key& key);

    DetailTable table_;
    std::vector<int> taken_;  // by a row of the read's lookup: its place in the table's greeks_, or -1
    core::RepeatedText name_, branch_, group_;
    int call_;
    int future_;
};

// The positions of member clients that pass the filter, ordered by branch (a client without one
// as "HO"), group, client, symbol, expiry, strike and option type, each with its figures; one
// read of the positions, their Greeks found in the table read once beside it. Combined: one row per contract
// and closing rate, the quantities and profit and loss summed over the clients that pass the filter (the
// branch filter then takes a client without a branch as "HO"), code and name "xx" and average rate 0. Every
// option type is listed. Throws db::DbError.
// `recycled`: see DetailTableBuilder.
DetailTable readDetailTable(db::Database& db, const DetailFilter& filter, bool combined,
                            DetailTable&& recycled = DetailTable());
// The same rows, each with every figure.
std::vector<DetailRow> readDetail(db::Database& db, const DetailFilter& filter, bool combined);

}  // namespace positions::greeks
