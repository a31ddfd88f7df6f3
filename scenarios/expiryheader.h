#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "core/base/decimal.h"

// The header rows of the expiry position window's report grid. Columns are numbered as the
// grid's report columns: 1 to 42 (column 0 is the grid's side column and has no caption).
namespace scenarios {

inline constexpr int kHeaderRows = 3;
inline constexpr int kReportColumns = 42;  // columns 1 to 42
inline constexpr int kFirstScenarioColumn = 25;

// Three rows of captions, each with kReportColumns + 1 texts (index 0 unused).
using HeaderRows = std::array<QStringList, kHeaderRows>;

// The Net Position view's header. While the percent ladder is on, row 0 of the scenario
// columns shows "-8%" .. "-0%", "+1%" .. "+9%" times the percent step and row 2 is empty;
// while it is off row 0 is empty and row 2 shows the price boxes as typed.
HeaderRows netPositionHeader(bool percentLadder, const core::Decimal& percentStep,
                             const QStringList& priceBoxes);

// The percent caption of scenario k (0-based): the sign, the shortest text of step x steps, "%".
QString percentCaption(int k, const core::Decimal& percentStep);

// The Scrip wise P&L view's header of columns 1 to 7 (index 0 unused).
HeaderRows scripPlHeader();
inline constexpr int kScripPlColumns = 7;

}  // namespace scenarios
