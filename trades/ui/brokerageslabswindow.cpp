/*
 * Shows the brokerage slabs of one code, type and exchange in an editable grid and saves the grid
 * as a whole. Leaving the code box, choosing a type or changing the exchange leads to showSlabs,
 * which loads the rows through Store and adds an empty entry row. Edits and deletion marks stay in
 * the grid until saveSlabRows collects the rows, has them checked, asks, and passes them to
 * saveSlabs. The last grid row is taken to be the entry row: cellLeft adds a new one when it is
 * filled, and the save leaves it out. typeCode_ must be up to date before owner() is called.
 */
#include "trades/ui/brokerageslabswindow.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>

#include "core/base/messagesink.h"
#include "core/functions.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/typedcapitals.h"

namespace trades {

namespace {

// toggleMark writes this text and saveSlabRows compares with it, so both must use the same
// constant.
const QString kMark = QStringLiteral("x");

ui::GridColumn textColumn(const char* caption, int width) {
    return ui::GridColumn{.caption = QString::fromLatin1(caption), .width = width, .editable = true};
}

}  // namespace

BrokerageSlabsWindow::BrokerageSlabsWindow(db::Database& db, QWidget* parent)
    : EditorWindow(db, QStringLiteral("Client Brokerage Slabs"), parent) {
    setObjectName(QStringLiteral("brokslab"));
    buildControls();
    resize(900, 520);
}

void BrokerageSlabsWindow::buildControls() {
    clientIdOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Client Id"), true);
    slabIdOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Slab Id"));
    commonOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("Common"));
    addRow(QString(), clientIdOption);
    addBeside(QString(), slabIdOption);
    addBeside(QString(), commonOption);
    exchangeList =
        controls::fixedList(QStringLiteral("Combo4"), {QStringLiteral("NCDEX"), QStringLiteral("MCX")});
    addBeside(QStringLiteral("Exchange"), exchangeList);

    codeBox = controls::textBox(QStringLiteral("Text1"));
    controls::holdCodeInCapitals(codeBox);
    addRow(QStringLiteral("Client Code"), codeBox);
    nameBox = controls::textBox(QStringLiteral("Text2"));
    // The name from the client master keeps its case; only typed letters become capitals.
    ui::capitalsAsTyped(nameBox);
    addBeside(QString(), nameBox);

    typeList =
        controls::fixedList(QStringLiteral("Combo1"), {QStringLiteral("Normal"), QStringLiteral("Delivery"),
                                                       QStringLiteral("Same Day"), QStringLiteral("C/F")});
    addRow(QStringLiteral("Brok. Type"), typeList);
    sideList = controls::fixedList(QStringLiteral("Combo2"),
                                   {QStringLiteral("Single Side"), QStringLiteral("Both Side")});
    addBeside(QString(), sideList);
    // The list has no entries of its own; the box is made editable so that a type can be typed,
    // and its text goes into the save as it stands.
    instrumentBox = controls::fixedList(QStringLiteral("Combo3"), {});
    instrumentBox->setEditable(true);
    instrumentBox->setEditText(QStringLiteral("AllTyp"));
    addBeside(QStringLiteral("Instrument Type"), instrumentBox);
    symbolBox = controls::textBox(QStringLiteral("Text3"));
    ui::capitalsAsTyped(symbolBox);
    addBeside(QStringLiteral("Symbol"), symbolBox);

    slabGrid = controls::gridView(QStringLiteral("Grid1"));
    // The column order is shared with kMarkColumn (0), SlabColumn and kRowIdColumn (8), and
    // Store::read fills its rows in the same order; a column added or moved here must change there
    // too.
    slabGrid->grid()->setColumns({ui::GridColumn{.hidden = true}, textColumn("Slab Date From", 100),
                                  textColumn("Slab Date To", 100), textColumn("Symbol", 90),
                                  textColumn("Brok Type", 80), textColumn("Fixed Brok (%)", 100),
                                  textColumn("Min. Brok (Rs.)", 100), textColumn("Expiry Brok (%)", 100),
                                  ui::GridColumn{.caption = QStringLiteral("ROW_ID"), .hidden = true}});
    addWide(slabGrid);
    edit(slabGrid, kRowIdColumn, store_, slabCellColumns());

