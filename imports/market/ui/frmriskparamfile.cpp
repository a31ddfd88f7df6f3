/*
 * Collects a date and a file name and runs the risk-parameter import with them. The import can be
 * started from the button or from the menu entry, and both end in CmdImport_Click. The button
 * follows the date box through TxtDate_Change, while the menu entry stays enabled, so the date is
 * checked once more at the start. Form_Load fills in today's date and is not called by the
 * constructor.
 */
#include "imports/market/ui/frmriskparamfile.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "core/clock.h"
#include "core/dates.h"
#include "imports/market/riskparamimport.h"

namespace market {

FrmRiskParamFile::FrmRiskParamFile(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Risk Parameter File Import"), parent) {
    TxtDate = addMaskedDateBox(QStringLiteral("File Date"), QStringLiteral("TxtDate"));
    TxtFileName = addFileBox(QStringLiteral("File Name"), QStringLiteral("TxtFileName"));
    // The browse dialog of this window has no title and no filter.
    Command1 = addBrowseButton(QStringLiteral("Command1"), QString());
    Label4 = addCounter(QStringLiteral("Label4"));
    CmdImport = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("CmdImport"));
    // The date box has no date yet. TxtDate_Change enables the button as soon as the text is a
    // valid date.
    CmdImport->setEnabled(false);
    Command2 = addExitButton(QStringLiteral("Command2"));
    QMenu* options = addMenu(QStringLiteral("&Options"));
    m_import =
        addMenuEntry(options, QStringLiteral("Import"), QStringLiteral("m_import"), QKeySequence(Qt::Key_F9));
    m_exit = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(TxtDate, &QLineEdit::textChanged, this, &FrmRiskParamFile::TxtDate_Change);
    connect(Command1, &QToolButton::clicked, this, &FrmRiskParamFile::Command1_Click);
    connect(CmdImport, &QPushButton::clicked, this, &FrmRiskParamFile::CmdImport_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmRiskParamFile::Command2_Click);
    connect(m_import, &QAction::triggered, this, &FrmRiskParamFile::m_import_Click);
    connect(m_exit, &QAction::triggered, this, &FrmRiskParamFile::m_exit_Click);
}

void FrmRiskParamFile::Form_Load() {
    // Setting the text fires textChanged, so the button's state follows without a further call;
    // this relies on the connection made in the constructor. The day comes from the program's
    // clock object.
    TxtDate->setText(dates::toText(core::Clock::current().today()));
}

void FrmRiskParamFile::TxtDate_Change() {
    CmdImport->setEnabled(dateIsValid());
}

void FrmRiskParamFile::Command1_Click() {
    browseForFile();
}

void FrmRiskParamFile::CmdImport_Click() {
    // The menu entry reaches here whatever the state of the button: the date is checked again.
    if (!checkDateBeforeImport()) return;
    // Both texts are copied before the run, so typing in the boxes afterwards does not alter the
    // request.
    const riskparam::Request request{TxtFileName->text(), TxtDate->text()};
    runImport([request](db::Database& db, core::Progress& progress) {
        return riskparam::RiskParamImport(db).run(request, progress);
    });
}

void FrmRiskParamFile::m_import_Click() {
    CmdImport_Click();
}

void FrmRiskParamFile::m_exit_Click() {
    Command2_Click();
}

void FrmRiskParamFile::Command2_Click() {
    close();
}

}  // namespace market
