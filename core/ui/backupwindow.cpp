#include "core/ui/backupwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/backup.h"
#include "core/base/messagesink.h"
#include "core/ui/controls.h"

namespace ui {

LogViewer::LogViewer(const QString& file, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LogViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QDir::toNativeSeparators(file));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("LogText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    text_->setFont(fixed);
    QFile log(file);
    if (log.open(QIODevice::ReadOnly)) {
        QString shown = QString::fromUtf8(log.read(kShownBytes));
        if (log.size() > kShownBytes) shown += QStringLiteral("\n... (the rest of the file is not shown)");
        text_->setPlainText(shown);
    } else {
        text_->setPlainText(log.errorString());
    }
    auto* close = controls::button(QStringLiteral("CloseLog"), QStringLiteral("&Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(720, 480);
}

backup::backup(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Backup of Database"), parent), pgDump_(core::AppSettings().pgDumpProgram()) {
    setObjectName(QStringLiteral("backup"));
    Label1 = controls::label(QStringLiteral("Label1"), QStringLiteral("Full path for backup file"));
    addWide(Label1);
    Text1 = controls::textBox(QStringLiteral("Text1"));
    Label1->setBuddy(Text1);
    addWide(Text1);
    Label2 = controls::label(QStringLiteral("Label2"), QStringLiteral("File Name (without Ext.)"));
    addWide(Label2);
    Text2 = controls::textBox(QStringLiteral("Text2"));
    Label2->setBuddy(Text2);
    addWide(Text2);
    BackupStatus = controls::label(QStringLiteral("BackupStatus"), {});
    BackupStatus->setWordWrap(true);
    addWide(BackupStatus);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("&Start"));
    Command3 = addButton(QStringLiteral("Command3"), QStringLiteral("&View Log"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    setEscapeButton(Command2);
    connect(Command1, &QPushButton::clicked, this, &backup::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &backup::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &backup::Command2_Click);

    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Text2);
    setTabOrder(Text2, Command3);

    core::backup::Runner& runner = core::backup::Runner::instance();
    if (runner.isRunning()) BackupStatus->setText(QStringLiteral("A backup is running."));
    connect(&runner, &core::backup::Runner::finished, this,
            [this](const QString& file, bool ok, const QString& error) {
                BackupStatus->setText(
                    ok ? QStringLiteral("Backup written to %1.").arg(QDir::toNativeSeparators(file))
                       : QStringLiteral("Backup failed: %1").arg(error));
            });
}

bool backup::checked() {
    const core::backup::Check check = core::backup::check(Text1->text(), Text2->text());
    if (check == core::backup::Check::Ok) return true;
    const core::backup::Refusal refusal = core::backup::refusal(check);
    msg::show(refusal.text, refusal.title, msg::Icon::Information);
    return false;
}

void backup::Command1_Click() {
    if (!checked()) return;
    core::backup::Runner& runner = core::backup::Runner::instance();
    if (runner.isRunning()) {
        msg::show(QStringLiteral("A backup is running. Try again when it has finished."),
                  QStringLiteral("Validate"), msg::Icon::Information);
        return;
    }
    core::backup::Request request;
    request.folder = Text1->text();
    request.name = Text2->text();
    request.connection = database().settings();
    request.pgDumpProgram = pgDump_;
    if (runner.start(request))
        BackupStatus->setText(
            QStringLiteral("Backup running into %1.")
                .arg(QDir::toNativeSeparators(core::backup::dumpFile(request.folder, request.name))));
}

void backup::Command3_Click() {
    const core::backup::Check check = core::backup::check(Text1->text(), Text2->text());
    const QString log = core::backup::logFile(Text1->text(), Text2->text());
    if (check == core::backup::Check::NameHasPath) {
        checked();
        return;
    }
    if (check != core::backup::Check::Ok || !QFileInfo(log).isFile()) {
        msg::show(QStringLiteral("Specified File Does not Exist"), QStringLiteral("Information"),
                  msg::Icon::Information);
        return;
    }
    auto* viewer = new LogViewer(log, this);
    viewer->show();
}

void backup::Command2_Click() {
    close();
}

}  // namespace ui
