#include "core/ui/gridview.h"

#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <optional>

#include "core/ui/griddelegate.h"

namespace ui {

GridView::GridView(QWidget* parent)
    : QTableView(parent), model_(new GridModel(this)), delegate_(new GridDelegate(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    verticalHeader()->hide();
    const int rowHeight = fontMetrics().height() + 6;
    verticalHeader()->setMinimumSectionSize(rowHeight - 2);
    verticalHeader()->setDefaultSectionSize(rowHeight);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignCenter);

    connect(header, &QHeaderView::sectionClicked, this, &GridView::headerClicked);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        model_->setColumnWidth(column, width);
        emit columnWidthChanged(column, width);
    });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& at) { emit cellClicked(at.row(), at.column()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& at) { emit cellDoubleClicked(at.row(), at.column()); });
    connect(model_, &QAbstractItemModel::modelReset, this, &GridView::applyColumns);
    connect(model_, &GridModel::columnVisibilityChanged, this,
            [this](int column, bool hidden) { QTableView::setColumnHidden(column, hidden); });
    connect(model_, &GridModel::sortChanged, this, &GridView::showSort);
    // Columns only widen: a fill is measured whole, a few rows added or written on their own.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { scheduleFit(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { scheduleFit(first, last); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { scheduleFit(from.row(), to.row()); });
    // Rows moved or taken out: the rows waiting to be measured may stand elsewhere now.
    const auto rowsMoved = [this] {
        if (fitPending_ && fitFirst_ >= 0) fitFirst_ = -1;
    };
    connect(model_, &QAbstractItemModel::rowsRemoved, this, rowsMoved);
    connect(model_, &QAbstractItemModel::rowsMoved, this, rowsMoved);
    connect(model_, &QAbstractItemModel::layoutChanged, this, rowsMoved);
    // The widest cells of many rows of a source, found aside: the fit they wait for.
    connect(model_, &GridModel::widestRowsFound, this, [this] { scheduleFit(); });
    // Made after the selection model's links, so the selection is given back once it has done.
    connect(model_, &GridModel::orderAboutToChange, this, &GridView::takeSelectionAside);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &GridView::giveSelectionBack);
}

void GridView::applyColumns() {
    const QList<GridColumn>& columns = model_->columns();
    for (int c = 0; c < columns.size(); ++c) {
        QTableView::setColumnHidden(c, columns[c].hidden);
        // A caption is never cut: the column is at least as wide as its header needs.
        const bool captioned =
            !horizontalHeader()->isHidden() && !columns[c].hidden && !columns[c].caption.isEmpty();
        setColumnWidth(c, captioned ? std::max(columns[c].width, horizontalHeader()->sectionSizeHint(c))
                                    : columns[c].width);
    }
}

void GridView::setColumnHidden(int column, bool hide) {
    model_->setColumnHidden(column, hide);
}

// --- sorting -------------------------------------------------------------------------------

void GridView::setSortable(bool on) {
    sortable_ = on;
}

void GridView::headerClicked(int section) {
    const bool sorts =
        sortable_ && section >= 0 && section < model_->columnCount() && model_->column(section).sortable;
    if (!sorts) {
        showSort(model_->sortColumn(), model_->sortOrder());  // undoes the header's own flip
        return;
    }
    // Against the sort last asked for: a second click turns it round also before its order came.
    const bool again = model_->askedSortColumn() == section && model_->askedSortOrder() == Qt::AscendingOrder;
    // A large grid is ordered aside: the header shows the new order once the rows are in it.
    model_->sortAside(section, again ? Qt::DescendingOrder : Qt::AscendingOrder);
    showSort(model_->sortColumn(), model_->sortOrder());
}

