/*
 * Makes the widgets the windows are built from. The factories in controls pass a new widget
 * through named and, for most boxes the user types into, through typedInto, which attaches a
 * validator. FigureBox widens with its text: a change of text runs followText, which makes the
 * layout ask for the size hints again, and these rest on widthFor. PathBox has only a least width
 * and shows its text as a tooltip instead.
 */
#include "core/ui/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <cmath>

#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "core/ui/textvalidator.h"

namespace ui {

namespace {

// QLineEdit draws its text this far in from each side of its contents (its private
// horizontalMargin); a text that needs more room than is left scrolls.
constexpr int kTextInset = 2;

}  // namespace

// The Maximum policy makes sizeHint the upper limit; a layout may shrink the box to
// minimumSizeHint, which still holds the whole text.
FigureBox::FigureBox(int restingWidth, QWidget* parent) : QLineEdit(parent), restingWidth_(restingWidth) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QLineEdit::textChanged, this, &FigureBox::followText);
}

void FigureBox::setTip(const QString& tip) {
    tip_ = tip;
    followText();
}

int FigureBox::widthFor(const QString& text) const {
    // QLineEdit shows a text unscrolled when its natural width, one pixel for the cursor and the
    // font's overhangs on both sides fit between the insets; the advance is rounded up so that
    // a fractional width never costs the last pixel of a digit.
    const QFontMetrics metrics(font());
    const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
    // A negative bearing means a glyph reaches beyond its advance: -2 adds 2 pixels, a positive
    // one adds nothing.
    const int overhangs = std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
    const QMargins textMargin = textMargins();
    const QMargins contentsMargin = contentsMargins();
    // With an advance of 41.3, no overhangs or margins and a frame of 6, this is 42 + 1 + 0 + 4 =
    // 47, and 53 is returned.
    const int contents = advance + 1 + overhangs + 2 * kTextInset + textMargin.left() + textMargin.right() +
                         contentsMargin.left() + contentsMargin.right();
    // The frame: what the style takes off the box's width for its contents.
    QStyleOptionFrame option;
    initStyleOption(&option);
    constexpr int probe = 1000;
    // Set after initStyleOption, which fills in the box's present rectangle. The fixed width keeps
    // the result independent of the current one: contents of 994 pixels out of 1000 give a frame
    // of 6.
    option.rect = QRect(0, 0, probe, std::max(height(), 1));
    const int frame = probe - style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width();
    return contents + std::max(0, frame);
}

QSize FigureBox::minimumSizeHint() const {
    const QSize base = QLineEdit::minimumSizeHint();
    return {std::max(base.width(), widthFor(text())), base.height()};
}

// With a resting width of 80, a minimum of 53 leaves the box at 80 and one of 120 widens it to
// 120; a shorter text lets it shrink back.
QSize FigureBox::sizeHint() const {
    return {std::max(restingWidth_, minimumSizeHint().width()), QLineEdit::sizeHint().height()};
}

void FigureBox::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A new font or style brings no textChanged, yet widthFor depends on both.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

void FigureBox::followText() {
    const QString figure = text();
    // With both a tip and a figure the tooltip has two lines; when one of them is empty, the other
    // stands alone.
    setToolTip(tip_.isEmpty() ? figure : figure.isEmpty() ? tip_ : tip_ + QLatin1Char('\n') + figure);
    updateGeometry();
}

PathBox::PathBox(QWidget* parent) : QLineEdit(parent) {
    setMinimumWidth(kMinimumWidth);
    connect(this, &QLineEdit::textChanged, this, &QWidget::setToolTip);
}

// Goes by the widget's class, so a box derived from PathBox counts too, and a null pointer gives
// false.
bool keepsCase(const QLineEdit* box) {
    return qobject_cast<const PathBox*>(box) != nullptr;
}

}  // namespace ui

