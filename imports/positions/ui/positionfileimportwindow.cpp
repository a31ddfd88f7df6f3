/*
 * Gathers the input for the position file import and takes it through a precheck before the job
 * starts. Button, menu entry and F9 all lead to importFile, which checks the date, builds one
 * request and gives it to the precheck. A refusal ends the attempt there. Otherwise the same
 * request, completed by the user's answer if an earlier import was found, goes to runImport.
 */
#include "imports/positions/ui/positionfileimportwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"

namespace positions {

PositionFileImportWindow::PositionFileImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Position File Import"), parent) {
    setObjectName(QStringLiteral("PS03Imp"));
    positionDateBox = addDateBox(QStringLiteral("Date"), QStringLiteral("Text3"));
    fileNameBox = addFileBox(QStringLiteral("File"), QStringLiteral("Text1"));
    browseButton = addBrowseButton(QStringLiteral("Command1"), kOpenFileTitle,
                                   QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
    browseButton->setToolTip(QStringLiteral("File To Import"));
    proCodeBox = controls::clientCodeBox(QStringLiteral("Text4"));
    proCodeLookupButton = controls::browseButton(QStringLiteral("Command4"), QStringLiteral("Client List"));
    // The button shows its icon alone, so its text is cleared.
    proCodeLookupButton->setText(QString());
    proCodeLookupButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    addRow(QStringLiteral("PRO Code"), proCodeBox, proCodeLookupButton);
    recordsLabel = addCounter(QStringLiteral("Text2"));
    deleteOnlyCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete Only"));
    addRow(QString(), deleteOnlyCheck);
    excludeProCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Exclude PRO"));
    addRow(QString(), excludeProCheck);
    importButton = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("Command2"));
    // "Exit(Esc)" names the key only: this window does not bind it.
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("Exit(Esc)"));
    QMenu* options = addMenu(QStringLiteral("&Options"));
    // F9 works as the shortcut of this action. Another Qt shortcut for F9 active in the same
    // window would make the key ambiguous, and Qt would then not trigger the action.
    importAction =
        addMenuEntry(options, QStringLiteral("Import"), QStringLiteral("m_import"), QKeySequence(Qt::Key_F9));
    exitAction = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(browseButton, &QToolButton::clicked, this, &PositionFileImportWindow::browseFile);
    connect(proCodeLookupButton, &QToolButton::clicked, this, &PositionFileImportWindow::pickProCode);
    connect(importButton, &QPushButton::clicked, this, &PositionFileImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &PositionFileImportWindow::exitWindow);
    connect(importAction, &QAction::triggered, this, &PositionFileImportWindow::importFile);
    connect(exitAction, &QAction::triggered, this, &PositionFileImportWindow::exitWindow);
}

void PositionFileImportWindow::setStartValues() {
    // This is only a starting value from the clock. The business date sent with the request is
    // read separately from gCurDate, so changing the box does not move it.
    positionDateBox->setText(dates::toText(core::Clock::current().today()));
}

void PositionFileImportWindow::browseFile() {
    browseForFile();
}

void PositionFileImportWindow::pickProCode() {
    // An empty optional means that no client was picked, and the box then keeps the code it had.
    if (const std::optional<core::PickedRow> client = ui::showLookup(database(), core::clientLookup(), this))
        proCodeBox->setText(client->text(core::ClientLookupColumn::Code));
}

ps03::Request PositionFileImportWindow::request() const {
    ps03::Request request;
    request.positionDate = positionDateBox->text();
    request.fileName = fileNameBox->text();
    request.proCode = proCodeBox->text();
    request.deleteOnly = deleteOnlyCheck->isChecked();
    request.excludePro = excludeProCheck->isChecked();
    // The globals are read each time a request is built, so the job works with their values at the
    // moment of the import and not those from when the window opened.
    request.businessDate = functions::gCurDate;
    request.previousClosDate = functions::gPClosDate;
    request.memberId = functions::gMemberId;
    return request;
}

void PositionFileImportWindow::importFile() {
    // The menu entry reaches here whatever the state of the button: the date is checked again.
    if (isImporting() || !checkDateBeforeImport()) return;
    // Not const, unlike a plain snapshot of the boxes, because the answer to the question below is
    // still written into it.
    ps03::Request wanted = request();
    ps03::Precheck check;
    // The precheck result leaves the lambda through the captured variable. If runRead returns
    // false, check is not looked at and nothing is imported.
    if (!runRead([&](db::Database& db) {
            check = ps03::PositionFileImport(db).precheck(wanted);
            return core::Outcome();
        }))
        return;
    // A refusal comes before the question, so the user is not asked about replacing rows for an
    // import that cannot go ahead.
    if (check.refusal) {
        core::showMessages(*check.refusal);
        return;
    }
    // Asked before the import's transaction opens.
    if (check.alreadyImported)
        wanted.replaceImported = msg::show(ps03::PositionFileImport::kAlreadyImported, QString(),
                                           msg::Icon::None, msg::Buttons::YesNo) == msg::Answer::Yes;
    // The job also starts after the answer No, with replaceImported false, and run() has to deal
    // with that case. OpeningPositionImportWindow differs: there No returns before runImport. When
    // nothing was imported earlier, replaceImported keeps the value the request was created with.
    runImport([wanted](db::Database& db, core::Progress& progress) {
        return ps03::PositionFileImport(db).run(wanted, progress);
    });
}

void PositionFileImportWindow::exitWindow() {
    close();
}

}  // namespace positions
