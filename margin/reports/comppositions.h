#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "core/db/database.h"
#include "core/decimal.h"
#include "core/textpool.h"

// Every client's futures and options position set against the market: per client (or the
// trade file's client id, or all clients folded) and contract the brought-forward, intraday and
// net quantity, its value at the business day's close, and the contract's traded contracts and
// open interest of that day with the net quantity as a percentage of the open interest.
namespace margin {

// What the comparative positions are narrowed and keyed by. An empty text adds no condition;
// texts are compared exactly.
struct CompPositionsFilter {
    QString client;  // the trade's client code, also when keyed by ORGCLIENTID
    QString symbol;
    QDate expiry;                                  // invalid: any expiry
    core::Decimal strike = core::Decimal::null();  // null: any strike
    QString optionType;                            // empty: all
    QString instrumentType;                        // empty: all
    bool scripwise = false;                        // fold all clients per contract (the code stays empty)
    bool orgClientId = false;                      // key by the trade file's client id; wins over scripwise
    bool symbolSummary = false;                    // one row per key and symbol
    QDate curDate;                                 // the business date: chooses the price row
};

// The window's boxes as typed.
struct CompPositionsTexts {
    QString client, symbol, expiry, strike, optionType, instrumentType;
    bool check1 = false, check2 = false, check3 = false;
};

// Reads the boxes into a filter: "ALL" in a list is no condition, the expiry (ddmmyy, ddmmyyyy or
// dd-mm-yyyy) becomes a date. Returns the message for a box that cannot be read ("Invalid Date",
// "Strikeprice must be a number"), empty when every box is good.
QString compPositionsFilter(const CompPositionsTexts& texts, const QDate& curDate,
                            CompPositionsFilter* filter);

struct CompPositionRow {
    QString code;  // client code, trade file's client id, or empty
    QString symbol;
    QDate expiry;  // invalid in the symbol summary
    core::Decimal strike;
    QString optionType;
    core::Decimal bfQty;
    core::Decimal intraQty;
    core::Decimal netQty;  // in the symbol summary the sum of the contracts' absolute net quantities
    core::Decimal closeRate;
    core::Decimal value;     // net quantity x close
    core::Decimal exposure;  // |value|
    core::Decimal indexPos;  // a long option's net quantity, else 0
    core::Decimal contracts;
    core::Decimal openInt;
    core::Decimal netQtyPct;  // |net / open interest| x 100; 0 without open interest
};

// The figures of a row from "BF Position" on (index 0 is "BF Position", 9 "Net_Qty %"), as the
// totals under the grid sum them.
inline constexpr int kCompTotalColumns = 10;

// The rows of one read, kept small: a day holds a row per key and contract, the texts repeat
// (codes, symbols, option types) and many rows share one price row, so a row holds ids of its
// texts, its strike and its price row, and its quantities as whole numbers where they are whole.
// The figures that follow from the others (value, exposure, index position, percentage) are
// worked out when asked for.
class CompPositions {
public:
    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }

    const QString& code(int row) const { return texts_.text(entry(row).code); }
    const QString& symbol(int row) const { return texts_.text(entry(row).symbol); }
    QDate expiry(int row) const {
        const std::int32_t day = entry(row).expiry;
        return day == 0 ? QDate() : QDate::fromJulianDay(day);
    }
    const core::Decimal& strike(int row) const { return strikes_[std::size_t(entry(row).strike)]; }
    // Empty for NULL.
    QString optionType(int row) const;
    // One figure of the row (0 "BF Position" ... 9 "Net_Qty %").
    core::Decimal figure(int row, int index) const;
    std::array<core::Decimal, kCompTotalColumns> figures(int row) const;
    // The whole row, its texts shared with the pool.
    CompPositionRow row(int row) const;

    // The rows in order, each made whole when reached.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = CompPositionRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CompPositionRow;

        const_iterator() = default;
        const_iterator(const CompPositions* rows, int row) : rows_(rows), row_(row) {}
        CompPositionRow operator*() const { return rows_->row(row_); }
        const_iterator& operator++() {
            ++row_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++row_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return row_ == other.row_; }

    private:
        const CompPositions* rows_ = nullptr;
        int row_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    friend class CompPositionsRead;  // the steps of readCompPositions fill the rows

    // Close, contracts and open interest of a price row (NULL as 0), or in the symbol summary the
    // sums of a row's contracts with the summed value.
    struct Figures {
        core::Decimal close, contracts, openInt;
        core::Decimal value;  // with `summed`
        bool summed = false;  // else the value is the net quantity x close
    };
    // A row. Its quantities are whole numbers of 64 bits in place (a set bit of `nulls`: NULL),
    // or else held apart.
    struct Entry {
        std::int64_t bf = 0, intra = 0, net = 0;
        int code = 0, symbol = 0;  // ids in texts_
        int optionType = -1;       // id in texts_; -1: NULL
        int strike = 0;            // index in strikes_
        std::int32_t expiry = 0;   // Julian day; 0: none
        int figures = 0;           // index in figures_
        int exact = -1;            // >= 0: the quantities are exacts_[exact]
        std::uint8_t nulls = 0;    // bit i: quantity i is NULL
    };
    static constexpr int kQuantities = 3;  // brought forward, intraday, net
    using Quantities = std::array<core::Decimal, kQuantities>;

    const Entry& entry(int row) const { return entries_[std::size_t(row)]; }
    // Stores the quantities in the row.
    void setQuantities(Entry& e, const Quantities& q);
    core::Decimal quantity(const Entry& e, int index) const;
    // A long option's net quantity, else 0.
    core::Decimal indexPosition(const Entry& e, const core::Decimal& net) const;

    core::TextPool texts_;
    std::vector<core::Decimal> strikes_;  // as read; 0 is 0, a NULL strike
    std::vector<Figures> figures_;        // 0: none (all 0)
    std::vector<char> optionLetter_;      // per text id: CE, CA, PE or PA
    std::vector<Entry> entries_;
    std::vector<Quantities> exacts_;
};

// The rows of the report, ordered by code, symbol, expiry, strike and option type. Throws
// db::DbError when the query fails.
CompPositions readCompPositions(db::Database& db, const CompPositionsFilter& filter);

// The column totals shown under the grid, for the columns from "BF Position" on; the close rate
// (index 3) is not totalled and stays null. Null figures count 0.
std::array<core::Decimal, kCompTotalColumns> compPositionTotals(const CompPositions& rows);
// The figures of a row in the same order as the totals.
std::array<core::Decimal, kCompTotalColumns> compPositionFigures(const CompPositionRow& row);

}  // namespace margin
