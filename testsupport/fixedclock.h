#pragma once

#include "core/clock.h"

namespace testsupport {

// A clock that stands still unless moved; installed while it lives.
class FixedClock final : public core::Clock {
public:
    explicit FixedClock(const QDateTime& now) : now_(now) { core::Clock::install(this); }
    ~FixedClock() override { core::Clock::install(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    QDateTime now() const override { return now_; }
    void set(const QDateTime& now) { now_ = now; }
    void advanceSeconds(qint64 seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_;
};

}  // namespace testsupport