void GridView::takeSelectionAside() {
    QItemSelectionModel* selection = selectionModel();
    if (selection == nullptr) return;
    const QItemSelection selected = selection->selection();
    qsizetype rows = 0;
    for (const QItemSelectionRange& range : selected) rows += range.height();
    if (rows <= kSelectedRowsMoved) return;
    QList<std::pair<int, int>> columns;
    const int last = model_->rowCount() - 1;
    for (const QItemSelectionRange& range : selected)
        if (range.top() == 0 && range.bottom() == last) columns.append({range.left(), range.right()});
    selection->clearSelection();  // the current cell stays, and follows its row
    selectionAside_ = columns;
}

void GridView::giveSelectionBack() {
    if (!selectionAside_) return;
    const QList<std::pair<int, int>> columns = std::move(*selectionAside_);
    selectionAside_.reset();
    const int last = model_->rowCount() - 1;
    if (columns.isEmpty() || last < 0 || selectionModel() == nullptr) return;
    QItemSelection selection;
    for (const auto& [left, right] : columns)
        selection.select(model_->index(0, left), model_->index(last, right));
    selectionModel()->select(selection, QItemSelectionModel::Select);
}

void GridView::showSort(int column, Qt::SortOrder order) {
    QHeaderView* header = horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0) header->setSortIndicator(column, order);
    if (frozen_ != nullptr) {
        QHeaderView* frozenHeader = frozen_->horizontalHeader();
        frozenHeader->setSortIndicatorShown(column >= 0 && column < frozenCount_);
        if (column >= 0) frozenHeader->setSortIndicator(column, order);
    }
}

// --- columns, pointer ----------------------------------------------------------------------

QList<int> GridView::columnWidths() const {
    QList<int> widths;
    for (int c = 0; c < model_->columnCount(); ++c) widths.append(columnWidth(c));
    return widths;
}

TextWidths GridView::textWidths() const {
    // Learnt once per font; grids live on the window's thread.
    static QHash<QString, TextWidths> known;
    const QString key = font().key();
    if (const auto found = known.constFind(key); found != known.cend()) return *found;
    QFont boldFont = font();
    boldFont.setBold(true);
    return *known.insert(key, TextWidths(font(), boldFont));
}

void GridView::setColumnWidths(const QList<int>& widths) {
    const int n = std::min<int>(widths.size(), model_->columnCount());
    for (int c = 0; c < n; ++c) setColumnWidth(c, widths[c]);
}

// --- figures shown whole ----------------------------------------------------------------------

void GridView::setFitsFigures(bool on) {
    fitsFigures_ = on;
    if (on) scheduleFit();
}

void GridView::scheduleFit(int first, int last) {
    // A totals grid's cells count in the widths of the grid it follows.
    if (main_ != nullptr && main_->fitsFigures_) main_->scheduleFit(kFollowersOnly, kFollowersOnly);
    if (!fitsFigures_) return;
    if (first == kFollowersOnly) {
        fitFollowers_ = true;
    } else if (first < 0) {
        fitFirst_ = -1;  // every row
    } else if (fitFirst_ == kNoRows) {
        fitFirst_ = first;
        fitLast_ = last;
    } else if (fitFirst_ >= 0) {
        fitFirst_ = std::min(fitFirst_, first);
        fitLast_ = std::max(fitLast_, last);
    }
    // Many rows at once are a fill: measured as one (on the few rows of rows made ready).
    if (fitFirst_ >= 0 && fitLast_ - fitFirst_ >= kRowsMeasuredAlone) fitFirst_ = -1;
    if (fitPending_) return;
    fitPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int from = fitFirst_;
            const int to = fitLast_;
            const bool followers = fitFollowers_;
            fitPending_ = false;
            fitFirst_ = kNoRows;
            fitFollowers_ = false;
            if (!fitsFigures_) return;
            if (from == -1) {
                fitFigureColumns();
            } else {
                fitColumns(from, to, followers);
            }
        },
        Qt::QueuedConnection);
}

