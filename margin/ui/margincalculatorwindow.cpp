/*
 * Collects a client's positions in an editable grid and has the SPAN and exposure margins worked
 * out from them. Rows come from showPositions, from typing or from the symbol lookup, and
 * calculate passes the whole grid as texts to logic_. Expiry dates and option types are checked
 * twice: when the cursor leaves the cell, and for the whole grid before a calculation. Both ways
 * end in checkCellOnLeaving, which empties a bad cell and puts the cursor back on it, with
 * returning_ keeping that move from starting another check.
 */
#include "margin/ui/margincalculatorwindow.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/lookupdialog.h"

namespace margincalc {

namespace {

const QString kValidate = QStringLiteral("Validate");

// The option types a cell may hold: as typed, or as Show loads them.
bool isOptionType(const QString& text) {
    static const QStringList kTypes{QStringLiteral("CE"),  QStringLiteral("PE"),  QStringLiteral("FX"),
                                    QStringLiteral("CAL"), QStringLiteral("PUT"), QStringLiteral("FUT")};
    return kTypes.contains(text);
}

}  // namespace

MarginCalculatorWindow::MarginCalculatorWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Margin Calculator"), parent), logic_(db) {
    setObjectName(QStringLiteral("SpanCal"));

    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    clientListButton = controls::browseButton(QStringLiteral("Command1"), QStringLiteral("Client List"));
    addRow(QStringLiteral("Client Code"), clientBox, clientListButton);
    clientNameBox = controls::statusField(QStringLiteral("Text2"), 260);
    addBeside(QString(), clientNameBox);
    symbolBox = new QComboBox;
    symbolBox->setObjectName(QStringLiteral("Combo1"));
    // upperCase below uses this box's lineEdit(), which exists only once the box is editable.
    symbolBox->setEditable(true);
    symbolBox->setInsertPolicy(QComboBox::NoInsert);
    addRow(QStringLiteral("Symbol"), symbolBox);
    positionUptoBox = controls::dateBox(QStringLiteral("Text3"), 10);
    addBeside(QStringLiteral("Position Upto"), positionUptoBox);
    nonSpreadExpiryBox = controls::dateBox(QStringLiteral("Text4"), 10);
    addBeside(QStringLiteral("Non-Spread Expiry"), nonSpreadExpiryBox);

    positionGrid = controls::gridView(QStringLiteral("Grid1"));
    positionGrid->setSortable(false);
    // Enter steps through the cells, and each step changes the current cell, which sets off the
    // check of the cell just left.
    positionGrid->setEnterMovesToNextCell(true);
    addWide(positionGrid);

    instrumentHelpLabel =
        controls::label(QStringLiteral("Label7"), QStringLiteral("Press F3 for Instrument Help"));
    addRow(QString(), instrumentHelpLabel);
    spanMarginBox = controls::statusField(QStringLiteral("Text5"), 140);
    addRow(QStringLiteral("SPAN Margin"), spanMarginBox);
    exposureMarginBox = controls::statusField(QStringLiteral("Text6"), 140);
    addBeside(QStringLiteral("Exposure Margin"), exposureMarginBox);
    sequenceBox = controls::statusField(QStringLiteral("Text7"), 100);
    addBeside(QString(), sequenceBox);

    showButton = addButton(QStringLiteral("Command5"), QStringLiteral("Show(F8)"));
    calculateButton = addButton(QStringLiteral("Command2"), QStringLiteral("Calculate(F9)"));
    refreshButton = addButton(QStringLiteral("Command4"), QStringLiteral("Refresh"));
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);
    for (QLineEdit* box :
         {static_cast<QLineEdit*>(positionUptoBox), static_cast<QLineEdit*>(nonSpreadExpiryBox)})
        box->setMinimumWidth(100);
    clientNameBox->setMinimumWidth(220);
    spanMarginBox->setMinimumWidth(140);
    exposureMarginBox->setMinimumWidth(140);
    sequenceBox->setMinimumWidth(80);
    resize(780, 520);

    // F8 and F9 stay unbound: the buttons act when pressed.
    enterMovesOn({clientBox, symbolBox, positionUptoBox, nonSpreadExpiryBox});
    upperCase({clientBox, symbolBox->lineEdit(), positionUptoBox, nonSpreadExpiryBox});
    selectAllOnFocus({clientBox, positionUptoBox, nonSpreadExpiryBox});

    connect(clientListButton, &QToolButton::clicked, this, [this] { pickClient(); });
    connect(showButton, &QPushButton::clicked, this, [this] { showPositions(); });
    connect(calculateButton, &QPushButton::clicked, this, [this] { calculate(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    // The context limits F3 to the grid and its children, so it also works while a cell's editor
    // is open but does nothing in the boxes above.
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), positionGrid, nullptr, nullptr,
                             Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, [this] { lookUpSymbol(); });
    // Bound to the selection model the view has now. Giving the view another model would bring a
    // new selection model, and the checks on leaving a cell would stop without this connection
    // being made again.
    connect(positionGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MarginCalculatorWindow::currentCellChanged);
    // Lets eventFilter see the grid receive the focus, which is how tabbing into it opens the
    // first cell.
    positionGrid->installEventFilter(this);
}

