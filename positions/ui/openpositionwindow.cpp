/*
 * Lists open positions in one grid at three depths: by symbol and expiry, then the clients of a
 * chosen row, then the user ids. After construction the grid changes only in fill(), which stores
 * list_ and shown_ along with the rows. drillDown() relies on that pair to turn a grid row back
 * into its position and to pick the next depth. Double-click and Enter both lead to drillDown(),
 * and showSymbols() returns to the top.
 */
#include "positions/ui/openpositionwindow.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QPushButton>

#include "core/base/decimalvariant.h"
#include "core/clock.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "core/ui/statuslabel.h"

namespace positions {

namespace {

ui::GridColumn textColumn(const char* caption, int characters) {
    ui::GridColumn column;
    column.caption = QString::fromLatin1(caption);
    column.width = ui::characterWidth(characters);
    return column;
}

// The columns for each depth must stand in the order in which fill() appends the cells. For
// Clients that is client code, user id, symbol, expiry, quantity.
QList<ui::GridColumn> columnsOf(OpenPositionWindow::List list) {
    ui::GridColumn expiry = textColumn("Expiry Date", 12);
    expiry.kind = ui::GridKind::Date;
    ui::GridColumn quantity = textColumn("Qty", 12);
    quantity.kind = ui::GridKind::Number;
    const ui::GridColumn symbol = textColumn("Symbol", 14);
    const ui::GridColumn userId = textColumn("User ID", 12);
    switch (list) {
        case OpenPositionWindow::List::Symbols:
            return {symbol, expiry, quantity};
        case OpenPositionWindow::List::Clients:
            return {textColumn("client Code", 15), userId, symbol, expiry, quantity};
        case OpenPositionWindow::List::UserIds:
            return {userId, symbol, expiry, quantity};
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when a new one is not handled.
    return {};
}

}  // namespace

OpenPositionWindow::OpenPositionWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Open Position Only"), parent) {
    setObjectName(QStringLiteral("Open_Pos"));
    tradeDatePicker = controls::datePicker(QStringLiteral("DTPicker1"), core::Clock::current().today());
    addRow(QStringLiteral("Trade Date"), tradeDatePicker);
    positionGrid = controls::gridView(QStringLiteral("Grid1"));
    positionGrid->grid()->setColumns(columnsOf(List::Symbols));
    // Lets eventFilter() see Enter before the grid does.
    positionGrid->installEventFilter(this);
    addWide(positionGrid);
    emptyResultLine = controls::statusLabel(QStringLiteral("emptyResult"));
    emptyResultLine->setVisible(false);
    addWide(emptyResultLine);
    showButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Show"));
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("&Exit"));
    setEscapeButton(exitButton);
    connect(showButton, &QPushButton::clicked, this, &OpenPositionWindow::showSymbols);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(positionGrid, &ui::GridView::cellDoubleClicked, this, &OpenPositionWindow::drillDown);
    resize(620, 460);
}

void OpenPositionWindow::showSymbols() {
    QList<OpenPosition> positions;
    QString whyEmpty;
    const QDate day = tradeDatePicker->date();
    if (!runRead([&](db::Database& db) {
            positions = readOpenSymbols(db, day);
            // The reason for an empty list needs the database too, so it is fetched within the
            // same read, and only when there is nothing to show.
            if (positions.isEmpty()) whyEmpty = noOpenSymbolsText(db, day);
            return core::Outcome();
        }))
        return;
    fill(List::Symbols, positions, whyEmpty);
}

void OpenPositionWindow::drillDown(int row, int column) {
    // Rows and columns count from 0 here. Only the first column drills, and the user ids are the
    // last depth. The row is checked against shown_, so with three positions row 3 is ignored, as
    // is a click in an empty grid.
    if (column != 0 || row < 0 || row >= shown_.size() || list_ == List::UserIds) return;
    const OpenPosition from = shown_.at(row);
    const QDate day = tradeDatePicker->date();
    // UserIds has been turned away above, so the two-way choice covers what is left: Symbols leads
    // to Clients, and Clients to UserIds.
    const List next = list_ == List::Symbols ? List::Clients : List::UserIds;
    QList<OpenPosition> positions;
    if (!runRead([&](db::Database& db) {
            // Both reads are narrowed by the row's symbol and expiry alone; the client code of a
            // row in the Clients list is not passed on.
            positions = next == List::Clients ? readOpenClients(db, day, from.symbol, from.expiry)
                                              : readOpenUserIds(db, day, from.symbol, from.expiry);
            return core::Outcome();
        }))
        return;
    fill(next, positions, noOpenPositionsText(from.symbol, from.expiry, next == List::UserIds));
}

bool OpenPositionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == positionGrid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter. Either is consumed
        // even when no cell is current, so the grid does not act on it as well.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = positionGrid->currentIndex();
            if (current.isValid()) drillDown(current.row(), current.column());
            return true;
        }
    }
    return ui::Form::eventFilter(watched, event);
}

void OpenPositionWindow::fill(List list, const QList<OpenPosition>& positions, const QString& whyEmpty) {
    emptyResultLine->setText(positions.isEmpty() ? whyEmpty : QString());
    emptyResultLine->setVisible(positions.isEmpty());
    // list_ and shown_ must change together with the rows: drillDown() uses the grid's row number
    // as an index into shown_, so both need the same order.
    list_ = list;
    shown_ = positions;
    positionGrid->grid()->setColumns(columnsOf(list));
    QList<QVariantList> rows;
    rows.reserve(positions.size());
    for (const OpenPosition& p : positions) {
        QVariantList row;
        // The row grows with the depth: three cells for Symbols, four for UserIds with the user id
        // in front, five for Clients with the client code before that.
        if (list == List::Clients) row << p.clientCode;
        if (list != List::Symbols) row << p.userId;
        row << p.symbol << p.expiry << QString::fromStdString(p.quantity.toShortString());
        rows.append(row);
    }
    positionGrid->grid()->takeRows(std::move(rows));
    // Puts the cursor in the first column, the one that drills, so Enter can go deeper at once.
    // Without rows there is no such cell to select.
    if (!positions.isEmpty()) positionGrid->setCurrentIndex(positionGrid->grid()->index(0, 0));
}

}  // namespace positions
