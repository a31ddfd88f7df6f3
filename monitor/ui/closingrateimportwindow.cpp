/*
 * Imports closing rates from a chosen file for a chosen date. The button, the F9 menu entry and
 * the countdown all end in importFile, which checks the input, copies it and hands the work to a
 * job running RateImporter; the job's outcome then fills the records box. setStartValues has to
 * run after construction to put today's date in the picker.
 */
#include "monitor/ui/closingrateimportwindow.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "core/clock.h"
#include "core/ui/controls.h"
#include "monitor/rates/rateimport.h"

namespace monitor {

ClosingRateImportWindow::ClosingRateImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Closing Rate Import"), parent) {
    setObjectName(QStringLiteral("Clos_imp"));
    priceDatePicker = new QDateEdit(this);
    priceDatePicker->setObjectName(QStringLiteral("DTP1"));
    priceDatePicker->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    priceDatePicker->setCalendarPopup(true);
    addRow(QStringLiteral("Date"), priceDatePicker);
    filePathBox = addFileBox(QStringLiteral("File Path"), QStringLiteral("Text1"));
    browseButton = addBrowseButton(QStringLiteral("Command1"), kOpenFileTitle,
                                   QStringLiteral("Excel Files (*.xls);;All Files (*.*)"));
    recordsBox = controls::statusField(QStringLiteral("Text2"));
    addRow(QStringLiteral("Records"), recordsBox);
    countdownLabel = controls::label(QStringLiteral("Label11"), QString());
    nextImportLabel = addRow(QStringLiteral("Next Import in"), countdownLabel);
    nextImportLabel->setObjectName(QStringLiteral("Label4"));
    importButton = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("Command2"));
    exitButton = addExitButton(QStringLiteral("Command3"));
    QMenu* option = addMenu(QStringLiteral("Option"));
    // The F9 key hangs on this menu entry; the button only names it in its caption. Both call
    // importFile.
    importAction =
        addMenuEntry(option, QStringLiteral("Import"), QStringLiteral("m_imp"), QKeySequence(Qt::Key_F9));
    exitAction = addMenuEntry(option, QStringLiteral("Exit"), QStringLiteral("m_exit"));
    // The countdown is built but never started: the desk imports when it asks to.
    countdownTimer = new QTimer(this);
    countdownTimer->setObjectName(QStringLiteral("Timer1"));
    // In milliseconds: one tick a second, so countdown_ counts seconds.
    countdownTimer->setInterval(1000);

    connect(browseButton, &QToolButton::clicked, this, &ClosingRateImportWindow::browseFile);
    connect(importButton, &QPushButton::clicked, this, &ClosingRateImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &ClosingRateImportWindow::exitWindow);
    connect(importAction, &QAction::triggered, this, &ClosingRateImportWindow::importFile);
    connect(exitAction, &QAction::triggered, this, &ClosingRateImportWindow::exitWindow);
    connect(countdownTimer, &QTimer::timeout, this, &ClosingRateImportWindow::tick);
}

// The date comes from the program's clock, and the countdown goes back to its full 20.
void ClosingRateImportWindow::setStartValues() {
    countdown_ = kCountdownStart;
    priceDatePicker->setDate(core::Clock::current().today());
}

void ClosingRateImportWindow::browseFile() {
    browseForFile();
}

void ClosingRateImportWindow::importFile() {
    // A second request during a running import is dropped without a message and is not queued.
    if (isImporting()) return;
    if (filePathBox->text().isEmpty()) {
        msg::show(QStringLiteral("Import File is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        return;
    }
    // Emptied before the run, so the count of an earlier import is not taken for this one's if the
    // run fails.
    recordsBox->clear();
    // Date and path are copied here and captured by value, so the job does not read the widgets
    // and later edits do not reach it.
    const QDate day = priceDatePicker->date();
    const QString file = filePathBox->text();
    runJob(
        [day, file](db::Database& db, core::Progress& progress) {
            return RateImporter(db).ClosingRateImport(day, file, QString(), progress).report;
        },
        [this](const core::Outcome& outcome) {
            // The count is optional: without one the box stays empty, while a count of zero is
            // shown as 0.
            if (outcome.records) recordsBox->setText(QString::number(*outcome.records));
        });
}

// From 20 the first tick shows 19 and the twentieth shows 0, runs the import and sets the count
// back to 20. The label keeps its 0 until the next tick shows 19.
void ClosingRateImportWindow::tick() {
    --countdown_;
    countdownLabel->setText(QString::number(countdown_));
    // Painted at once and not at the next turn of the event loop, so the 0 is visible before the
    // import begins.
    countdownLabel->repaint();
    if (countdown_ > 0) return;
    runTimerTick([this] { importFile(); });
    countdown_ = kCountdownStart;
}

void ClosingRateImportWindow::exitWindow() {
    close();
}

}  // namespace monitor
