/*
 * Starts one of two holding imports, chosen by the "BackOffice Link" box. With the box ticked,
 * proceed needs a valid date and passes it on with the ledger kind, the settings file and the link
 * profile; without it, only the file name counts. Both ways meet in runWithStatus, which clears
 * the labels and starts the job.
 */
#include "imports/market/ui/holdingimportwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/dates.h"
#include "core/globals.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "imports/market/holdingimport.h"

namespace market {

HoldingImportWindow::HoldingImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Stock File Import"), parent),
      settingsFile_(core::AppSettings::defaultFilePath()) {
    setObjectName(QStringLiteral("HoldValImp"));
    dateBox = addDateBox(QStringLiteral("Date"), QStringLiteral("Text1"));
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    backOfficeLinkCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("BackOffice Link"));
    darvLedgerCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("BO Darv"));
    addRow(QString(), backOfficeLinkCheck);
    addBeside(QString(), darvLedgerCheck);
    statusLabel = controls::statusLabel(QStringLiteral("status"));
    setJobStatus(statusLabel);
    statusLabel->setFrameShape(QFrame::Panel);
    statusLabel->setFrameShadow(QFrame::Sunken);
    statusLabel->setMinimumWidth(220);
    addRow(QStringLiteral("Status"), statusLabel);
    recordsLabel = addCounter(QStringLiteral("impno"));
    proceedButton = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command1"));
    exitButton = addExitButton(QStringLiteral("Command2"));

    connect(browseButton, &QToolButton::clicked, this, &HoldingImportWindow::browseFile);
    connect(proceedButton, &QPushButton::clicked, this, &HoldingImportWindow::proceed);
    connect(exitButton, &QPushButton::clicked, this, &HoldingImportWindow::exitWindow);
}

void HoldingImportWindow::browseFile() {
    browseForFile();
}

void HoldingImportWindow::proceed() {
    // Leaves before any check or message while a job is running.
    if (isImporting()) return;
    if (backOfficeLinkCheck->isChecked()) {
        // The valuation needs the date of its settlements and ledger.
        if (dateBox->text().trimmed().isEmpty()) {
            msg::show(QStringLiteral("Please Specify Date"), QStringLiteral("Validate"), msg::Icon::Warning);
            return;
        }
        // The blank date was caught above with its own message. This check must pass before the
        // text is turned into a date for the job.
        if (!checkDateBeforeImport()) return;
        const QDate date = dates::fromText(dateBox->text());
        // The "BO Darv" box matters in this branch only; a file import does not look at it.
        const holdings::Ledger ledger =
            darvLedgerCheck->isChecked() ? holdings::Ledger::Darv : holdings::Ledger::Client;
        // The path and the profile name are copied here, so the job keeps the values of the moment
        // it was started even if the member or the global changes later.
        const QString settings = settingsFile_;
        const QString profile = functions::gNseLink;
        runWithStatus([date, ledger, settings, profile](db::Database& db, core::Progress& progress) {
            return holdings::importLinkedHoldings(db, settings, profile, date, ledger, progress);
        });
        // The linked run ends here, so an empty file name does not stop it.
        return;
    }
    if (fileNameBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("File Name Can't Blank"), QStringLiteral("Validate"), msg::Icon::Warning);
        return;
    }
    // The name goes on as typed; only the blank test above trims it.
    const QString name = fileNameBox->text();
    runWithStatus([name](db::Database& db, core::Progress& progress) {
        return holdings::importHoldingFile(db, name, progress);
    });
}

// Shared by both imports. The labels are cleared only after the checks in proceed have passed, so
// a refused start leaves the last run's count and status on screen.
void HoldingImportWindow::runWithStatus(Job job) {
    recordsLabel->clear();
    statusLabel->clear();
    runJob(std::move(job));
}

void HoldingImportWindow::exitWindow() {
    close();
}

}  // namespace market
