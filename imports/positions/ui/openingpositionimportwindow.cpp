/*
 * Collects the settings for an opening position import and picks one of two routes. Each route
 * works from an opening::Request, built from the controls, the program-wide globals and the
 * settings file override. The back office route starts at once, whereas the file route must pass
 * the date check, a search for an earlier import and, if one is found, the user's consent. Both
 * end in runImport, which gets its own copy of the request.
 */
#include "imports/positions/ui/openingpositionimportwindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"

namespace positions {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which the
// program's globals are set up. The reference it returns lets setSettingsFile write the value that
// request() reads.
QString& settingsFileOverride() {
    static QString path;
    return path;
}

}  // namespace

OpeningPositionImportWindow::OpeningPositionImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Position File Import"), parent) {
    setObjectName(QStringLiteral("PS03IMP1"));
    tradeDateBox = addDateBox(QStringLiteral("Date"), QStringLiteral("Text3"));
    fileNameBox = addFileBox(QStringLiteral("File"), QStringLiteral("Text1"));
    browseButton = addBrowseButton(QStringLiteral("Command1"), kOpenFileTitle,
                                   QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
    browseButton->setToolTip(QStringLiteral("File To Import"));
    recordsLabel = addCounter(QStringLiteral("Text2"));

    fileTypeFrame = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("File Type"));
    talwenOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Talwen"), true);
    norvathOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Norvath"));
    otherOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("Other"));
    // The layout belongs to the frame, so the buttons added to it become the frame's children.
    // Radio buttons with the same parent exclude each other, which keeps one file type chosen at a
    // time.
    auto* types = new QHBoxLayout(fileTypeFrame);
    for (QRadioButton* option : {talwenOption, norvathOption, otherOption}) types->addWidget(option);
    types->addStretch();
    addWide(fileTypeFrame);

    deleteOnlyCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete Only"));
    appendOnlyCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Append Only"));
    addRow(QString(), deleteOnlyCheck, appendOnlyCheck);
    includeOrgClientIdCheck =
        controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Include OrgClientId"));
    backOfficeLinkCheck = controls::checkBox(QStringLiteral("Check4"), QStringLiteral("BackOffice Link"));
    addRow(QString(), includeOrgClientIdCheck, backOfficeLinkCheck);
    ignoredClientsBox = controls::textBox(QStringLiteral("Text4"));
    addRow(QStringLiteral("Ignore Clients"), ignoredClientsBox,
           controls::label(QStringLiteral("ignoredClientsHint"), QStringLiteral("List Separate by Comma")));

    importButton = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("Command2"));
    exitButton = addExitButton(QStringLiteral("Command3"));
    // The key calls importPositions directly and not through the button, so the guards have to
    // stand in that method.
    onF9([this] { importPositions(); });

    connect(browseButton, &QToolButton::clicked, this, &OpeningPositionImportWindow::browseFile);
    connect(importButton, &QPushButton::clicked, this, &OpeningPositionImportWindow::importPositions);
    connect(exitButton, &QPushButton::clicked, this, &OpeningPositionImportWindow::exitWindow);
}

void OpeningPositionImportWindow::setSettingsFile(const QString& path) {
    // The path is shared by all windows of this class and stays until it is set again. A window
    // already open uses the new path from its next request on.
    settingsFileOverride() = path;
}

void OpeningPositionImportWindow::setStartValues() {
    // The box starts from the clock's date, while the request's businessDate comes from gCurDate;
    // the two can differ.
    tradeDateBox->setText(dates::toText(core::Clock::current().today()));
}

void OpeningPositionImportWindow::browseFile() {
    browseForFile();
}

opening::Request OpeningPositionImportWindow::request() const {
    opening::Request request;
    request.tradeDate = tradeDateBox->text();
    request.fileName = fileNameBox->text();
    // The options are tested in order and Other is the fallback. With Norvath chosen, the first
    // test fails and the second gives Layout::Norvath; with neither of the first two chosen, the
    // result is Layout::Other.
    request.layout.layout = talwenOption->isChecked()    ? opening::Layout::Talwen
                            : norvathOption->isChecked() ? opening::Layout::Norvath
                                                         : opening::Layout::Other;
    request.layout.appendOnly = appendOnlyCheck->isChecked();
    request.layout.includeOrgClientId = includeOrgClientIdCheck->isChecked();
    request.deleteOnly = deleteOnlyCheck->isChecked();
    request.ignoredClients = ignoredClientsBox->text();
    request.businessDate = functions::gCurDate;
    request.linkProfile = functions::gNseLink;
    request.settingsFile = settingsFileOverride();
    return request;
}

void OpeningPositionImportWindow::importPositions() {
    if (isImporting()) return;
    // This copy serves the back office route only. It is taken before any date check, so its
    // tradeDate may be empty or not a date.
    const opening::Request wanted = request();
    // The back office's positions: the file type, the file and the other boxes play no part.
    if (backOfficeLinkCheck->isChecked()) {
        runImport([wanted](db::Database& db, core::Progress& progress) {
            return opening::OpeningPositionImport(db).importBackOffice(wanted, progress);
        });
        return;
    }
    if (!checkDateBeforeImport()) return;
    // Built anew after the check, so it holds the date box as the check left it. The same request
    // then serves both the search and the import.
    opening::Request fileRequest = request();
    bool imported = false;
    if (!runRead([&](db::Database& db) {
            // The whole request is passed, tick boxes included, so the search can take the chosen
            // options into account. The answer comes back through the captured flag, as the
            // Outcome here is always an empty one.
            imported = opening::OpeningPositionImport(db).alreadyImported(fileRequest);
            return core::Outcome();
        }))
        return;
    // Asked before the import's transaction opens; No ends the import with nothing changed.
    if (imported && msg::show(opening::OpeningPositionImport::kAlreadyImported, QString(), msg::Icon::None,
                              msg::Buttons::YesNo) != msg::Answer::Yes)
        return;
    runImport([fileRequest](db::Database& db, core::Progress& progress) {
        return opening::OpeningPositionImport(db).importFile(fileRequest, progress);
    });
}

void OpeningPositionImportWindow::exitWindow() {
    close();
}

}  // namespace positions
