#pragma once

#include <QLineEdit>

namespace ui {

// A date box: on leaving it, its text is checked with functions::CheckDateBox (rewritten to
// dd-mm-yyyy; a text that is no date gets "Invalid Date" and the focus back). The check runs
// once the focus has moved, as a queued call, so the message box never opens in the middle of
// a focus change.
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// The date check of the dd-mm-yyyy boxes of the position, tracker and scenario windows, on
// leaving the box (Form::checkDateOnLeave) or before the window uses it: an empty box passes; a
// filled one is normalised with functions::CheckDateString ("050224" and "05022024" become
// "05-02-2024") and the normalised text written back, or "Invalid Date" (title "Validate") is
// shown, the text left as typed and the focus put back into the box. True when the box passes.
// (DateBox above, the date box of the import, settings and margin calculator windows, keeps its
// own check, functions::CheckDateBox: it writes the rewritten text back even when it is no date
// and shows its message without a title.)
bool checkDate(QLineEdit* box);

}  // namespace ui
