/*
 * Takes a file name and two layout boxes and hands them to an import that runs as a job. The
 * constructor builds the controls through the base window's helpers and wires the buttons to the
 * slots. importFile checks the input, copies it into a request and starts the job, whose result
 * sits in a shared object and whose outcome goes back to the base window. ensureTables is a
 * separate step that runs before the first import.
 */
#include "imports/market/ui/exposuremarginimportwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "core/base/messagesink.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "imports/market/exposuremarginimport.h"
#include "imports/market/exposuremarginstore.h"

namespace market {

ExposureMarginImportWindow::ExposureMarginImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Exposure Margin % Import"), parent) {
    setObjectName(QStringLiteral("ExpoMgnImp"));
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command3"), kOpenFileTitle,
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    newFormatCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("New Format"), true);
    optionSeriesCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Option "));
    addRow(QString(), newFormatCheck);
    addRow(QString(), optionSeriesCheck);
    recordsLabel = addCounter(QStringLiteral("impno"));
    statusLabel = controls::statusLabel(QStringLiteral("status"));
    setJobStatus(statusLabel);
    statusLabel->setFrameShape(QFrame::Panel);
    statusLabel->setFrameShadow(QFrame::Sunken);
    statusLabel->setMinimumWidth(220);
    addRow(QStringLiteral("Status"), statusLabel);
    proceedButton = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command1"));
    exitButton = addExitButton(QStringLiteral("Command2"));

    connect(browseButton, &QToolButton::clicked, this, &ExposureMarginImportWindow::browseFile);
    connect(proceedButton, &QPushButton::clicked, this, &ExposureMarginImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &ExposureMarginImportWindow::exitWindow);
}

void ExposureMarginImportWindow::ensureTables() {
    runOpeningRead([](db::Database& db) {
        exposure::ExposureMarginStore(db).ensureTables();
        return core::Outcome();
    });
}

void ExposureMarginImportWindow::browseFile() {
    browseForFile();
}

void ExposureMarginImportWindow::importFile() {
    // A second press while a job runs ends here, before the labels are cleared, so the running
    // job's count and status stay on screen.
    if (isImporting()) return;
    // Trimming serves the test only: a name of blanks is refused, while the request below carries
    // the text exactly as typed.
    if (fileNameBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("File Name Can't Blank"), QStringLiteral("Validate"), msg::Icon::Warning);
        return;
    }
    // The job works on this copy and reads no widget, so a box ticked after the start has no
    // effect on the run.
    const exposure::Request request{fileNameBox->text(), newFormatCheck->isChecked(),
                                    optionSeriesCheck->isChecked()};
    recordsLabel->clear();
    statusLabel->clear();
    // The job's closure holds its own reference to the result, which therefore lives as long as
    // the job may still write to it.
    auto result = std::make_shared<exposure::Result>();
    runJob([request, result](db::Database& db, core::Progress& progress) {
        *result = exposure::ExposureMarginImport(db).run(request, progress);
        return result->outcome;
    });
}

void ExposureMarginImportWindow::exitWindow() {
    close();
}

}  // namespace market
