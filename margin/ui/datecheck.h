#pragma once

class QLineEdit;

namespace margin {

// A dd-mm-yyyy box of the position and tracker windows: entering it selects its whole text; on
// leaving it, a filled box is normalised with functions::CheckDateString (ddmmyy and ddmmyyyy
// become dd-mm-yyyy) and the normalised text written back, or "Invalid Date" (title "Validate")
// is shown and the focus goes back to the box. The check runs once the focus has moved.
void checkDateOnLeaving(QLineEdit* box);

// The same check at once: true when the box is empty or holds a date (then normalised).
bool checkDateBox(QLineEdit* box);

}  // namespace margin
