/*
 * Arranges widgets so that a window can shrink without cutting them. WrappingRow breaks its items
 * into lines by their minimum widths, and the height for a width and the final placing both use
 * the same evened-out lines, so a parent that grants the asked height gets a row that fits it. A
 * search over widths finds the narrowest one for a given number of lines, which also sets the
 * row's minimum size. ScrollingColumn reserves the scroll bar's width beside its contents and
 * reports a new size when their layout changes. captioned joins a label and a box into one widget,
 * so that a row moves them as a unit.
 */
#include "core/ui/layouts.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {

// --- WrappingRow -------------------------------------------------------------------------------

WrappingRow::WrappingRow(int maxLines, QWidget* parent) : QLayout(parent), maxLines_(maxLines) {
    setSpacing(6);
}

// The layout owns its items and deletes them here; the widgets behind them belong to their parent
// widget and are not deleted with the items. The loop ends when takeAt returns null on the empty
// list.
WrappingRow::~WrappingRow() {
    while (QLayoutItem* item = WrappingRow::takeAt(0)) delete item;
}

void WrappingRow::addItem(QLayoutItem* item) {
    items_.append(item);
}

int WrappingRow::count() const {
    return int(items_.size());
}

QLayoutItem* WrappingRow::itemAt(int index) const {
    return items_.value(index);
}

// The caller owns the item it gets. An index out of range gives null, as QLayout expects from a
// layout that is walked until it runs out.
QLayoutItem* WrappingRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    invalidate();
    return items_.takeAt(index);
}

Qt::Orientations WrappingRow::expandingDirections() const {
    return {};
}

bool WrappingRow::hasHeightForWidth() const {
    return true;
}

int WrappingRow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return linesHeight(lines(width - m.left() - m.right())) + m.top() + m.bottom();
}

// The height belongs to this narrowest width, where the row may need the full maxLines_ lines. A
// wider row can need less, which heightForWidth answers.
QSize WrappingRow::minimumSize() const {
    const QMargins m = contentsMargins();
    const int width = narrowestFor(maxLines_);
    return {width + m.left() + m.right(), linesHeight(breakAt(width)) + m.top() + m.bottom()};
}

QSize WrappingRow::sizeHint() const {
    // Everything on one line at its size hint, unless that is narrower than the minimum.
    const QMargins m = contentsMargins();
    const QList<QLayoutItem*> shown = visible();
    int width = 0;
    for (QLayoutItem* item : shown) width += item->sizeHint().width();
    width += gap() * std::max<qsizetype>(0, shown.size() - 1);
    width = std::max(width + m.left() + m.right(), minimumSize().width());
    return {width, heightForWidth(width)};
}

void WrappingRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    for (const QList<QLayoutItem*>& line : lines(area.width())) {
        // Each widget gets its minimum and a share of the room left, up to its size hint.
        int least = gap() * int(line.size() - 1);
        int wanted = least;
        for (QLayoutItem* item : line) {
            least += item->minimumSize().width();
            wanted += std::max(item->sizeHint().width(), item->minimumSize().width());
        }
        // The part of the wish for extra width that the line can grant. With 200 pixels, minimums
        // of 150 and hints of 250 (gaps included) it is 50 / 100 = 0.5, so a widget between 40 and
        // 80 wide gets 60. When nothing is wished for, 1.0 avoids a division by zero.
        const double share = wanted > least
                                 ? std::clamp(double(area.width() - least) / double(wanted - least), 0.0, 1.0)
                                 : 1.0;
        const int height = lineHeight(line);
        int x = area.x();
        for (QLayoutItem* item : line) {
            const int minimum = item->minimumSize().width();
            // A hint below the minimum is raised to it, else the difference shared out would be
            // negative and the widget would end up under its minimum.
            const int hint = std::max(item->sizeHint().width(), minimum);
            const int width = minimum + int(double(hint - minimum) * share);
            const int itemHeight =
                std::min(height, std::max(item->sizeHint().height(), item->minimumSize().height()));
            item->setGeometry(QRect(x, y + height - itemHeight, width, itemHeight));
            x += width + gap();
        }
        y += height + gap();
    }
}

// QLayout reports a negative spacing when none is set; counted as it is, it would make widgets and
// lines overlap.
int WrappingRow::gap() const {
    return std::max(spacing(), 0);
}

