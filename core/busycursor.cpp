/*
 * Pushes a wait cursor onto Qt's override stack when built and pops one when destroyed; without a
 * GUI application nothing is touched.
 */
#include "core/busycursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace core {

namespace {
bool hasScreen() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

BusyCursor::BusyCursor() {
    if (!hasScreen()) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    active_ = true;
}

BusyCursor::~BusyCursor() {
    // resetAll() may have emptied the stack meanwhile, hence the second test.
    if (active_ && QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}

void BusyCursor::resetAll() {
    if (!hasScreen()) return;
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}

}  // namespace core
