#include "core/jobguard.h"

namespace core {

namespace {
QString g_current;
bool g_busy = false;
}  // namespace

JobGuard::JobGuard(const QString& job) {
    if (g_busy) return;
    g_busy = true;
    g_current = job;
    held_ = true;
}

JobGuard::~JobGuard() {
    if (!held_) return;
    g_busy = false;
    g_current.clear();
}

bool JobGuard::busy() {
    return g_busy;
}

QString JobGuard::currentJob() {
    return g_current;
}

}  // namespace core
