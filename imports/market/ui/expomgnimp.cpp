/*
 * Builds the exposure margin form and runs its import as a job. Form_Load() makes the tables and
 * has to run before the first import. Command1_Click() copies the file name and the two ticks into
 * an exposure::Request, follows the job's status texts while it runs, and writes the result's own
 * status at the end.
 */
#include "imports/market/ui/expomgnimp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "core/base/messagesink.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "imports/market/exposuremarginimport.h"
#include "imports/market/exposuremarginstore.h"

namespace market {

ExpoMgnImp::ExpoMgnImp(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Exposure Margin % Import"), parent) {
    Text2 = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    Command3 = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                               QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    // The last argument ticks this box at the start, so the new format is the default.
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("New Format"), true);
    Check2 = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Option "));
    addRow(QString(), Check1);
    addRow(QString(), Check2);
    impno = addCounter(QStringLiteral("impno"));
    status = controls::label(QStringLiteral("status"), QString());
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);
    status->setMinimumWidth(220);
    addRow(QStringLiteral("Status"), status);
    Command1 = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command1"));
    Command2 = addExitButton(QStringLiteral("Command2"));

    connect(Command3, &QToolButton::clicked, this, &ExpoMgnImp::Command3_Click);
    connect(Command1, &QPushButton::clicked, this, &ExpoMgnImp::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &ExpoMgnImp::Command2_Click);
}

// Works directly on the window's database, not through a job, so the caller waits until the tables
// are there.
void ExpoMgnImp::Form_Load() {
    exposure::ExposureMarginStore(database()).ensureTables();
}

void ExpoMgnImp::Command3_Click() {
    browseForFile();
}

void ExpoMgnImp::Command1_Click() {
    if (isImporting()) return;
    if (Text2->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("File Name Can't Blank"), QStringLiteral("Validate"), msg::Icon::Warning);
        return;
    }
    // Given by position: file name, Check1, Check2. Swapping the two ticks would still compile.
    const exposure::Request request{Text2->text(), Check1->isChecked(), Check2->isChecked()};
    impno->clear();
    status->clear();
    // The status follows the job on the program's job thread; the last one is written at the end.
    QMetaObject::Connection following;
    // Without a shared runner the connection stays empty; the import still runs and only the final
    // status appears.
    if (core::JobRunner* runner = core::JobRunner::shared()) {
        // The title is captured at the start and compared with the job name in the signal, so the
        // texts of other jobs are left out.
        following = connect(runner, &core::JobRunner::statusChanged, this,
                            [this, name = windowTitle()](const QString& job, const QString& text) {
                                if (job == name) status->setText(text);
                            });
    }
    // Held by both lambdas, because the status text is in the Result and the end handler needs it
    // after the job's lambda has returned.
    auto result = std::make_shared<exposure::Result>();
    const bool started = runJob(
        [request, result](db::Database& db, core::Progress& progress) {
            *result = exposure::ExposureMarginImport(db).run(request, progress);
            return result->outcome;
        },
        [this, result, following](const core::Outcome&) {
            // Disconnecting comes first, so that a late status text cannot replace the final one.
            disconnect(following);
            status->setText(result->status);
        });
    // The end handler does not run for a job that never started, so the connection is dropped
    // here; otherwise each refused try would add another.
    if (!started) disconnect(following);
}

void ExpoMgnImp::Command2_Click() {
    close();
}

}  // namespace market
