/*
 * Builds the trade editing window and moves trades between the database and an editable grid.
 * Filter boxes are gathered into a TradeFilter, the matching trades are read and handed to entry_,
 * which holds the grid's rules, its totals and the trades marked for deletion; saving turns
 * entry_'s state into one request that is written together. The window keeps its own copies of
 * some of that state, namely the total boxes, the hidden list of marked trades and a snapshot of
 * the current cell, so code that changes entry_ must refresh them afterwards. Controls must be
 * built before they are connected, because the connections use the widget pointers directly.
 */
#include "trades/ui/tradeeditwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/companypattern.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/numbers.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/griddelegate.h"
#include "core/ui/gridview.h"
#include "core/ui/lookupdialog.h"
#include "core/ui/widgetfunctions.h"

namespace trades {

namespace {

// The position of a name here is cast straight to TradeSearch in showTrades(), so the order must
// match that enum: "Qty" is at 2 and becomes the value 2. Adding or moving a name means changing
// the enum with it.
const QStringList kSearchFields{"None",    "TradeNo", "Qty",         "TradePrice",
                                "OrderNo", "UserId",  "OrgClientId", "StrikePrice"};
// Cast by position to TradeOrder, under the same rule: "Trade Time" at 2 becomes the value 2.
const QStringList kOrders{"Symbol-Time", "Symbol-ExpiryDate", "Trade Time"};

// The grid's editors under the trade editor's rules: a locked cell opens none, the option type
// offers the line's own list, and a quantity being typed reports its text.
class TradeCellDelegate final : public ui::GridDelegate {
public:
    TradeCellDelegate(TradeEntryGrid& entry, std::function<void(int, const QString&)> qtyTyped,
                      QObject* parent)
        : GridDelegate(parent), entry_(entry), qtyTyped_(std::move(qtyTyped)) {}

    // Decides per cell which editor opens. The tests run from the most restrictive down: a locked
    // cell gets none, the option type column gets a drop-down list, and the other cells get the
    // base class's editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (entry_.isLocked(index.row(), index.column())) return nullptr;
        if (index.column() == kOptionType) {
            auto* list = new QComboBox(parent);
            // Asked for by row each time an editor opens, so the choices follow the line's present
            // contents and not those of the line edited before.
            list->addItems(entry_.optionChoices(index.row()));
            return list;
        }
        QWidget* editor = GridDelegate::createEditor(parent, option, index);
        // The cast yields null when the base class made something other than a line edit, and the
        // hook is then left off. textEdited fires for the user's typing only, not when the
        // delegate loads the cell's value into the editor, so opening a cell does not recalculate
        // anything.
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && index.column() == kQty) {
            const int row = index.row();
            // The editor is the connection's context object, so the connection ends with the
            // editor. The row is the one the editor was opened on.
            connect(edit, &QLineEdit::textEdited, edit,
                    [this, row](const QString& text) { qtyTyped_(row, text); });
        }
        return editor;
    }

private:
    // Held by reference: the entry grid must exist for as long as this delegate can open editors.
    TradeEntryGrid& entry_;
    std::function<void(int, const QString&)> qtyTyped_;
};

// The date comes from the program's clock, not straight from the system, so the window agrees with
// whatever day that clock has been set to.
QString today() {
    return dates::toText(core::Clock::current().today());
}

// A read-only box that shows a client's name whole, however long: never narrower than the name.
QLineEdit* nameBox(const QString& name) {
    QLineEdit* box = controls::figureBox(name, 240);
    box->setReadOnly(true);
    return box;
}

}  // namespace

