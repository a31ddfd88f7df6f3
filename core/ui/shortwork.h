#pragma once

#include <functional>

#include "core/base/outcome.h"

namespace ui {

// Short work of a window, run at once on the window's thread with the busy pointer: the work
// hands back an Outcome whose messages are shown in order; an exception from it becomes one
// "Error" message (the text, title and icon the job runner and the common error display give).
// True when the work ran to its end. Forms reach it through Form::runRead and Form::runLocal;
// a window that is no form (the main window) calls it itself.
bool runShortWork(const std::function<core::Outcome()>& work);

}  // namespace ui
