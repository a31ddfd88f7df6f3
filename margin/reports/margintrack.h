#pragma once

#include <QDate>
#include <QString>
#include <vector>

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
// codes and names repeat, so each is kept once in a pool and a row holds its ids.
class MarginTrack {
public:
    struct Entry {
        core::Decimal span;      // NVL(SPAN, 0)
        core::Decimal mtmvalue;  // NVL(MTMVALUE, 0)
        qint64 trDay = 0;        // Julian day of TR_DATE; 0 when NULL
        int mtime = 0;           // ids in texts()
        int clientcd = 0;
        int parName = 0;
    };

    int size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    const Entry& entry(int row) const {
        return chunks_[static_cast<std::size_t>(row) >> kChunkBits]
                      [static_cast<std::size_t>(row) & (kChunk - 1)];
    }
    const core::TextPool& texts() const { return texts_; }

    QDate trDate(int row) const {
        const qint64 day = entry(row).trDay;
        return day == 0 ? QDate() : QDate::fromJulianDay(day);
    }
    const QString& mtime(int row) const { return texts_.text(entry(row).mtime); }
    const QString& clientcd(int row) const { return texts_.text(entry(row).clientcd); }
    const QString& parName(int row) const { return texts_.text(entry(row).parName); }
    // SPAN and exposure added.
    core::Decimal totalMargin(int row) const { return entry(row).span + entry(row).mtmvalue; }
    // The whole row, its texts shared with the pool.
    MarginTrackRow row(int row) const;

private:
    friend MarginTrack readMarginTrack(db::Database& db, const MarginTrackFilter& filter);
    // The rows in chunks of a fixed size, so a growing read never moves the rows it holds.
    static constexpr int kChunkBits = 16;
    static constexpr std::size_t kChunk = std::size_t(1) << kChunkBits;
    Entry& append();

    core::TextPool texts_;
    std::vector<std::vector<Entry>> chunks_;
    int size_ = 0;
};

// The logged rows ordered by client code, then by the time text (the date is not part of the
// order), NULLs last. Throws db::DbError when the query fails.
MarginTrack readMarginTrack(db::Database& db, const MarginTrackFilter& filter);

}  // namespace margin
