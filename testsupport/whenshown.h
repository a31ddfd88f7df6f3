#pragma once

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

namespace testsupport {

// Acts on a window once it is shown: while it lives, the first top-level widget of class W that
// `matches` is shown gets `action`, run by the event loop it is shown in (a modal window's, a
// dialog's), after the showing. A window reads before it is shown while the desk's events run,
// so a zero timer set before it opens may fire before it is there; this waits for the window.
template <class W>
class WhenShown final : public QObject {
public:
    WhenShown(std::function<bool(W*)> matches, std::function<void(W*)> action)
        : matches_(std::move(matches)), action_(std::move(action)) {
        qApp->installEventFilter(this);
    }
    explicit WhenShown(std::function<void(W*)> action)
        : WhenShown([](W*) { return true; }, std::move(action)) {}
    ~WhenShown() override { qApp->removeEventFilter(this); }
    WhenShown(const WhenShown&) = delete;
    WhenShown& operator=(const WhenShown&) = delete;

    // True once a window was shown and acted on.
    bool acted() const { return acted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || shown_) return false;
        W* window = qobject_cast<W*>(watched);
        if (window == nullptr || !window->isWindow() || !matches_(window)) return false;
        shown_ = true;
        QMetaObject::invokeMethod(
            window,
            [this, guarded = QPointer<W>(window)] {
                if (!guarded) return;
                acted_ = true;
                action_(guarded);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<bool(W*)> matches_;
    std::function<void(W*)> action_;
    bool shown_ = false;
    bool acted_ = false;
};

}  // namespace testsupport
