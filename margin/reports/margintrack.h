#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/chunkedvector.h"
#include "core/db/database.h"
#include "core/decimal.h"
#include "core/textpool.h"

// The history of each client's SPAN and exposure margin as the live margin refreshes logged it
// in SYSADM.LIVEMARGINLOG.
namespace margin {

struct MarginTrackFilter {
    QString client;      // exact code; empty: every client
    bool dates = false;  // limit to the range below ("Date From" filled)
    QDate from;          // with `dates`: invalid gives no rows
    QDate to;            // with `dates`: invalid (an empty "Date To") gives no rows
};

struct MarginTrackRow {
    QDate trDate;
    QString mtime;
    QString clientcd;
    QString parName;            // empty for a client missing from the client master
    core::Decimal span;         // NVL(SPAN, 0)
    core::Decimal mtmvalue;     // NVL(MTMVALUE, 0)
    core::Decimal totalMargin;  // the two added
};

// The rows of one read, kept small: a log holds a row per client and refresh, and the times,
// codes and names repeat, so each is kept once in a pool and a row holds its ids; a figure is
// kept as a 64-bit coefficient and its decimals (one that needs more digits aside).
class MarginTrack {
public:
    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const core::TextPool& texts() const { return texts_; }

    QDate trDate(int row) const {
        const qint64 day = entry(row).trDay;
        return day == 0 ? QDate() : QDate::fromJulianDay(day);
    }
    const QString& mtime(int row) const { return texts_.text(entry(row).mtime); }
    const QString& clientcd(int row) const { return texts_.text(entry(row).clientcd); }
    const QString& parName(int row) const { return texts_.text(entry(row).parName); }
    core::Decimal span(int row) const {
        const Entry& e = entry(row);
        return figure(e.span, e.spanScale);
    }
    core::Decimal mtmvalue(int row) const {
        const Entry& e = entry(row);
        return figure(e.mtmvalue, e.mtmScale);
    }
    // SPAN and exposure added.
    core::Decimal totalMargin(int row) const { return span(row) + mtmvalue(row); }
    // The whole row, its texts shared with the pool.
    MarginTrackRow row(int row) const;

private:
    friend MarginTrack readMarginTrack(db::Database& db, const MarginTrackFilter& filter);

    struct Entry {
        std::int64_t span = 0;      // NVL(SPAN, 0): the coefficient, or with kWide an index in wide_
        std::int64_t mtmvalue = 0;  // NVL(MTMVALUE, 0), alike
        std::int32_t trDay = 0;     // Julian day of TR_DATE; 0 when NULL
        std::int32_t mtime = 0;     // ids in texts()
        std::int32_t clientcd = 0;
        std::int32_t parName = 0;
        std::int8_t spanScale = 0;  // decimals (0 on), or kWide
        std::int8_t mtmScale = 0;
        bool clientNull = false;  // NULL (not an empty text), which orders last
        bool mtimeNull = false;
    };
    static constexpr std::int8_t kWide = -1;

    const Entry& stored(std::size_t at) const { return entries_[at]; }
    // Row `row` of the order.
    const Entry& entry(int row) const {
        const auto at = static_cast<std::size_t>(row);
        return stored(order_.empty() ? at : order_[at]);
    }
    core::Decimal figure(std::int64_t coefficient, std::int8_t scale) const {
        return scale == kWide ? wide_[static_cast<std::size_t>(coefficient)]
                              : core::Decimal::fromParts(coefficient, scale);
    }
    // Stores `value` (not NULL) in the two fields: its coefficient and decimals when they fit,
    // else aside in wide_.
    void keep(const core::Decimal& value, std::int64_t* coefficient, std::int8_t* scale);
    Entry& append();
    // Puts the rows read in order by client code, then by time text, in the byte order of the
    // texts (`bytes`: each pool id's text as read), NULLs last; rows alike keep their read order.
    void order(const std::vector<std::string>& bytes);

    core::TextPool texts_;
    // The rows in chunks of a fixed size, so a growing read never moves the rows it holds.
    core::ChunkedVector<Entry, std::size_t(1) << 16> entries_;
    std::vector<core::Decimal> wide_;   // the figures whose coefficient needs more than 64 bits
    std::vector<std::uint32_t> order_;  // per row, its place in the chunks; empty: as read
};

// The logged rows ordered by client code, then by the time text (the date is not part of the
// order), NULLs last. Throws db::DbError when the query fails.
MarginTrack readMarginTrack(db::Database& db, const MarginTrackFilter& filter);

}  // namespace margin
