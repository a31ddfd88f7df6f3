/*
 * Builds the multi-exchange position window and runs its two reports into one shared grid. The
 * constructor lays out the boxes and connects the signals; Form_Load has to run afterwards to set
 * the price date and fill both price ladders. View reads the boxes into plain request structures,
 * a job queries the database with them, and a second callback puts the result into the grid. Each
 * report sets its own columns, captions and pinned row count before its rows go in. The exports
 * write whatever the grid holds at that moment.
 */
#include "scenarios/ui/multi_netpos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "scenarios/expiryheader.h"
#include "scenarios/ladders.h"
#include "scenarios/positionsource.h"
#include "scenarios/scrippl.h"
#include "scenarios/ui/netpositionrows.h"
#include "scenarios/valuation.h"

namespace scenarios {

using core::Decimal;
using ui::GridColumn;
using ui::GridKind;

namespace {

const QString kValidate = QStringLiteral("Validate");

GridColumn column(GridKind kind, int width = 70) {
    GridColumn c;
    c.kind = kind;
    c.width = width;
    return c;
}

// A null figure becomes an empty QVariant, so the cell stays blank instead of reading 0.
QVariant number(const Decimal& value) {
    return value.isNull() ? QVariant() : QVariant(value.toDouble());
}

QVariant date(const QDate& value) {
    return value.isValid() ? QVariant(value) : QVariant();
}

}  // namespace

Multi_netpos::Multi_netpos(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Position - Multi Exchange"), parent) {
    setObjectName(QStringLiteral("Multi_netpos"));

    Text27 = controls::textBox(QStringLiteral("Text27"), 10);
    Text28 = controls::textBox(QStringLiteral("Text28"), 10);
    Text1 = controls::textBox(QStringLiteral("Text1"), 15);
    Text4 = controls::textBox(QStringLiteral("Text4"), 20);
    Check14 = controls::checkBox(QStringLiteral("Check14"), QStringLiteral("Symbol Summary"));
    addRow(QStringLiteral("ExpDate"), Text27, Text28);
    addBeside(QStringLiteral("Client"), Text1);
    addBeside(QStringLiteral("Symbol"), Text4);
    addBeside(QString(), Check14);

    Text10 = controls::textBox(QStringLiteral("Text10"), 10);
    Text5 = controls::textBox(QStringLiteral("Text5"), 15);
    Text6 = controls::textBox(QStringLiteral("Text6"), 30);
    Text8 = controls::textBox(QStringLiteral("Text8"), 30);
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Date Wise Brakup"));
    addRow(QStringLiteral("FO Clos Rate"), Text10);
    addBeside(QStringLiteral("Branch"), Text5);
    addBeside(QStringLiteral("Group"), Text6);
    addBeside(QStringLiteral("AcGroup"), Text8);
    addBeside(QString(), Check1);

    auto* views = controls::groupBox(QStringLiteral("Frame1"));
    Option1 = controls::radio(QStringLiteral("Option1"), QStringLiteral("Net Position"), true);
    Option2 = controls::radio(QStringLiteral("Option2"), QStringLiteral("Scrip wise P&&L"));
    auto* viewsLayout = new QHBoxLayout(views);
    viewsLayout->addWidget(Option1);
    viewsLayout->addWidget(Option2);
    Combo1 = new QComboBox;
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // Being editable, the box can hold a text outside its two entries; showholdval checks the
    // segment for that reason, and Combo1_Change has to cope with half-typed text.
    Combo1->setEditable(true);
    Combo1->addItems({QStringLiteral("FO"), QStringLiteral("CUR")});
    // Set before the signals are connected, so it does not call Combo1_Change.
    Combo1->setCurrentText(QStringLiteral("FO"));
    Check9 = controls::checkBox(QStringLiteral("Check9"), QStringLiteral("Open Position"));
    addRow(QString(), views);
    addBeside(QStringLiteral("Exch"), Combo1);
    addBeside(QString(), Check9);

    // The grid, with the first price ladder in its frame at its right.
    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    Grid1->setSortable(true);
    Frame2 = controls::groupBox(QStringLiteral("Frame2"), QStringLiteral("Cash Price on Expiry"));
    auto* ladder = new QVBoxLayout(Frame2);
    Text9 = controls::textBox(QStringLiteral("Text9"));
    Text9->setText(QStringLiteral("50"));
    ladder->addWidget(Text9);
    for (int k = 1; k <= kLadderSize; ++k) {
        QLineEdit* box = controls::textBox(QStringLiteral("RATE%1Text").arg(k));
        box->setMaximumWidth(90);
        RATEText << box;
        ladder->addWidget(box);
    }
    RATEText.first()->setText(QStringLiteral("5200"));
    Text9->setMaximumWidth(90);
    ladder->addStretch();
    auto* middle = new QWidget;
    middle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);  // the height to spare
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(Grid1, 1);
    middleLayout->addWidget(Frame2);
    addWide(middle);

