/*
 * Offers two database jobs: analysing tables or clearing logs, and creating the live-rate objects.
 * Each click handler reads its options from the widgets first and passes them by value to runJob,
 * whose work goes through LiveRateObjects. Progress texts pass through the job's progress, and the
 * last one ends up in the status box.
 */
#include "monitor/ui/datatuning.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "core/progress.h"
#include "core/ui/controls.h"
#include "monitor/rates/liverates.h"

namespace monitor {

DataTuning::DataTuning(db::Database& db, QWidget* parent)
    : ui::Form(db, QStringLiteral("Data Analyze"), parent) {
    setObjectName(QStringLiteral("DataTuning"));
    Frame1 = controls::groupBox(QStringLiteral("Frame1"));
    Command3 = controls::button(QStringLiteral("Command3"), QStringLiteral("Proceed"));
    OLD = controls::radio(QStringLiteral("OLD"), QStringLiteral("Old Procudure Rate"), true);
    NNEW = controls::radio(QStringLiteral("NNEW"), QStringLiteral("New Procudure Rate"));
    // The layout makes the frame the parent of both radio buttons, and Qt lets only one radio
    // button of a parent be on at a time.
    auto* frame = new QHBoxLayout(Frame1);
    frame->addWidget(OLD);
    frame->addWidget(NNEW);
    frame->addWidget(Command3);
    addWide(Frame1);

    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("For Inserted Value Large Error"));
    addWide(Check1);
    Text1 = controls::textBox(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Label1 = addRow(QStringLiteral("Status"), Text1);
    Label1->setObjectName(QStringLiteral("Label1"));

    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Proceed(F9)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    setEscapeButton(Command2);  // the caption's F9 is not bound

    connect(Command1, &QPushButton::clicked, this, &DataTuning::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &DataTuning::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &DataTuning::Command3_Click);
}

// Statistics, or the clean-up of the log tables; the status box keeps the last table analysed.
void DataTuning::Command1_Click() {
    const bool clearLogs = Check1->isChecked();
    // Shared by the job and the step after it, both of which hold the pointer, so the text lives
    // on after this method has returned.
    auto last = std::make_shared<QString>();
    runJob(
        [clearLogs, last](db::Database& db, core::Progress& progress) {
            return LiveRateObjects(db).analyze(clearLogs, [&progress, last](const QString& text) {
                *last = text;
                progress.setStatus(text);
            });
        },
        [this, last](const core::Outcome&) {
            // When no text was reported the box keeps what it showed before.
            if (!last->isEmpty()) Text1->setText(*last);
        });
}

void DataTuning::Command2_Click() {
    close();
}

// The live-rate objects in the form chosen; no message when done.
void DataTuning::Command3_Click() {
    // Old is ticked at the start, so it is the form used unless the user picks the other.
    const RateProcedures form = OLD->isChecked() ? RateProcedures::Old : RateProcedures::New;
    runJob([form](db::Database& db, core::Progress&) {
        LiveRateObjects(db).createObjects(form);
        core::Outcome outcome;
        // createObjects gives no outcome of its own to pass on, so one is made here and marked as
        // a change.
        outcome.changed = true;
        return outcome;
    });
}

}  // namespace monitor
