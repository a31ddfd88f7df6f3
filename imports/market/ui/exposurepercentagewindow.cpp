/*
 * Lists percentage rows by symbol in an editable grid and saves the grid together with a queue of
 * deletions. Each change of the symbol text lists again through store_, which first copies the
 * symbol and then reads with it. Writing bypasses the store, whose insert, update and remove are
 * empty: savePercentageRows collects every grid row and the queued ROW_IDs and passes both to
 * savePercentages. rowOf turns a grid record into the row that both the check and the save work
 * on.
 */
#include "imports/market/ui/exposurepercentagewindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "imports/market/exposurepercentages.h"

namespace market {

namespace {

using namespace percentages;

ui::GridColumn column(const char* caption, int width, bool upper = false) {
    return ui::GridColumn{
        .caption = QString::fromLatin1(caption), .width = width, .editable = true, .upperCase = upper};
}

// A null value and a column the record lacks both come out as an empty string, so callers need no
// null test.
QString cell(const ui::GridRecord& record, int column) {
    const QVariant value = record.values.value(column);
    return value.isNull() ? QString() : value.toString();
}

// The fields are filled by position, so their order must follow the declaration of PercentageRow.
// The record's key goes last.
PercentageRow rowOf(const ui::GridRecord& record) {
    return PercentageRow{record.row,
                         cell(record, Instrument),
                         cell(record, LotSize),
                         cell(record, Exposure),
                         cell(record, OutOfTheMoney),
                         record.key};
}

}  // namespace

ExposurePercentageWindow::ExposurePercentageWindow(db::Database& db, QWidget* parent)
    : EditorWindow(db, QStringLiteral("Exposure Margin Percentage  Entry/Edit"), parent) {
    setObjectName(QStringLiteral("ExpoMgnPer"));
    symbolBox = controls::textBox(QStringLiteral("Text1"), kInstrumentWidth);
    addRow(QStringLiteral("Symbol"), symbolBox);
    upperCase({symbolBox});
    enterMovesOn({symbolBox});

    percentGrid = controls::gridView(QStringLiteral("Grid1"));
    ui::GridColumn instrument = column("Instrument", 140, true);
    instrument.maxLength = kInstrumentWidth;
    // The order here must agree with the column constants that cell() is called with. The hidden
    // ROW_ID stands fourth, between MTM(%) and OTM(%), so OTM(%) has index 4 although it is the
    // fourth visible column.
    percentGrid->grid()->setColumns({instrument, column("Lotsize", 90), column("MTM(%)", 90),
                                     ui::GridColumn{.caption = QStringLiteral("ROW_ID"), .hidden = true},
                                     column("OTM(%)", 90)});
    addWide(percentGrid);
    // The check's own problem type is converted to the one the grid editor takes; an empty
    // optional means that the row passes.
    edit(percentGrid, RowId, store_, cellColumns(),
         [](const ui::GridRecord& record) -> std::optional<ui::RowProblem> {
             const std::optional<percentages::RowProblem> problem = rowProblem(rowOf(record));
             if (!problem) return std::nullopt;
             return ui::RowProblem{problem->message, problem->column};
         });

    deletedRowIds = controls::fixedList(QStringLiteral("Combo1"), {});
    deletedRowIds->setParent(this);
    deletedRowIds->hide();

    saveButton = addButton(QStringLiteral("Command1"), QStringLiteral("Save(F9)"));
    addRowButton = addButton(QStringLiteral("Command3"), QStringLiteral("Add Row"));
    deleteButton = addButton(QStringLiteral("Command4"), QStringLiteral("Delete Row"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));

    connect(symbolBox, &QLineEdit::textChanged, this, [this] { showPercentages(); });
    connect(addRowButton, &QPushButton::clicked, this, [this] { addPercentageRow(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deletePercentageRow(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { savePercentageRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
    resize(560, 460);
    showPercentages();
}

// read() uses the symbol copied here rather than the text box, so this has to run before it.
void ExposurePercentageWindow::Store::takeControls() {
    symbol_ = window_.symbolBox->text();
}

QList<QVariantList> ExposurePercentageWindow::Store::read(db::Database& db) {
    return listPercentages(db, symbol_);
}

void ExposurePercentageWindow::showPercentages() {
    loadRows();
}

void ExposurePercentageWindow::addPercentageRow() {
    const int row = addGridRow();
    // A negative row means that none was added, and the cursor then stays where it is.
    if (row >= 0) percentGrid->setCurrentIndex(percentGrid->grid()->index(row, Instrument));
}

void ExposurePercentageWindow::deletePercentageRow() {
    QString rowId;
    if (!percentGrid->removeCurrentRow(&rowId)) return;
    // An empty ROW_ID marks a row that was never stored, so there is nothing to queue. The lookup
    // keeps the queue free of duplicates: a row deleted, listed again by a change of symbol and
    // deleted once more is queued once.
    if (!rowId.isEmpty() && deletedRowIds->findText(rowId) < 0) deletedRowIds->addItem(rowId);
}

QStringList ExposurePercentageWindow::queuedDeletes() const {
    QStringList ids;
    for (int i = 0; i < deletedRowIds->count(); ++i) ids << deletedRowIds->itemText(i);
    return ids;
}

void ExposurePercentageWindow::savePercentageRows() {
    // Closes a cell still being edited first, so that its text is among the rows collected below.
    percentGrid->commitEdit();
    QList<PercentageRow> rows;
    const ui::GridModel& grid = *percentGrid->grid();
    for (int r = 0; r < grid.rowCount(); ++r) rows << rowOf(grid.record(r));
    const QStringList queued = queuedDeletes();
    bool saved = false;
    if (!runRead([&](db::Database& db) {
            core::Outcome outcome = savePercentages(db, rows, queued);
            saved = outcome.changed;
            return outcome;
        }))
        return;
    // A save that failed or changed nothing leaves before this point or here, keeping both the
    // queue and the grid's edits for another try.
    if (!saved) return;
    deletedRowIds->clear();
    // Listed again, the added rows carry their ROW_ID: a second Save updates them.
    showPercentages();
}

}  // namespace market