    Check13 = controls::checkBox(QStringLiteral("Check13"), QStringLiteral("Apply"), true);
    Text14 = controls::textBox(QStringLiteral("Text14"), 10);
    Text15 = controls::textBox(QStringLiteral("Text15"));
    Text15->setText(QStringLiteral("1.00"));
    addRow(QString(), Check13);
    addBeside(QStringLiteral("Fix Expiry Dt for Fur Rate"), Text14);
    addBeside(QStringLiteral("Rate Variations % (+/-)"), Text15);

    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("&View"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("&XLS"));
    Command6 = addButton(QStringLiteral("Command6"), QStringLiteral("&CSV"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("&Exit"));

    upperCase({Text1});
    enterMovesOn({Text1});
    setTabOrder(Text1, Text4);
    setTabOrder(Text4, Command3);
    setTabOrder(Command3, Command2);

    // Seeds the unseen ladder with its first price alone. CASH_RATE builds the rest from this
    // entry, so showholdval needs that call to have happened first.
    rt_ << QStringLiteral("60");
    for (QLineEdit* box : {Text9, RATEText.first(), Text27}) box->installEventFilter(this);

    netPositionColumns();
    Grid1->grid()->setHeaderRowCount(kHeaderRows);
    // The side column (never shown) and the first two report columns stay in view sideways.
    Grid1->setFrozenColumnCount(3);

    // Two signals are needed: currentTextChanged covers typing and a new choice, activated also
    // covers picking the entry already shown, which brings its default prices back. A new choice
    // runs the slot twice with the same result.
    connect(Combo1, &QComboBox::currentTextChanged, this, &Multi_netpos::Combo1_Change);
    connect(Combo1, &QComboBox::activated, this, &Multi_netpos::Combo1_Change);
    connect(Command3, &QPushButton::clicked, this, &Multi_netpos::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &Multi_netpos::Command2_Click);
    connect(Command6, &QPushButton::clicked, this, &Multi_netpos::Command6_Click);
    connect(Command4, &QPushButton::clicked, this, &Multi_netpos::Command4_Click);

    setWindowState(windowState() | Qt::WindowMaximized);
}

void Multi_netpos::Form_Load() {
    Text10->setText(dates::toText(core::Clock::current().today()));
    CASH_RATE();
}

// Acts on FocusOut alone, so the ladders are not rebuilt while a price is being typed. The event
// still goes on, since a line edit has focus handling of its own.
bool Multi_netpos::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == Text27) {
            // Overwrites the end date each time the start date loses the focus; a range therefore
            // needs its end typed after its start.
            Text28->setText(Text27->text());
        } else if (watched == Text9 || watched == RATEText.first()) {
            CASH_RATE();
        }
    }
    return ui::Form::eventFilter(watched, event);
}

// Recomputes both ladders from their first price and step. The list fillLadder returns must have
// kLadderSize entries, as the loop indexes it directly.
void Multi_netpos::CASH_RATE() {
    const QStringList first = fillLadder(RATEText.first()->text(), Text9->text());
    // Starts at 1 because box 1 is the input: its text stays exactly as typed.
    for (int k = 1; k < kLadderSize; ++k) RATEText[k]->setText(first[k]);
    rt_ = fillLadder(rt_.value(0), text11_);
}

// A segment with defaults replaces step and first price; for other text they stay. CASH_RATE comes
// last because it reads these two boxes, and setText raises no FocusOut that would start it.
void Multi_netpos::Combo1_Change() {
    if (const std::optional<SegmentDefaults> defaults = segmentDefaults(Combo1->currentText())) {
        Text9->setText(defaults->step);
        RATEText.first()->setText(defaults->first);
    }
    CASH_RATE();
}

// The wait cursor lasts until the handler returns. Option1 alone decides, as the two radio buttons
// share a parent and exclude each other.
void Multi_netpos::Command3_Click() {
    const core::BusyCursor hourglass;
    if (Option1->isChecked()) {
        showholdval();
    } else {
        scrip_pl();
    }
}

// An empty box is valid and yields a null QDate, which callers pass on as no date given. The
// result is cleared first, so an empty box cannot leave an older day in it.
bool Multi_netpos::checkDate(QLineEdit* box, QDate* day) {
    *day = QDate();
    if (box->text().isEmpty()) return true;
    *day = dates::fromText(box->text());
    if (day->isValid()) return true;
    msg::show(QStringLiteral("Invalid Date"), kValidate, msg::Icon::Information);
    box->setFocus();
    return false;
}