// The order matters: controls, then connections, then starting values. The starting values are set
// with the connections already live, so a handler tied to one of those signals runs during
// construction too.
TradeEditWindow::TradeEditWindow(db::Database& db, QWidget* parent)
    : EditorWindow(db, QStringLiteral("Trade Edit After Transfer(New)"), parent) {
    setObjectName(QStringLiteral("TradeEditNew"));
    buildControls();
    connectControls();
    bool ok = false;
    const int limit = core::AppSettings().value(QStringLiteral("tradeEdit/rowLimit"), rowLimit_).toInt(&ok);
    // A setting that is missing, not a number, zero or negative leaves the built-in limit in
    // place: "abc" fails the conversion, and "0" converts but is not above zero.
    if (ok && limit > 0) rowLimit_ = limit;

    tradeDateBox->setText(today());
    controls::choose(searchList, QStringLiteral("None"));
    controls::choose(orderList, QStringLiteral("Symbol-Time"));
    // Only the starting state depends on the company; the user can still change the tick, and
    // refresh() does not put it back.
    manualCheck->setChecked(functions::CompanyLike(functions::gCompanyName, functions::kVdek));
    resetGrid();
    // resetGrid() has just reset the grid with kRowsAfterReset, so this second reset must come
    // after it for the window to open with kRowsAtLoad instead.
    entry_->reset(TradeEntryGrid::kRowsAtLoad);
    resize(1100, 700);
}

