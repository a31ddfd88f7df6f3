#pragma once

#include <QString>
#include <QStringList>

#include "core/base/progress.h"

namespace testsupport {

// A progress that keeps every status text it is given, in order.
class StepRecorder final : public core::Progress {
public:
    void setStatus(const QString& text) override { steps << text; }
    QStringList steps;
};

}  // namespace testsupport
