#pragma once

#include <QDate>
#include <QDateTime>

namespace core {

// "Now" for the whole program: the business date is fixed from it at start-up and every
// time-stamp comes from it. Tests install a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // The program's clock: the system clock unless one was installed.
    static const Clock& current();
    // Installs a clock (nullptr: back to the system clock). The caller keeps it alive.
    static void install(const Clock* clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace core