// A hidden widget's item counts as empty, so it takes up neither width nor a gap, and the row
// closes up over it.
QList<QLayoutItem*> WrappingRow::visible() const {
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);
    return shown;
}

// The widgets in lines at a width, filled one after the other by their minimum widths.
QList<QList<QLayoutItem*>> WrappingRow::breakAt(int width) const {
    QList<QList<QLayoutItem*>> result;
    int used = 0;
    for (QLayoutItem* item : visible()) {
        const int w = item->minimumSize().width();
        // The first item opens a line whatever its width, so no line is empty and an item wider
        // than the row stands alone. With minimums 50, 60 and 40, a gap of 6 and a width of 120,
        // the first two use 116; the third would need 162 and starts a new line.
        if (result.isEmpty() || used + gap() + w > width) {
            result.append({item});
            used = w;
        } else {
            result.last().append(item);
            used += gap() + w;
        }
    }
    return result;
}

// The narrowest width at which the widgets fit on `count` lines (never narrower than the widest
// of them).
int WrappingRow::narrowestFor(int count) const {
    // The search can halve the range because a greater width never needs more lines. It starts
    // between the widest item and the sum of the widths with a gap after each, which surely holds
    // them on one line. For 50, 60 and 40 with a gap of 6 on two lines it runs from 60 to 168 and
    // ends at 106, where 60 + 6 + 40 just fits. Without items the result is 0.
    int low = 0;
    int high = 0;
    for (QLayoutItem* item : visible()) {
        low = std::max(low, item->minimumSize().width());
        high += item->minimumSize().width() + gap();
    }
    high = std::max(low, high);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (breakAt(middle).size() <= count)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// As few lines as the width allows, with the widgets spread evenly over them.
QList<QList<QLayoutItem*>> WrappingRow::lines(int width) const {
    // At a width of 120 the items 50, 60 and 40 fill two lines as 50 + 60 and 40. Breaking again
    // at 106, the narrowest width for two lines, gives 50 and 60 + 40, which is more even with the
    // same count. The smaller of the two widths keeps a row that is narrower than its widest item
    // from being broken at more than it has.
    const qsizetype count = breakAt(width).size();
    return breakAt(std::min(width, narrowestFor(int(count))));
}

int WrappingRow::lineHeight(const QList<QLayoutItem*>& line) {
    int height = 0;
    for (QLayoutItem* item : line)
        height = std::max({height, item->sizeHint().height(), item->minimumSize().height()});
    return height;
}

int WrappingRow::linesHeight(const QList<QList<QLayoutItem*>>& all) const {
    int height = 0;
    for (const QList<QLayoutItem*>& line : all) height += lineHeight(line);
    // Gaps stand between lines, so there is one fewer than lines; without lines the count would be
    // -1 and is held at 0.
    return height + gap() * std::max<int>(0, int(all.size()) - 1);
}

// --- ScrollingColumn ---------------------------------------------------------------------------

ScrollingColumn::ScrollingColumn(QWidget* contents, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Nothing can be scrolled sideways, so the contents are reachable only if the width hints
    // below leave enough room.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ignored lets the parent give the column whatever height there is, and the contents scroll
    // when that is less than they need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    setWidget(contents);
    contents->installEventFilter(this);
}

QSize ScrollingColumn::minimumSizeHint() const {
    return {besideScrollBar(widget()->minimumSizeHint().width()), 4 * fontMetrics().height()};
}

QSize ScrollingColumn::sizeHint() const {
    const QSize contents = widget()->sizeHint();
    return {besideScrollBar(contents.width()), contents.height() + 2 * frameWidth()};
}

bool ScrollingColumn::eventFilter(QObject* watched, QEvent* event) {
    // The contents' layout changed (a longer countdown, say): the column's width follows.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    // The scroll area must still see the event, as it watches its widget too in order to resize
    // it.
    return QScrollArea::eventFilter(watched, event);
}

int ScrollingColumn::besideScrollBar(int contents) const {
    // The bar's width is reserved even while the bar is hidden, so its appearing does not take
    // room from the contents.
    return contents + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

// --- captions ----------------------------------------------------------------------------------

QWidget* captioned(QLabel* caption, QLineEdit* box) {
    // The pair has no parent until the caller puts it somewhere; the caption and the box become
    // its children through the column.
    auto* pair = new QWidget;
    auto* column = new QVBoxLayout(pair);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(caption);
    column->addWidget(box);
    return pair;
}

}  // namespace ui
