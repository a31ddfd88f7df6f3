#include "core/ui/widgetfunctions.h"

#include "core/base/messagesink.h"

namespace functions {

void CheckDateBox(QLineEdit* field) {
    const QString text = field->text();
    const bool rewrite = !text.isEmpty() && !(text.size() >= 3 && text.at(2) == QLatin1Char('-'));
    if (rewrite) field->setText(NormaliseDateText(text));
    const QString checked = field->text();
    if (checked.isEmpty() || IsDateText(checked)) return;
    msg::show(QStringLiteral("Invalid Date"));
    // The selection keeps its start (the beginning of a rewritten text) and covers as many
    // characters as the text has.
    int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    if (rewrite) start = 0;
    field->setFocus(Qt::OtherFocusReason);
    field->setSelection(start, static_cast<int>(checked.size()));
}

void SelectAllText(QLineEdit* field) {
    field->setSelection(0, static_cast<int>(field->text().size()));
}

void FillBranchCombo(db::Database& db, QComboBox* list) {
    list->addItems(BranchCodes(db));
}

}  // namespace functions