    saveButton = addButton(QStringLiteral("Command6"), QStringLiteral("&Save"));
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("E&xit"));
    setEscapeButton(exitButton);

    // Both lists get their first choice before the signals are connected, since currentTextChanged
    // would otherwise call showSlabs while the window is still being built.
    controls::choose(typeList, QStringLiteral("Normal"));
    controls::choose(exchangeList, QStringLiteral("NCDEX"));

    connect(saveButton, &QPushButton::clicked, this, [this] { saveSlabRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
    // activated comes only from a choice by the user, while currentTextChanged below also follows
    // a change made in code.
    connect(typeList, &QComboBox::activated, this, [this] { typeChosen(); });
    connect(exchangeList, &QComboBox::currentTextChanged, this, [this] { showSlabs(); });
    connect(codeBox, &QLineEdit::editingFinished, this, [this] { checkCode(); });
    enterMovesOn(
        {codeBox, nameBox, symbolBox, typeList, sideList, instrumentBox, exchangeList, clientIdOption});
    // The filter sees the grid's key presses before the grid does, which lets eventFilter take
    // Ctrl+Delete for itself.
    slabGrid->installEventFilter(this);
    // movingBack_ is set while the window itself moves the cursor, so that such a move is not
    // checked as if the user had left a cell. previous is invalid when no cell was current before.
    connect(slabGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (!movingBack_ && previous.isValid() && current != previous)
                    cellLeft(previous.row(), previous.column());
            });
}

// The type comes from typeCode_ and not from the list, so whoever changes the list must renew
// typeCode_ first, as typeChosen and saveSlabRows do.
SlabOwner BrokerageSlabsWindow::owner() const {
    return {codeBox->text(), typeCode_, exchangeList->currentText()};
}

// Works on the flag kept by the last read(). A flag other than "S" or "B", an empty one included,
// leaves the side list as it was.
void BrokerageSlabsWindow::Store::showFound() {
    if (firstSideFlag_ == QLatin1String("S"))
        controls::choose(window_.sideList, QStringLiteral("Single Side"));
    else if (firstSideFlag_ == QLatin1String("B"))
        controls::choose(window_.sideList, QStringLiteral("Both Side"));
}

// Uses the owner copied by takeControls and touches no control itself; the side flag is only kept
// here, for showFound to put on show.
QList<QVariantList> BrokerageSlabsWindow::Store::read(db::Database& db) {
    const StoredSlabs stored = readSlabs(db, owner_);
    firstSideFlag_ = stored.firstSideFlag;
    QList<QVariantList> rows;
    // Nine values for nine columns: an empty mark, the seven slab fields, then the ROW_ID that
    // tells a stored row from a typed one.
    for (const SlabRow& slab : stored.rows)
        rows << QVariantList{QVariant(), slab.from,    slab.to,     slab.symbol, slab.brokType,
                             slab.fixed, slab.minimum, slab.expiry, slab.rowId};
    return rows;
}

void BrokerageSlabsWindow::showSlabs() {
    // Cleared before the tests below, so that an empty code or a failed read does not leave
    // another owner's slabs on show.
    slabGrid->grid()->clear();
    if (codeBox->text().isEmpty()) return;
    if (!loadRows()) return;
    const int entryRow = slabGrid->grid()->appendRow();
    // setCurrentIndex emits currentChanged before it returns, so the flag has to be set around the
    // call and taken back right after it.
    movingBack_ = true;
    slabGrid->setCurrentIndex(slabGrid->grid()->index(entryRow, kSlabFrom));
    movingBack_ = false;
}

void BrokerageSlabsWindow::typeChosen() {
    // Must come before showSlabs, which lists the slabs of the type code that owner() finds here.
    typeCode_ = slabTypeCode(typeList->currentText(), typeCode_);
    // Single or both sides matter only to a same-day slab.
    sideList->setEnabled(typeList->currentText() == QLatin1String("Same Day"));
    showSlabs();
}