// Creates the widgets in the order they are laid out, since addRow() and addBeside() build the
// form as they are called. entry_ is made as soon as the grid exists, because the delegate below
// takes a reference to it.
void TradeEditWindow::buildControls() {
    tradeDateBox = controls::dateBox(QStringLiteral("Text10"), 10);
    addRow(QStringLiteral("Trade Date"), tradeDateBox);
    instrumentList = controls::fixedList(QStringLiteral("Combo3"), {});
    addBeside(QStringLiteral("Index"), instrumentList);
    contractBox = controls::textBox(QStringLiteral("Text2"));
    contractBox->setReadOnly(true);
    contractButton = controls::browseButton(QStringLiteral("Command1"), QStringLiteral("Contract Help"));
    addBeside(QStringLiteral("Contract"), contractBox, contractButton);
    custodianCheck = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Custodian Trades"));
    addBeside(QString(), custodianCheck);
    exerciseCheck = controls::checkBox(QStringLiteral("Check4"), QStringLiteral("EX/AS Trades"));
    addBeside(QString(), exerciseCheck);

    clientBox = controls::clientCodeBox(QStringLiteral("Text3"));
    clientButton = controls::button(QStringLiteral("Command2"), QStringLiteral("F3"));
    clientButton->setToolTip(QStringLiteral("CLient Help"));
    addRow(QStringLiteral("Client"), clientBox, clientButton);
    clientNameBox = nameBox(QStringLiteral("Text4"));
    addBeside(QString(), clientNameBox);
    nullClientsCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Show Null Client Codes"));
    addBeside(QString(), nullClientsCheck);
    clearingMemberCheck =
        controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Show CM A/c Transactions"));
    addBeside(QString(), clearingMemberCheck);

    searchList = controls::fixedList(QStringLiteral("Combo1"), kSearchFields);
    addRow(QStringLiteral("Search"), searchList);
    searchBox = controls::textBox(QStringLiteral("Text9"));
    controls::holdCodeInCapitals(searchBox);
    addBeside(QString(), searchBox);
    tradePriceBox = controls::textBox(QStringLiteral("Text12"));
    addBeside(QStringLiteral("Trade Price"), tradePriceBox);
    orderList = controls::fixedList(QStringLiteral("Combo2"), kOrders);
    addBeside(QStringLiteral("Order By"), orderList);
    manualCheck = controls::checkBox(QStringLiteral("Check5"), QStringLiteral("Show Manual Trades"));
    addBeside(QString(), manualCheck);

    userIdBox = controls::textBox(QStringLiteral("Text13"));
    controls::holdCodeInCapitals(userIdBox);
    addRow(QStringLiteral("User ID"), userIdBox);
    symbolBox = controls::textBox(QStringLiteral("Text14"));
    controls::holdCodeInCapitals(symbolBox);
    symbolButton = controls::browseButton(QStringLiteral("Command11"), QStringLiteral("Symbol Help"));
    addBeside(QStringLiteral("Symbol"), symbolBox, symbolButton);
    buyOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Buy Trxn"));
    saleOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Sale Trxn"));
    // Starts chosen, so a listing covers both sides until the user picks one.
    allOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("All"), true);
    addBeside(QString(), buyOption);
    addBeside(QString(), saleOption);
    addBeside(QString(), allOption);

    tradeGrid = controls::gridView(QStringLiteral("Grid1"));
    entry_ = std::make_unique<TradeEntryGrid>(*tradeGrid->grid());
    tradeGrid->grid()->setKeyColumn(kRowId);
    tradeGrid->setFitsFigures(true);  // the contracts and codes shown whole
    tradeGrid->setItemDelegate(new TradeCellDelegate(
        *entry_,
        [this](int row, const QString& typed) {
            // The typed quantity is not in the grid until the edit is committed, so the totals are
            // worked out with the typed text standing in for that row. The total boxes are created
            // further down, which is fine because this runs only once a cell is being edited.
            const TradeEntryGrid::Totals totals = entry_->runningTotals(row, typed);
            buyTotalBox->setText(totals.buy);
            saleTotalBox->setText(totals.sale);
        },
        tradeGrid));
    addWide(tradeGrid);

    userIdShown = controls::statusField(QStringLiteral("Text5"));
    addRow(QStringLiteral("USer Id"), userIdShown);
    orgClientShown = controls::statusField(QStringLiteral("Text6"));
    addBeside(QStringLiteral("Original Client ID"), orgClientShown);
    buyTotalBox = controls::statusField(QStringLiteral("Text7"));
    addBeside(QStringLiteral("Buy"), buyTotalBox);
    saleTotalBox = controls::statusField(QStringLiteral("Text8"));
    addBeside(QStringLiteral("Sale"), saleTotalBox);
    replacementBox = controls::clientCodeBox(QStringLiteral("Text1"));
    replacementButton = controls::browseButton(QStringLiteral("Command10"), QStringLiteral("Client Help"));
    addRow(QStringLiteral("Replace Code With"), replacementBox, replacementButton);
    replacementNameBox = nameBox(QStringLiteral("Text11"));
    addBeside(QString(), replacementNameBox);
    recodeButton = controls::button(QStringLiteral("Command8"), QStringLiteral("&Update"));
    addBeside(QString(), recodeButton);
    deleteList = controls::fixedList(QStringLiteral("Combo4"), {});
    // This list is never placed in the layout, so it is given its parent by hand; the window then
    // owns it and destroys it.
    deleteList->setParent(this);
    deleteList->hide();

    showButton = addButton(QStringLiteral("Command3"), QStringLiteral("Show/Add(F8)"));
    saveButton = addButton(QStringLiteral("Command6"), QStringLiteral("Save(F9)"));
    deleteButton = addButton(QStringLiteral("Command7"), QStringLiteral("&Delete"));
    refreshButton = addButton(QStringLiteral("Command5"), QStringLiteral("&Refresh"));
    exitButton = addButton(QStringLiteral("Command4"), QStringLiteral("&Exit"));
    markCountButton = addButton(QStringLiteral("Command9"), QStringLiteral("Command9"));

    QMenu* options = addMenu(QStringLiteral("&Options"));
    saveEntry =
        addMenuEntry(options, QStringLiteral("Save"), QStringLiteral("m_save"), QKeySequence(Qt::Key_F9));
    showEntry =
        addMenuEntry(options, QStringLiteral("Show/Add"), QStringLiteral("m_show"), QKeySequence(Qt::Key_F8));

    // Focus follows the working order, not the layout: date, index and client, then Show, then the
    // side options and User ID, and then the grid.
    setTabOrder(tradeDateBox, instrumentList);
    setTabOrder(instrumentList, clientBox);
    setTabOrder(clientBox, showButton);
    setTabOrder(showButton, buyOption);
    setTabOrder(buyOption, saleOption);
    setTabOrder(saleOption, allOption);
    setTabOrder(allOption, userIdBox);
    setTabOrder(userIdBox, tradeGrid);
    setTabOrder(tradeGrid, contractBox);
    enterMovesOn({replacementBox, contractBox, clientBox, clientNameBox, userIdShown, orgClientShown,
                  buyTotalBox, saleTotalBox, searchBox, tradeDateBox, searchList, orderList, instrumentList,
                  tradeGrid});
}

