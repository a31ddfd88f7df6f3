/*
 * Copies the client master of a second database into a text file. The user first connects, which
 * stores a connection in other_, and then exports, which reads through that connection and not
 * through the database the window was made with. The connection belongs to the window and lasts
 * until the next connect attempt or the window's end.
 */
#include "imports/positions/ui/clientexportwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/functions.h"
#include "core/ui/controls.h"
#include "imports/positions/clienttransfer.h"
#include "imports/positions/transferfile.h"

namespace positions {

ClientExportWindow::ClientExportWindow(db::Database& db, const QString& settingsFile, QWidget* parent)
    : ui::Form(db, QStringLiteral("BF Position Export"), parent), settingsFile_(settingsFile) {
    setObjectName(QStringLiteral("clnt_export"));
    // Closing the window also deletes it, and other_ with it. The window must therefore live on
    // the heap, and a plain pointer to it dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    databaseBox = controls::textBox(QStringLiteral("Text1"));
    connectButton = controls::browseButton(QStringLiteral("Command3"), QStringLiteral("Connect"));
    connectButton->setText(QString());
    connectButton->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    addRow(QStringLiteral("Database"), databaseBox, connectButton);
    fileBox = controls::pathBox(QStringLiteral("Text2"));
    addRow(QStringLiteral("Export File"), fileBox);
    recordsLabel = controls::label(QStringLiteral("Text3"), QString());
    recordsLabel->setFrameShape(QFrame::Panel);
    recordsLabel->setFrameShadow(QFrame::Sunken);
    addRow(QStringLiteral("Records"), recordsLabel);
    exportButton = addButton(QStringLiteral("Command1"), QStringLiteral("E&xport"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    connect(connectButton, &QToolButton::clicked, this, &ClientExportWindow::connectDatabase);
    connect(exportButton, &QPushButton::clicked, this, &ClientExportWindow::exportClients);
    connect(exitButton, &QPushButton::clicked, this, &ClientExportWindow::exitWindow);
}

// Defaulted here and not in the header, because destroying the unique_ptr needs db::Database to be
// a complete type.
ClientExportWindow::~ClientExportWindow() = default;

void ClientExportWindow::connectDatabase() {
    const QString profile = databaseBox->text();
    if (profile.isEmpty()) return;
    // Connecting again replaces the earlier connection, also when it fails.
    core::Outcome outcome;
    // The assignment drops the earlier connection only after the new attempt has returned. After a
    // good connect to one profile and a failed one to another, other_ is null, so exporting is
    // refused until a connect succeeds. An empty profile box returns earlier and keeps the present
    // connection.
    other_ = transfer::connectOtherDatabase(settingsFile_, profile, outcome);
    if (!other_) {
        core::showMessages(outcome);
        return;
    }
    msg::show(QStringLiteral("Successfully Connected to ") + profile, QStringLiteral("Message"),
              msg::Icon::Information);
}

void ClientExportWindow::exportClients() {
    if (fileBox->text().isEmpty()) {
        msg::show(QStringLiteral("Export File is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        return;
    }
    // Only the stored connection counts here: editing the profile box after connecting does not
    // change which database is exported.
    if (other_ == nullptr) {
        functions::ShowError(QStringLiteral("No database is connected: Connect first."));
        return;
    }
    const QString file = fileBox->text();
    // The export runs on the window's own connection to the other database, at once.
    runLocal([&] {
        core::Outcome outcome = clients::exportClients(*other_, file, core::Progress::none());
        // An outcome without a record count shows 0, so the label does not keep the figure of an
        // earlier export.
        recordsLabel->setText(QString::number(outcome.records.value_or(0)));
        return outcome;
    });
}

void ClientExportWindow::exitWindow() {
    close();
}

}  // namespace positions
