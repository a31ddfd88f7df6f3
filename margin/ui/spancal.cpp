/*
 * Runs a what-if margin calculation over an editable grid of positions, leaving the reading and
 * the arithmetic to logic_. Form_Load has to run after construction, because the constructor
 * leaves the symbol list empty and the grid without columns. Show replaces the grid's rows with
 * those logic_ returns, the user edits them as text, and Calculate hands the current texts back to
 * logic_ and displays the two margins. Moving to another cell checks the one just left, and
 * returning_ keeps the form's own cursor moves out of that check.
 */
#include "margin/ui/spancal.h"

#include <QComboBox>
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
    // The match is exact and case-sensitive: "CE" passes, "ce" does not. Form_Load marks the
    // grid's text columns upperCase, which suits this list.
    static const QStringList kTypes{QStringLiteral("CE"),  QStringLiteral("PE"),  QStringLiteral("FX"),
                                    QStringLiteral("CAL"), QStringLiteral("PUT"), QStringLiteral("FUT")};
    return kTypes.contains(text);
}

}  // namespace

SpanCal::SpanCal(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Margin Calculator"), parent), logic_(db) {
    setObjectName(QStringLiteral("SpanCal"));

    Text1 = controls::textBox(QStringLiteral("Text1"), 15);
    Command1 = controls::browseButton(QStringLiteral("Command1"), QStringLiteral("Client List"));
    addRow(QStringLiteral("Client Code"), Text1, Command1);
    Text2 = controls::statusField(QStringLiteral("Text2"), 260);
    addBeside(QString(), Text2);
    Combo1 = new QComboBox;
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // Editable, so a symbol can be typed as well as picked. NoInsert stops Enter from adding the
    // typed text to the list.
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    addRow(QStringLiteral("Symbol"), Combo1);
    Text3 = controls::dateBox(QStringLiteral("Text3"), 10);
    addBeside(QStringLiteral("Position Upto"), Text3);
    Text4 = controls::dateBox(QStringLiteral("Text4"), 10);
    addBeside(QStringLiteral("Non-Spread Expiry"), Text4);

    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    Grid1->setSortable(false);
    Grid1->setEnterMovesToNextCell(true);
    addWide(Grid1);

    Label7 = controls::label(QStringLiteral("Label7"), QStringLiteral("Press F3 for Instrument Help"));
    addRow(QString(), Label7);
    Text5 = controls::statusField(QStringLiteral("Text5"), 140);
    addRow(QStringLiteral("SPAN Margin"), Text5);
    Text6 = controls::statusField(QStringLiteral("Text6"), 140);
    addBeside(QStringLiteral("Exposure Margin"), Text6);
    Text7 = controls::statusField(QStringLiteral("Text7"), 100);
    addBeside(QString(), Text7);

    Command5 = addButton(QStringLiteral("Command5"), QStringLiteral("Show(F8)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Calculate(F9)"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("Refresh"));
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(Command3);
    for (QLineEdit* box : {static_cast<QLineEdit*>(Text3), static_cast<QLineEdit*>(Text4)})
        box->setMinimumWidth(100);
    Text2->setMinimumWidth(220);
    Text5->setMinimumWidth(140);
    Text6->setMinimumWidth(140);
    Text7->setMinimumWidth(80);
    resize(780, 520);

    // F8 and F9 stay unbound: the buttons act when pressed.
    enterMovesOn({Text1, Combo1, Text3, Text4});
    // Combo1->lineEdit() is null until the box is editable, so this has to stay after
    // setEditable(true).
    upperCase({Text1, Combo1->lineEdit(), Text3, Text4});
    selectAllOnFocus({Text1, Text3, Text4});

    connect(Command1, &QToolButton::clicked, this, [this] { Command1_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // The shortcut's context is the grid and its child widgets, so F3 also works while a cell
    // editor has the focus but does nothing from the other fields.
    auto* f3 =
        new QShortcut(QKeySequence(Qt::Key_F3), Grid1, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(f3, &QShortcut::activated, this, [this] { Grid1_KeyDown(Qt::Key_F3); });
    // This binds to the selection model the grid has now. Calling setModel on the view later would
    // give it a new one, and the check on leaving a cell would stop running.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SpanCal::currentCellChanged);
}

void SpanCal::Form_Load() {
    Combo1->clear();
    Combo1->addItems(logic_.symbolList());
    Combo1->setCurrentText(QStringLiteral("All"));

    QList<ui::GridColumn> columns;
    const QStringList headers = gridHeaders();
    // The index c only picks the caption; a column's place comes from the order of the calls
    // below. That order has to follow the column constants, since the rest of the form addresses
    // cells by them.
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
    // last() is the column added just before, so this line must directly follow the call for
    // InstrumentType. Grid1_KeyDown writes the same two texts.
    columns.last().choices = {QStringLiteral("FUTURE"), QStringLiteral("OPTION")};
    column(Instrument, ui::GridKind::Text, 110);
    column(ExpiryDate, ui::GridKind::Text, 95);
    column(StrikePrice, ui::GridKind::Number, 80);
    column(OptionType, ui::GridKind::Text, 80);
    column(NetPos, ui::GridKind::Integer, 80);
    column(Ignore, ui::GridKind::Text, 60);
    Grid1->grid()->setColumns(columns);
    Grid1->grid()->setRowCount(SpanCalLogic::kMinimumRows);

    Text7->setText(QString::number(functions::NextSequence(database())));
}

void SpanCal::Command1_Click() {
    ui::showLookup<ui::clienthelp>(database(), this);
    Text1->setText(functions::clienthelp.v_client);
    Text2->setText(functions::clienthelp.v_clname);
}

// The read comes before the grid is touched, so a DbError leaves the rows on display, edits
// included. On success the grid is emptied first and then sized by gridRowsFor, so no earlier text
// survives beside the new rows. Each row must hold at least GridColumns texts, because at() does
// not tolerate a shorter one.
void SpanCal::Command5_Click() {
    QList<QStringList> rows;
    try {
        rows = logic_.show(Text1->text(), Text3->text(), Combo1->currentText());
    } catch (const db::DbError& error) {
        msg::show(error.message(), QStringLiteral("Error"), msg::Icon::Information);
        return;
    }
    ui::GridModel* model = Grid1->grid();
    model->clear();
    model->setRowCount(SpanCalLogic::gridRowsFor(static_cast<int>(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < GridColumns; ++c) model->setText(r, c, rows.at(r).at(c));
}

// Rows left blank are included too, so the result has as many entries as the grid has rows and the
// receiver has to cope with empty texts.
QList<QStringList> SpanCal::gridTexts() const {
    QList<QStringList> rows;
    const ui::GridModel* model = Grid1->grid();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < GridColumns; ++c) cells << model->text(r, c);
        rows << cells;
    }
    return rows;
}

void SpanCal::Command2_Click() {
    // Calculate works on the texts in the grid at this moment, not on what Show read, which is how
    // edited and added rows count.
    const CalcOutcome outcome = logic_.calculate({Text1->text(), Text3->text(), Text4->text(), gridTexts()});
    if (!outcome.ok) {
        msg::show(outcome.message, outcome.title, msg::Icon::Information);
        return;
    }
    Text5->setText(outcome.spanText);
    Text6->setText(outcome.exposureText);
}

// The order matters: Show reads the three fields filled in here, and Calculate reads the grid that
// Show fills. Text4 is not set, so the calculation takes whatever expiry it already holds.
void SpanCal::showSymbolMargin(const QString& symbol, const QString& client, const QString& positionUpto) {
    Combo1->setCurrentText(symbol);
    Text1->setText(client);
    Text3->setText(positionUpto);
    Command5_Click();
    Command2_Click();
}

void SpanCal::Command3_Click() {
    close();
}

void SpanCal::Grid1_KeyDown(int key) {
    if (key != Qt::Key_F3) return;
    // Without a current cell the pick goes to row 0; the next line covers a grid with no rows,
    // where 0 >= 0 returns.
    const int row = Grid1->currentIndex().isValid() ? Grid1->currentIndex().row() : 0;
    if (row >= Grid1->grid()->rowCount()) return;
    // Closing the lookup without a pick changes nothing.
    if (!ui::showLookup<ui::symbolhelp>(database(), this)) return;
    // The lookup leaves its pick in the shared functions::symbolhelp. A type beginning with "FUT",
    // such as "FUTSTK", becomes FUTURE, and anything else becomes OPTION.
    Grid1->grid()->setText(row, InstrumentType,
                           functions::symbolhelp.v_instype.startsWith(QLatin1String("FUT"))
                               ? QStringLiteral("FUTURE")
                               : QStringLiteral("OPTION"));
    Grid1->grid()->setText(row, Instrument, functions::symbolhelp.V_symbol);
}

// True means the cursor may move on. Empty cells, rows outside the grid and columns other than the
// expiry and the option type pass unchecked. An accepted date is replaced by
// functions::gCheckedDate, the text the check leaves behind.
bool SpanCal::Grid1_LeaveCell(int column, int row) {
    ui::GridModel* model = Grid1->grid();
    if (row < 0 || row >= model->rowCount()) return true;
    const QString text = model->text(row, column);
    if (text.isEmpty()) return true;
    QString message;
    if (column == ExpiryDate) {
        QString date = text;
        if (functions::CheckDateString(date)) {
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
    model->setText(row, column, QString());
    // setCurrentIndex emits currentChanged before it returns, which calls currentCellChanged
    // again. Say "XX" is left in the option type of row 2 by clicking the expiry of row 5: going
    // back reports row 5 as the cell left, and without the flag that cell would be checked too.
    // The message follows once the cursor is back.
    returning_ = true;
    Grid1->setCurrentIndex(model->index(row, column));
    returning_ = false;
    msg::show(message, kValidate, msg::Icon::Information);
    return false;
}

void SpanCal::currentCellChanged(const QModelIndex& current, const QModelIndex& previous) {
    Q_UNUSED(current);
    // previous is invalid when a cell becomes current for the first time, so there is nothing to
    // check yet.
    if (returning_ || !previous.isValid()) return;
    Grid1_LeaveCell(previous.column(), previous.row());
}

}  // namespace margincalc