namespace {

// Whether a font draws every figure as wide as its characters' advances added up, each digit as
// wide as any other and at least a pixel wide: no pair of the characters a figure is made of
// (digits, separators, sign) is drawn closer together or further apart than alone, none is
// narrower than nothing. In such a font two figures of a column that differ only in their digits
// are equally wide, one with a sign the other lacks is never the narrower, and one with fewer
// digits before the point is narrower by a whole pixel at least. Learnt once per font; grids live
// on the GUI thread.
bool drawsFiguresEvenly(const QFont& font) {
    static QHash<QString, bool> known;
    const QString key = font.key();
    if (const auto found = known.constFind(key); found != known.cend()) return *found;
    const QFontMetricsF metrics(font);
    const QString characters = QStringLiteral("0123456789,.-");
    QList<qreal> advance;
    for (const QChar ch : characters) advance.append(metrics.horizontalAdvance(QString(ch)));
    bool even =
        advance[0] >= 1 && std::all_of(advance.cbegin(), advance.cend(), [](qreal a) { return a >= 0; }) &&
        std::all_of(advance.cbegin(), advance.cbegin() + 10, [&](qreal a) { return a == advance[0]; });
    for (int a = 0; even && a < characters.size(); ++a)
        for (int b = 0; even && b < characters.size(); ++b)
            even =
                metrics.horizontalAdvance(QString(characters[a]) + characters[b]) == advance[a] + advance[b];
    known.insert(key, even);
    return even;
}

// One column of a grid as rows of a source of one column, for WidestRows.
class GridColumnRows final : public GridRowSource {
public:
    GridColumnRows(const GridModel& grid, int column) : grid_(grid), column_(column) {}
    int rowCount() const override { return grid_.rowCount(); }
    QVariant value(int row, int) const override { return grid_.value(row, column_); }
    GridCellStyle style(int row, int) const override { return grid_.style(row, column_); }

private:
    const GridModel& grid_;
    int column_;
};

// The rows among which the widest text of a column of figures is, found from the values without
// showing each (WidestRows): for plain and for bold cells the least and the greatest value. A
// number or whole number is shown with a fixed count of decimals, so its text grows only with the
// digits before the point, which never fall as the value moves away from zero, and with its sign:
// the most negative value has the widest text with a sign, the greatest the widest without (a
// negative rounded to nothing is shown as 0, no wider than either). A date of a four-digit year
// is as wide as any other. None for a column whose texts differ otherwise (a number in its
// shortest form, text), or a year outside four digits: every row is then measured.
std::optional<QList<int>> widestFigureRows(const GridModel& grid, int column) {
    const GridColumn& def = grid.column(column);
    const bool numbers =
        (def.kind == GridKind::Number && def.shownPlaces() >= 0) || def.kind == GridKind::Integer;
    if (!numbers && def.kind != GridKind::Date) return std::nullopt;
    const WidestRows widest(GridColumnRows(grid, column), {def});
    QList<int> rows;
    if (const std::vector<int>* found = widest.of(0)) {
        for (const int r : *found) {
            if (def.kind == GridKind::Date) {
                const int year = grid.value(r, column).toDate().year();
                if (year < 1000 || year > 9999) return std::nullopt;
            }
            rows << r;
        }
    }
    return rows;
}

}  // namespace

