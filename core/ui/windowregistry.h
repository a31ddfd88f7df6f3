#pragma once

#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// Every window exists at most once: a command shows the window's single instance, creating it
// (and running its opening steps) when it is not open, bringing it forward when it is.
// A modal window keeps the rest of the program from input until it closes; the call returns
// then. Timers and other events go on meanwhile.
class WindowRegistry {
public:
    // create() makes the window and runs its opening steps; it returns nullptr when the window
    // could not open (it has said why). The window is deleted when it closes.
    QWidget* show(const QString& key, const std::function<QWidget*()>& create, bool modal);

    // The open window of that key, or nullptr.
    QWidget* find(const QString& key) const;

private:
    QHash<QString, QPointer<QWidget>> windows_;
};