void MarginCalculatorWindow::Form_Load() {
    symbolBox->clear();
    symbolBox->addItems(logic_.symbolList());
    symbolBox->setCurrentText(QStringLiteral("All"));

    QList<ui::GridColumn> columns;
    const QStringList headers = gridHeaders();
    // `c` picks the caption, while the place in the grid comes from the order of the calls. The
    // calls below therefore have to follow the column enumerators, or cells addressed by
    // enumerator would fall under the wrong heading.
    const auto column = [&](int c, ui::GridKind kind, int width) {
        ui::GridColumn col;
        col.caption = headers.at(c);
        col.kind = kind;
        col.width = width;
        col.editable = true;
        col.sortable = false;
        col.upperCase = kind == ui::GridKind::Text;
        columns << col;
    };
    column(InstrumentType, ui::GridKind::Text, 100);
    // Applies to the column appended just before, so it has to stay directly after that call.
    // lookUpSymbol writes the same two words.
    columns.last().choices = {QStringLiteral("FUTURE"), QStringLiteral("OPTION")};
    column(Instrument, ui::GridKind::Text, 110);
    column(ExpiryDate, ui::GridKind::Text, 95);
    column(StrikePrice, ui::GridKind::Number, 80);
    column(OptionType, ui::GridKind::Text, 80);
    column(NetPos, ui::GridKind::Integer, 80);
    column(Ignore, ui::GridKind::Text, 60);
    positionGrid->grid()->setColumns(columns);
    positionGrid->grid()->setRowCount(SpanCalLogic::kMinimumRows);

    qint64 sequence = 0;
    // The closure fills `sequence` by reference, so the read has to be over before the box is set
    // below.
    runOpeningRead([&](db::Database& db) {
        sequence = functions::NextSequence(db);
        return core::Outcome();
    });
    sequenceBox->setText(QString::number(sequence));
}

void MarginCalculatorWindow::pickClient() {
    // Closing the lookup without a pick empties the client code and leaves the name.
    const std::optional<core::PickedRow> client = ui::showLookup(database(), core::clientLookup(), this);
    clientBox->setText(client ? client->text(core::ClientLookupColumn::Code) : QString());
    if (client) clientNameBox->setText(client->text(core::ClientLookupColumn::Name));
}

void MarginCalculatorWindow::showPositions() {
    // Without the date the positions cannot be read: an empty grid would say nothing.
    if (positionUptoBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("Position Upto Date is Missing!"), kValidate, msg::Icon::Information);
        positionUptoBox->setFocus();
        return;
    }
    QList<QStringList> rows;
    // The texts are taken before the read, so the closure does not go to the widgets.
    const QString client = clientBox->text();
    const QString upto = positionUptoBox->text();
    const QString symbol = symbolBox->currentText();
    // The rows are first read into a local list. If the read fails, the method returns here and
    // the grid keeps what it showed.
    if (!runRead([&](db::Database& db) {
            rows = SpanCalLogic(db).show(client, upto, symbol);
            return core::Outcome();
        }))
        return;
    ui::GridModel* model = positionGrid->grid();
    model->clear();
    // The grid is sized before it is filled, and gridRowsFor has to give at least as many rows as
    // were read.
    model->setRowCount(SpanCalLogic::gridRowsFor(static_cast<int>(rows.size())));
    // Each row read must have at least GridColumns texts in the order of the column enumerators,
    // because at() does not allow an index past the end.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < GridColumns; ++c) model->setText(r, c, rows.at(r).at(c));
}

// Takes every row, the empty ones at the end included, so a row's place in the list is its row in
// the grid. Telling filled rows from empty ones is left to the calculation.
QList<QStringList> MarginCalculatorWindow::gridTexts() const {
    QList<QStringList> rows;
    const ui::GridModel* model = positionGrid->grid();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < GridColumns; ++c) cells << model->text(r, c);
        rows << cells;
    }
    return rows;
}

void MarginCalculatorWindow::calculate() {
    // The cell typed last is left only for the button: it is checked here with all the others,
    // so that no option type the grid refuses reaches the margins.
    if (!checkEveryCell()) return;
    // The members are filled by position. The first three are all texts, so a swap would compile
    // and send the wrong date or client.
    const CalcRequest request{clientBox->text(), positionUptoBox->text(), nonSpreadExpiryBox->text(),
                              gridTexts()};
    CalcResult result;
    bool stored = false;
    runLocal([&] {
        const core::Outcome outcome = logic_.calculate(request, result);
        // `changed` is what tells a finished calculation from a refused or failed one. It stays
        // false unless the closure gets that far, and the margin boxes then keep their earlier
        // figures.
        stored = outcome.changed;
        return outcome;
    });
    if (!stored) return;
    spanMarginBox->setText(result.spanText);
    exposureMarginBox->setText(result.exposureText);
}

