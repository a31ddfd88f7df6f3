/*
 * Imports a price sheet for the picked day and lists each client's mark-to-market beside the
 * balance in coloured rows. The button, the menu entry and the countdown all end in
 * importPrices(), which runs the import as a job and names showSummary() as the step to follow.
 * showSummary() can also run alone, since it takes the day from the picker itself. The timer
 * started in the constructor drives tick(), which shares secondsLeft_ with the countdown label.
 */
#include "positions/ui/mtmsummarywindow.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/ui/controls.h"
#include "core/ui/gridview.h"
#include "core/ui/reportwindow.h"
#include "positions/netpos/mtmsummary.h"

namespace positions {

namespace {

// Makes a box that serves as a colour sample only: it cannot be edited and takes no focus, so Tab
// passes it by. QColor::name() gives the "#rrggbb" form that a style sheet accepts, for example
// "#ff0000" for pure red.
QLineEdit* colourKey(const QString& name, const QColor& colour) {
    QLineEdit* key = controls::textBox(name);
    key->setReadOnly(true);
    key->setFocusPolicy(Qt::NoFocus);
    key->setMaximumWidth(60);
    key->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    return key;
}

}  // namespace

MtmSummaryWindow::MtmSummaryWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("MTM Summary"), parent) {
    setObjectName(QStringLiteral("MTMSumm"));
    dayPicker = controls::datePicker(QStringLiteral("DTP1"), core::Clock::current().today());
    addRow(QStringLiteral("Date"), dayPicker);
    fileBox = controls::pathBox(QStringLiteral("Text1"));
    browseButton = controls::browseButton(QStringLiteral("Command1"));
    browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    addRow(QStringLiteral("File Path"), fileBox, browseButton);
    recordsLabel = controls::label(QStringLiteral("Text2"), QStringLiteral("0"));
    recordsLabel->setFrameShape(QFrame::Panel);
    recordsLabel->setFrameShadow(QFrame::Sunken);
    addRow(QStringLiteral("Records"), recordsLabel);
    // The form's job code gets the label to count in, so importPrices() does not write to it.
    setJobCounter(recordsLabel);
    // Starts at the same 20 as secondsLeft_, so the first tick shows 19.
    countdownLabel = controls::label(QStringLiteral("Label11"), QString::number(kImportEvery));
    addBeside(QStringLiteral("Next Import in"), countdownLabel);
    largeLossKey = colourKey(QStringLiteral("Text3"), mtm::kLargeLoss);
    middleLossKey = colourKey(QStringLiteral("Text4"), mtm::kMiddleLoss);
    smallLossKey = colourKey(QStringLiteral("Text5"), mtm::kSmallLoss);
    addRow(QStringLiteral("MTM>= 80% of Balance"), largeLossKey);
    addRow(QStringLiteral("MTM<= 80%  and >=60% of Balance"), middleLossKey);
    addRow(QStringLiteral("MTM<= 60% of Balance"), smallLossKey);

    mtmGrid = controls::gridView(QStringLiteral("Grid1"));
    ui::GridColumn code;
    code.caption = QStringLiteral("Code");
    code.width = ui::characterWidth(15);
    // The order of the columns must match the cells that showSummary() puts in each row: code,
    // MTM, balance.
    mtmGrid->grid()->setColumns({code, ui::GridColumn::amount(QStringLiteral("MTM"), ui::characterWidth(16)),
                                 ui::GridColumn::amount(QStringLiteral("Balance"), ui::characterWidth(16))});
    // Blank rows give the grid its look before anything is read; showSummary() returns to them
    // when there are no clients.
    mtmGrid->grid()->setRowCount(kDesignedRows);
    addWide(mtmGrid);

    importButton = addButton(QStringLiteral("Command2"), QStringLiteral("Import(F9)"));
    showButton = addButton(QStringLiteral("Command4"), QStringLiteral("Show(F8)"));
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);
    QMenu* options = addMenu(QStringLiteral("&Options"));
    // F9 and F8 are bound to the menu entries; the button captions only name them. The Exit entry
    // has no key of its own, because Esc is tied to the exit button above.
    QAction* importEntry =
        addMenuEntry(options, QStringLiteral("Import"), QStringLiteral("m_import"), Qt::Key_F9);
    QAction* showEntry = addMenuEntry(options, QStringLiteral("Show"), QStringLiteral("m_show"), Qt::Key_F8);
    QAction* exitEntry = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));
    connect(browseButton, &QToolButton::clicked, this, &MtmSummaryWindow::browseFile);
    connect(importButton, &QPushButton::clicked, this, &MtmSummaryWindow::importPrices);
    connect(importEntry, &QAction::triggered, this, &MtmSummaryWindow::importPrices);
    connect(showButton, &QPushButton::clicked, this, &MtmSummaryWindow::showSummary);
    connect(showEntry, &QAction::triggered, this, &MtmSummaryWindow::showSummary);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(exitEntry, &QAction::triggered, this, &QWidget::close);

    countdownTimer = new QTimer(this);
    countdownTimer->setObjectName(QStringLiteral("Timer1"));
    countdownTimer->setInterval(1000);
    connect(countdownTimer, &QTimer::timeout, this, &MtmSummaryWindow::tick);
    // The countdown runs from construction, so the first automatic import needs no click. It comes
    // on the twentieth tick.
    countdownTimer->start();
    resize(560, 560);
}

