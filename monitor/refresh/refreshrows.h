#pragma once

#include <string_view>

#include "margin/span/figures.h"

namespace monitor {

// The day of "yyyy-mm-dd" as the SPAN arithmetic counts days (a time after it is ignored);
// span::kNoDay when the text is no such day.
span::Day dayOfIsoText(std::string_view text);

}  // namespace monitor
