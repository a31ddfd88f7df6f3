/*
 * Checks typed dates in two ways: DateBox queues its check when it loses the focus, while
 * checkDate runs at once and tells its caller whether the box passes.
 */
#include "core/ui/datebox.h"

#include <QFocusEvent>
#include <QPointer>

#include "core/base/messagesink.h"
#include "core/functions.h"
#include "core/ui/widgetfunctions.h"

namespace ui {

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {}

void DateBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Switching to another program or opening a menu is not leaving the box.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    // The box may be destroyed before the queued call runs; the QPointer is null then and the
    // check is skipped.
    QPointer<DateBox> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) functions::CheckDateBox(self);
        },
        Qt::QueuedConnection);
}

bool checkDate(QLineEdit* box) {
    QString text = box->text();
    if (functions::CheckDateString(text)) {
        // Written back only when normalising changed it, as setText moves the cursor to the end.
        if (text != box->text()) box->setText(text);
        return true;
    }
    msg::show(QStringLiteral("Invalid Date"), QStringLiteral("Validate"), msg::Icon::Information);
    box->setFocus(Qt::OtherFocusReason);
    return false;
}

}  // namespace ui
