#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ui {
class DateBox;
class StatusLabel;
class GridView;

// A box that shows a figure (an amount, a percentage, a count, a time) or another value a cut
// would spoil (a client's name) whole, however long or negative: it is never narrower than its
// whole text, so the text never scrolls inside it and
// no digit or sign is cut off. While the text fits in `restingWidth` the box is that wide (the
// layout may give it less, down to the text's width); a longer text widens it and the layout
// around it makes the room. The tool tip holds the whole text too, under the box's own tip when
// it has one.
class FigureBox : public QLineEdit {
    Q_OBJECT
public:
    explicit FigureBox(int restingWidth = 130, QWidget* parent = nullptr);

    // The box's own tool tip; the figure follows it on a line of its own. Set it here, not with
    // setToolTip, whose text the next figure would replace.
    void setTip(const QString& tip);
    const QString& tip() const { return tip_; }

    // The width that shows `text` whole in this box: the text, the room QLineEdit keeps beside
    // it for the cursor and the font's overhangs, the margins and the frame.
    int widthFor(const QString& text) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void followText();

    int restingWidth_;
    QString tip_;
};

// A box that holds a path or a file name. Its text keeps the case it is typed in: a file name is
// found by its exact case, and the desk's capitals are for codes only, so Form::upperCase and
// ui::capitalsAsTyped leave a path box alone (keepsCase). It is wide enough for a usual path, and
// its tool tip holds the whole path, however long.
class PathBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 360;

    explicit PathBox(QWidget* parent = nullptr);
};

// True for a box whose text keeps the case it is typed in (a path box).
bool keepsCase(const QLineEdit* box);

}  // namespace ui

// Named controls: every control of a window carries its name as its objectName (the name the
// desk's manuals and the tests find it by). These are the one place controls are made, so a
// window's builder reads as its list of controls.
namespace controls {

QPushButton* button(const QString& name, const QString& caption);
// The small "..." picture button beside a file box.
QToolButton* browseButton(const QString& name,
                          const QString& toolTip = QStringLiteral("Browse File to Import"));
QLabel* label(const QString& name, const QString& text);
// A one-line status (ui::StatusLabel): a long text is cut to the room it has, whole in the tool
// tip, and never widens the window.
ui::StatusLabel* statusLabel(const QString& name, const QString& text = {});
// A text box; maxLength 0 leaves Qt's default. Like every box made here that the user types into
// (path, figure and date boxes too), it takes no control character, typed or pasted
// (ui::TextValidator): a NUL never reaches a statement.
QLineEdit* textBox(const QString& name, int maxLength = 0);
// A box for a code the desk stores in capitals (a client code): whatever reaches it, typed,
// pasted or set by the program, is held in capitals, so a code typed in lower case finds the
// stored one; no control character, as in every text box.
void holdCodeInCapitals(QLineEdit* box);
// A client code box: 15 characters, the width of every client code column, held in capitals.
QLineEdit* clientCodeBox(const QString& name);
// A box for a path or a file name (ui::PathBox); maxLength 0 leaves Qt's default.
ui::PathBox* pathBox(const QString& name, int maxLength = 0);
// A read-only box that shows a figure or a status.
QLineEdit* statusField(const QString& name, int maximumWidth = 120);
// A box that shows a figure whole (ui::FigureBox), `restingWidth` wide while its text fits.
ui::FigureBox* figureBox(const QString& name, int restingWidth = 130);
QCheckBox* checkBox(const QString& name, const QString& caption, bool checked = false);
QRadioButton* radio(const QString& name, const QString& caption, bool checked = false);
QGroupBox* groupBox(const QString& name, const QString& title = {});
// A fixed list of entries with nothing chosen.
QComboBox* fixedList(const QString& name, const QStringList& entries);
// A date box, checked with functions::CheckDateBox when the focus leaves it; maxLength 0 leaves
// Qt's default.
ui::DateBox* dateBox(const QString& name, int maxLength = 0);
// A date picker showing dd-MM-yyyy, with a drop-down calendar, set to `date`.
QDateEdit* datePicker(const QString& name, const QDate& date);
// The shared grid over its own GridModel; the window sets its columns.
ui::GridView* gridView(const QString& name);

// Chooses the entry equal to the text; nothing chosen when there is none.
void choose(QComboBox* list, const QString& text);
// The chosen entry's text; empty when nothing is chosen.
QString chosen(const QComboBox* list);

}  // namespace controls
