/*
 * Lays out the window for importing opening balances and starts one of two jobs from it: a balance
 * file import or a read through the back-office link. The constructor creates the controls and
 * connects buttons and menu entries to the same slots. The proceed slot checks the input, copies
 * it into a request and passes a job to runWithStatus, which clears the last run's results and
 * starts it. The jobs hold copies only and never reach back into the window.
 */
#include "imports/market/ui/balanceimportwindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/dates.h"
#include "core/globals.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "imports/market/balanceimport.h"

namespace market {

// The settings file starts as the program's own and can be replaced through setSettingsFile until
// a link run is started.
BalanceImportWindow::BalanceImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Financial Balance Opening File Import"), parent),
      settingsFile_(core::AppSettings::defaultFilePath()) {
    setObjectName(QStringLiteral("finImp"));
    dateBox = addDateBox(QStringLiteral("Date"), QStringLiteral("Text1"));
    // Written with dates::toText because proceed reads the box back through dates::fromText.
    dateBox->setText(dates::toText(QDate::currentDate()));
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));

    exportedFileFrame = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Exported File"));
    talwenOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Talwen"), true);
    norvathOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Norvath"));
    // Adding the radio buttons to the frame's layout makes the frame their parent. Qt lets only
    // one of several sibling radio buttons be checked, so the choice stays within this frame.
    auto* formats = new QVBoxLayout(exportedFileFrame);
    formats->addWidget(talwenOption);
    formats->addWidget(norvathOption);

    backOfficeFrame = controls::groupBox(QStringLiteral("Frame2"), QStringLiteral("BackOffice Database"));
    backOfficeLinkCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("BackOffice Link"));
    includeMarginCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Include Margin"), true);
    ignoreClientsBox = controls::textBox(QStringLiteral("Text4"));
    controls::holdCodeInCapitals(ignoreClientsBox);
    auto* link = new QGridLayout(backOfficeFrame);
    link->addWidget(backOfficeLinkCheck, 0, 0);
    link->addWidget(includeMarginCheck, 0, 1);
    link->addWidget(controls::label(QStringLiteral("Label5"), QStringLiteral("Ignore Clients")), 1, 0);
    link->addWidget(ignoreClientsBox, 1, 1);
    link->addWidget(controls::label(QStringLiteral("Label6"), QStringLiteral("List Separate by Comma")), 2,
                    1);
    addRow(QString(), exportedFileFrame);
    addBeside(QString(), backOfficeFrame);

    appendOnlyCheck = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Append Only"));
    addRow(QString(), appendOnlyCheck);
    statusLabel = controls::statusLabel(QStringLiteral("status"));
    setJobStatus(statusLabel);
    statusLabel->setFrameShape(QFrame::Panel);
    statusLabel->setFrameShadow(QFrame::Sunken);
    statusLabel->setMinimumWidth(220);
    addRow(QStringLiteral("Status"), statusLabel);
    recordsLabel = addCounter(QStringLiteral("impno"));
    proceedButton = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command1"));
    exitButton = addExitButton(QStringLiteral("Command2"));

    QMenu* options = addMenu(QStringLiteral("&Options"));
    // The key belongs to the menu entry; the F9 in the button's caption is only text.
    QAction* proceedEntry =
        addMenuEntry(options, QStringLiteral("Proceed"), QStringLiteral("m_proceed"), Qt::Key_F9);
    QAction* exitEntry = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(browseButton, &QToolButton::clicked, this, &BalanceImportWindow::browseFile);
    connect(proceedButton, &QPushButton::clicked, this, &BalanceImportWindow::proceed);
    connect(proceedEntry, &QAction::triggered, this, &BalanceImportWindow::proceed);
    connect(exitButton, &QPushButton::clicked, this, &BalanceImportWindow::exitWindow);
    connect(exitEntry, &QAction::triggered, this, &BalanceImportWindow::exitWindow);
}

void BalanceImportWindow::browseFile() {
    browseForFile();
}

// The link option is decided first and returns on its own, so an empty date or file name cannot
// stop a link run. The file path checks the date, then the name, and each failed check leaves
// without starting a job.
void BalanceImportWindow::proceed() {
    // The button and the menu entry both lead here, so the check for a running import stands in
    // the slot and not in the state of the button.
    if (isImporting()) return;
    const QString warning = QStringLiteral("Validate");
    if (backOfficeLinkCheck->isChecked()) {
        balances::LinkRequest request;
        request.businessDate = dates::fromText(functions::gCurDate);
        request.includeMargin = includeMarginCheck->isChecked();
        request.ignoreClients = ignoreClientsBox->text();
        request.appendOnly = appendOnlyCheck->isChecked();
        // Local copies for the lambda to capture. Capturing the member would capture the window
        // itself, and the profile could change while the job runs.
        const QString settings = settingsFile_;
        const QString profile = functions::gNseLink;
        runWithStatus([request, settings, profile](db::Database& db, core::Progress& progress) {
            return balances::importLinkedBalances(db, settings, profile, request, progress);
        });
        return;
    }
    // Tested before checkDateBeforeImport so that an empty box, or one with only spaces, gets its
    // own message.
    if (dateBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("Please Specify Date"), warning, msg::Icon::Warning);
        return;
    }
    if (!checkDateBeforeImport()) return;
    if (fileNameBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("File Name Can't Blank"), warning, msg::Icon::Warning);
        return;
    }
    balances::FileRequest request;
    request.fileName = fileNameBox->text();
    request.date = dates::fromText(dateBox->text());
    // Talwen is the fallback: whatever the state of its button, it is used unless Norvath is
    // checked.
    request.layout = norvathOption->isChecked() ? balances::Layout::Norvath : balances::Layout::Talwen;
    request.appendOnly = appendOnlyCheck->isChecked();
    runWithStatus([request](db::Database& db, core::Progress& progress) {
        return balances::importBalanceFile(db, request, progress);
    });
}

// Both kinds of run pass through here, and only after the checks in proceed. Input that is refused
// therefore leaves the count and status of the previous run on display.
void BalanceImportWindow::runWithStatus(Job job) {
    recordsLabel->clear();
    statusLabel->clear();
    // The job owns its captured request, so it is moved on and remains valid after proceed has
    // returned.
    runJob(std::move(job));
}

void BalanceImportWindow::exitWindow() {
    // Goes through Qt's close event like the title bar button, so any handling of that event
    // applies here too.
    close();
}

}  // namespace market
