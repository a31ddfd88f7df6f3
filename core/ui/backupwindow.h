#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/db/database.h"
#include "core/ui/form.h"
#include "core/ui/statuslabel.h"

namespace ui {

// "Backup of Database": the schema SYSADM into F/N.dat, F the folder in folderBox and N the name in
// nameBox, with our own log F/N.log beside it (core/backup.h). The backup runs beside the desk on a
// thread of its own: the desk's jobs go on, closing this window does not stop it, and a second
// Start while it runs is refused. The window's status line says how it went.
class BackupWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::BackupWindow";

    explicit BackupWindow(db::Database& db, QWidget* parent = nullptr);

    void startBackup();  // &Start
    void viewLog();      // &View Log
    void exitWindow();   // &Exit

    // The pg_dump program the backup runs on PostgreSQL (from the settings file when made).
    void setPgDumpProgram(const QString& program) { pgDump_ = program; }

    QLabel* folderLabel = nullptr;
    QLineEdit* folderBox = nullptr;  // Full path for backup file
    QLabel* nameLabel = nullptr;
    QLineEdit* nameBox = nullptr;  // File Name (without Ext.)
    StatusLabel* statusLabel = nullptr;
    QPushButton* startButton = nullptr;    // &Start
    QPushButton* viewLogButton = nullptr;  // &View Log
    QPushButton* exitButton = nullptr;     // &Exit

private:
    bool namesAccepted();
    QString pgDump_;
};

}  // namespace ui
