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

}  // namespace ui