// Buttons and menu entries lead to the same methods, so a click and its shortcut key behave alike.
void TradeEditWindow::connectControls() {
    connect(showButton, &QPushButton::clicked, this, [this] { showTrades(); });
    connect(showEntry, &QAction::triggered, this, [this] { showTrades(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveTrades(); });
    connect(saveEntry, &QAction::triggered, this, [this] { saveTrades(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteLine(); });
    connect(recodeButton, &QPushButton::clicked, this, [this] { recodeTrades(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    setEscapeButton(exitButton);
    connect(markCountButton, &QPushButton::clicked, this,
            [this] { msg::show(QString::number(deleteList->count())); });

    // activated fires when the user chooses an entry, even the one already chosen, and not when
    // code changes the list. Code that sets the list must therefore call instrumentChosen()
    // itself, as loadInstrumentTypes() does.
    connect(instrumentList, &QComboBox::activated, this, [this] { instrumentChosen(true); });
    // Leaving the list passes false, so tabbing through it keeps the contract already picked.
    onLeave(instrumentList, [this] { instrumentChosen(false); });
    connect(exerciseCheck, &QCheckBox::toggled, this, [this](bool on) { entry_->setExerciseAssignment(on); });
    // The two client filters exclude each other. Clearing the other box raises its toggled signal
    // with false, which its handler ignores, so the pair cannot loop; both may be off together.
    connect(nullClientsCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on) clearingMemberCheck->setChecked(false);
    });
    connect(clearingMemberCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on) nullClientsCheck->setChecked(false);
    });
    checkDateOnLeave(tradeDateBox);
    onLeave(clientBox, [this] { checkClientFilter(); });
    onLeave(replacementBox, [this] { checkReplacement(); });
    connect(clientButton, &QPushButton::clicked, this, [this] { pickClientFilter(); });
    connect(replacementButton, &QToolButton::clicked, this, [this] { pickReplacement(); });
    connect(contractButton, &QToolButton::clicked, this, [this] {
        const QDate date = dates::fromText(tradeDateBox->text());
        if (const auto picked =
                ui::showLookup(database(), core::contractLookup(entry_->instrumentType(), date), this))
            contractBox->setText(picked->text(core::ContractLookupColumn::Contract));
    });
    connect(symbolButton, &QToolButton::clicked, this, [this] {
        if (const auto picked = ui::showLookup(database(), core::symbolLookup(), this))
            symbolBox->setText(picked->text(core::SymbolLookupColumn::Symbol));
    });

    connect(tradeGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // The rules of the cell just left run before the new cell is noted. They may write
                // to other cells, and a snapshot taken earlier would make such a write look like
                // the user's own change. There is no previous cell on the first move into the
                // grid.
                if (previous.isValid() && current != previous) cellLeft(previous.row(), previous.column());
                noteCurrentCell();
            });
    connect(tradeGrid, &ui::GridView::cellClicked, this, [this](int row, int) { lineClicked(row); });
    // The shortcut works only while focus is in the grid or in an editor inside it, so F3 pressed
    // elsewhere in the window does not reach it. F4 below is limited the same way.
    auto* f3 =
        new QShortcut(QKeySequence(Qt::Key_F3), tradeGrid, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, [this] {
        if (tradeGrid->currentIndex().column() == kClient) pickClientForLine();
    });
    auto* f4 =
        new QShortcut(QKeySequence(Qt::Key_F4), tradeGrid, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(f4, &QShortcut::activated, this, [this] {
        if (tradeGrid->currentIndex().column() == kContract) pickContractForLine();
    });
}

// Fills the list from the database and starts it on FUTIDX. The types are collected in a local
// variable first, so a read that brings nothing leaves an empty list instead of stale entries.
void TradeEditWindow::loadInstrumentTypes() {
    QStringList types;
    runOpeningRead([&](db::Database& db) {
        types = instrumentTypes(db);
        return core::Outcome();
    });
    instrumentList->clear();
    instrumentList->addItems(types);
    controls::choose(instrumentList, QStringLiteral("FUTIDX"));
    // Choosing by code does not raise activated, so entry_ would not learn the type without this
    // call.
    instrumentChosen(true);
}

// Reads the tick at the moment of the call. Showing and saving each ask separately, so a tick
// changed between the two changes the answer.
TradeTable TradeEditWindow::tradeTable() const {
    return custodianCheck->isChecked() ? TradeTable::Custodian : TradeTable::Trades;
}

// Passes the chosen type on to entry_. The contract is cleared only on a real choice, because it
// was picked from a lookup limited to the earlier type and would otherwise go on narrowing the
// next listing.
void TradeEditWindow::instrumentChosen(bool picked) {
    entry_->setInstrumentType(controls::chosen(instrumentList));
    if (picked) contractBox->clear();
    tradeGrid->viewport()->update();
}

// Drops the lines, the deletion marks and everything shown about them, without asking and without
// touching the database. The filters stay as they are; refresh() is the one that resets some of
// those.
void TradeEditWindow::resetGrid() {
    entry_->reset(TradeEntryGrid::kRowsAfterReset);
    for (QLineEdit* box :
         {replacementBox, userIdShown, orgClientShown, buyTotalBox, saleTotalBox, replacementNameBox})
        box->clear();
    syncDeleteList();
    // The cursor can stay on a cell whose text has just been emptied, so the snapshot is taken
    // again; otherwise the emptied text would count as a user's change.
    noteCurrentCell();
}

// Totals of the committed grid. While a quantity is still being typed, the delegate's callback
// fills the same boxes from runningTotals() instead.
void TradeEditWindow::showTotals() {
    const TradeEntryGrid::Totals totals = entry_->totals();
    buyTotalBox->setText(totals.buy);
    saleTotalBox->setText(totals.sale);
}

// Rebuilt whole from entry_'s marks, so it cannot drift from them. It must be called after
// anything that adds or drops a mark, since the count button reads this list and not entry_.
void TradeEditWindow::syncDeleteList() {
    deleteList->clear();
    for (const TradeRef& marked : entry_->marked()) deleteList->addItem(marked.rowId);
}

// Gives the date to list or save under, or nothing once the user has been told and sent back to
// the box. Callers must stop on an empty result.
std::optional<QDate> TradeEditWindow::tradeDate() {
    QString text = tradeDateBox->text();
    // Emptiness is tested separately, so a blank box is refused even if the date check lets it
    // through.
    if (!functions::CheckDateString(text) || text.isEmpty()) {
        msg::show(QStringLiteral("Invalid Date"), {}, msg::Icon::Information);
        tradeDateBox->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    // The checked text goes back into the box, so the user sees exactly what is parsed on the next
    // line.
    tradeDateBox->setText(text);
    return dates::fromText(text);
}

// Replaces the grid's contents with the trades that match the filters. The date and the search
// number are checked before the grid is reset, so a mistake there leaves the present lines alone;
// past that point unsaved lines are gone, whether or not the read succeeds.
void TradeEditWindow::showTrades() {
    tradeGrid->commitEdit();
    const std::optional<QDate> date = tradeDate();
    if (!date) return;
    TradeFilter filter;
    filter.table = tradeTable();
    filter.tradeDate = *date;
    filter.contract = contractBox->text();
    filter.instrumentType = controls::chosen(instrumentList);
    filter.manualOnly = manualCheck->isChecked();
    filter.nullClients = nullClientsCheck->isChecked();
    filter.client = clientBox->text();
    filter.clearingMember = clearingMemberCheck->isChecked();
    filter.exerciseAssignment = exerciseCheck->isChecked();
    filter.side = buyOption->isChecked()    ? TradeSide::Buy
                  : saleOption->isChecked() ? TradeSide::Sale
                                            : TradeSide::All;
    filter.userId = userIdBox->text();
    if (!tradePriceBox->text().isEmpty())
        filter.tradePrice = functions::LeadingDecimal(tradePriceBox->text());
    const QString field = controls::chosen(searchList);
    // indexOf() gives -1 for an unknown name, which is raised to 0, "None". "StrikePrice" at 7
    // becomes the value 7.
    filter.search = static_cast<TradeSearch>(std::max<qsizetype>(kSearchFields.indexOf(field), 0));
    filter.searchText = searchBox->text();
    // These three fields are compared as numbers, so text that does not parse is refused here. The
    // other fields use searchText as typed.
    if (filter.search == TradeSearch::Qty || filter.search == TradeSearch::TradePrice ||
        filter.search == TradeSearch::StrikePrice) {
        const std::optional<core::Decimal> number = functions::ParseAmountDecimal(searchBox->text());
        if (!number) {
            msg::show(QStringLiteral("Enter a number to search by %1.").arg(field),
                      QStringLiteral("Validate"), msg::Icon::Information);
            searchBox->setFocus(Qt::OtherFocusReason);
            return;
        }
        filter.searchNumber = *number;
    }
    filter.symbol = symbolBox->text();
    filter.order =
        static_cast<TradeOrder>(std::max<qsizetype>(kOrders.indexOf(controls::chosen(orderList)), 0));
    filter.limit = rowLimit_;

    TradeList list;
    entry_->reset(TradeEntryGrid::kRowsAfterReset);
    syncDeleteList();
    // A failure leaves the emptied grid.
    const bool read = runRead([&](db::Database& db) {
        list = readTrades(db, filter);
        core::Outcome outcome;
        // Reaching the limit is a notice and not a failure: the read still succeeds and the trades
        // that were read are listed. A limit of 5000 is shown as "5,000".
        if (list.more)
            outcome.addMessage(QStringLiteral("More than %1 trades match: narrow the filters")
                                   .arg(QLocale(QLocale::English).toString(rowLimit_)),
                               QStringLiteral("Message"), msg::Icon::Information);
        return outcome;
    });
    if (!read) return;
    // The table goes along with the trades because the tick may be changed while they are on
    // screen.
    entry_->fill(list.trades, filter.table);
    // The cursor may rest where it was, on a trade now listed there.
    noteCurrentCell();
    showTotals();
}

// Writes the new, changed and deleted lines in one request. The steps depend on each other: the
// open edit is committed, the last cell's rules run, the date and the lines are checked, the user
// confirms, and only then is the request built and sent.
void TradeEditWindow::saveTrades() {
    tradeGrid->commitEdit();
    // A cell the user changed and has not left yet is left first, so its rules have run (the
    // net price of a trade price typed last). The cursor merely resting on a cell changes
    // nothing: a listed trade nobody touched is written back as it is stored.
    if (currentCellChanged()) {
        const QModelIndex current = tradeGrid->currentIndex();
        cellLeft(current.row(), current.column());
    }
    const std::optional<QDate> date = tradeDate();
    if (!date) return;
    // The first problem stops the save and the cursor is put on its cell, with the entries kept
    // for correction.
    if (const std::optional<TradeEntryGrid::Problem> problem = entry_->checkForSave()) {
        msg::show(problem->message, QStringLiteral("Validate"), msg::Icon::Information);
        tradeGrid->setCurrentIndex(tradeGrid->grid()->index(problem->row, problem->column));
        tradeGrid->setFocus(Qt::OtherFocusReason);
        return;
    }
    // An answer other than OK clears the grid, so the typed entries and deletion marks are dropped
    // with it.
    if (msg::show(QStringLiteral("Save These Entries?"), QStringLiteral("Confirmation"), msg::Icon::Question,
                  msg::Buttons::OkCancel) != msg::Answer::Ok) {
        resetGrid();
        return;
    }
    // The date and the table are those on the form now, which need not be the ones the lines were
    // listed under.
    const TradeSave save = entry_->saveRequest(*date, tradeTable());
    // A failed write returns before resetGrid(), so the entries are still there to try again.
    if (!runRead([&](db::Database& db) {
            // The namespace is needed: inside this method the plain name would find the window's
            // own saveTrades().
            const SaveCounts counts = trades::saveTrades(db, save);
            core::Outcome outcome;
            outcome.changed = true;
            // Deletions count as records too: 2 inserted, 3 updated and 1 deleted report 6.
            outcome.records = counts.inserted + counts.updated + counts.deleted;
            return outcome;
        }))
        return;
    resetGrid();
}

// Takes the current line out of the grid only; nothing is written here. A stored trade removed
// this way is deleted when the request is saved, which is why the marks are copied to the list
// afterwards.
void TradeEditWindow::deleteLine() {
    const QModelIndex current = tradeGrid->currentIndex();
    if (!current.isValid()) return;
    tradeGrid->commitEdit();
    entry_->removeRow(current.row());
    syncDeleteList();
    showTotals();
}

// Gives the listed trades a new client code directly in the database, without going through
// saveTrades() or asking first. Only trades that came from a listing are passed, and the grid is
// cleared after success, so unsaved edits in it are lost.
void TradeEditWindow::recodeTrades() {
    const QString code = replacementBox->text().toUpper();
    if (code.isEmpty()) return;
    const QList<TradeRef> listed = entry_->listedTrades();
    std::optional<qint64> changed;
    if (!runRead([&](db::Database& db) {
            changed = trades::recodeTrades(db, code, listed);
            core::Outcome outcome;
            // An empty result means the code was refused, which differs from a count of zero: zero
            // is still a success and reports "0 Codes Updated!". The refusal is shown after the
            // read has ended.
            if (!changed) return outcome;
            outcome.changed = true;
            outcome.addMessage(QString::number(*changed) + QStringLiteral(" Codes Updated!"),
                               QStringLiteral("Message"), msg::Icon::Information);
            return outcome;
        }))
        return;
    if (!changed) {
        refuseReplacement();
        return;
    }
    resetGrid();
}

// Resets the grid, the date, the contract, client and search filters and the order. The index, the
// tick boxes, the side, User ID and Symbol keep their values and go on narrowing the next listing.
void TradeEditWindow::refresh() {
    resetGrid();
    tradeDateBox->setText(today());
    contractBox->clear();
    clientBox->clear();
    clientNameBox->clear();
    controls::choose(searchList, QStringLiteral("None"));
    controls::choose(orderList, QStringLiteral("Symbol-Time"));
    searchBox->clear();
    tradePriceBox->clear();
}

// Runs entry_'s rules for a cell that has been left and refreshes the totals. When the rules name
// a column, the cursor is sent there in the same row. That later move changes the current cell
// again, so this method then runs for the cell the cursor had reached meanwhile.
void TradeEditWindow::cellLeft(int row, int column) {
    if (const std::optional<int> moveTo = entry_->cellLeft(row, column)) {
        // Once the view has finished its own move.
        const QPointer<TradeEditWindow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, row, column = *moveTo] {
                if (self) self->tradeGrid->setCurrentIndex(self->tradeGrid->grid()->index(row, column));
            },
            Qt::QueuedConnection);
    }
    showTotals();
}

