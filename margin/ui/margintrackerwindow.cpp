/*
 * Lists logged margins for a client and a date range in a read-only row source behind a grid. The
 * button and F8 both call showRows(), which validates the dates, builds a MarginTrackFilter, reads
 * the rows inside runRead and hands them to the grid as a TrackRows. The grid then asks that
 * object for single cells, so the column numbers in gridColumns() and TrackRows::value have to
 * match. Dates are checked before the grid is touched, and a read that fails leaves it blank at
 * its minimum height.
 */
#include "margin/ui/margintrackerwindow.h"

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
#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "margin/reports/margintrack.h"

namespace margin {

namespace {

// Used at opening, after a failed read and as the lower limit when rows are shown, so the three
// cases look alike.
constexpr int kMinimumRows = 20;

// Kind and width follow from the header's index: 0 is a date, 4 to 6 are shown as amounts, and the
// rest is text, 30 characters wide for the client name at 3 and 12 for 1 and 2. A new header in
// between moves these limits too.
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
            column.showAsAmount();
            column.width = ui::characterWidth(14);
        } else {
            column.width = ui::characterWidth(c == 3 ? 30 : 12);
        }
        columns << column;
    }
    return columns;
}

// An empty text becomes an empty variant, so the cell holds no value instead of an empty string.
QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// The grid's cells read from the rows where they are, as the grid shows them.
class TrackRows final : public ui::GridRowSource {
public:
    // The rows are moved in, not copied; this object owns them from here on.
    explicit TrackRows(MarginTrack&& rows) : rows_(std::move(rows)) {}

    int rowCount() const override { return rows_.size(); }
    // Each case answers for the column at the same index in gridColumns(): case 4, for instance,
    // feeds "SPAN". An invalid date and an unknown column both give an empty variant.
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
                return ui::figureValue(rows_.span(row));
            case 5:
                return ui::figureValue(rows_.mtmvalue(row));
            case 6:
                return ui::figureValue(rows_.totalMargin(row));
            default:
                return {};
        }
    }

private:
    // Const because the grid receives this source as a shared pointer to const and only reads from
    // it.
    const MarginTrack rows_;
};

}  // namespace

MarginTrackerWindow::MarginTrackerWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Margin Tracker"), parent) {
    setObjectName(QStringLiteral("Margin_Track"));
    clientBox = controls::clientCodeBox(QStringLiteral("Text1"));
    addRow(QStringLiteral("Client Code"), clientBox);
    fromDateBox = controls::textBox(QStringLiteral("Text2"), 10);
    addBeside(QStringLiteral("Date From"), fromDateBox);
    toDateBox = controls::textBox(QStringLiteral("Text3"), 10);
    addBeside(QStringLiteral("Date To"), toDateBox);
    trackGrid = controls::gridView(QStringLiteral("Grid1"));
    trackGrid->grid()->setColumns(gridColumns());
    trackGrid->grid()->setRowCount(kMinimumRows);
    trackGrid->setFitsFigures(true);
    addWide(trackGrid);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });

    auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    // With window context the key works from any box and from the grid, not just from one focused
    // control.
    f8->setContext(Qt::WindowShortcut);
    connect(f8, &QShortcut::activated, this, [this] { showRows(); });
    upperCase({clientBox, fromDateBox, toDateBox});
    enterMovesOn({clientBox, fromDateBox, toDateBox});
    setEscapeButton(exitButton);
    checkDateOnLeave(fromDateBox);

    // Both ends start at the same date, so the first Show covers a single day unless the user
    // changes them.
    fromDateBox->setText(functions::gCurDate);
    toDateBox->setText(functions::gCurDate);
    resize(900, 600);
}

void MarginTrackerWindow::showRows() {
    MarginTrackFilter filter;
    filter.client = clientBox->text();
    // Without a "Date From" the date part of the filter stays untouched, and whatever stands in
    // "Date To" is ignored.
    if (!fromDateBox->text().isEmpty()) {
        if (!ui::checkDate(fromDateBox)) return;
        filter.dates = true;
        filter.from = dates::fromText(fromDateBox->text());
        // "Date To" as typed: an empty box gives no rows, a text that is no date is refused.
        QString to = toDateBox->text();
        // The check works on a copy of the text, so the box keeps what the user typed. A refusal
        // puts the focus back there and leaves the grid as it was.
        if (!to.isEmpty()) {
            if (!functions::CheckDateString(to)) {
                msg::show(QStringLiteral("Invalid Date"), QStringLiteral("Validate"), msg::Icon::Information);
                toDateBox->setFocus(Qt::OtherFocusReason);
                return;
            }
            filter.to = dates::fromText(to);
        }
    }

    ui::GridModel* grid = trackGrid->grid();
    // Sort and rows are dropped before the read, so results of the previous filter never stand
    // beside the new one.
    grid->clearSort();
    grid->clear();
    MarginTrack rows;
    // The lambda fills rows by reference and returns an empty outcome, since the data does not
    // travel through runRead. When it reports false, rows is not used and the grid gets its blank
    // rows back.
    if (!runRead([&](db::Database& db) {
            rows = readMarginTrack(db, filter);
            return core::Outcome();
        })) {
        grid->setRowCount(kMinimumRows);
        return;
    }
    // The size has to be taken before std::move hands the rows to TrackRows.
    const int count = rows.size();
    grid->takeRows(std::make_shared<const TrackRows>(std::move(rows)));
    // At least 20 rows, and one empty row after the data.
    grid->setRowCount(std::max<int>(kMinimumRows, count + 1));
    trackGrid->setSortable(true);
    trackGrid->horizontalHeader()->setSortIndicatorShown(true);
    trackGrid->viewport()->update();
}

void MarginTrackerWindow::exitWindow() {
    close();
}

}  // namespace margin