// Column 0 stands for the grid's side column: no caption, never shown or exported.
void Multi_netpos::netPositionColumns() {
    // Grid column c holds report field c - 1. Strike, column 7, is thus a number and expiry,
    // column 8, a date, while the trade date in column 4 is text, as the row source delivers it.
    QList<GridColumn> columns{column(GridKind::Text)};
    columns[0].hidden = true;
    for (int c = 1; c <= kReportColumns; ++c) {
        GridKind kind = GridKind::Number;
        if (c <= 6) kind = GridKind::Text;  // group, code, name, date (its text), symbol, exch
        if (c == 8) kind = GridKind::Date;
        GridColumn made = column(kind, c == 3 ? 160 : 70);
        made.negativesRed = kind == GridKind::Number;
        columns << made;
    }
    Grid1->grid()->setColumns(columns);
    // Undoes the pin scripPlColumns sets; otherwise the last row here would stay fixed at the
    // bottom.
    Grid1->grid()->setPinnedBottomRowCount(0);
}

void Multi_netpos::scripPlColumns() {
    QList<GridColumn> columns{column(GridKind::Text)};
    columns[0].hidden = true;
    // In the order of the values scrip_pl puts in a row, from instrument to net quantity. The
    // array's length and kScripPlColumns must agree, or the hidden columns below would start at
    // the wrong place.
    const GridKind kinds[] = {GridKind::Text, GridKind::Text,   GridKind::Date,  GridKind::Number,
                              GridKind::Text, GridKind::Number, GridKind::Number};
    for (GridKind kind : kinds) {
        GridColumn made = column(kind);
        made.negativesRed = kind == GridKind::Number;
        columns << made;
    }
    // The Net Position view's columns wait, hidden, with their captions.
    for (int c = kScripPlColumns + 1; c <= kReportColumns; ++c) {
        GridColumn hidden = column(GridKind::Text);
        hidden.hidden = true;
        columns << hidden;
    }
    Grid1->grid()->setColumns(columns);
    Grid1->grid()->setPinnedBottomRowCount(1);  // "Total:-" stays last when a header click sorts
}

// Entry 0 of each caption list belongs to the side column, so list index and grid column are
// equal. Past the end of a short list, value() gives an empty text. Columns outside the range keep
// their captions.
void Multi_netpos::writeHeader(int firstColumn, int lastColumn, const std::array<QStringList, 3>& rows) {
    ui::GridModel* grid = Grid1->grid();
    for (int h = 0; h < kHeaderRows; ++h)
        for (int c = firstColumn; c <= lastColumn; ++c) grid->setHeaderText(h, c, rows[h].value(c));
}

// Each check returns before the grid is touched, so a refusal leaves the old report in view.
// Columns, captions and rows are replaced together in the last callback.
void Multi_netpos::showholdval() {
    // Only the derivatives segments have position lines; any other text is refused before a
    // statement is built, and the grid keeps what it showed.
    if (!isNetPositionSegment(Combo1->currentText())) {
        msg::show(QStringLiteral("Net Position is available for the segments FO and CUR only"), kValidate,
                  msg::Icon::Information);
        return;
    }
    // All input is read from the widgets here and captured by value, so the job touches no widget
    // and later edits in the window do not alter a running report.
    ValuationInputs inputs;
    inputs.segment = Combo1->currentText();
    inputs.percentLadder = Check13->isChecked();
    inputs.percentStep = Text15->text();
    for (QLineEdit* box : RATEText) inputs.prices << box->text();
    inputs.eurPrices = rt_;
    QString error;
    const std::optional<ValuationSettings> settings = readValuationSettings(inputs, &error);
    if (!settings) {
        msg::show(error, kValidate, msg::Icon::Information);
        return;
    }
    PositionFilter filter;
    // The chain stops at the first bad date, giving one message and the focus on that box.
    if (!checkDate(Text10, &filter.priceDate) || !checkDate(Text14, &filter.futureExpiry) ||
        !checkDate(Text27, &filter.expiryFrom) || !checkDate(Text28, &filter.expiryTo))
        return;
    filter.segment = inputs.segment;
    filter.client = Text1->text();
    filter.symbol = Text4->text();
    filter.branch = Text5->text();
    filter.group = Text6->text();
    filter.accountGroup = Text8->text();
    filter.dateWise = Check1->isChecked();
    filter.openOnly = Check9->isChecked();

    // Made from the same inputs as the valuation, so the captions fit the rates even if the boxes
    // change while the job runs.
    const HeaderRows header =
        netPositionHeader(settings->percentLadder, settings->percentStep, inputs.prices);

    struct Result {
        std::shared_ptr<const ui::GridRowSource> rows;
        bool unreachable = false;  // the currency database could not be opened: nothing shown
    };
    auto result = std::make_shared<Result>();
    runJob(
        [filter, result, valuation = *settings, file = settingsFile_](db::Database& db, core::Progress&) {
            core::Outcome outcome;
            const std::unique_ptr<PositionSource> source = positionSourceFor(db, filter.segment, file);
            if (!source) return outcome;
            PositionLineTable lines;
            try {
                lines = source->lineTable(filter);
            } catch (const LinkUnavailable& e) {
                // Separates this case from an empty result: here the grid keeps its old rows,
                // there it is emptied.
                result->unreachable = true;
                outcome.addMessage(e.text(), QStringLiteral("Error"), msg::Icon::Critical);
                return outcome;
            }
            // The rows are made on the job's side: the window only hands them to the grid.
            result->rows = netPositionSource(valuation, std::move(lines), filter.dateWise);
            return outcome;
        },
        [this, result, header](const core::Outcome&) {
            if (result->unreachable) return;  // the grid as it was
            // A failed statement, or no lines: the header rows alone.
            netPositionColumns();
            writeHeader(1, kReportColumns, header);
            // With the sort of an earlier header click still active, subtotals would not stay
            // under the lines they sum.
            Grid1->grid()->clearSort();
            // Has to be read before the next line moves the pointer away.
            const bool any = result->rows && result->rows->rowCount() > 0;
            Grid1->grid()->takeRows(std::move(result->rows));
            if (any) Grid1->resizeColumnsToContents();
        });
}

