/*
 * Builds the dialog that fills the terminal user-id table from a text file or from another
 * database, and turns its boxes into requests. Each start method copies the boxes into a request
 * value first, and the job captures that value alone, so it never reads a widget. The job makes
 * its own UserIdFileImport on the database it is handed. Both start methods return at once while
 * an import is running.
 */
#include "imports/positions/ui/useridfileimportwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/companypattern.h"
#include "core/globals.h"
#include "core/ui/controls.h"

namespace positions {

UserIdFileImportWindow::UserIdFileImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Branch File Import"), parent) {
    setObjectName(QStringLiteral("frmbrimp"));
    setFont(QFont(QStringLiteral("Verdana"), font().pointSize()));
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text1"));
    browseButton = addBrowseButton(QStringLiteral("Command1"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt *.csv);;All Files (*.*)"));
    importedLabel = addCounter(QStringLiteral("recimp"), QStringLiteral("Rec. Imported"));
    importedLabel->clear();
    ignoreValidCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Ignore Valid Codes"));
    addRow(QString(), ignoreValidCheck);
    deletePreviousCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Delete Previous"));
    addBeside(QString(), deletePreviousCheck);
    linkBox = controls::textBox(QStringLiteral("Text2"));
    copyButton = controls::button(QStringLiteral("Command4"), QStringLiteral("&Update From Back Office"));
    // textChanged reports later edits only, so the state that goes with an empty link box has to
    // be set here by hand.
    copyButton->setEnabled(false);
    addRow(QString(), linkBox, copyButton);
    importButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Import"));
    exitButton = addExitButton(QStringLiteral("Command3"), QStringLiteral("&Exit"));

    connect(browseButton, &QToolButton::clicked, this, [this] { browseForFile(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importFile(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
    connect(linkBox, &QLineEdit::textChanged, this,
            [this](const QString& text) { copyButton->setEnabled(!text.isEmpty()); });
    connect(copyButton, &QPushButton::clicked, this, [this] { copyFromLink(); });
}

void UserIdFileImportWindow::setStartValues() {
    // Only ever ticks the box: for other companies it keeps the state it already has.
    if (functions::CompanyLike(functions::gCompanyName, functions::kQuental))
        ignoreValidCheck->setChecked(true);
}

userids::ImportRequest UserIdFileImportWindow::importRequest() const {
    userids::ImportRequest request;
    request.fileName = fileNameBox->text();
    request.ignoreValidCodes = ignoreValidCheck->isChecked();
    request.deletePrevious = deletePreviousCheck->isChecked();
    // The global is read while the request is made, so a later change to it does not reach a
    // running import.
    request.ctclIdPara = functions::gCtclIdPara;
    return request;
}

userids::CopyRequest UserIdFileImportWindow::copyRequest() const {
    userids::CopyRequest request;
    request.profile = linkBox->text();
    // When empty, copyFromLink() of the importer takes the default settings file.
    request.settingsFile = settingsFile_;
    request.ctclIdPara = functions::gCtclIdPara;
    return request;
}

void UserIdFileImportWindow::importFile() {
    if (isImporting()) return;
    // Clears the count of the run before, so that it does not stand beside the new one.
    importedLabel->clear();
    const userids::ImportRequest request = importRequest();
    runImport([request](db::Database& db, core::Progress& progress) {
        return userids::UserIdFileImport(db).importFile(request, progress);
    });
}

void UserIdFileImportWindow::copyFromLink() {
    // The empty text is tested here too, because this method is public and can be called without
    // going through the button.
    if (isImporting() || linkBox->text().isEmpty()) return;
    const userids::CopyRequest request = copyRequest();
    runJob([request](db::Database& db, core::Progress&) {
        return userids::UserIdFileImport(db).copyFromLink(request);
    });
}

}  // namespace positions
