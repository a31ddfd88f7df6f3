#pragma once

#include <QObject>

#include <optional>

#include "core/busycursor.h"

class QWidget;

namespace ui {

// While it lives, what is typed or clicked in the window is dropped: its controls, its menus
// (popups whose parent is the window) and its shortcuts. Dialogs and message boxes are windows of
// their own and keep their input. A window's reads and work done aside hold one while the window's
// thread goes on, so the same work cannot start again under them.
class InputBlock final : public QObject {
public:
    explicit InputBlock(QWidget& window);
    ~InputBlock() override;
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The object is a control of the window, or a shortcut or action of one, or sits in a popup
    // the window opened.
    bool inWindow(QObject* object) const;

    QWidget& window_;
};

// While it lives, a window is busy with work that runs off its thread: what is typed or clicked in
// it is dropped (InputBlock) and it shows the busy pointer. A window not yet shown (a read of its
// opening) has no pointer of its own: the program's says it is busy instead. The window's pointer
// goes back with it unless kept (the window's own job still runs).
class BusyWindow final {
public:
    explicit BusyWindow(QWidget& window);
    ~BusyWindow();
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    void keepPointer() { keepPointer_ = true; }

private:
    InputBlock block_;
    QWidget& window_;
    bool shown_;
    std::optional<core::BusyCursor> hourglass_;
    bool keepPointer_ = false;
};

}  // namespace ui
