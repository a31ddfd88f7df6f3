#include "core/ui/shortwork.h"

#include <exception>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"

namespace ui {

bool runShortWork(const std::function<core::Outcome()>& work) {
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
            outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what()),
                               QStringLiteral("Error"), msg::Icon::Information);
        }
    }
    // A failure takes every hourglass down before its message, as the common error display does.
    if (!ranToEnd) core::BusyCursor::resetAll();
    core::showMessages(outcome);
    return ranToEnd;
}

}  // namespace ui
