#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/db/database.h"
#include "core/ui/form.h"

namespace ui {

// The About window: the product, its version, the company of the first sysadm.para row, and a
// button that starts the system-information program named in the settings file.
class AboutWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::frmAbout";

    explicit AboutWindow(db::Database& db, QWidget* parent = nullptr);

    // Opening: the caption and the company. Throws db::DbError.
    void showCompany();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &AboutWindow::showCompany;
    void exitWindow();
    // Starts the system-information program; "System Information Is Unavailable At This Time" when
    // none is configured or it cannot be started.
    void startSystemInfo();

    // The program startSystemInfo starts (from the settings file when made); empty: none.
    void setSystemInfoProgram(const QString& program) { sysInfo_ = program; }

    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* descriptionLabel = nullptr;
    QLabel* companyCaptionLabel = nullptr;
    QLabel* companyLabel = nullptr;  // the company
    QFrame* rule = nullptr;
    QLabel* disclaimerLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* systemInfoButton = nullptr;

private:
    QString sysInfo_;
};

}  // namespace ui
