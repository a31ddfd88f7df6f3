/*
 * Builds the contract file form and starts its import. ensureTables() is the opening step and has
 * to come before the first import, which writes to the tables it makes. importFile() then takes
 * the file name and the "NEW" tick as a contracts::Request and runs contracts::ContractImport with
 * it through runImport(). The button and the menu entry share that slot, so both pass the same
 * checks.
 */
#include "imports/market/ui/contractimportwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/companypattern.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "imports/market/contractimport.h"
#include "imports/market/contractstore.h"

namespace market {

ContractImportWindow::ContractImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Contract File Import"), parent) {
    setObjectName(QStringLiteral("ContractImp"));
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    captionOf(fileNameBox)->setObjectName(QStringLiteral("Label2"));
    browseButton = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    // The company name decides only the starting tick. The user may change it, and importFile()
    // reads the box when Proceed is pressed.
    securityMasterCheck =
        controls::checkBox(QStringLiteral("Check1"), QStringLiteral("NEW"),
                           functions::CompanyLike(functions::gCompanyName, functions::kTiborne));
    addRow(QString(), securityMasterCheck);
    recordsLabel = addCounter(QStringLiteral("impno"));
    captionOf(recordsLabel)->setObjectName(QStringLiteral("Label3"));
    statusLabel = controls::label(QStringLiteral("status"), QString());
    // The sunken frame keeps the field visible while its text is empty.
    statusLabel->setFrameShape(QFrame::Panel);
    statusLabel->setFrameShadow(QFrame::Sunken);
    addRow(QStringLiteral("Status"), statusLabel)->setObjectName(QStringLiteral("Label4"));
    proceedButton = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command1"));
    exitButton = addExitButton(QStringLiteral("Command2"));

    QMenu* options = addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("m_option"));
    // The F9 key is bound here; the button only mentions it in its caption.
    proceedEntry = addMenuEntry(options, QStringLiteral("Proceed"), QStringLiteral("m_proceed"), Qt::Key_F9);
    exitEntry = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(browseButton, &QToolButton::clicked, this, &ContractImportWindow::browseFile);
    connect(proceedButton, &QPushButton::clicked, this, &ContractImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &ContractImportWindow::exitWindow);
    connect(proceedEntry, &QAction::triggered, this, &ContractImportWindow::importFile);
    connect(exitEntry, &QAction::triggered, this, &ContractImportWindow::exitWindow);
}

// Goes through runOpeningRead() although it may create tables. The empty Outcome carries no record
// count.
void ContractImportWindow::ensureTables() {
    runOpeningRead([](db::Database& db) {
        contracts::ContractStore(db).ensureTables();
        return core::Outcome();
    });
}

void ContractImportWindow::browseFile() {
    browseForFile();
}

void ContractImportWindow::importFile() {
    // A second F9 while the import runs is ignored.
    if (isImporting()) return;
    // Trimming serves the test only: a name made of spaces counts as blank, but the request below
    // gets the text as typed.
    if (fileNameBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("File Name Can't Blank"), QStringLiteral("Validate"), msg::Icon::Warning);
        return;
    }
    // Cleared after the checks, so a refused Proceed leaves the last results on view.
    recordsLabel->clear();
    statusLabel->clear();
    // The values are given by position, file name first and then the "NEW" flag, so they must keep
    // the order of the fields in contracts::Request.
    const contracts::Request request{fileNameBox->text(), securityMasterCheck->isChecked()};
    runImport([request](db::Database& db, core::Progress& progress) {
        return contracts::ContractImport(db).run(request, progress);
    });
}

void ContractImportWindow::exitWindow() {
    close();
}

}  // namespace market
