/*
 * Lays out the About window in its constructor and leaves the company label blank until
 * showCompany has read the name from the database. The path of the system-information program is
 * taken from the settings when the window is made and kept in sysInfo_. startSystemInfo looks at
 * it only on a click, so a path set later through setSystemInfoProgram counts.
 */
#include "core/ui/aboutwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStyle>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/programsettings.h"
#include "core/ui/controls.h"

namespace ui {

AboutWindow::AboutWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("About"), parent), sysInfo_(core::AppSettings().systemInfoProgram()) {
    setObjectName(QStringLiteral("frmAbout"));
    iconLabel = controls::label(QStringLiteral("picIcon"), {});
    iconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    titleLabel = controls::label(QStringLiteral("lblTitle"), QStringLiteral("Velmora"));
    // The label's own font is copied and enlarged, so the title keeps its family: 10 points become
    // 15.
    QFont title = titleLabel->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.5);
    titleLabel->setFont(title);
    addRow({}, iconLabel, titleLabel);
    versionLabel = controls::label(QStringLiteral("lblVersion"), QStringLiteral("Version- (1.0.1)"));
    addRow({}, versionLabel);
    descriptionLabel = controls::label(
        QStringLiteral("lblDescription"),
        QStringLiteral(
            "Live margin monitoring of clients' exchange derivative positions for the risk desk."));
    descriptionLabel->setWordWrap(true);
    addWide(descriptionLabel);
    companyCaptionLabel = controls::label(QStringLiteral("Label1"), QStringLiteral("Licensed to:"));
    companyLabel = controls::label(QStringLiteral("Label2"), {});
    addRow({}, companyCaptionLabel, companyLabel);
    rule = new QFrame;
    rule->setObjectName(QStringLiteral("Frame1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    addWide(rule);
    disclaimerLabel = controls::label(
        QStringLiteral("lblDisclaimer"),
        QStringLiteral(
            "Warning: this program is protected by copyright law. Copying or distributing it, or any "
            "part of it, without permission may result in civil and criminal penalties."));
    disclaimerLabel->setWordWrap(true);
    addWide(disclaimerLabel);
    okButton = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    systemInfoButton = addButton(QStringLiteral("cmdSysInfo"), QStringLiteral("&System Info..."));
    setEscapeButton(okButton);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &AboutWindow::exitWindow);
    connect(systemInfoButton, &QPushButton::clicked, this, &AboutWindow::startSystemInfo);
    // Done last, because the height hint has to count every row added above.
    resize(460, sizeHint().height());
}

void AboutWindow::showCompany() {
    setWindowTitle(QStringLiteral("About Dovrane"));
    QString company;
    // The read fills company through the captured reference and the label is set right after the
    // call, so the lambda has to have run by then. Without a stored name the label is emptied.
    runOpeningRead([&](db::Database& db) {
        company = functions::ReadCompanyName(db).value_or(QString());
        return core::Outcome();
    });
    companyLabel->setText(company);
}

void AboutWindow::exitWindow() {
    close();
}

void AboutWindow::startSystemInfo() {
    const QFileInfo program(sysInfo_);
    // The tests run left to right and stop at the first that fails, so startDetached is tried only
    // with an existing, executable file. A relative setting is resolved against the current
    // directory. The started program lives on when the desk closes.
    if (sysInfo_.isEmpty() || !program.isFile() || !program.isExecutable() ||
        !QProcess::startDetached(program.absoluteFilePath(), {})) {
        msg::show(QStringLiteral("System Information Is Unavailable At This Time"), {}, msg::Icon::None,
                  msg::Buttons::Ok);
    }
}

}  // namespace ui
