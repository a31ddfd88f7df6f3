#include "core/ui/titlebar.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

namespace ui {

int titleBarWidth(const QWidget& window) {
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    // The icon, three buttons of two bars each, and a bar's worth of margins.
    return QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + 8 * bar;
}

}  // namespace ui
