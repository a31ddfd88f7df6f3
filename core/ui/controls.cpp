#include "core/ui/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "core/ui/datebox.h"
#include "core/ui/gridview.h"

namespace controls {

namespace {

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

QLineEdit* textBox(const QString& name, int maxLength) {
    auto* box = named(new QLineEdit, name);
    if (maxLength > 0) box->setMaxLength(maxLength);
    return box;
}

QLineEdit* statusField(const QString& name, int maximumWidth) {
    auto* field = named(new QLineEdit, name);
    field->setReadOnly(true);
    field->setMaximumWidth(maximumWidth);
    return field;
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
    list->setCurrentIndex(-1);
    return list;
}

ui::DateBox* dateBox(const QString& name, int maxLength) {
    auto* box = named(new ui::DateBox, name);
    if (maxLength > 0) box->setMaxLength(maxLength);
    return box;
}

ui::GridView* gridView(const QString& name) {
    return named(new ui::GridView, name);
}

void choose(QComboBox* list, const QString& text) {
    list->setCurrentIndex(list->findText(text));
}

QString chosen(const QComboBox* list) {
    return list->currentIndex() < 0 ? QString() : list->currentText();
}

}  // namespace controls
