#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/db/database.h"
#include "core/ui/form.h"

namespace ui {

// The About window: the product, its version, the company of the first sysadm.para row, and a
// button that starts the system-information program named in the settings file.
class frmAbout : public Form {
    Q_OBJECT
public:
    explicit frmAbout(db::Database& db, QWidget* parent = nullptr);

    // Opening: the caption and the company. Throws db::DbError.
    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();
    // Starts the system-information program; "System Information Is Unavailable At This Time" when
    // none is configured or it cannot be started.
    void StartSysInfo();

    // The program StartSysInfo starts (from the settings file when made); empty: none.
    void setSystemInfoProgram(const QString& program) { sysInfo_ = program; }

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;  // the company
    QFrame* Frame1 = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

private:
    QString sysInfo_;
};

}  // namespace ui
