/*
 * Builds the deposit report form and fills its grid on request. showBalances() reads the balances
 * for the code in the box, turns them into rows of text, hands these to the grid and then dates
 * the result. The button and the F8 menu entry lead to the same slot.
 */
#include "imports/market/ui/depositreportwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "core/clock.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "imports/market/depositreport.h"

namespace market {

DepositReportWindow::DepositReportWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Deposit Report"), parent) {
    setObjectName(QStringLiteral("DepositRep"));
    codeBox = controls::clientCodeBox(QStringLiteral("Text2"));
    addRow(QStringLiteral("Code"), codeBox);
    // Stays empty until the first successful showBalances().
    dateLabel = controls::label(QStringLiteral("Label1"), QString());
    addRow(QString(), dateLabel);
    balanceGrid = controls::gridView(QStringLiteral("Grid1"));
    ui::GridColumn code;
    code.caption = QStringLiteral("Code");
    code.width = ui::characterWidth(15);
    // The column order here must match the order of the values that showBalances() puts in each
    // row: code, then balance.
    balanceGrid->grid()->setColumns(
        {code, ui::GridColumn::amount(QStringLiteral("Bal"), ui::characterWidth(18))});
    addWide(balanceGrid);
    showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F8)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);
    QMenu* options = addMenu(QStringLiteral("&Options"));
    QAction* showEntry = addMenuEntry(options, QStringLiteral("Show"), QStringLiteral("m_show"), Qt::Key_F8);
    QAction* exitEntry = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));
    connect(showButton, &QPushButton::clicked, this, &DepositReportWindow::showBalances);
    connect(showEntry, &QAction::triggered, this, &DepositReportWindow::showBalances);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(exitEntry, &QAction::triggered, this, &QWidget::close);
    resize(420, 460);
}

// A failed read returns before the grid or the date is touched, so the old rows keep their own
// date. In the date format MM is the month: 5 March 2024 gives "As On 05-03-2024".
void DepositReportWindow::showBalances() {
    QList<DepositBalance> balances;
    const QString code = codeBox->text();
    // The lambda fills balances by reference, so the read has to be finished when runRead()
    // returns; the rows are built from it straight after.
    if (!runRead([&](db::Database& db) {
            balances = readDepositBalances(db, code);
            return core::Outcome();
        }))
        return;
    QList<QVariantList> rows;
    rows.reserve(balances.size());
    // The balance goes in as ready-made text, so the cell holds a string and not a number.
    for (const DepositBalance& b : balances)
        rows.append({b.code, QString::fromStdString(b.balance.toShortString())});
    // The rows are moved into the grid; do not use the local list after this.
    balanceGrid->grid()->takeRows(std::move(rows));
    // The day of the computer's clock, not the business date.
    dateLabel->setText(QStringLiteral("As On ") +
                       core::Clock::current().today().toString(QStringLiteral("dd-MM-yyyy")));
}

}  // namespace market
