#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/numberbound.h"
#include "core/db/tabledef.h"
#include "monitor/refresh/changedclients.h"

namespace monitor {

// The clients a refresh leaves out because a figure of theirs cannot be stored: an amount that
// its margin table's column cannot hold (an amount of NUMBER(14,2) beyond 999,999,999,999.99;
// db::NumberBound) or a sum or product that goes beyond the 38 digits of an exact decimal. One
// such figure would otherwise fail the refresh for every client (PostgreSQL refuses the whole
// statement) or be stored beyond its column's bound (SQLite). Such a client gets no row in the
// tables the refresh rebuilds from then on (the SPAN rows of SYSADM.FOMARG and its copies,
// sysadm.symbolmargin, SYSADM.SYMBOLMARGIN_BEN, sysadm.livemargin and the log and peaks built
// from it), so it counts in no total; every other client is refreshed as usual, and the refresh
// reports the clients left out with its other messages.
//
// Codes as the tables hold them (UTF-8); the empty code stands for NULL.
class LeftOutClients {
public:
    // Records `client` with why it is left out; a client already recorded keeps its first reason.
    void add(const std::string& client, const QString& reason);
    bool contains(const std::string& client) const {
        return !reasons_.empty() && reasons_.count(client) != 0;
    }
    bool empty() const { return reasons_.empty(); }
    std::size_t size() const { return added_.size(); }
    // For a run that computed only the `changed` clients: keeps what this run recorded of those,
    // and takes every other client as `earlier` (the last committed run) recorded it, whose rows
    // stand as that run left them.
    void keepUnchanged(const LeftOutClients& earlier, const ChangedClients& changed);
    // The clients in the order recorded, from the `from`-th on.
    std::vector<std::string> addedSince(std::size_t from) const;
    // The codes, sorted.
    QStringList codes() const;
    // What the refresh reports: how many clients, then a line per client with its reason (at
    // most 20, then "and N more"). Empty when no client is left out.
    QString message() const;

private:
    std::map<std::string, QString> reasons_;
    std::vector<std::string> added_;
};

// The reasons a client is left out.
namespace leftout {
// A figure that the column cannot hold: "SPAN 32600000000000.00 does not fit sysadm.symbolmargin
// (NUMBER(14,2))".
QString misfit(const db::TableDef& table, const db::Column& column, const core::Decimal& value);
// Sums or products beyond 38 digits in what the refresh works out (`what`: "the trades",
// "the SPAN and exposure margin of NIFTY").
QString beyondExactRange(const QString& what);
}  // namespace leftout

// The bounds of the figure columns a stage writes into one table, from the table's definition.
class FigureBounds {
public:
    // Throws std::logic_error when the definition has no column of one of the names.
    FigureBounds(db::TableDef table, const QStringList& columns);

    // The first of `figures` (one per column, in the order given) that its column cannot hold;
    // -1 when every one fits.
    template <class Figures>
    int firstMisfit(const Figures& figures) const {
        int i = 0;
        for (const core::Decimal& figure : figures) {
            if (!holds(i, figure)) return i;
            ++i;
        }
        return -1;
    }
    bool holds(int index, const core::Decimal& value) const {
        return bounds_[static_cast<std::size_t>(index)].holds(value);
    }
    // The reason for `value` in the `index`-th column.
    QString misfit(int index, const core::Decimal& value) const;

private:
    db::TableDef table_;
    std::vector<qsizetype> columns_;  // in table_.columns
    std::vector<db::NumberBound> bounds_;
};

}  // namespace monitor