// Does from code what a user does by hand: fill the boxes, press Show, press Calculate. The boxes
// come first because both steps read them. The non-spread expiry is not a parameter, so the
// calculation uses whatever its box holds.
void MarginCalculatorWindow::showSymbolMargin(const QString& symbol, const QString& client,
                                              const QString& positionUpto) {
    symbolBox->setCurrentText(symbol);
    clientBox->setText(client);
    positionUptoBox->setText(positionUpto);
    showPositions();
    calculate();
}

void MarginCalculatorWindow::exitWindow() {
    close();
}

void MarginCalculatorWindow::lookUpSymbol() {
    // Without a current cell the pick goes to the first row; the test below covers a grid that has
    // no rows.
    const int row = positionGrid->currentIndex().isValid() ? positionGrid->currentIndex().row() : 0;
    if (row >= positionGrid->grid()->rowCount()) return;
    // Closing the lookup without a pick changes nothing.
    const std::optional<core::PickedRow> symbol = ui::showLookup(database(), core::symbolLookup(), this);
    if (!symbol) return;
    positionGrid->grid()->setText(
        row, InstrumentType,
        symbol->text(core::SymbolLookupColumn::InstrumentType).startsWith(QLatin1String("FUT"))
            ? QStringLiteral("FUTURE")
            : QStringLiteral("OPTION"));
    positionGrid->grid()->setText(row, Instrument, symbol->text(core::SymbolLookupColumn::Symbol));
}

// Gives true when the cell may be left: it is empty, holds a good value, lies outside the rows or
// is in a column without a rule. Otherwise it empties the cell, returns the cursor to it, shows
// the reason and gives false.
bool MarginCalculatorWindow::checkCellOnLeaving(int column, int row) {
    ui::GridModel* model = positionGrid->grid();
    // The grid may have been given fewer rows since the cursor stood in this one.
    if (row < 0 || row >= model->rowCount()) return true;
    const QString text = model->text(row, column);
    if (text.isEmpty()) return true;
    QString message;
    if (column == ExpiryDate) {
        QString date = text;
        if (functions::CheckDateString(date)) {
            // The normalised date is taken from the global, so it has to be read straight after
            // CheckDateString, before another check can replace it.
            model->setText(row, column, functions::gCheckedDate);
            return true;
        }
        message = QStringLiteral("Invalid Date");
    } else if (column == OptionType) {
        if (isOptionType(text)) return true;
        message = QStringLiteral("Invalid Value for Option Type");
    } else {
        return true;
    }
    // Emptied before the cursor moves: an empty cell passes the check, so the user can leave it
    // afterwards without a second message.
    model->setText(row, column, QString());
    // setCurrentIndex makes the selection model call currentCellChanged at once. Without the flag
    // that call would check the cell the cursor is being taken from, and could bring up a second
    // message in the middle of this one.
    returning_ = true;
    positionGrid->setCurrentIndex(model->index(row, column));
    returning_ = false;
    msg::show(message, kValidate, msg::Icon::Information);
    return false;
}

// Stops at the first bad cell, going row by row with the expiry before the option type. With a bad
// option type in row 2 and a bad date in row 3, only row 2 is reported; row 3 comes up at the next
// attempt.
bool MarginCalculatorWindow::checkEveryCell() {
    // Text still in an open cell editor is not in the model yet, and the loop below would check
    // the old value.
    positionGrid->commitEdit();
    const int rows = positionGrid->grid()->rowCount();
    for (int row = 0; row < rows; ++row)
        for (const int column : {ExpiryDate, OptionType})
            if (!checkCellOnLeaving(column, row)) {
                // This focus reason is not a Tab reason, so eventFilter does not jump to the first
                // cell and the cursor stays on the cell that was refused.
                positionGrid->setFocus(Qt::OtherFocusReason);
                return false;
            }
    return true;
}

bool MarginCalculatorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == positionGrid && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Once the view has taken the focus in, not in the middle of it.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            QMetaObject::invokeMethod(this, &MarginCalculatorWindow::editFirstCell, Qt::QueuedConnection);
    }
    // The event is passed on in each case; the grid still handles its own focus change.
    return Form::eventFilter(watched, event);
}

void MarginCalculatorWindow::editFirstCell() {
    ui::GridModel* model = positionGrid->grid();
    // The call was queued, so the focus may have moved on by now; opening an editor would then
    // pull it back to the grid.
    if (!positionGrid->hasFocus() || model->rowCount() == 0) return;
    const QModelIndex first = model->index(0, InstrumentType);
    positionGrid->setCurrentIndex(first);
    // A cell left that fails its check keeps the cursor.
    if (positionGrid->currentIndex() != first) return;
    positionGrid->scrollTo(first);
    positionGrid->edit(first);
}

void MarginCalculatorWindow::currentCellChanged(const QModelIndex& current, const QModelIndex& previous) {
    Q_UNUSED(current);
    // No previous cell means the cursor has just entered the grid, so there is nothing to check.
    if (returning_ || !previous.isValid()) return;
    checkCellOnLeaving(previous.column(), previous.row());
}

}  // namespace margincalc
