/*
 * Lists net positions by the filter typed into the form, in a grid with a totals row or in a
 * report viewer. Show checks the expiry, builds a ScripwiseFilter from the boxes and reads. Plain
 * positions stream one by one into a ScripwiseGridRows, while the summary and the report are read
 * as a list first. The row source sums the figures as rows arrive, so fillGrid hands it to the
 * grid and appends the totals without reading the cells again. Leaving the expiry box runs the
 * date check through the event filter.
 */
#include "positions/ui/scripwisenetpos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/report/printing.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportviewer.h"
#include "core/ui/reportwindow.h"

namespace positions {

using core::Decimal;

namespace {

// The grid's column of each figure (from 0).
constexpr int kOpenPos = 5;
// Columns 5 to 9 and 11 are totalled. Column 10, the close rate, lies between them without a
// total, hence the test for kNetValue or kMtm in the loops over 5 to 11.
constexpr int kNetValue = 9;
constexpr int kMtm = 11;

QList<ui::GridColumn> gridColumns() {
    QList<ui::GridColumn> columns;
    const QStringList captions = scripwiseColumnCaptions();
    // One width for each of twelve columns; more captions than that would read past the end of the
    // array.
    const int widths[] = {18, 12, 11, 10, 11, 9, 9, 9, 9, 13, 10, 13};
    for (int c = 0; c < captions.size(); ++c) {
        ui::GridColumn column;
        column.caption = captions[c];
        column.kind = c == 3 || c >= kOpenPos ? ui::GridKind::Number : ui::GridKind::Text;
        column.width = ui::characterWidth(widths[c]);
        column.negativesRed = c >= kOpenPos;
        columns << column;
    }
    return columns;
}

QString figure(const Decimal& value) {
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

// A figure as the totals row reads it back from its cell: the value of the cell's text. A
// coefficient of at most 15 digits comes back from the nearest double unchanged; a longer one
// goes through the text the cell shows.
Decimal shownValue(const Decimal& value) {
    constexpr Decimal::Int128 kExact = 1000000000000000;  // 10^15
    const Decimal::Int128 coefficient = value.coefficient();
    // 999999999999999 passes unchanged, while the 16 digits of 1234567890123456 go through a
    // double and the cell's text. A text that does not parse gives null.
    if (coefficient < kExact && coefficient > -kExact) return value;
    return Decimal::parse(ui::GridModel::formatValue(ui::GridColumn{QString(), ui::GridKind::Number},
                                                     QVariant(value.toDouble()))
                              .toStdString())
        .value_or(Decimal::null());
}

// The rows of a list query, in order.
QStringList listOf(db::Database& db, const QString& sql) {
    db::Query q(db, sql);
    q.exec();
    QStringList entries;
    while (q.next()) entries << q.text(0);
    return entries;
}

}  // namespace

// The rows of the grid kept compact, each cell given when the grid asks for it: texts once per
// run of equal texts (the rows come ordered by symbol, client and expiry), figures as the doubles
// their cells hold; and the totals of the figures as the totals row reads them from the cells.
class ScripwiseGridRows final : public ui::GridRowSource {
public:
    void add(const ScripwiseRow& r) {
        Row row;
        const QString* texts[] = {&r.client, &r.symbol, &r.expiry, &r.optionType};
        for (std::size_t t = 0; t < std::size(texts); ++t) {
            std::vector<QString>& list = texts_[t];
            // Only the last entry is compared: the symbols A, A, B are kept as A, B with indexes
            // 0, 0, 1. A text that returns later is stored again, which costs memory but still
            // gives the right cell.
            if (list.empty() || list.back() != *texts[t]) list.push_back(*texts[t]);
            row.texts[t] = int(list.size()) - 1;
        }
        const Decimal* figures[] = {&r.strike, &r.bfQty,    &r.buyQty,    &r.saleQty,
                                    &r.netQty, &r.netValue, &r.closeRate, &r.mtm};
        // NaN marks a null figure, which value turns back into an empty cell; a zero would show as
        // a real figure.
        for (std::size_t f = 0; f < std::size(figures); ++f)
            row.figures[f] = figures[f]->isNull() ? std::nan("") : figures[f]->toDouble();
        rows_.push_back(row);
        // The strike is figures[0], so column c is figures[c - 4]: column 5 takes bfQty at 1 and
        // column 11 takes mtm at 7. The sums use the decimals, not the doubles kept in the row.
        for (int c = kOpenPos; c <= kMtm; ++c)
            if (c <= kNetValue || c == kMtm)
                totals_[std::size_t(c)].add(shownValue(*figures[c - kOpenPos + 1]));
    }
    const std::array<core::DecimalSum, 12>& totals() const { return totals_; }