// Remembers the current cell and its text, for currentCellChanged() to compare with. It must be
// called whenever code replaces the text under a cursor that has not moved.
void TradeEditWindow::noteCurrentCell() {
    const QModelIndex current = tradeGrid->currentIndex();
    currentCell_ = current;
    currentCellText_ =
        current.isValid() ? tradeGrid->grid()->text(current.row(), current.column()) : QString();
}

// True only when the cursor is still on the noted cell and its text differs. With "100" noted,
// "105" counts as changed; typing "100" again does not. The edit must be committed first, since
// the comparison reads the grid and not the open editor.
bool TradeEditWindow::currentCellChanged() const {
    const QModelIndex current = tradeGrid->currentIndex();
    return current.isValid() && current == currentCell_ &&
           tradeGrid->grid()->text(current.row(), current.column()) != currentCellText_;
}

// Shows who entered the clicked trade and its original client, read from the database on each
// click. A line that is not a listed trade has nothing to look up, and a failed read leaves both
// boxes as they were.
void TradeEditWindow::lineClicked(int row) {
    const std::optional<TradeRef> listed = entry_->listedTrade(row);
    if (!listed) return;
    std::optional<TradeOrigin> origin;
    runRead([&](db::Database& db) {
        origin = readTradeOrigin(db, *listed);
        return core::Outcome();
    });
    if (!origin) return;
    if (origin->userId) userIdShown->setText(*origin->userId);
    if (origin->orgClient) orgClientShown->setText(*origin->orgClient);
}