void BrokerageSlabsWindow::checkCode() {
    const QString code = codeBox->text();
    if (code.isEmpty()) return;
    bool known = false;
    QString name;
    // known and name are filled inside the read and used after it; when the read fails, the name
    // box and the grid stay as they are.
    if (!runRead([&](db::Database& db) {
            known = functions::PartyExists(db, code);
            if (known) name = functions::GetPartyName(db, code);
            return core::Outcome();
        }))
        return;
    if (known) {
        nameBox->setText(name);
    } else if (clientIdOption->isChecked()) {
        msg::show(QStringLiteral("Invalid Client Code"), QStringLiteral("Error"), msg::Icon::Critical);
        codeBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    showSlabs();
}

// Acts only when a filled From date is left: it keeps an entry row at the bottom and checks the
// date against the row above.
void BrokerageSlabsWindow::cellLeft(int row, int column) {
    if (column != kSlabFrom) return;
    ui::GridModel& grid = *slabGrid->grid();
    const QString from = grid.text(row, kSlabFrom);
    if (from.isEmpty()) return;
    // With four rows, leaving a filled date in row 3 appends row 4; leaving row 3 again appends
    // nothing, as it is no longer the last.
    if (row == grid.rowCount() - 1) grid.appendRow();
    // The first row has no To date above it to be compared with.
    if (row == 0) return;
    const QString aboveTo = grid.text(row - 1, kSlabTo);
    // A refused date stays in its cell; only the cursor is put back on it.
    const std::optional<QString> problem = slabDateOrderProblem(aboveTo, from);
    if (!problem) return;
    msg::show(*problem);
    // The move is refused once the view has finished it.
    const QPointer<BrokerageSlabsWindow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, row] {
            if (!self) return;
            self->movingBack_ = true;
            self->slabGrid->setCurrentIndex(self->slabGrid->grid()->index(row, kSlabFrom));
            self->movingBack_ = false;
        },
        Qt::QueuedConnection);
}

bool BrokerageSlabsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slabGrid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+Delete goes on to the base class.
        // Returning true keeps the grid from handling the key as well.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            toggleMark();
            return true;
        }
    }
    return EditorWindow::eventFilter(watched, event);
}

// The mark is held twice, as the hidden text that the save reads and as the row's marked state in
// the grid, so both must change together. Nothing is deleted before the save.
void BrokerageSlabsWindow::toggleMark() {
    const QModelIndex current = slabGrid->currentIndex();
    if (!current.isValid()) return;
    ui::GridModel& grid = *slabGrid->grid();
    const bool marked = grid.text(current.row(), kMarkColumn) == kMark;
    grid.setText(current.row(), kMarkColumn, marked ? QString() : kMark);
    grid.setMarked(current.row(), !marked);
}

void BrokerageSlabsWindow::saveSlabRows() {
    // Comes before the rows are read, so that a cell still being edited is included with its new
    // text.
    slabGrid->commitEdit();
    typeCode_ = slabTypeCode(typeList->currentText(), typeCode_);
    const ui::GridModel& grid = *slabGrid->grid();
    // Every row but the empty entry row at the bottom.
    QList<SlabRow> rows;
    // With four rows, rows 0 to 2 are read. The last one is left out whatever it holds, so a typed
    // row counts once cellLeft has added another below it.
    for (int r = 0; r < grid.rowCount() - 1; ++r) {
        SlabRow row;
        row.marked = grid.text(r, kMarkColumn) == kMark;
        row.from = grid.text(r, kSlabFrom);
        row.to = grid.text(r, kSlabTo);
        row.symbol = grid.text(r, kSlabSymbol);
        row.brokType = grid.text(r, kSlabBrokType);
        row.fixed = grid.text(r, kSlabFixed);
        row.minimum = grid.text(r, kSlabMinimum);
        row.expiry = grid.text(r, kSlabExpiry);
        row.rowId = grid.text(r, kRowIdColumn);
        rows << row;
    }
    SlabSave save;
    const QString side = sideList->currentText();
    // A side text other than these two gives an empty flag.
    save.sideFlag = side == QLatin1String("Single Side") ? QStringLiteral("S")
                    : side == QLatin1String("Both Side") ? QStringLiteral("B")
                                                         : QString();
    save.instrument = instrumentBox->currentText();
    save.slabId = slabIdOption->isChecked();
    // Taken once, so that the checks and the save work on the same code, type and exchange.
    const SlabOwner whose = owner();
    // The rows are checked only when the entry itself has no problem, so the user sees one message
    // at a time.
    std::optional<QString> problem = slabEntryProblem(whose, save);
    if (!problem) problem = slabRowsProblem(rows);
    if (problem) {
        msg::show(*problem, QStringLiteral("Validate"), msg::Icon::Information);
        return;
    }
    if (msg::show(QStringLiteral("Save These Entries?"), QStringLiteral("Confirmation"), msg::Icon::Question,
                  msg::Buttons::OkCancel) != msg::Answer::Ok)
        return;
    if (!runRead([&](db::Database& db) {
            saveSlabs(db, whose, save, rows);
            core::Outcome outcome;
            outcome.changed = true;
            // Counts every row handed over, those marked for deletion included.
            outcome.records = rows.size();
            return outcome;
        }))
        return;
    // Reached only after a successful save; a refusal, Cancel or a failure returns earlier and
    // keeps what was typed.
    showSlabs();
}

}  // namespace trades
