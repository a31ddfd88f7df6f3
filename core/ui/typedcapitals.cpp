/*
 * Filters the key presses of a line edit, inserting the capitals of a typed text itself and
 * swallowing the key, while events that need no change go on to the box.
 */
#include "core/ui/typedcapitals.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "core/ui/controls.h"

namespace ui {

namespace {

class TypedCapitals final : public QObject {
public:
    explicit TypedCapitals(QLineEdit* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_ || event->type() != QEvent::KeyPress || box_->isReadOnly())
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Ctrl+C, or a Backspace, whose text is not printable, must reach the box as it is.
        if (shortcut || text.isEmpty() || !text.at(0).isPrint()) return QObject::eventFilter(watched, event);
        const QString upper = text.toUpper();
        if (upper == text) return QObject::eventFilter(watched, event);
        // Replaces a selection, as typing does.
        box_->insert(upper);
        return true;
    }

private:
    QLineEdit* box_;
};

}  // namespace

void capitalsAsTyped(QLineEdit* box) {
    if (keepsCase(box)) return;
    // The box is the filter's parent and deletes it.
    box->installEventFilter(new TypedCapitals(box));
}

}  // namespace ui
