/*
 * Keeps a table from key to window and runs the steps that open one. A request first looks the key
 * up. When no live window is found, the caller's function makes one, which is stored and then
 * shown, modal or not. The table holds guarded pointers, so a closed window leaves a null entry
 * behind, which counts as not open and is overwritten at the next opening.
 */
#include "core/ui/windowregistry.h"

#include <exception>

#include "core/functions.h"
#include "core/ui/form.h"

namespace ui {

bool WindowRegistry::runOpeningStep(QWidget* window, const std::function<void()>& step) {
    // Either failure deletes the window here, so after false the caller must not touch its pointer
    // again.
    try {
        step();
        return true;
    } catch (const OpeningStopped&) {
        // The read's failure has been shown.
        delete window;
        return false;
    } catch (const std::exception& e) {
        functions::ShowError(e);
        delete window;
        return false;
    }
}

QWidget* WindowRegistry::find(const QString& key) const {
    const auto it = windows_.constFind(key);
    return it == windows_.constEnd() ? nullptr : it->data();
}

QList<QWidget*> WindowRegistry::openWindows() const {
    QList<QWidget*> open;
    for (const QPointer<QWidget>& window : windows_)
        if (window) open << window.data();
    return open;
}

QWidget* WindowRegistry::show(const QString& key, const std::function<QWidget*()>& create, bool modal) {
    QWidget* window = find(key);
    if (window == nullptr) {
        // Its opening reads run while the desk takes input: asked again meanwhile, nothing more opens.
        if (opening_.contains(key)) return nullptr;
        opening_.insert(key);
        // Takes the key out of the set however this block ends: null from create, an exception or
        // success. On success the window is already in the table by then, so a repeated request
        // finds it.
        struct Opened {
            QSet<QString>& opening;
            const QString& key;
            ~Opened() { opening.remove(key); }
        } opened{opening_, key};
        window = create();
        if (window == nullptr) return nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose);
        windows_.insert(key, window);
    }
    if (!modal) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    window->setWindowModality(Qt::ApplicationModal);
    // The deletion on close set above ends this loop: closing destroys the window, which emits
    // destroyed. The guarded pointer is then null.
    QEventLoop loop;
    QPointer<QWidget> watched(window);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    window->raise();
    window->activateWindow();
    loop.exec();
    return watched.data();
}

}  // namespace ui