// Uses the price date, client, branch, group, symbol, segment and Symbol Summary; the expiry
// range, AcGroup, Open Position, Date Wise and the ladders have no effect on this report.
void Multi_netpos::scrip_pl() {
    ScripPlRequest request;
    QDate priceDate;
    if (!checkDate(Text10, &priceDate)) return;
    request.priceDate = priceDate;
    request.client = Text1->text();
    request.branch = Text5->text();
    request.group = Text6->text();
    request.symbol = Text4->text();
    request.segment = Combo1->currentText();
    request.summary = Check14->isChecked();

    scripPlColumns();
    writeHeader(1, kScripPlColumns, scripPlHeader());

    auto report = std::make_shared<ScripPlReport>();
    runJob(
        [request, report](db::Database& db, core::Progress&) {
            *report = scenarios::scripPl(db, request);
            return core::Outcome{};
        },
        [this, report](const core::Outcome&) {
            if (report->rows.empty()) return;
            QList<ui::GridRow> rows;
            rows.reserve(qsizetype(report->rows.size()) + 1);
            for (const ScripPlRow& r : report->rows)
                rows.append(ui::GridRow{{QVariant(), r.instrument, r.symbol, date(r.expiry), number(r.strike),
                                         r.optionType, number(r.pl), number(r.netQty)},
                                        {}});
            // The label stands in the symbol column and the sum under profit or loss, column 6;
            // net quantity gets no total.
            ui::GridRow total{{QVariant(), QVariant(), QStringLiteral("Total:-"), QVariant(), QVariant(),
                               QVariant(), number(report->total)},
                              {}};
            for (int c = 0; c <= kReportColumns; ++c) {
                ui::GridCellStyle style;
                style.bold = true;
                total.styles << style;
            }
            // Must be the last row, because scripPlColumns pins exactly one row at the bottom.
            rows.append(total);
            Grid1->grid()->clearSort();
            Grid1->grid()->replaceRows(rows);
            Grid1->resizeColumnsToContents();
        });
}

QString Multi_netpos::exportFolder() const {
    return outputFolder_.isEmpty() ? core::AppSettings().outputFolder() : outputFolder_;
}

// The error text is read only when the export failed. On success the path is shown with the
// platform's own separators, backslashes on Windows.
void Multi_netpos::exported(const QString& path, bool ok, const QString& error) {
    if (!ok) {
        msg::show(error, QStringLiteral("Error"), msg::Icon::Critical);
        return;
    }
    msg::show(QStringLiteral("File Exported in ") + QDir::toNativeSeparators(path));
}

// The file name is fixed, so each export of this kind aims at the same file in the folder.
void Multi_netpos::Command2_Click() {
    const QString path = QDir(exportFolder()).filePath(QStringLiteral("REPORT.xlsx"));
    QString error;
    const bool ok = gridexport::exportXlsx(*Grid1->grid(), path, QString(), &error);
    exported(path, ok, error);
}

void Multi_netpos::Command6_Click() {
    const QString path = QDir(exportFolder()).filePath(QStringLiteral("REPORT.CSV"));
    QString error;
    const bool ok = gridexport::exportCsv(*Grid1->grid(), path, &error);
    exported(path, ok, error);
}

void Multi_netpos::Command4_Click() {
    close();
}

}  // namespace scenarios
