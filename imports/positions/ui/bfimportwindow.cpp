/*
 * Loads a position file into one day's rows, or deletes that day's rows. Both paths turn the typed
 * date into a QDate and leave the table work to the bf functions. Importing first looks for rows
 * of the day through runRead, asks before going on if it finds some, and then hands the job to
 * runImport. Deleting needs the tick box and goes through runRead alone. Neither starts while an
 * import is running.
 */
#include "imports/positions/ui/bfimportwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/dates.h"
#include "core/ui/controls.h"
#include "imports/positions/bftransfer.h"

namespace positions {

const QString BfImportWindow::kAlreadyThere =
    QStringLiteral("BF Position already exist for this date!,Do You want to Overwrite?");

BfImportWindow::BfImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("BF Position Import"), parent) {
    setObjectName(QStringLiteral("bf_import"));
    dateBox = addDateBox(QStringLiteral("Trade Date"), QStringLiteral("Text1"));
    fileBox = addFileBox(QStringLiteral("Import File"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    recordsLabel = addCounter(QStringLiteral("Text3"));
    deleteOnlyCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete Only"));
    addRow(QString(), deleteOnlyCheck);
    importButton = addImportButton(QStringLiteral("&Import"), QStringLiteral("Command1"));
    deleteButton = addButton(QStringLiteral("Command4"), QStringLiteral("&Delete"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    connect(browseButton, &QToolButton::clicked, this, &BfImportWindow::browseFile);
    connect(importButton, &QPushButton::clicked, this, &BfImportWindow::importFile);
    connect(deleteButton, &QPushButton::clicked, this, &BfImportWindow::deletePositions);
    connect(exitButton, &QPushButton::clicked, this, &BfImportWindow::exitWindow);
}

void BfImportWindow::browseFile() {
    browseForFile();
}

void BfImportWindow::importFile() {
    if (isImporting() || !checkDateBeforeImport()) return;
    if (fileBox->text().isEmpty()) {
        msg::show(QStringLiteral("File Name is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        return;
    }
    const QDate day = dates::fromText(dateBox->text());
    const QString file = fileBox->text();
    // The lambda fills this through its reference capture, because the Outcome it returns carries
    // no answer. If runRead returns false the flag means nothing, and the import stops.
    bool already = false;
    if (!runRead([&](db::Database& db) {
            already = bf::hasPositions(db, day);
            return core::Outcome();
        }))
        return;
    // Asked before the import's transaction opens; No ends it without a word.
    if (already &&
        msg::show(kAlreadyThere, QString(), msg::Icon::None, msg::Buttons::YesNo) != msg::Answer::Yes)
        return;
    // Date and path are captured by value, so the job keeps the values that were checked and asked
    // about, whatever is typed into the boxes afterwards.
    runImport([day, file](db::Database& db, core::Progress& progress) {
        return bf::importPositions(db, day, file, true, progress);
    });
}

void BfImportWindow::deletePositions() {
    if (dateBox->text().isEmpty() || !deleteOnlyCheck->isChecked() || isImporting()) return;
    const QDate day = dates::fromText(dateBox->text());
    // An empty box has already returned above, so this catches text that gives no valid date. The
    // check's result is ignored: the method returns either way and no invalid day reaches
    // bf::deletePositions.
    if (!day.isValid()) {
        checkDateBeforeImport();
        return;
    }
    // The tick is cleared only after success, so a further deletion needs a new tick, while a
    // failed one can be tried again at once.
    if (runRead([day](db::Database& db) { return bf::deletePositions(db, day); }))
        deleteOnlyCheck->setChecked(false);
}

void BfImportWindow::exitWindow() {
    close();
}

}  // namespace positions
