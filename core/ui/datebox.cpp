#include "core/ui/datebox.h"

#include <QFocusEvent>
#include <QPointer>

#include "core/ui/widgetfunctions.h"

namespace ui {

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {}

void DateBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Switching to another program or opening a menu is not leaving the box.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    QPointer<DateBox> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) functions::CheckDateBox(self);
        },
        Qt::QueuedConnection);
}

}  // namespace ui
