#pragma once

#include <QObject>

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

}  // namespace ui
