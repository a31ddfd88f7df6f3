/*
 * Shows the basket of the chosen index in an editable grid and replaces it as a whole on save.
 * Choosing an index calls showBasket, which loads through store_: the store copies the index from
 * the list, then reads its basket. Saving bypasses the store, whose write methods are empty, and
 * hands all grid rows to saveBasket in one call. Apart from the grid, a label acts as a link: the
 * window filters its mouse events and opens an https address built from the settings.
 */
#include "imports/market/ui/indexbasketwindow.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "imports/market/indexbaskets.h"

namespace market {

namespace {

const QString kCrossMarginPath = QStringLiteral("/content/nsccl/cross_mrg.xls");

ui::GridColumn column(const char* caption, int width) {
    return ui::GridColumn{
        .caption = QString::fromLatin1(caption), .width = width, .editable = true, .upperCase = true};
}

QString cell(const ui::GridModel& grid, int row, int column) {
    return grid.text(row, column);
}

}  // namespace

IndexBasketWindow::IndexBasketWindow(db::Database& db, QWidget* parent)
    : EditorWindow(db, QStringLiteral("Index List"), parent) {
    setObjectName(QStringLiteral("IndexList"));
    indexList = controls::fixedList(QStringLiteral("Combo1"), baskets::indexNames());
    indexLabel = addRow(QStringLiteral("Index"), indexList);
    indexLabel->setObjectName(QStringLiteral("Label1"));

    basketGrid = controls::gridView(QStringLiteral("Grid1"));
    ui::GridColumn symbol = column("Symbol", 140);
    symbol.maxLength = baskets::kSymbolWidth;
    ui::GridColumn units = column("Units", 90);
    units.maxLength = baskets::kUnitDigits;
    // The order must match the Column enum. The hidden third column is Key, which edit() is given
    // below.
    basketGrid->grid()->setColumns({symbol, units, ui::GridColumn{.hidden = true}});
    basketGrid->setEnterMovesToNextCell(true);
    addWide(basketGrid);
    // The basket has no row identity: every save replaces it whole.
    edit(basketGrid, Key, store_, baskets::cellColumns());

    crossMarginLink =
        controls::label(QStringLiteral("Label2"), QStringLiteral("Click here to Download Cross_Mrg.xls"));
    crossMarginLink->setCursor(Qt::PointingHandCursor);
    QFont linkFont = crossMarginLink->font();
    linkFont.setUnderline(true);
    crossMarginLink->setFont(linkFont);
    crossMarginLink->setStyleSheet(QStringLiteral("color: blue"));
    // A plain QLabel has no clicked signal, so the window watches the label's events and reacts in
    // eventFilter.
    crossMarginLink->installEventFilter(this);
    addWide(crossMarginLink);

    addRowButton = addButton(QStringLiteral("Command1"), QStringLiteral("+"));
    addRowButton->setToolTip(QStringLiteral("Add Row"));
    removeButton = addButton(QStringLiteral("Command2"), QStringLiteral("-"));
    removeButton->setToolTip(QStringLiteral("Remove Row"));
    saveButton = addButton(QStringLiteral("Command3"), QStringLiteral("&Save"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("Exit"));
    setEscapeButton(exitButton);

    // QComboBox emits activated only for a choice made by the user, not for one set from code. The
    // first basket is therefore listed by the explicit showBasket call at the end, when the index
    // is already chosen.
    controls::choose(indexList, baskets::firstIndex());
    connect(indexList, &QComboBox::activated, this, [this] { showBasket(); });
    connect(addRowButton, &QPushButton::clicked, this, [this] { addBasketRow(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { removeBasketRow(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveBasketRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
    resize(420, 480);
    showBasket();
}

// read() works with the index copied here and not with the list itself, so this has to run first.
void IndexBasketWindow::Store::takeControls() {
    index_ = controls::chosen(window_.indexList);
}

QList<QVariantList> IndexBasketWindow::Store::read(db::Database& db) {
    return baskets::readBasket(db, index_);
}

void IndexBasketWindow::showBasket() {
    // After a failed load no blank row is added. After a good one the grid holds one row more than
    // was read: a basket of 10 shows as 11.
    if (!loadRows()) return;
    // One blank row under the basket to type the next constituent into.
    basketGrid->grid()->appendRow();
}

void IndexBasketWindow::addBasketRow() {
    const int row = addGridRow();
    // A negative row means that none was added; otherwise typing can start in the new row's Symbol
    // cell.
    if (row >= 0) basketGrid->setCurrentIndex(basketGrid->grid()->index(row, Symbol));
}

void IndexBasketWindow::removeBasketRow() {
    basketGrid->removeCurrentRow();
}

void IndexBasketWindow::saveBasketRows() {
    // Closes a cell still being edited, so that its text is part of what is saved.
    basketGrid->commitEdit();
    const ui::GridModel& grid = *basketGrid->grid();
    QList<baskets::BasketRow> rows;
    // Every grid row goes along with its zero-based position, including the blank one that
    // showBasket appended.
    for (int r = 0; r < grid.rowCount(); ++r)
        rows << baskets::BasketRow{r, cell(grid, r, Symbol), cell(grid, r, Units)};
    // Read once before the save, so the rows are stored under the index the list shows at this
    // moment.
    const QString index = controls::chosen(indexList);
    bool saved = false;
    if (!runRead([&](db::Database& db) {
            core::Outcome outcome = baskets::saveBasket(db, index, rows);
            saved = outcome.changed;
            return outcome;
        }))
        return;
    // Listing again drops the grid's edits and adds a fresh blank row. It happens only if
    // something changed, so after a failed save the typed rows remain for another try.
    if (saved) showBasket();
}

QUrl IndexBasketWindow::crossMarginListUrl() const {
    // The two parts are joined with nothing between them; the path brings its own leading slash.
    return QUrl(core::AppSettings().clearingSite() + kCrossMarginPath);
}

void IndexBasketWindow::openCrossMarginList() {
    // QUrl keeps the scheme in lower case, so capitals in the setting still match. A plain http
    // address fails the test and brings the warning.
    const QUrl url = crossMarginListUrl();
    // Only a web address is handed to the browser, never a file or a program.
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        msg::show(
            QStringLiteral("The clearing corporation's web site in the settings (web/clearingSite) is no "
                           "https address."),
            QStringLiteral("Index List"), msg::Icon::Warning);
        return;
    }
    QDesktopServices::openUrl(url);
}

bool IndexBasketWindow::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, since only a mouse event may be treated as a
    // QMouseEvent. Returning true ends the handling of the click here; everything else goes on to
    // the base window.
    if (watched == crossMarginLink && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openCrossMarginList();
        return true;
    }
    return EditorWindow::eventFilter(watched, event);
}

}  // namespace market
