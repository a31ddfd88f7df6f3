#include "core/ui/griddelegate.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

#include "core/functions.h"
#include "core/gui/gridmodel.h"
#include "core/ui/textvalidator.h"

namespace ui {

// --- validators ----------------------------------------------------------------------------

namespace {

QString numberPattern(int decimals, bool wholeNumbers) {
    if (wholeNumbers || decimals == 0) return QStringLiteral("-?[0-9]*");
    if (decimals < 0) return QStringLiteral("-?[0-9]*(\\.[0-9]*)?");
    return QStringLiteral("-?[0-9]*(\\.[0-9]{0,%1})?").arg(decimals);
}

}  // namespace

GridNumberValidator::GridNumberValidator(int decimals, bool wholeNumbers, QObject* parent)
    : QValidator(parent),
      shape_(QRegularExpression::anchoredPattern(numberPattern(decimals, wholeNumbers))) {}

QValidator::State GridNumberValidator::validate(QString& input, int& /*pos*/) const {
    if (input.isEmpty()) return Acceptable;
    if (!shape_.match(input).hasMatch()) return Invalid;
    const bool hasDigit = std::any_of(input.cbegin(), input.cend(), [](QChar ch) { return ch.isDigit(); });
    return hasDigit ? Acceptable : Intermediate;
}

GridDateValidator::GridDateValidator(QObject* parent) : QValidator(parent) {}

QValidator::State GridDateValidator::validate(QString& input, int& /*pos*/) const {
    if (input.isEmpty()) return Acceptable;
    if (functions::IsDateText(functions::NormaliseDateText(input))) return Acceptable;
    static const QRegularExpression typing(QStringLiteral("^[0-9-]{0,10}$"));
    return typing.match(input).hasMatch() ? Intermediate : Invalid;
}

void GridDateValidator::fixup(QString& input) const {
    input = functions::NormaliseDateText(input);
}

// --- delegate ------------------------------------------------------------------------------

GridDelegate::GridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const auto* grid = qobject_cast<const GridModel*>(index.model());
    if (grid == nullptr) return QStyledItemDelegate::createEditor(parent, option, index);
    const GridColumn& column = grid->column(index.column());
    if (!column.choices.isEmpty()) {
        auto* list = new QComboBox(parent);
        list->addItems(column.choices);
        return list;
    }
    if (column.kind == GridKind::Check) return nullptr;  // ticked in place

    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAlignment(GridModel::defaultAlignment(column));
    switch (column.kind) {
        case GridKind::Number:
            edit->setValidator(new GridNumberValidator(column.decimals, false, edit));
            break;
        case GridKind::Integer:
            edit->setValidator(new GridNumberValidator(0, true, edit));
            break;
        case GridKind::Date:
            edit->setValidator(new GridDateValidator(edit));
            edit->setMaxLength(10);
            break;
        case GridKind::Text:
            edit->setValidator(new TextValidator(column.upperCase, edit));
            break;
        case GridKind::Check:
            break;
    }
    if (column.maxLength > 0) edit->setMaxLength(column.maxLength);
    return edit;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        list->setCurrentIndex(list->findText(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, list->currentText(), Qt::EditRole);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (!edit->hasAcceptableInput()) return;  // a half-typed number or no such day
        model->setData(index, edit->text(), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (enterMovesOn_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && !edit->hasAcceptableInput()) {
                return true;  // stays in the cell until the text is complete
            }
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace ui
