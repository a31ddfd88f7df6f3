#pragma once

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ui {
class DateBox;
class GridView;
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
// A text box; maxLength 0 leaves Qt's default.
QLineEdit* textBox(const QString& name, int maxLength = 0);
// A read-only box that shows a figure or a status.
QLineEdit* statusField(const QString& name, int maximumWidth = 120);
QCheckBox* checkBox(const QString& name, const QString& caption, bool checked = false);
QRadioButton* radio(const QString& name, const QString& caption, bool checked = false);
QGroupBox* groupBox(const QString& name, const QString& title = {});
// A fixed list of entries with nothing chosen.
QComboBox* fixedList(const QString& name, const QStringList& entries);
// A date box, checked with functions::CheckDateBox when the focus leaves it; maxLength 0 leaves
// Qt's default.
ui::DateBox* dateBox(const QString& name, int maxLength = 0);
// The shared grid over its own GridModel; the window sets its columns.
ui::GridView* gridView(const QString& name);

// Chooses the entry equal to the text; nothing chosen when there is none.
void choose(QComboBox* list, const QString& text);
// The chosen entry's text; empty when nothing is chosen.
QString chosen(const QComboBox* list);

}  // namespace controls
