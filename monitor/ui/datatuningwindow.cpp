/*
 * Runs maintenance on the database from two buttons: one analyses tables or clears logs, the other
 * creates the live-rate objects in one of two forms. The handlers take the options from the
 * widgets before calling runJob, and LiveRateObjects does the work on the database the job is
 * given. Only analyze reports back to the window, through a text shared between the job and its
 * closing step.
 */
#include "monitor/ui/datatuningwindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "core/base/progress.h"
#include "core/ui/controls.h"
#include "monitor/rates/liverates.h"

namespace monitor {

DataTuningWindow::DataTuningWindow(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Data Analyze"), parent) {
    setObjectName(QStringLiteral("DataTuning"));
    liveRateFrame = controls::groupBox(QStringLiteral("Frame1"));
    createObjectsButton = controls::button(QStringLiteral("Command3"), QStringLiteral("Proceed"));
    oldProceduresOption = controls::radio(QStringLiteral("OLD"), QStringLiteral("Old Procudure Rate"), true);
    newProceduresOption = controls::radio(QStringLiteral("NNEW"), QStringLiteral("New Procudure Rate"));
    // Both options become children of the frame through this layout, which is what makes them
    // exclude each other: Qt groups radio buttons by parent.
    auto* frame = new QHBoxLayout(liveRateFrame);
    frame->addWidget(oldProceduresOption);
    frame->addWidget(newProceduresOption);
    frame->addWidget(createObjectsButton);
    addWide(liveRateFrame);

    clearLogsCheck =
        controls::checkBox(QStringLiteral("Check1"), QStringLiteral("For Inserted Value Large Error"));
    addWide(clearLogsCheck);
    statusBox = controls::textBox(QStringLiteral("Text1"));
    statusBox->setReadOnly(true);
    statusLabel = addRow(QStringLiteral("Status"), statusBox);
    statusLabel->setObjectName(QStringLiteral("Label1"));

    proceedButton = addButton(QStringLiteral("Command1"), QStringLiteral("Proceed(F9)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(exitButton);  // the caption's F9 is not bound

    connect(proceedButton, &QPushButton::clicked, this, &DataTuningWindow::analyze);
    connect(exitButton, &QPushButton::clicked, this, &DataTuningWindow::closeWindow);
    connect(createObjectsButton, &QPushButton::clicked, this, &DataTuningWindow::createLiveRateObjects);
}

// Statistics, or the clean-up of the log tables; the status box keeps the last table analysed.
void DataTuningWindow::analyze() {
    // Read once, before the job starts; changing the tick during the run has no effect on it.
    const bool clearLogs = clearLogsCheck->isChecked();
    // The job writes this text and the closing step reads it. Shared ownership keeps it alive
    // until both are done, long after a local variable would be gone.
    auto last = std::make_shared<QString>();
    runJob(
        [clearLogs, last](db::Database& db, core::Progress& progress) {
            return LiveRateObjects(db).analyze(clearLogs, [&progress, last](const QString& text) {
                *last = text;
                progress.setStatus(text);
            });
        },
        [this, last](const core::Outcome&) {
            // An empty text means that nothing was reported, and the status box then keeps its
            // earlier content.
            if (!last->isEmpty()) statusBox->setText(*last);
        });
}

void DataTuningWindow::closeWindow() {
    close();
}

// The live-rate objects in the form chosen; no message when done.
void DataTuningWindow::createLiveRateObjects() {
    // Anything but a ticked old option means the new form; no third state is handled.
    const RateProcedures form = oldProceduresOption->isChecked() ? RateProcedures::Old : RateProcedures::New;
    runJob([form](db::Database& db, core::Progress&) {
        LiveRateObjects(db).createObjects(form);
        core::Outcome outcome;
        // Set by hand, because createObjects is called for its effect alone and returns nothing
        // that is used here.
        outcome.changed = true;
        return outcome;
    });
}

}  // namespace monitor
