/*
 * Runs an import of position limits from a chosen file or from the web, with MplImport doing the
 * work as a job of the import window. importFile copies the inputs into a request before the job
 * starts, and a second callback puts the path of a fetched copy into the file-name box. The table
 * is made sure of in a separate opening step.
 */
#include "imports/market/ui/mplimportwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/ui/controls.h"
#include "imports/market/mplimport.h"
#include "imports/market/mplstore.h"

namespace market {

MplImportWindow::MplImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("MPL Import"), parent) {
    setObjectName(QStringLiteral("MplImport"));
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    fromWebCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Direct Import From Web"));
    addRow(QString(), fromWebCheck);
    recordsLabel = addCounter(QStringLiteral("impno"));
    proceedButton = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command1"));
    exitButton = addExitButton(QStringLiteral("Command2"));

    connect(browseButton, &QToolButton::clicked, this, &MplImportWindow::browseFile);
    connect(proceedButton, &QPushButton::clicked, this, &MplImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &MplImportWindow::exitWindow);
}

void MplImportWindow::ensureTable() {
    runOpeningRead([](db::Database& db) {
        limits::MplStore(db).ensureTable();
        return core::Outcome();
    });
}

void MplImportWindow::browseFile() {
    browseForFile();
}

void MplImportWindow::importFile() {
    // Ignores a further press while a job is running, before the counter is cleared or a new
    // request is built.
    if (isImporting()) return;
    // Some text must stand in the box, also for a fetch.
    if (fileNameBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("File Name Can't Blank"), QStringLiteral("Validate"), msg::Icon::Warning);
        return;
    }
    recordsLabel->clear();
    // The job works on this copy, so later edits in the window don't reach it. Without an override
    // in downloads, the settings are read anew for each import.
    const limits::MplRequest request{
        fileNameBox->text(), fromWebCheck->isChecked(),
        downloads ? *downloads : core::DownloadSettings::fromSettings(core::AppSettings())};
    // Shared by both lambdas, so the path written by the job outlives this call and can be read by
    // the callback.
    auto fetched = std::make_shared<QString>();
    runJob(
        [request, fetched](db::Database& db, core::Progress& progress) {
            limits::MplResult result = limits::MplImport(db).run(request, progress);
            *fetched = result.fetchedFile;
            return result.outcome;
        },
        [this, fetched](const core::Outcome&) {
            // The outcome isn't looked at: a fetched path is shown whenever there is one, and an
            // empty path leaves the user's text alone.
            if (!fetched->isEmpty()) fileNameBox->setText(*fetched);
        });
}

void MplImportWindow::exitWindow() {
    close();
}

}  // namespace market
