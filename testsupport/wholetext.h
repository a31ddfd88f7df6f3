#pragma once

#include <QImage>
#include <QLineEdit>

namespace testsupport {

// True when the box shows its whole text: a box scrolls a text too long for it so that the
// cursor stays in view, so it looks the same with the cursor at either end only when nothing of
// the text is cut off.
inline bool showsWholeText(QLineEdit& box) {
    box.clearFocus();
    box.setCursorPosition(0);
    const QImage atStart = box.grab().toImage();
    box.setCursorPosition(int(box.text().size()));
    const QImage atEnd = box.grab().toImage();
    return atStart == atEnd;
}

}  // namespace testsupport
