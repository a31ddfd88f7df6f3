#pragma once

#include <QLayout>
#include <QList>
#include <QScrollArea>

class QLabel;
class QLineEdit;

namespace ui {

// A row of widgets that wraps onto further lines, in order, when the width runs out; each line
// is bottom-aligned and as tall as its tallest widget. It takes as few lines as the width
// allows and spreads the widgets evenly over them. A widget gets its size hint's width when
// its line has the room, else less, but never less than its minimum: the row never cuts a
// widget. It needs at most `maxLines` lines: its minimum width is the narrowest at which the
// widgets fit on that many, so the window can shrink that far and no further.
class WrappingRow final : public QLayout {
public:
    explicit WrappingRow(int maxLines, QWidget* parent = nullptr);
    ~WrappingRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int gap() const;
    QList<QLayoutItem*> visible() const;
    QList<QList<QLayoutItem*>> breakAt(int width) const;
    int narrowestFor(int count) const;
    QList<QList<QLayoutItem*>> lines(int width) const;
    static int lineHeight(const QList<QLayoutItem*>& line);
    int linesHeight(const QList<QList<QLayoutItem*>>& all) const;

    int maxLines_;
    QList<QLayoutItem*> items_;
};

// A column that scrolls up and down when the window is too short for it, and is always as wide
// as its contents need beside the scroll bar, so nothing in it is cut at the side.
class ScrollingColumn final : public QScrollArea {
public:
    explicit ScrollingColumn(QWidget* contents, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int besideScrollBar(int contents) const;
};

// A caption over its box, as one widget (of a wrapping row, say).
QWidget* captioned(QLabel* caption, QLineEdit* box);

}  // namespace ui