int GridView::widestCellWidth(int column) const {
    if (column < 0 || column >= model_->columnCount()) return 0;
    // Rows that came ready know where each column's widest text is: those few cells are laid out
    // as the delegate lays them out, whatever the font, and no other row is read.
    if (const std::optional<QList<int>> ready = model_->rowsToMeasure(column)) {
        int needed = 0;
        for (const int r : *ready) needed = std::max(needed, cellWidth(r, column));
        return needed;
    }
    // The widest text by the font it is drawn in, then that cell's size as the delegate lays it
    // out (margins and focus frame), and the grid line between the columns. A column of figures
    // in a font that draws them evenly is measured on the few rows its widest text is among.
    const QFontMetrics plain(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // A text measured: its row, whether it is bold, and its width in whole pixels.
    struct Measured {
        int row = -1;
        int width = -1;
        bool bold = false;
        QString shown{};
    };
    const auto measure = [&](int r) {
        Measured m;
        m.shown = model_->text(r, column);
        if (m.shown.isEmpty()) return m;
        m.row = r;
        m.bold = model_->style(r, column).bold;
        m.width = (m.bold ? bold : plain).horizontalAdvance(m.shown);
        return m;
    };
    Measured widest;
    std::optional<QList<int>> candidates;
    if (drawsFiguresEvenly(font()) && drawsFiguresEvenly(boldFont))
        candidates = widestFigureRows(*model_, column);
    if (candidates) {
        QList<Measured> measured;
        for (const int r : std::as_const(*candidates)) {
            measured.append(measure(r));
            if (measured.last().width > widest.width) widest = measured.last();
        }
        // The first row of the widest texts gives the cell's size, which the delegate lays out to
        // the fraction of a pixel. Texts of the widest one's shape are exactly as wide; one of
        // another shape as wide in whole pixels but not in fractions, or bold where the widest is
        // plain, might come first among all the rows, so then every row is read.
        const auto exactWidth = [&](const Measured& m) {
            return QFontMetricsF(m.bold ? boldFont : font()).horizontalAdvance(m.shown);
        };
        const bool alone = std::all_of(measured.cbegin(), measured.cend(), [&](const Measured& m) {
            return m.width != widest.width || m.row == widest.row ||
                   (m.bold == widest.bold && exactWidth(m) == exactWidth(widest));
        });
        if (!alone) candidates.reset();
    }
    if (!candidates) {
        widest = Measured();
        for (int r = 0; r < model_->rowCount(); ++r) {
            Measured m = measure(r);
            if (m.width > widest.width) widest = std::move(m);
        }
    }
    if (widest.row < 0) return 0;
    return cellWidth(widest.row, column);
}

void GridView::fitFigureColumns() {
    fitColumns(-1, -1, true);
}

void GridView::fitColumns(int first, int last, bool followers) {
    // Many rows of a source are not read here: where their widest texts are is found aside, and
    // they are measured once it is known.
    if (first == -1) model_->findWidestRowsAside(textWidths());
    for (int c = 0; c < model_->columnCount(); ++c) {
        const GridColumn& column = model_->column(c);
        if (!column.widensToCells() || isColumnHidden(c)) continue;
        int needed = 0;
        if (first == -1) {
            needed = widestCellWidth(c);
        } else {
            for (int r = std::max(first, 0); r <= std::min(last, model_->rowCount() - 1); ++r)
                needed = std::max(needed, cellWidth(r, c));
        }
        if (followers) {
            for (const QPointer<GridView>& follower : std::as_const(followers_)) {
                if (follower != nullptr && c < follower->grid()->columnCount() &&
                    follower->grid()->column(c).kind == column.kind)
                    needed = std::max(needed, follower->widestCellWidth(c));
            }
        }
        if (needed > columnWidth(c)) setColumnWidth(c, needed);
    }
}

int GridView::cellWidth(int row, int column) const {
    if (model_->text(row, column).isEmpty()) return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex at = model_->index(row, column);
    return itemDelegateForIndex(at)->sizeHint(option, at).width() + (showGrid() ? 1 : 0);
}

void GridView::setPointer(Qt::CursorShape shape) {
    viewport()->setCursor(shape);
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    hover(at.row(), at.column());
}

bool GridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) hover(-1, -1);
    return QTableView::viewportEvent(event);
}

void GridView::hover(int row, int column) {
    if (row == hoverRow_ && column == hoverColumn_) return;
    hoverRow_ = row;
    hoverColumn_ = column;
    emit cellHovered(row, column);
}

// --- editing -------------------------------------------------------------------------------

void GridView::setEnterMovesToNextCell(bool on) {
    enterMoves_ = on;
    delegate_->setEnterMovesToNextCell(on);
    // A window may give the grid editors of its own.
    if (auto* own = qobject_cast<GridDelegate*>(itemDelegate())) own->setEnterMovesToNextCell(on);
}

