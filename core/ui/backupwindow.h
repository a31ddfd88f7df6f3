#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/db/database.h"
#include "core/ui/form.h"

namespace ui {

// A text file shown read-only (the backup's log), in a window of its own over its caller.
class LogViewer final : public QDialog {
    Q_OBJECT
public:
    LogViewer(const QString& file, QWidget* parent);

    QPlainTextEdit* text() const { return text_; }

    // At most this much of a file is shown (its start).
    static constexpr qint64 kShownBytes = 8 * 1024 * 1024;

private:
    QPlainTextEdit* text_ = nullptr;
};

// "Backup of Database": the schema SYSADM into F/N.dat, F the folder in Text1 and N the name in
// Text2, with our own log F/N.log beside it (core/backup.h). The backup runs beside the desk on a
// thread of its own: the desk's jobs go on, closing this window does not stop it, and a second
// Start while it runs is refused. The window's status line says how it went.
class backup : public Form {
    Q_OBJECT
public:
    explicit backup(db::Database& db, QWidget* parent = nullptr);

    void Command1_Click();  // &Start
    void Command3_Click();  // &View Log
    void Command2_Click();  // &Exit

    // The pg_dump program the backup runs on PostgreSQL (from the settings file when made).
    void setPgDumpProgram(const QString& program) { pgDump_ = program; }

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;  // Full path for backup file
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;  // File Name (without Ext.)
    QLabel* BackupStatus = nullptr;
    QPushButton* Command1 = nullptr;  // &Start
    QPushButton* Command3 = nullptr;  // &View Log
    QPushButton* Command2 = nullptr;  // &Exit

private:
    bool checked();
    QString pgDump_;
};

}  // namespace ui
