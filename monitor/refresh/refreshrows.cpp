/*
 * Converts ISO date text to SPAN day numbers.
 */
#include "monitor/refresh/refreshrows.h"

#include "core/db/rowreader.h"

namespace monitor {

// Counts Julian days, as dayOfDate in spanmargin.cpp does, so both compare.
span::Day dayOfIsoText(std::string_view text) {
    const QDate date = db::dateOfIsoText(text);
    return date.isValid() ? static_cast<span::Day>(date.toJulianDay()) : span::kNoDay;
}

}  // namespace monitor
