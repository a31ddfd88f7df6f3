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

frmAbout::frmAbout(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("About"), parent), sysInfo_(core::AppSettings().systemInfoProgram()) {
    setObjectName(QStringLiteral("frmAbout"));
    picIcon = controls::label(QStringLiteral("picIcon"), {});
    picIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    lblTitle = controls::label(QStringLiteral("lblTitle"), QStringLiteral("Velmora"));
    QFont title = lblTitle->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.5);
    lblTitle->setFont(title);
    addRow({}, picIcon, lblTitle);
    lblVersion = controls::label(QStringLiteral("lblVersion"), QStringLiteral("Version- (1.0.1)"));
    addRow({}, lblVersion);
    lblDescription = controls::label(
        QStringLiteral("lblDescription"),
        QStringLiteral(
            "Live margin monitoring of clients' exchange derivative positions for the risk desk."));
    lblDescription->setWordWrap(true);
    addWide(lblDescription);
    Label1 = controls::label(QStringLiteral("Label1"), QStringLiteral("Licensed to:"));
    Label2 = controls::label(QStringLiteral("Label2"), {});
    addRow({}, Label1, Label2);
    Frame1 = new QFrame;
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::HLine);
    Frame1->setFrameShadow(QFrame::Sunken);
    addWide(Frame1);
    lblDisclaimer = controls::label(
        QStringLiteral("lblDisclaimer"),
        QStringLiteral(
            "Warning: this program is protected by copyright law. Copying or distributing it, or any "
            "part of it, without permission may result in civil and criminal penalties."));
    lblDisclaimer->setWordWrap(true);
    addWide(lblDisclaimer);
    cmdOK = addButton(QStringLiteral("cmdOK"), QStringLiteral("OK"));
    cmdSysInfo = addButton(QStringLiteral("cmdSysInfo"), QStringLiteral("&System Info..."));
    setEscapeButton(cmdOK);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    resize(460, sizeHint().height());
}

void frmAbout::Form_Load() {
    setWindowTitle(QStringLiteral("About Dovrane"));
    Label2->setText(functions::ReadCompanyName(database()).value_or(QString()));
}

void frmAbout::cmdOK_Click() {
    close();
}

void frmAbout::cmdSysInfo_Click() {
    StartSysInfo();
}

void frmAbout::StartSysInfo() {
    const QFileInfo program(sysInfo_);
    if (sysInfo_.isEmpty() || !program.isFile() || !program.isExecutable() ||
        !QProcess::startDetached(program.absoluteFilePath(), {})) {
        msg::show(QStringLiteral("System Information Is Unavailable At This Time"), {}, msg::Icon::None,
                  msg::Buttons::Ok);
    }
}

}  // namespace ui
