/*
 * Parses ISO date text and numbers the day by its Julian day.
 */
#include "monitor/refreshrows.h"

#include "core/db/rowreader.h"

span::Day dayOfIsoText(std::string_view text) {
    const QDate date = db::dateOfIsoText(text);
    return date.isValid() ? static_cast<span::Day>(date.toJulianDay()) : span::kNoDay;
}