void GridView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enterMoves_ && enter && state() != QAbstractItemView::EditingState) {
        const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
        if (next.isValid()) setCurrentIndex(next);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

int GridView::addRow() {
    const int row = model_->appendRow();
    int column = -1;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (isColumnHidden(c)) continue;
        if (column < 0) column = c;
        if (model_->column(c).editable) {
            column = c;
            break;
        }
    }
    if (column < 0) return row;
    const QModelIndex at = model_->index(row, column);
    setCurrentIndex(at);
    scrollTo(at);
    if (model_->flags(at) & Qt::ItemIsEditable) edit(at);
    return row;
}

void GridView::commitEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    // The editor is a child of the viewport; the focus may be in a part of it.
    QWidget* editor = QApplication::focusWidget();
    while (editor != nullptr && editor->parentWidget() != viewport()) editor = editor->parentWidget();
    if (editor == nullptr) return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool GridView::removeCurrentRow(QString* removedKey) {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return false;
    if (removedKey != nullptr) *removedKey = model_->key(current.row());
    return model_->removeRows(current.row(), 1);
}

// --- totals grid ---------------------------------------------------------------------------

void GridView::followColumnsOf(GridView* main) {
    for (const QMetaObject::Connection& link : mainLinks_) disconnect(link);
    mainLinks_.clear();
    if (main_ != nullptr) main_->followers_.removeAll(QPointer<GridView>(this));
    main_ = main;
    if (main != nullptr) main->followers_ << QPointer<GridView>(this);
    horizontalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    if (main == nullptr) return;

    mainLinks_ << connect(main->horizontalHeader(), &QHeaderView::sectionResized, this,
                          [this](int column, int, int width) {
                              if (column < model_->columnCount()) setColumnWidth(column, width);
                          });
    mainLinks_ << connect(main->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(),
                          &QScrollBar::setValue);
    // Scroll bars appear and ranges change after the main grid has laid itself out again.
    mainLinks_ << connect(main->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                          &GridView::syncWithMain, Qt::QueuedConnection);
    mainLinks_ << connect(main->verticalScrollBar(), &QScrollBar::rangeChanged, this, &GridView::syncWithMain,
                          Qt::QueuedConnection);
    mainLinks_ << connect(main->grid(), &GridModel::columnVisibilityChanged, this, &GridView::syncWithMain);
    mainLinks_ << connect(main->grid(), &QAbstractItemModel::modelReset, this, &GridView::syncWithMain);
    mainLinks_ << connect(model_, &QAbstractItemModel::modelReset, this, &GridView::syncWithMain);
    syncWithMain();
}

