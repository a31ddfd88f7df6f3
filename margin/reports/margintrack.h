#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <type_traits>

#include "core/db/database.h"
#include "core/decimal.h"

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

// The logged rows ordered by client code, then by the time text (the date is not part of the
// order). Throws db::DbError when the query fails.
QList<MarginTrackRow> readMarginTrack(db::Database& db, const MarginTrackFilter& filter);

}  // namespace margin

// Every member moves by its bytes: a growing list of a million rows is moved, not copied.
static_assert(std::is_trivially_copyable_v<core::Decimal>);
Q_DECLARE_TYPEINFO(margin::MarginTrackRow, Q_RELOCATABLE_TYPE);
