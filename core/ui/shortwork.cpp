#include "core/ui/shortwork.h"

#include <exception>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"

namespace ui {

bool runShortWork(const std::function<core::Outcome()>& work, const FailureMessage& failure) {
    core::Outcome outcome;
    bool ranToEnd = false;
    {
        const core::BusyCursor busy;
        try {
            outcome = work();
            ranToEnd = true;
        } catch (const std::exception& e) {
            outcome = failureOutcome(e, failure);
        }
    }
    // A failure takes every hourglass down before its message, as the common error display does.
    if (!ranToEnd) core::BusyCursor::resetAll();
    core::showMessages(outcome);
    return ranToEnd;
}

core::Outcome failureOutcome(const std::exception& error, const FailureMessage& failure) {
    const auto* dbError = dynamic_cast<const db::DbError*>(&error);
    QString text = QString::fromUtf8(error.what());
    if (dbError != nullptr) text = failure.withStatement ? dbError->message() : dbError->driverText();
    core::Outcome outcome;
    outcome.addMessage(text, QStringLiteral("Error"), failure.icon);
    return outcome;
}

}  // namespace ui
