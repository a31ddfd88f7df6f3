/*
 * Keeps the whole status text and hands QLabel only as much of it as fits on one line. A new text,
 * a resize and a change of font or style all end in showFitting, which cuts afresh from the whole
 * text, so a label that grows wider shows more again. Both size hints come from the font, margins
 * and frame alone.
 */
#include "core/ui/statuslabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace ui {

namespace {

// The width a status label asks for while it has the room: about twenty characters.
constexpr int kRestingCharacters = 20;

}  // namespace

StatusLabel::StatusLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setWordWrap(false);
    // Keeps markup characters in a message from being read as rich text.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void StatusLabel::setText(const QString& text) {
    whole_ = text;
    setToolTip(text);
    showFitting();
}

void StatusLabel::showEnd(const core::Outcome& outcome) {
    setText(outcome.changed && !outcome.messages.isEmpty() ? outcome.messages.last().text : QString());
}

QSize StatusLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    const int frame = 2 * frameWidth();
    return {metrics.averageCharWidth() * kRestingCharacters + m.left() + m.right() + frame,
            metrics.height() + m.top() + m.bottom() + frame};
}

QSize StatusLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    const int frame = 2 * frameWidth();
    return {metrics.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + frame,
            metrics.height() + m.top() + m.bottom() + frame};
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitting();
}

void StatusLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Both size hints are measured from the font, so the layout has to ask for them again.
        updateGeometry();
        showFitting();
    }
}

void StatusLabel::showFitting() {
    // A status is one line: line ends and tabs show as spaces.
    const QString line = whole_.simplified();
    const int room = contentsRect().width() - 2 * margin();
    // A label narrower than its margins would give a negative width, hence the floor of 0.
    const QString shown = QFontMetrics(font()).elidedText(line, Qt::ElideRight, std::max(room, 0));
    if (QLabel::text() != shown) QLabel::setText(shown);
}

}  // namespace ui
