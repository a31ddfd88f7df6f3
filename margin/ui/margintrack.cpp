/*
 * Shows logged margin rows in a seven-column grid, chosen by client code and date range.
 * Command1_Click, reached by the button or F8, turns the three boxes into a MarginTrackFilter,
 * reads a MarginTrack with it and moves that into a TrackRows, which answers the grid cell by
 * cell. gridColumns() and TrackRows::value are tied together by position alone, so a column added
 * or moved in one must change in the other. The input checks run before the grid is cleared, so a
 * refused date leaves the earlier rows in place.
 */
#include "margin/ui/margintrack.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <memory>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "margin/reports/margintrack.h"
#include "margin/ui/datecheck.h"

namespace margin {

namespace {

// The height of the empty grid at opening and after a failed read, and the lower limit once rows
// are shown.
constexpr int kMinimumRows = 20;

// The position in the header list decides kind and width: 0 is the date, 4 to 6 are figures with
// two decimals, and 1 to 3 stay plain text, with index 3, the client name, the widest at 30
// characters. Inserting a header shifts these tests as well.
QList<ui::GridColumn> gridColumns() {
    const QStringList headers{"Trade Date", "Time",         "Client Code", "Client Name",
                              "SPAN",       "Expo. Margin", "Total Margin"};
    QList<ui::GridColumn> columns;
    for (int c = 0; c < headers.size(); ++c) {
        ui::GridColumn column;
        column.caption = headers[c];
        if (c == 0) {
            column.kind = ui::GridKind::Date;
            column.width = ui::characterWidth(13);
        } else if (c >= 4) {
            column.kind = ui::GridKind::Number;
            column.decimals = 2;
            column.width = ui::characterWidth(14);
        } else {
            column.width = ui::characterWidth(c == 3 ? 30 : 12);
        }
        columns << column;
    }
    return columns;
}

// A null figure becomes an empty variant, so it stays distinct from a real 0.
QVariant number(const core::Decimal& value) {
    return value.isNull() ? QVariant() : QVariant(value.toDouble());
}

QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// The grid's cells read from the rows where they are, as the grid shows them.
class TrackRows final : public ui::GridRowSource {
public:
    // Takes the rows over by move; the caller's MarginTrack must not be read for its size or cells
    // afterwards.
    explicit TrackRows(MarginTrack&& rows) : rows_(std::move(rows)) {}

    int rowCount() const override { return rows_.size(); }
    // The case numbers are the column positions set in gridColumns(). A missing date or text gives
    // an empty variant, as does a column outside 0 to 6.
    QVariant value(int row, int column) const override {
        switch (column) {
            case 0: {
                const QDate day = rows_.trDate(row);
                return day.isValid() ? QVariant(day) : QVariant();
            }
            case 1:
                return text(rows_.mtime(row));
            case 2:
                return text(rows_.clientcd(row));
            case 3:
                return text(rows_.parName(row));
            case 4:
                return number(rows_.span(row));
            case 5:
                return number(rows_.mtmvalue(row));
            case 6:
                return number(rows_.totalMargin(row));
            default:
                return {};
        }
    }

private:
    // Const, so the rows cannot change while a grid reads them through the shared pointer.
    const MarginTrack rows_;
};

}  // namespace

Margin_Track::Margin_Track(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Margin Tracker"), parent) {
    setObjectName(QStringLiteral("Margin_Track"));
    Text1 = controls::textBox(QStringLiteral("Text1"), 15);
    addRow(QStringLiteral("Client Code"), Text1);
    Text2 = controls::textBox(QStringLiteral("Text2"), 10);
    addBeside(QStringLiteral("Date From"), Text2);
    Text3 = controls::textBox(QStringLiteral("Text3"), 10);
    addBeside(QStringLiteral("Date To"), Text3);
    Grid1 = controls::gridView(QStringLiteral("Grid1"));
    Grid1->grid()->setColumns(gridColumns());
    Grid1->grid()->setRowCount(kMinimumRows);
    addWide(Grid1);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    // Window context lets F8 work wherever the focus is in this window, the grid included.
    f8->setContext(Qt::WindowShortcut);
    connect(f8, &QShortcut::activated, this, [this] { Command1_Click(); });
    upperCase({Text1, Text2, Text3});
    enterMovesOn({Text1, Text2, Text3});
    setEscapeButton(Command2);
    checkDateOnLeaving(Text2);

    Text2->setText(functions::gCurDate);
    Text3->setText(functions::gCurDate);
    resize(900, 600);
}

void Margin_Track::Command1_Click() {
    MarginTrackFilter filter;
    filter.client = Text1->text();
    // An empty "Date From" leaves filter.dates at its default, and "Date To" is then neither
    // checked nor passed on.
    if (!Text2->text().isEmpty()) {
        if (!checkDateBox(Text2)) return;
        filter.dates = true;
        filter.from = dates::fromText(Text2->text());
        // "Date To" as typed: an empty box gives no rows, a text that is no date is refused.
        QString to = Text3->text();
        // The check gets the local copy, so the text in the box stays as typed whatever the check
        // does to its argument.
        if (!to.isEmpty()) {
            if (!functions::CheckDateString(to)) {
                msg::show(QStringLiteral("Invalid Date"), QStringLiteral("Validate"), msg::Icon::Information);
                Text3->setFocus(Qt::OtherFocusReason);
                return;
            }
            filter.to = dates::fromText(to);
        }
    }

    ui::GridModel* grid = Grid1->grid();
    // The old sort and rows go before the read, so a failed read cannot leave earlier results
    // under the new filter.
    grid->clearSort();
    grid->clear();
    MarginTrack rows;
    try {
        // The busy cursor object lives inside the try block, so it is already destroyed when the
        // handler shows the error.
        const core::BusyCursor busy;
        rows = readMarginTrack(database(), filter);
    } catch (const std::exception& error) {
        grid->setRowCount(kMinimumRows);
        functions::ShowError(error);
        return;
    }
    // Counted before the move below, which empties rows into the TrackRows.
    const int count = rows.size();
    grid->takeRows(std::make_shared<const TrackRows>(std::move(rows)));
    // At least 20 rows, and one empty row after the data.
    grid->setRowCount(std::max<int>(kMinimumRows, count + 1));
    Grid1->setSortable(true);
    Grid1->horizontalHeader()->setSortIndicatorShown(true);
    Grid1->viewport()->update();
}

void Margin_Track::Command2_Click() {
    close();
}

}  // namespace margin