void TradeEditWindow::pickContractForLine() {
    // The row is fixed before the lookup opens, so the choice lands on the line the key was
    // pressed on.
    const int row = tradeGrid->currentIndex().row();
    const QDate date = dates::fromText(tradeDateBox->text());
    if (const auto picked =
            ui::showLookup(database(), core::contractLookup(entry_->instrumentType(), date), this))
        tradeGrid->grid()->setText(row, kContract, picked->text(core::ContractLookupColumn::Contract));
}

void TradeEditWindow::pickClientForLine() {
    const int row = tradeGrid->currentIndex().row();
    // The code goes through entry_ and not straight into the cell, so that entry_ handles the pick
    // itself.
    if (const auto picked = ui::showLookup(database(), core::clientLookup(), this))
        entry_->clientPicked(row, picked->text(core::ClientLookupColumn::Code));
}

void TradeEditWindow::pickClientFilter() {
    const auto picked = ui::showLookup(database(), core::clientLookup(), this);
    if (!picked) return;
    clientBox->setText(picked->text(core::ClientLookupColumn::Code));
    clientNameBox->setText(picked->text(core::ClientLookupColumn::Name));
}

void TradeEditWindow::pickReplacement() {
    const auto picked = ui::showLookup(database(), core::clientLookup(), this);
    if (!picked) return;
    replacementBox->setText(picked->text(core::ClientLookupColumn::Code));
    replacementNameBox->setText(picked->text(core::ClientLookupColumn::Name));
}

