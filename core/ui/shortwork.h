#pragma once

#include <exception>
#include <functional>

#include "core/base/messagesink.h"
#include "core/base/outcome.h"
#include "core/base/progress.h"

class QWidget;
class QString;

namespace ui {

// How the one "Error" message of failed short work reads. By default it is the common error
// display's: the exception's text (for a failed statement the driver's text followed by the
// statement) with the information icon. A window whose error box says less, or warns more
// loudly, says so here.
struct FailureMessage {
    // A failed statement shows the statement after the driver's text; false: the driver's text
    // alone.
    bool withStatement = true;
    msg::Icon icon = msg::Icon::Information;
};

// Short work of a window, run at once on the window's thread with the busy pointer: the work
// hands back an Outcome whose messages are shown in order; an exception from it becomes one
// "Error" message (by default the text, title and icon the job runner and the common error
// display give). True when the work ran to its end. Forms reach it through Form::runRead and
// Form::runLocal; a window that is no form (the main window) calls it itself.
bool runShortWork(const std::function<core::Outcome()>& work, const FailureMessage& failure = {});

// Short work on no database that can take long (an export of many rows), run on a thread of its
// own while the window's thread goes on: until it has ended the window shows the busy pointer and
// drops what is typed or clicked in it, the rest of the desk working on, and `shown` is told now
// and then what the work's progress says (its status and count; an empty text at the end). The
// work touches no widget: what it reads was taken from the window before (GridModel::contents()).
// Returns once it has ended, its messages shown as runShortWork shows them; true when it ran to
// its end.
bool runShortWorkAside(QWidget& window, const std::function<core::Outcome(core::Progress&)>& work,
                       const std::function<void(const QString& progress)>& shown,
                       const FailureMessage& failure = {});

// The outcome of work: what it handed back (*ranToEnd true), or the one "Error" message of the
// exception it ended with, as `failure` asks.
core::Outcome outcomeOf(const std::function<core::Outcome()>& work, const FailureMessage& failure,
                        bool* ranToEnd);

// The one "Error" message of short work that failed with `error`, as `failure` asks.
core::Outcome failureOutcome(const std::exception& error, const FailureMessage& failure);

}  // namespace ui
