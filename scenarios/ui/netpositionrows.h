#pragma once

#include <QList>
#include <memory>
#include <vector>

#include "core/gui/gridmodel.h"
#include "scenarios/positionsource.h"
#include "scenarios/valuation.h"

namespace scenarios {

// The data rows of the Net Position view, in the lines' order: each line valued, one row per
// line (column 0 the grid's side column, report field i in column i + 1; NULL an empty cell).
// After each run of one client's lines a "Net:-" row with the client's sums of BUY_VALUE,
// SALE_VALUE, NET_QTY, NET_VALUE, MTM and RATE1..RATE18; with `dateWise`, after each run of
// one client and trade date first a "Net:-" row of that run's BUY_VALUE, SALE_VALUE, NET_QTY
// and NET_VALUE, under the key "client : dd-mm-yyyy". Subtotal rows are bold from column 1 to
// the last; sums are exact, a NULL counting 0.
//
// The grid takes them as a row source: the lines are kept and valued once for the sums, and a
// cell's value (a line's MTM and rates too) is made when the grid asks for it, in the kind of
// its column (texts, numbers as doubles, the expiry a date).
std::shared_ptr<const ui::GridRowSource> netPositionSource(const ValuationSettings& settings,
                                                           std::vector<PositionLine> lines, bool dateWise);
// The same over a source's compact lines (the figures that follow from a line's sums made when
// a cell asks for them).
std::shared_ptr<const ui::GridRowSource> netPositionSource(const ValuationSettings& settings,
                                                           PositionLineTable lines, bool dateWise);

// The same rows as value lists (a subtotal row of a date run holds the columns up to NET_VALUE).
QList<ui::GridRow> netPositionRows(const ValuationSettings& settings, const std::vector<PositionLine>& lines,
                                   bool dateWise);
QList<ui::GridRow> netPositionRows(const ValuationSettings& settings, PositionLineTable lines, bool dateWise);

}  // namespace scenarios
