#include "core/jobguard.h"

#include "core/jobqueue.h"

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
    JobQueue::guardFreed();  // a job waiting for the guard starts once the holder has returned
}

bool JobGuard::busy() {
    return g_busy;
}

QString JobGuard::currentJob() {
    return g_current;
}

}  // namespace core