void MtmSummaryWindow::browseFile() {
    const QString chosen = chooseFileToOpen(QStringLiteral("Open File To Import"), QString(),
                                            QStringLiteral("Excel Files (*.xls);;All Files (*.*)"));
    // An empty text means no file was chosen, and the path already in the box stays.
    if (!chosen.isEmpty()) fileBox->setText(chosen);
}

void MtmSummaryWindow::importPrices() {
    if (fileBox->text().isEmpty()) {
        msg::show(QStringLiteral("Import File is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        return;
    }
    // Day and path are copied out of the widgets and captured by value, so the job does not touch
    // the form and later edits to the boxes cannot change a running import.
    const QDate day = dayPicker->date();
    const QString path = fileBox->text();
    runJob([day, path](db::Database& db,
                       core::Progress& progress) { return mtm::importPriceSheet(db, day, path, progress); },
           [this](const core::Outcome&) { showSummary(); });
}

void MtmSummaryWindow::showSummary() {
    QList<mtm::ClientMtm> clients;
    const QDate day = dayPicker->date();
    // When the read fails the function returns before touching the grid, so the previous list
    // stays on screen.
    if (!runRead([&](db::Database& db) {
            clients = mtm::readMtmSummary(db, day);
            return core::Outcome();
        }))
        return;
    QList<ui::GridRow> rows;
    rows.reserve(clients.size());
    for (const mtm::ClientMtm& c : clients) {
        // One style serves all three cells, so the band colour runs across the whole row.
        const ui::GridCellStyle style{Qt::white, mtm::bandColour(c.mtm, c.balance)};
        rows.append({{c.code, QString::fromStdString(c.mtm.toShortString()),
                      QString::fromStdString(c.balance.toShortString())},
                     {style, style, style}});
    }
    mtmGrid->grid()->takeRows(std::move(rows));
    // Tests clients, not rows, because rows has just been moved from.
    if (clients.isEmpty()) mtmGrid->grid()->setRowCount(kDesignedRows);
}

void MtmSummaryWindow::tick() {
    runTimerTick([this] {
        --secondsLeft_;
        countdownLabel->setText(QString::number(secondsLeft_));
        if (secondsLeft_ > 0) return;
        // Set back before the import starts, because importPrices() can open a message box and
        // timers go on firing while it is open. Were the count still 0, a tick run meanwhile would
        // take it to -1 and start another import. The label goes 2, 1, 0 and then 19, since the
        // next tick counts down before it writes.
        secondsLeft_ = kImportEvery;
        importPrices();
    });
}

}  // namespace positions