void GridView::syncWithMain() {
    if (main_ == nullptr) return;
    const int n = std::min(model_->columnCount(), main_->grid()->columnCount());
    for (int c = 0; c < n; ++c) {
        QTableView::setColumnHidden(c, main_->isColumnHidden(c));
        if (!main_->isColumnHidden(c)) setColumnWidth(c, main_->columnWidth(c));
    }
    const bool rowHeader = !main_->verticalHeader()->isHidden();
    verticalHeader()->setHidden(!rowHeader);
    if (rowHeader) verticalHeader()->setFixedWidth(main_->verticalHeader()->width());
    const bool mainScrolls = main_->verticalScrollBar()->isVisibleTo(main_);
    setVerticalScrollBarPolicy(mainScrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setValue(main_->horizontalScrollBar()->value());
}

// --- frozen columns ------------------------------------------------------------------------

void GridView::setFrozenColumnCount(int count) {
    frozenCount_ = std::max(count, 0);
    if (frozenCount_ == 0) {
        delete frozen_;  // its links to this grid go with it
        frozen_ = nullptr;
        return;
    }
    if (frozen_ == nullptr) {
        frozen_ = new QTableView(this);
        frozen_->setObjectName(QStringLiteral("frozenColumns"));
        frozen_->setModel(model_);
        frozen_->setSelectionModel(selectionModel());
        frozen_->setFocusPolicy(Qt::NoFocus);  // the keyboard stays with the grid
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->setWordWrap(false);
        frozen_->setFrameShape(QFrame::NoFrame);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollMode(verticalScrollMode());
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
        frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        QHeaderView* header = frozen_->horizontalHeader();
        header->setSectionsClickable(true);
        header->setSectionsMovable(false);
        header->setHighlightSections(false);
        header->setSortIndicatorShown(false);
        header->setDefaultAlignment(Qt::AlignCenter);
        viewport()->stackUnder(frozen_);

        // Widths (a hidden column's 0 aside) and heights both ways, the vertical scroll position
        // both ways.
        connect(header, &QHeaderView::sectionClicked, this, &GridView::headerClicked);
        connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
            if (column < frozenCount_ && width > 0 && columnWidth(column) != width)
                setColumnWidth(column, width);
        });
        connect(horizontalHeader(), &QHeaderView::sectionResized, frozen_,
                [this](int column, int, int width) {
                    if (column < frozenCount_ && width > 0 && frozen_->columnWidth(column) != width)
                        frozen_->setColumnWidth(column, width);
                    placeFrozen();
                });
        connect(verticalHeader(), &QHeaderView::sectionResized, frozen_, [this](int row, int, int height) {
            if (frozen_->rowHeight(row) != height) frozen_->setRowHeight(row, height);
        });
        connect(frozen_->verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int row, int, int height) {
                    if (rowHeight(row) != height) setRowHeight(row, height);
                });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
        connect(frozen_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this] { frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value()); });
        connect(frozen_, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& at) { emit cellClicked(at.row(), at.column()); });
        connect(frozen_, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& at) { emit cellDoubleClicked(at.row(), at.column()); });
        // Made after the grid's own links, so these run once the grid has applied the change.
        connect(model_, &QAbstractItemModel::modelReset, frozen_, [this] { syncFrozenColumns(); });
        connect(model_, &GridModel::columnVisibilityChanged, frozen_, [this] { syncFrozenColumns(); });
        frozen_->show();
    }
    syncFrozenColumns();
}

void GridView::syncFrozenColumns() {
    if (frozen_ == nullptr) return;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const bool shown = c < frozenCount_ && !isColumnHidden(c);
        frozen_->setColumnHidden(c, !shown);
        if (shown) frozen_->setColumnWidth(c, columnWidth(c));
    }
    for (int r = 0; r < model_->rowCount(); ++r)
        if (frozen_->rowHeight(r) != rowHeight(r)) frozen_->setRowHeight(r, rowHeight(r));
    showSort(model_->sortColumn(), model_->sortOrder());
    placeFrozen();
}

int GridView::frozenWidth() const {
    int width = 0;
    for (int c = 0; c < std::min(frozenCount_, model_->columnCount()); ++c)
        if (!isColumnHidden(c)) width += columnWidth(c);
    return width;
}

// Over the left of the viewport and of the header, as high as both.
void GridView::placeFrozen() {
    if (frozen_ == nullptr) return;
    const bool headed = !horizontalHeader()->isHidden();
    const int headerHeight = headed ? horizontalHeader()->height() : 0;
    frozen_->horizontalHeader()->setHidden(!headed);
    if (headed) frozen_->horizontalHeader()->setFixedHeight(headerHeight);
    const int left = frameWidth() + (verticalHeader()->isHidden() ? 0 : verticalHeader()->width());
    frozen_->setGeometry(left, frameWidth(), frozenWidth(), viewport()->height() + headerHeight);
}

void GridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozen();
}

void GridView::updateGeometries() {
    QTableView::updateGeometries();
    placeFrozen();
}

// A cell of the scrolling columns is brought out from under the frozen ones; a frozen cell
// never scrolls the grid sideways.
void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (frozen_ == nullptr || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    QScrollBar* sideways = horizontalScrollBar();
    if (index.column() < frozenCount_) {
        const int x = sideways->value();
        QTableView::scrollTo(index, hint);
        sideways->setValue(x);
        return;
    }
    QTableView::scrollTo(index, hint);
    const int covered = frozenWidth() - visualRect(index).left();
    if (covered > 0) sideways->setValue(sideways->value() - covered);
}

}  // namespace ui