namespace controls {

namespace {

// Hands the widget back with its own type, so that calls can be nested. It has no parent yet and
// belongs to the caller until a layout or parent takes it.
template <typename W>
W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

QPushButton* button(const QString& name, const QString& caption) {
    return named(new QPushButton(caption), name);
}

QToolButton* browseButton(const QString& name, const QString& toolTip) {
    auto* b = named(new QToolButton, name);
    b->setText(QStringLiteral("..."));
    b->setToolTip(toolTip);
    return b;
}

QLabel* label(const QString& name, const QString& text) {
    return named(new QLabel(text), name);
}

ui::StatusLabel* statusLabel(const QString& name, const QString& text) {
    return named(new ui::StatusLabel(text), name);
}

namespace {

// A box the user types into takes no control character (ui::TextValidator).
template <typename Box>
Box* typedInto(Box* box) {
    // setValidator takes no ownership; as the parent, the box deletes the validator with itself.
    box->setValidator(new ui::TextValidator(false, box));
    return box;
}

}  // namespace

QLineEdit* textBox(const QString& name, int maxLength) {
    auto* box = typedInto(named(new QLineEdit, name));
    // Zero or less keeps QLineEdit's own limit; passing 0 on would shut out all text.
    if (maxLength > 0) box->setMaxLength(maxLength);
    return box;
}

void holdCodeInCapitals(QLineEdit* box) {
    box->setValidator(new ui::TextValidator(true, box));
    // Sets the text again so that what the box already holds passes through the new validator.
    box->setText(box->text());
}

QLineEdit* clientCodeBox(const QString& name) {
    QLineEdit* box = textBox(name, 15);
    holdCodeInCapitals(box);
    return box;
}

ui::PathBox* pathBox(const QString& name, int maxLength) {
    auto* box = typedInto(named(new ui::PathBox, name));
    if (maxLength > 0) box->setMaxLength(maxLength);
    return box;
}

// Needs no validator, since the user cannot type here but only select and copy; code can still set
// the text.
QLineEdit* statusField(const QString& name, int maximumWidth) {
    auto* field = named(new QLineEdit, name);
    field->setReadOnly(true);
    field->setMaximumWidth(maximumWidth);
    return field;
}

ui::FigureBox* figureBox(const QString& name, int restingWidth) {
    return typedInto(named(new ui::FigureBox(restingWidth), name));
}

QCheckBox* checkBox(const QString& name, const QString& caption, bool checked) {
    auto* check = named(new QCheckBox(caption), name);
    check->setChecked(checked);
    return check;
}

QRadioButton* radio(const QString& name, const QString& caption, bool checked) {
    auto* option = named(new QRadioButton(caption), name);
    option->setChecked(checked);
    return option;
}

QGroupBox* groupBox(const QString& name, const QString& title) {
    return named(new QGroupBox(title), name);
}

QComboBox* fixedList(const QString& name, const QStringList& entries) {
    auto* list = named(new QComboBox, name);
    list->addItems(entries);
    // Adding entries to an empty list makes the first one current, so the choice is cleared
    // afterwards.
    list->setCurrentIndex(-1);
    return list;
}

ui::DateBox* dateBox(const QString& name, int maxLength) {
    auto* box = typedInto(named(new ui::DateBox, name));
    if (maxLength > 0) box->setMaxLength(maxLength);
    return box;
}

QDateEdit* datePicker(const QString& name, const QDate& date) {
    auto* picker = named(new QDateEdit(date), name);
    picker->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    picker->setCalendarPopup(true);
    return picker;
}

ui::GridView* gridView(const QString& name) {
    return named(new ui::GridView, name);
}

// The match is exact and case-sensitive. A text not in the list gives -1, which clears the choice;
// of equal entries the first is taken.
void choose(QComboBox* list, const QString& text) {
    list->setCurrentIndex(list->findText(text));
}

QString chosen(const QComboBox* list) {
    // An editable list can report typed text with no entry current, so the index decides.
    return list->currentIndex() < 0 ? QString() : list->currentText();
}

}  // namespace controls
