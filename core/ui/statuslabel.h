#pragma once

#include <QLabel>
#include <QString>

#include "core/base/outcome.h"

namespace ui {

// A label that shows a status: one line, cut with "…" where the text is wider than the room the
// layout gives it, with the whole text in its tool tip. Its size never follows its text, so no
// message, however long, changes the size of the window around it. text() gives the whole text.
class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The whole text (QLabel::text() holds what is shown).
    QString text() const { return whole_; }
    void setText(const QString& text);
    void clear() { setText({}); }
    // How a job ended, in place of the stage it was at: its last message when it ran to its end,
    // nothing when it was refused, failed or was cancelled (its messages say why).
    void showEnd(const core::Outcome& outcome);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showFitting();

    QString whole_;
};

}  // namespace ui
