/*
 * Takes a folder and a file name from the user, starts a database backup into them and opens its
 * log. Both actions read the two boxes afresh on each click and put them through
 * core::backup::check. The work belongs to the shared Runner, not to the window; its finished
 * signal brings the outcome to the status line, also for a backup started from an earlier window.
 */
#include "core/ui/backupwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/backup.h"
#include "core/base/messagesink.h"
#include "core/ui/controls.h"
#include "core/ui/logviewer.h"

namespace ui {

BackupWindow::BackupWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Backup of Database"), parent), pgDump_(core::AppSettings().pgDumpProgram()) {
    setObjectName(QStringLiteral("backup"));
    folderLabel = controls::label(QStringLiteral("Label1"), QStringLiteral("Full path for backup file"));
    addWide(folderLabel);
    folderBox = controls::pathBox(QStringLiteral("Text1"));
    folderLabel->setBuddy(folderBox);
    addWide(folderBox);
    nameLabel = controls::label(QStringLiteral("Label2"), QStringLiteral("File Name (without Ext.)"));
    addWide(nameLabel);
    nameBox = controls::pathBox(QStringLiteral("Text2"));
    nameLabel->setBuddy(nameBox);
    addWide(nameBox);
    statusLabel = controls::statusLabel(QStringLiteral("BackupStatus"));
    addWide(statusLabel);
    startButton = addButton(QStringLiteral("Command1"), QStringLiteral("&Start"));
    viewLogButton = addButton(QStringLiteral("Command3"), QStringLiteral("&View Log"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    setEscapeButton(exitButton);
    connect(startButton, &QPushButton::clicked, this, &BackupWindow::startBackup);
    connect(viewLogButton, &QPushButton::clicked, this, &BackupWindow::viewLog);
    connect(exitButton, &QPushButton::clicked, this, &BackupWindow::exitWindow);

    // Tab goes from the folder to Start, Exit, the name and then View Log, not in the order the
    // widgets were added. Each call places its second widget after its first, so the four calls
    // have to stay in this sequence.
    setTabOrder(folderBox, startButton);
    setTabOrder(startButton, exitButton);
    setTabOrder(exitButton, nameBox);
    setTabOrder(nameBox, viewLogButton);

    core::backup::Runner& runner = core::backup::Runner::instance();
    // A backup begun from an earlier window may still be going when this one is made.
    if (runner.isRunning()) statusLabel->setText(QStringLiteral("A backup is running."));
    // Passing the window as context ends the connection when the window is destroyed and runs the
    // lambda in the window's thread, where the label may be changed.
    connect(&runner, &core::backup::Runner::finished, this,
            [this](const QString& file, bool ok, const QString& error) {
                statusLabel->setText(
                    ok ? QStringLiteral("Backup written to %1.").arg(QDir::toNativeSeparators(file))
                       : QStringLiteral("Backup failed: %1").arg(error));
            });
}

// Shows the refusal itself, so a caller only has to stop when this returns false.
bool BackupWindow::namesAccepted() {
    const core::backup::Check check = core::backup::check(folderBox->text(), nameBox->text());
    if (check == core::backup::Check::Ok) return true;
    const core::backup::Refusal refusal = core::backup::refusal(check);
    msg::show(refusal.text, refusal.title, msg::Icon::Information);
    return false;
}

void BackupWindow::startBackup() {
    if (!namesAccepted()) return;
    core::backup::Runner& runner = core::backup::Runner::instance();
    if (runner.isRunning()) {
        msg::show(QStringLiteral("A backup is running. Try again when it has finished."),
                  QStringLiteral("Validate"), msg::Icon::Information);
        return;
    }
    core::backup::Request request;
    request.folder = folderBox->text();
    request.name = nameBox->text();
    request.connection = database().settings();
    request.pgDumpProgram = pgDump_;
    // The status line changes only when the runner takes the request; otherwise the earlier text
    // stands.
    if (runner.start(request))
        statusLabel->setText(
            QStringLiteral("Backup running into %1.")
                .arg(QDir::toNativeSeparators(core::backup::dumpFile(request.folder, request.name))));
}

void BackupWindow::viewLog() {
    const core::backup::Check check = core::backup::check(folderBox->text(), nameBox->text());
    const QString log = core::backup::logFile(folderBox->text(), nameBox->text());
    // For these two results namesAccepted checks the boxes again just to show its message. Any
    // other refusal falls through to the message that the file does not exist.
    if (check == core::backup::Check::NameHasPath || check == core::backup::Check::NameMissing) {
        namesAccepted();
        return;
    }
    // The path in log is looked up only when the check gave Ok, as the first true test ends the
    // condition.
    if (check != core::backup::Check::Ok || !QFileInfo(log).isFile()) {
        msg::show(QStringLiteral("Specified File Does not Exist"), QStringLiteral("Information"),
                  msg::Icon::Information);
        return;
    }
    auto* viewer = new LogViewer(log, this);
    viewer->show();
}

void BackupWindow::exitWindow() {
    close();
}

}  // namespace ui
