#pragma once

class QWidget;

namespace ui {

// The width a window's title bar needs to show its caption whole: the caption in a bold face of
// the window's font, as window managers draw it, between the window's icon and its minimise,
// maximise and close buttons, each such button taken as twice as wide as the bar is high. A
// window (a form, a message box) is never narrower, so its title is never cut.
int titleBarWidth(const QWidget& window);

}  // namespace ui