// Shows the name for the client filter. An unknown code is not refused here, unlike in
// checkReplacement(), and a failed read leaves the name empty, so an old name never stands beside
// a new code.
void TradeEditWindow::checkClientFilter() {
    const QString code = clientBox->text();
    if (code.isEmpty()) {
        clientNameBox->clear();
        return;
    }
    QString name;
    runRead([&](db::Database& db) {
        name = functions::GetPartyName(db, code);
        return core::Outcome();
    });
    clientNameBox->setText(name);
}

// Checks the replacement code when its box is left, writing it back in capitals because
// recodeTrades() uses it that way too. Existence is asked separately from the name, so a client
// with an empty name is still accepted.
void TradeEditWindow::checkReplacement() {
    const QString code = replacementBox->text().toUpper();
    if (code.isEmpty()) {
        replacementNameBox->clear();
        return;
    }
    replacementBox->setText(code);
    bool exists = false;
    QString name;
    if (!runRead([&](db::Database& db) {
            exists = functions::PartyExists(db, code);
            if (exists) name = functions::GetPartyName(db, code);
            return core::Outcome();
        }))
        return;
    if (exists) {
        replacementNameBox->setText(name);
        return;
    }
    // Left for "&Update", which checks the code again and says so itself.
    if (QApplication::focusWidget() == recodeButton) return;
    refuseReplacement();
}

// Shared by the check on leaving the box and by recodeTrades(), so both give the same message and
// return the user to the box.
void TradeEditWindow::refuseReplacement() {
    msg::show(QStringLiteral("Client Code does not Exist!"), QStringLiteral("Validate"),
              msg::Icon::Information);
    replacementBox->setFocus(Qt::OtherFocusReason);
}

}  // namespace trades