    int rowCount() const override { return int(rows_.size()); }
    QVariant value(int row, int column) const override {
        // Texts: client, symbol, expiry, option type; figures: strike, then from the open position on.
        static constexpr int kText[] = {0, 1, 2, -1, 3, -1, -1, -1, -1, -1, -1, -1};
        // A -1 sends the column to the other table: column 4 is text 3 and column 9 is figure 5.
        // Each column has an index in exactly one of the two, so the figure index below is not
        // negative.
        static constexpr int kFigure[] = {-1, -1, -1, 0, -1, 1, 2, 3, 4, 5, 6, 7};
        if (column < 0 || column >= int(std::size(kText))) return {};
        // Only the column is checked above; the row must be from 0 to below rowCount().
        const Row& r = rows_[std::size_t(row)];
        if (const int t = kText[column]; t >= 0) {
            const QString& text = texts_[std::size_t(t)][std::size_t(r.texts[t])];
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        const double figure = r.figures[kFigure[column]];
        return std::isnan(figure) ? QVariant() : QVariant(figure);
    }

private:
    struct Row {
        int texts[4];
        double figures[8];
    };
    std::vector<QString> texts_[4];
    // A deque grows without moving the rows it already holds.
    std::deque<Row> rows_;
    // Indexed by grid column, so the slots of columns without a total stay unused.
    std::array<core::DecimalSum, 12> totals_;
};

ScripwiseNetPos::ScripwiseNetPos(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Scripwise Net Position"), parent) {
    setObjectName(QStringLiteral("ScripwiseNetPos"));
    Combo1 = controls::fixedList(QStringLiteral("Combo1"), {});
    Combo1->setEditable(true);
    // A typed symbol is used by the filter as it stands but is not added to the list.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Text1 = controls::textBox(QStringLiteral("Text1"), 15);
    Text2 = controls::textBox(QStringLiteral("Text2"), 10);
    Combo2 = controls::fixedList(QStringLiteral("Combo2"), {"FUTIDX", "FUTSTK", "OPTIDX", "OPTSTK", "ALL"});
    Combo3 = controls::fixedList(QStringLiteral("Combo3"), {"CA", "PA", "CE", "PE", "FX", "ALL"});
    Text3 = controls::textBox(QStringLiteral("Text3"));
    Combo4 = controls::fixedList(QStringLiteral("Combo4"), {});
    Combo5 = controls::fixedList(QStringLiteral("Combo5"), {});
    Text4 = controls::textBox(QStringLiteral("Text4"), 25);
    Frame1 = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Position"));
    Option1 = controls::radio(QStringLiteral("Option1"), QStringLiteral("Outstanding"));
    Option2 = controls::radio(QStringLiteral("Option2"), QStringLiteral("Complete"));
    Option3 = controls::radio(QStringLiteral("Option3"), QStringLiteral("All"), true);
    auto* frame = new QHBoxLayout(Frame1);
    frame->addWidget(Option1);
    frame->addWidget(Option2);
    frame->addWidget(Option3);
    Check2 = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Ignore BF"));
    Check3 = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Symbol wise summary"));
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Report"));

    addRow(QStringLiteral("Symbol"), Combo1);
    addBeside(QStringLiteral("Client"), Text1);
    addBeside(QStringLiteral("Expiry Date"), Text2);
    addRow(QStringLiteral("Ins Type"), Combo2);
    addBeside(QStringLiteral("Opt Type"), Combo3);
    addBeside(QStringLiteral("Strikeprice"), Text3);
    addRow(QStringLiteral("Group"), Combo4);
    addBeside(QStringLiteral("Branch"), Combo5);
    addBeside(QStringLiteral("CTCL ID"), Text4);
    addRow(QString(), Frame1);
    addBeside(QString(), Check2);
    addBeside(QString(), Check3);
    addRow(QString(), Check1);

    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    Grid1->grid()->setColumns(gridColumns());
    Grid1->grid()->setRowCount(core::report::gridRowCount(0));
    addWide(Grid1);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    selectAllOnFocus({Text2});
    Text2->installEventFilter(this);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load();
}

void ScripwiseNetPos::Form_Load() {
    controls::choose(Combo3, QStringLiteral("ALL"));
    // The three lists share one try: a query that fails skips those after it. The error is shown
    // and the ALL entries below are still added.
    try {
        Combo1->addItems(listOf(database(), QStringLiteral("SELECT DISTINCT SYMBOL FROM sysadm.contracts"
                                                           " WHERE SYMBOL IS NOT NULL ORDER BY SYMBOL")));
        Combo4->addItems(listOf(database(), QStringLiteral("SELECT DISTINCT GROUPCLIENT FROM sysadm.partymst"
                                                           " WHERE GROUPCLIENT IS NOT NULL ORDER BY 1")));
        // Clients without a branch are listed as HO, merged by DISTINCT with those that have HO.
        Combo5->addItems(listOf(database(), QStringLiteral("SELECT DISTINCT COALESCE(BRANCHIND, 'HO')"
                                                           " FROM sysadm.partymst ORDER BY 1")));
    } catch (const db::DbError& e) {
        functions::ShowError(e.message());
    }
    // Qt selects the first item added to an empty combo box; without this, the first symbol would
    // narrow the first Show.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Combo4->addItem(QStringLiteral("ALL"));
    controls::choose(Combo4, QStringLiteral("ALL"));
    Combo5->addItem(QStringLiteral("ALL"));
    controls::choose(Combo5, QStringLiteral("ALL"));
    controls::choose(Combo2, QStringLiteral("ALL"));
}

ScripwiseFilter ScripwiseNetPos::filter() const {
    // The boxes overwrite what fromGlobals gave, except the strike: with its box empty, the value
    // from there stays.
    ScripwiseFilter f = ScripwiseFilter::fromGlobals();
    f.symbol = Combo1->currentText();
    f.client = Text1->text();
    f.expiry = dates::fromText(Text2->text());
    f.instrumentType = controls::chosen(Combo2);
    f.optionType = controls::chosen(Combo3);
    if (!Text3->text().isEmpty()) f.strike = leadingNumber(Text3->text());
    f.group = controls::chosen(Combo4);
    f.branch = controls::chosen(Combo5);
    f.ctclId = Text4->text();
    f.position = Option1->isChecked()   ? PositionChoice::Outstanding
                 : Option2->isChecked() ? PositionChoice::Complete
                                        : PositionChoice::All;
    f.ignoreBf = Check2->isChecked();
    f.symbolSummary = Check3->isChecked();
    return f;
}

void ScripwiseNetPos::Command1_Click() {
    // An expiry that is no date would narrow to nothing: it is refused as on leaving the box.
    QString expiry = Text2->text();
    if (!functions::CheckDateString(expiry)) {
        msg::show(QStringLiteral("Invalid Date"), QStringLiteral("Validate"), msg::Icon::Information);
        Text2->setFocus();
        return;
    }
    // Written back before filter() runs, because that reads the expiry from the box again.
    Text2->setText(expiry);
    const ScripwiseFilter f = filter();
    QList<ScripwiseRow> rows;
    auto gridRows = std::make_shared<ScripwiseGridRows>();
    try {
        // Lives only inside the try block, so it ends before the error box or the report viewer
        // opens.
        const core::BusyCursor busy;
        if (Check1->isChecked() || f.symbolSummary)
            rows = readScripwiseNetPosition(database(), f);
        else  // the many rows of every client go straight into the grid's compact rows
            readScripwisePositions(database(), f, [&](const ScripwiseRow& r) { gridRows->add(r); });
    } catch (const db::DbError& e) {
        // The grid is emptied so that it does not show the rows of an earlier filter; rows already
        // streamed into gridRows are dropped. With Report ticked the grid was not to be filled and
        // keeps its contents.
        if (!Check1->isChecked()) {
            Grid1->grid()->clearSort();
            Grid1->grid()->clear();
            Grid1->grid()->setRowCount(core::report::gridRowCount(0));
        }
        functions::ShowError(e.message());
        return;
    }
    if (Check1->isChecked()) {
        showReport(rows, f);
        return;
    }
    // Empty when the positions were streamed above, so this adds rows only for the symbol summary.
    for (const ScripwiseRow& r : std::as_const(rows)) gridRows->add(r);
    fillGrid(std::move(gridRows));
}

void ScripwiseNetPos::fillGrid(std::shared_ptr<const ScripwiseGridRows> rows) {
    const core::BusyCursor busy;
    ui::GridModel* grid = Grid1->grid();
    grid->clearSort();
    grid->clear();
    // The count and the sums are taken now, because rows is moved away into the grid below.
    const int count = rows->rowCount();
    const Totals sums = rows->totals();
    grid->takeRows(std::move(rows));
    // The rows, then empty rows up to the tenth and at least one empty row.
    grid->setRowCount(core::report::gridRowCount(count));
    // Comes after setRowCount, so the totals stand below the blank rows.
    appendTotals(sums);
    // A header click sorts by that column, ascending first.
    Grid1->setSortable(true);
    Grid1->horizontalHeader()->setSortIndicatorShown(true);
    Grid1->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    Grid1->viewport()->update();
}

// Sums the cells' texts and skips those that do not parse as a number. Every row of the grid is
// read, so a totals row already there would be counted in.
void ScripwiseNetPos::ShowTotals() {
    ui::GridModel* grid = Grid1->grid();
    Totals sums;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = kOpenPos; c <= kMtm; ++c)
            if (c <= kNetValue || c == kMtm)
                if (const auto value = Decimal::parse(grid->text(r, c).toStdString())) sums[c].add(*value);
    appendTotals(sums);
}

// A sum without a value shows as zero, and column 10 stays blank. The whole row is made bold, its
// empty cells included.
void ScripwiseNetPos::appendTotals(const Totals& sums) {
    ui::GridModel* grid = Grid1->grid();
    const int totalsRow = grid->appendRow();
    for (int c = kOpenPos; c <= kMtm; ++c)
        if (c <= kNetValue || c == kMtm) grid->setText(totalsRow, c, figure(sums[c].valueOr(Decimal(0))));
    for (int c = 0; c < grid->columnCount(); ++c) grid->setBold(totalsRow, c, true);
}

void ScripwiseNetPos::showReport(const QList<ScripwiseRow>& rows, const ScripwiseFilter& filter) {
    report_ = scripwiseNetPositionReport(rows, filter);
    ui::FrmMG13 viewer(this);
    viewer.setReportSource(report_, printers_);
    viewer.setWindowTitle(scripwiseViewerCaption());
    viewer.ViewReport();
    // The viewer is a local object: receivers get the pointer before exec blocks, and it is valid
    // only until this method returns.
    emit viewerOpened(&viewer);
    viewer.exec();
}

void ScripwiseNetPos::Command2_Click() {
    close();
}

void ScripwiseNetPos::Text2_LostFocus() {
    QString text = Text2->text();
    if (text.isEmpty()) return;
    if (functions::CheckDateString(text)) {
        // CheckDateString leaves the date it accepted in gCheckedDate, which replaces the typed
        // text.
        Text2->setText(functions::gCheckedDate);
        return;
    }
    // The message and setFocus can bring another focus-out of the box; the flag keeps eventFilter
    // from starting the check again meanwhile.
    checking_ = true;
    msg::show(QStringLiteral("Invalid Date"), QStringLiteral("Validate"), msg::Icon::Information);
    Text2->setFocus();
    checking_ = false;
}

bool ScripwiseNetPos::eventFilter(QObject* watched, QEvent* event) {
    // Qt also sends FocusOut when the window is deactivated, so the check runs then too. The event
    // still goes on to the base class.
    if (watched == Text2 && event->type() == QEvent::FocusOut && !checking_) Text2_LostFocus();
    return ui::Form::eventFilter(watched, event);
}

}  // namespace positions
