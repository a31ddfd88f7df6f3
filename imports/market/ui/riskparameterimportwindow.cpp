/*
 * Collects a file date and a file name and passes them to RiskParamImport as an import job. The
 * date governs the Import button: each change of its text reaches enableImport, which asks
 * dateIsValid. Button and menu entry both lead to importFile, which tests the date itself.
 */
#include "imports/market/ui/riskparameterimportwindow.h"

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

RiskParameterImportWindow::RiskParameterImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Risk Parameter File Import"), parent) {
    setObjectName(QStringLiteral("FrmRiskParamFile"));
    fileDateBox = addMaskedDateBox(QStringLiteral("File Date"), QStringLiteral("TxtDate"));
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("TxtFileName"));
    // The browse dialog of this window has no title and no filter.
    browseButton = addBrowseButton(QStringLiteral("Command1"), QString());
    recordsLabel = addCounter(QStringLiteral("Label4"));
    importButton = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("CmdImport"));
    // Starts disabled because the date box is filled only later, in setStartValues; the first text
    // change then settles the state.
    importButton->setEnabled(false);
    exitButton = addExitButton(QStringLiteral("Command2"));
    QMenu* options = addMenu(QStringLiteral("&Options"));
    // F9 belongs to this menu action, not to the button, so the key works even while the button is
    // disabled.
    importAction =
        addMenuEntry(options, QStringLiteral("Import"), QStringLiteral("m_import"), QKeySequence(Qt::Key_F9));
    exitAction = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(fileDateBox, &QLineEdit::textChanged, this, &RiskParameterImportWindow::enableImport);
    connect(browseButton, &QToolButton::clicked, this, &RiskParameterImportWindow::browseFile);
    connect(importButton, &QPushButton::clicked, this, &RiskParameterImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &RiskParameterImportWindow::exitWindow);
    connect(importAction, &QAction::triggered, this, &RiskParameterImportWindow::importFile);
    connect(exitAction, &QAction::triggered, this, &RiskParameterImportWindow::exitWindow);
}

// Setting the text emits textChanged when it differs from what the box held, and so runs
// enableImport; this relies on the constructor having made that connection already.
void RiskParameterImportWindow::setStartValues() {
    fileDateBox->setText(dates::toText(core::Clock::current().today()));
}

void RiskParameterImportWindow::enableImport() {
    importButton->setEnabled(dateIsValid());
}

void RiskParameterImportWindow::browseFile() {
    browseForFile();
}

void RiskParameterImportWindow::importFile() {
    // The menu entry reaches here whatever the state of the button: the date is checked again.
    if (!checkDateBeforeImport()) return;
    // Both texts are copied as typed, and the lambda captures the request by value, so the job
    // never reads the widgets. Only the date is checked in this method; the file name goes on
    // unchecked.
    const riskparam::Request request{fileNameBox->text(), fileDateBox->text()};
    runImport([request](db::Database& db, core::Progress& progress) {
        return riskparam::RiskParamImport(db).run(request, progress);
    });
}

void RiskParameterImportWindow::exitWindow() {
    close();
}

}  // namespace market
