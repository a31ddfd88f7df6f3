/*
 * Loads a client file into the database the window was made with. The only input is the file path:
 * once it is known to be filled in, the job goes straight to runImport, with no date check and no
 * question beforehand.
 */
#include "imports/positions/ui/clientimportwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "imports/positions/clienttransfer.h"

namespace positions {

ClientImportWindow::ClientImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("BF Position Import"), parent) {
    // BfImportWindow passes the same caption to its base, so the object name is what tells the two
    // windows apart.
    setObjectName(QStringLiteral("clnt_import"));
    fileBox = addFileBox(QStringLiteral("Import File"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    browseButton->setToolTip(QStringLiteral("Open File to Import"));
    importButton = addImportButton(QStringLiteral("&Import"), QStringLiteral("Command1"));
    recordsLabel = addCounter(QStringLiteral("Text3"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    connect(browseButton, &QToolButton::clicked, this, &ClientImportWindow::browseFile);
    connect(importButton, &QPushButton::clicked, this, &ClientImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &ClientImportWindow::exitWindow);
}

void ClientImportWindow::browseFile() {
    browseForFile();
}

void ClientImportWindow::importFile() {
    // Tested before the path, so a click during a running import does nothing and shows no
    // message.
    if (isImporting()) return;
    if (fileBox->text().isEmpty()) {
        msg::show(QStringLiteral("File Name is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        return;
    }
    const QString file = fileBox->text();
    // The path is copied into the job, which therefore does not read the file box again or depend
    // on this method's locals.
    runImport([file](db::Database& db, core::Progress& progress) {
        return clients::importClients(db, file, progress);
    });
}

void ClientImportWindow::exitWindow() {
    close();
}

}  // namespace positions
