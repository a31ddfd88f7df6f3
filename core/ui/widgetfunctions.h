#pragma once

#include <QComboBox>
#include <QLineEdit>

#include "core/db/database.h"
#include "core/functions.h"

// The shared procedures that work on a window's fields.
namespace functions {

// On leaving a date box: rewrites "ddmmyy"/"ddmmyyyy" as "dd-mm-yyyy"; a text that is then no
// date shows "Invalid Date", selects the text and keeps the focus in the box. An empty box passes.
void CheckDateBox(QLineEdit* field);

// Selects the whole text of the field (on entering it).
void SelectAllText(QLineEdit* field);

// Appends every branch code to the list, in order, without clearing it first.
void FillBranchCombo(db::Database& db, QComboBox* list);

}  // namespace functions
