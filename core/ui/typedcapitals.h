#pragma once

class QLineEdit;

namespace ui {

// Letters typed into the box become capitals as each key is pressed (the cursor stays after the
// character); text put into the box otherwise (pasted, or set by the program) keeps its case. A
// path box (ui::PathBox) keeps its case all the same.
void capitalsAsTyped(QLineEdit* box);

}  // namespace ui
