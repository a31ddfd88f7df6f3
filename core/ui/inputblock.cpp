/*
 * Drops user input for one window by filtering the events of the whole application while an
 * InputBlock lives. The filter tests the event type first, then climbs from the receiving object
 * through its parents to see whether it belongs to the window. BusyWindow joins such a block to a
 * busy pointer.
 */
#include "core/ui/inputblock.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace ui {

namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

InputBlock::InputBlock(QWidget& window) : window_(window) {
    qApp->installEventFilter(this);
}

InputBlock::~InputBlock() {
    qApp->removeEventFilter(this);
}

bool InputBlock::eventFilter(QObject* watched, QEvent* event) {
    if (!isInput(event->type()) || !inWindow(watched)) return false;
    // An accepted override keeps the key from any shortcut; the key itself is dropped next.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    return true;
}

// Visibility is read once and kept in shown_, so the destructor undoes the pointer chosen here
// even if the window has been shown or hidden since.
BusyWindow::BusyWindow(QWidget& window) : block_(window), window_(window), shown_(window.isVisible()) {
    if (shown_)
        window_.setCursor(Qt::BusyCursor);
    else
        hourglass_.emplace();
}

BusyWindow::~BusyWindow() {
    if (shown_ && !keepPointer_) window_.unsetCursor();
}

bool InputBlock::inWindow(QObject* object) const {
    while (object != nullptr && !object->isWidgetType()) object = object->parent();
    auto* widget = static_cast<QWidget*>(object);
    while (widget != nullptr) {
        QWidget* top = widget->window();
        if (top == &window_) return true;
        // Only a popup passes the climb on to its parent's window, so a submenu is followed menu
        // by menu up to window_. A dialog ends it with false, although its parent may be the
        // window.
        if (top->windowType() != Qt::Popup) return false;
        widget = top->parentWidget();
    }
    return false;
}

}  // namespace ui
