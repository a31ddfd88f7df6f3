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
            const auto* dbError = dynamic_cast<const db::DbError*>(&e);
            outcome = core::Outcome();
            QString text = QString::fromUtf8(e.what());
            if (dbError != nullptr) text = failure.withStatement ? dbError->message() : dbError->driverText();
            outcome.addMessage(text, QStringLiteral("Error"), failure.icon);
        }
    }
    // A failure takes every hourglass down before its message, as the common error display does.
    if (!ranToEnd) core::BusyCursor::resetAll();
    core::showMessages(outcome);
    return ranToEnd;
}

}  // namespace ui
