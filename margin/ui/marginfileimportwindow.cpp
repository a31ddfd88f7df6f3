/*
 * Builds the import form on top of ui::ImportWindow and turns its boxes into one Mg13Request. The
 * button, the menu entry and its F9 key all end in proceed(), which checks the trade date, the
 * file path and the PRO code in that order, fills the request and hands it to runJob. The job
 * calls importMg13, passes its status texts and counts to the progress object and returns the
 * result through toOutcome. Leaving the PRO code box runs the same code check that proceed()
 * relies on.
 */
#include "margin/ui/marginfileimportwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "margin/reports/mg13import.h"

namespace margin {

namespace {

// The import's result as the outcome the window shows.
core::Outcome toOutcome(const Mg13Outcome& result) {
    // The record count is set only for a successful import of at least one row: 25 imported gives
    // records 25, while 0 imported leaves records at its default. The message is passed on either
    // way, so a failed import still brings its text.
    core::Outcome outcome;
    outcome.changed = result.ok;
    if (result.ok && result.imported > 0) outcome.records = result.imported;
    outcome.messages << result.message;
    return outcome;
}

}  // namespace

MarginFileImportWindow::MarginFileImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Margin File Import"), parent) {
    setObjectName(QStringLiteral("frmmargin"));
    QMenu* options = addMenu(QStringLiteral("&Options"));
    proceedAction = addMenuEntry(options, QStringLiteral("Proceed"), QStringLiteral("mnuProceed"),
                                 QKeySequence(Qt::Key_F9));
    exitAction = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("mnuExit"));

    tradeDateBox = addDateBox(QStringLiteral("Trade Date"), QStringLiteral("Text1"));
    filePathBox = addFileBox(QStringLiteral("File Path"), QStringLiteral("Text3"));
    browseButton = addBrowseButton(QStringLiteral("Command1"), kOpenFileTitle);
    browseButton->setToolTip(QStringLiteral("Open File to Import"));
    // proceed() compares the chosen text with SHORT, so that entry must be spelled the same in
    // both places. Index 0 makes ACTUAL the starting choice.
    importBasisList =
        controls::fixedList(QStringLiteral("Combo2"), {QStringLiteral("ACTUAL"), QStringLiteral("SHORT")});
    importBasisList->setCurrentIndex(0);
    addRow(QStringLiteral("Import Basis"), importBasisList);
    deleteOnlyCheck =
        controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete Previous import only"));
    addRow(QString(), deleteOnlyCheck);
    tradeImportBasisCheck =
        controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Trade Import Basis"));
    // The box gets no row in the form, so it is parented by hand: the window then owns and deletes
    // it, and hide() keeps it off the screen.
    tradeImportBasisCheck->setParent(this);
    tradeImportBasisCheck->hide();
    proCodeBox = controls::textBox(QStringLiteral("Text2"), 15);
    // The prefilled code is checked like a typed one, on leaving the box and again in proceed().
    proCodeBox->setText(QStringLiteral("PRO"));
    addRow(QStringLiteral("PRO Code"), proCodeBox);
    importedCounter = addCounter(QStringLiteral("Text4"), QStringLiteral("Imported Records"));
    stageLabel = controls::statusLabel(QStringLiteral("Label8"));
    setJobStatus(stageLabel);
    stageLabel->setFrameShape(QFrame::Panel);
    stageLabel->setFrameShadow(QFrame::Sunken);
    stageLabel->setMinimumWidth(220);
    addRow(QStringLiteral("Status"), stageLabel);
    proceedButton = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command2"));
    exitButton = addExitButton(QStringLiteral("Command3"));

    selectAllOnFocus({tradeDateBox, filePathBox});
    enterMovesOn({tradeDateBox, filePathBox, importBasisList});
    // File names are case-sensitive here: the path keeps what is typed.
    upperCase({tradeDateBox});

    connect(browseButton, &QToolButton::clicked, this, &MarginFileImportWindow::browseFile);
    connect(proceedButton, &QPushButton::clicked, this, &MarginFileImportWindow::proceed);
    connect(exitButton, &QPushButton::clicked, this, &MarginFileImportWindow::exitWindow);
    connect(proceedAction, &QAction::triggered, this, &MarginFileImportWindow::proceed);
    connect(exitAction, &QAction::triggered, this, &MarginFileImportWindow::exitWindow);
    onLeave(proCodeBox, [this] { checkProCodeOnLeaving(); });
}

void MarginFileImportWindow::browseFile() {
    browseForFile();
}

// The answer comes back through exists, captured by reference, while the result of runRead tells
// whether the read itself worked. A failed read therefore counts as not valid without the "Invalid
// Code!" message; an unknown code shows it and puts the focus back in the box. An empty box is
// valid and needs no read.
bool MarginFileImportWindow::proCodeIsValid() {
    const QString code = proCodeBox->text();
    if (code.isEmpty()) return true;
    bool exists = false;
    if (!runRead([&](db::Database& db) {
            exists = partyCodeExists(db, code);
            return core::Outcome();
        }))
        return false;
    if (exists) return true;
    msg::show(QStringLiteral("Invalid Code!"), QStringLiteral("Validate"), msg::Icon::Information);
    proCodeBox->setFocus();
    return false;
}

void MarginFileImportWindow::checkProCodeOnLeaving() {
    // While an import runs, leaving the box neither reads the database nor pulls the focus back.
    if (isImporting()) return;
    proCodeIsValid();
}

void MarginFileImportWindow::proceed() {
    // Stops a second start from the button, the menu or F9 while an import is running.
    if (isImporting()) return;
    if (tradeDateBox->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("Trade Date is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        tradeDateBox->setFocus();
        return;
    }
    if (!checkDateBeforeImport()) return;
    // A delete-only run needs no file, so an empty path is refused only while that box is clear.
    if (filePathBox->text().isEmpty() && !deleteOnlyCheck->isChecked()) {
        msg::show(QStringLiteral("File Path is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        filePathBox->setFocus();
        return;
    }
    if (!proCodeIsValid()) return;

    Mg13Request request;
    request.tradeDate = tradeDateBox->text();
    request.filePath = filePathBox->text();
    // The hidden trade-import basis stays clear, so the codes are mapped by the chosen basis.
    request.basis =
        importBasisList->currentText() == QLatin1String("SHORT") ? ImportBasis::Short : ImportBasis::Actual;
    request.deleteOnly = deleteOnlyCheck->isChecked();
    request.proCode = proCodeBox->text();
    // Reset only after the checks have passed, so a refused start leaves the last run's count and
    // stage on show.
    importedCounter->setText(QStringLiteral("0"));
    stageLabel->clear();

    // The request is a local of proceed(), so the job captures its own copy; later edits to the
    // boxes do not reach a started import.
    runJob([request](db::Database& db, core::Progress& progress) {
        const Mg13Outcome result = importMg13(db, request, [&](const QString& text, qint64 count) {
            progress.setStatus(text);
            progress.setValue(count);
        });
        return toOutcome(result);
    });
}

void MarginFileImportWindow::exitWindow() {
    close();
}

}  // namespace margin
