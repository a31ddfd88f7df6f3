#pragma once

#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QValidator>

// The editors of a grid's editable cells, chosen by the column (GridColumn): a drop-down list
// for a column with choices, a line edit checked as it is typed for numbers, whole numbers and
// dates, a line edit for text (optionally in capitals, with a length limit; no control
// characters: ui::TextValidator). Check boxes are
// ticked in place. A text the validator does not accept in full (a half-typed number, an
// impossible date) is never written into the model: Enter keeps the editor open, leaving the
// cell drops the edit.

namespace ui {

// Accepts a number as it is typed: an optional minus, digits, and a point followed by at most
// `decimals` digits (any number of them when decimals < 0; none for whole numbers). An empty
// text is acceptable (it empties the cell); "-" and "." are half-typed.
class GridNumberValidator : public QValidator {
    Q_OBJECT
public:
    GridNumberValidator(int decimals, bool wholeNumbers, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    QRegularExpression shape_;
};

// Accepts the program's date forms: dd-mm-yyyy, or ddmmyy / ddmmyyyy, which the cell stores as
// that day; the day must exist. Digits and "-" up to ten characters are half-typed. An empty
// text is acceptable.
class GridDateValidator : public QValidator {
    Q_OBJECT
public:
    explicit GridDateValidator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(QObject* parent = nullptr);

    // Enter in an editor commits the cell and moves to the next cell (as Tab does).
    void setEnterMovesToNextCell(bool on) { enterMovesOn_ = on; }
    bool enterMovesToNextCell() const { return enterMovesOn_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool enterMovesOn_ = false;
};

}  // namespace ui
