#pragma once

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

namespace ui {

// Every window exists at most once: a command shows the window's single instance, creating it
// (and running its opening steps) when it is not open, bringing it forward when it is.
// A modal window keeps the rest of the program from input until it closes; the call returns
// then. Timers and other events go on meanwhile.
class WindowRegistry {
public:
    // create() makes the window and runs its opening steps; it returns nullptr when the window
    // could not open (it has said why). The window is deleted when it closes. Its opening reads
    // let the desk take input: asked for the key again meanwhile, nothing more opens (nullptr).
    QWidget* show(const QString& key, const std::function<QWidget*()>& create, bool modal);

    // The key of the window class W: the key it declares, its desk name with its namespace
    //     static constexpr char kWindowKey[] = "ui::Parameter";
    // (so windows of the same name in two folders never share a key), else its class name with
    // its namespace.
    template <typename W>
    static QString keyOf() {
        if constexpr (requires { W::kWindowKey; })
            return QString::fromLatin1(W::kWindowKey);
        else
            return QString::fromLatin1(W::staticMetaObject.className());
    }

    // The window class W under keyOf<W>(): made from the arguments when it is not open, its
    // opening step run, and shown. A window names its opening step, when it has one:
    //     static constexpr auto kOpeningStep = &ParameterWindow::loadSettings;
    // A database error while opening is shown as one message and the window is not opened
    // (nullptr). A modal window returns once it has closed (nullptr then).
    template <typename W, typename... Args>
    W* open(bool modal, Args&&... args) {
        QWidget* window = show(
            keyOf<W>(),
            [&]() -> QWidget* {
                auto* made = new W(std::forward<Args>(args)...);
                if constexpr (requires { W::kOpeningStep; }) {
                    if (!runOpeningStep(made, [made] { (made->*W::kOpeningStep)(); })) return nullptr;
                } else if constexpr (requires { made->Form_Load(); }) {
                    if (!runOpeningStep(made, [made] { made->Form_Load(); })) return nullptr;
                }
                return made;
            },
            modal);
        return qobject_cast<W*>(window);
    }

    // The open window of that key, or nullptr.
    QWidget* find(const QString& key) const;
    // Every open window, in no particular order.
    QList<QWidget*> openWindows() const;

    // Runs a window's opening step; a database or other error is shown as one message, the
    // window deleted and false returned.
    static bool runOpeningStep(QWidget* window, const std::function<void()>& step);

private:
    QHash<QString, QPointer<QWidget>> windows_;
    QSet<QString> opening_;  // the keys whose window is being made
};

}  // namespace ui
