/*
 * Watches the focus of a date box and queues its work to the event loop, so that it runs after the
 * focus change is over. checkDateBox does the check itself and can also be called directly.
 */
#include "margin/ui/datecheck.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

#include "core/base/messagesink.h"
#include "core/functions.h"
#include "core/ui/widgetfunctions.h"

namespace margin {

namespace {

class DateCheck final : public QObject {
public:
    // The box is the parent, so the filter is deleted with it and the caller keeps no pointer.
    explicit DateCheck(QLineEdit* box) : QObject(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (box == nullptr) return false;
        if (event->type() == QEvent::FocusIn) {
            // Queued: the click that brought the focus would otherwise place the cursor after it.
            QMetaObject::invokeMethod(
                box, [box] { functions::SelectAllText(box); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut && box->isVisible()) {
            // The box may be hidden or destroyed before the queued call runs, as when its window
            // closes; the check is then skipped.
            QPointer<QLineEdit> guarded(box);
            QMetaObject::invokeMethod(
                box,
                [guarded] {
                    if (guarded && guarded->isVisible()) checkDateBox(guarded);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

void checkDateOnLeaving(QLineEdit* box) {
    box->installEventFilter(new DateCheck(box));
}

bool checkDateBox(QLineEdit* box) {
    QString text = box->text();
    if (functions::CheckDateString(text)) {
        // setText drops the selection and the undo history, so a text already in its normal form
        // is left alone.
        if (text != box->text()) box->setText(text);
        return true;
    }
    msg::show(QStringLiteral("Invalid Date"), QStringLiteral("Validate"), msg::Icon::Information);
    box->setFocus(Qt::OtherFocusReason);
    return false;
}

}  // namespace margin
