/*
 * Builds the form for the exchange's daily price files and runs the import as a job. request()
 * packs the boxes into one closingprice::Request, and importFile() gives the job its own copy, so
 * the job does not read the widgets. A read comes first and may lead to a question about prices
 * already there. When the job ends, its handler writes the final count, shows an error, moves
 * gPClosDate and unlocks the window. setStartValues() fills boxes that the constructor makes, so
 * it has to run after it.
 */
#include "imports/market/ui/closingpriceimportwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <memory>

#include "core/clock.h"
#include "core/dates.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "imports/market/pricefilereaders.h"

namespace market {

// Delegates with the standard readers. The other constructor takes the set from its caller, and
// that set decides which file types and options are enabled.
ClosingPriceImportWindow::ClosingPriceImportWindow(db::Database& db, QWidget* parent)
    : ClosingPriceImportWindow(db, closingprice::Readers::standard(), parent) {}

ClosingPriceImportWindow::ClosingPriceImportWindow(db::Database& db, closingprice::Readers readers,
                                                   QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Bhav Copy From NSE"), parent), readers_(std::move(readers)) {
    // The object names set here differ from the member names, so a lookup by object name has to
    // use these strings.
    setObjectName(QStringLiteral("bhavcopyclosprice"));
    QStringList types;
    // The rows follow the order of closingprice::fileTypes(), and the loop below depends on that:
    // row i is enabled by what readers_ offers for fileTypes()[i]. An extra row put in by hand
    // would shift the match.
    for (const closingprice::FileType type : closingprice::fileTypes()) types << closingprice::caption(type);
    fileTypeList = controls::fixedList(QStringLiteral("Combo1"), types);
    if (auto* model = qobject_cast<QStandardItemModel*>(fileTypeList->model())) {
        for (int i = 0; i < types.size(); ++i)
            model->item(i)->setEnabled(readers_.offers(closingprice::fileTypes()[i]));
    }
    fileTypeLabel = addRow(QStringLiteral("File Type"), fileTypeList);
    fileTypeLabel->setObjectName(QStringLiteral("Label1"));
    tradeDateBox = addDateBox(QStringLiteral("Trade Date"), QStringLiteral("Text1"));
    tradeDateLabel = captionOf(tradeDateBox);
    tradeDateLabel->setObjectName(QStringLiteral("Label2"));
    usingLoaderCheck = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Using Loader"), true);
    addRow(QString(), usingLoaderCheck);
    fileNameBox = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    fileNameLabel = captionOf(fileNameBox);
    fileNameLabel->setObjectName(QStringLiteral("Label3"));
    // The browse dialog of this window has no title and no filter.
    browseButton = addBrowseButton(QStringLiteral("Command1"), QString());
    deleteForDayCheck = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete For The Day"));
    addRow(QString(), deleteForDayCheck);
    openInterestCheck =
        controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Import For Open Interest"));
    // Without an open-interest reader the user cannot change this box, so request() passes on the
    // state it was made with.
    openInterestCheck->setEnabled(readers_.has(closingprice::ReaderKind::OpenInterest));
    addRow(QString(), openInterestCheck);
    counterBox = controls::statusField(QStringLiteral("Text3"));
    // This caption stays until the delete box is first toggled; from then on showCounterCaption()
    // words it.
    counterLabel = addRow(QStringLiteral("Records"), counterBox);
    counterLabel->setObjectName(QStringLiteral("Label4"));
    importButton = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("Command2"));
    exitButton = addExitButton(QStringLiteral("Command3"));
    QMenu* options = addMenu(QStringLiteral("&Options"));
    importAction =
        addMenuEntry(options, QStringLiteral("Import"), QStringLiteral("m_import"), QKeySequence(Qt::Key_F9));
    exitAction = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(browseButton, &QToolButton::clicked, this, &ClosingPriceImportWindow::browseFile);
    // toggled also fires when code changes the tick, so the caption follows the box either way.
    connect(deleteForDayCheck, &QCheckBox::toggled, this, &ClosingPriceImportWindow::showCounterCaption);
    connect(importButton, &QPushButton::clicked, this, &ClosingPriceImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &ClosingPriceImportWindow::exitWindow);
    connect(importAction, &QAction::triggered, this, &ClosingPriceImportWindow::importFile);
    connect(exitAction, &QAction::triggered, this, &ClosingPriceImportWindow::exitWindow);
    // The window takes no input while the import runs (not while it waits its turn: Exit cancels
    // it then); the job's end gives the input back.
    connect(this, &Form::jobStarted, this, [this] { setEnabled(false); });
}

void ClosingPriceImportWindow::setStartValues() {
    tradeDateBox->setText(dates::toText(core::Clock::current().today()));
    fileTypeList->setCurrentIndex(0);
}

void ClosingPriceImportWindow::browseFile() {
    browseForFile();
}

void ClosingPriceImportWindow::showCounterCaption() {
    counterLabel->setText(deleteForDayCheck->isChecked() ? QStringLiteral("Rec. Deleted")
                                                         : QStringLiteral("Rec. Imported"));
}

// Takes the boxes as they stand at the moment of the call. The date goes in as typed, so
// importFile() checks it before calling.
closingprice::Request ClosingPriceImportWindow::request() const {
    closingprice::Request request;
    // A text that matches no file type gives an empty optional, and the request then falls back to
    // CnFo.
    request.type =
        closingprice::fileTypeOf(controls::chosen(fileTypeList)).value_or(closingprice::FileType::CnFo);
    request.tradeDate = tradeDateBox->text();
    request.fileName = fileNameBox->text();
    request.usingLoader = usingLoaderCheck->isChecked();
    request.deleteForTheDay = deleteForDayCheck->isChecked();
    request.openInterest = openInterestCheck->isChecked();
    return request;
}

void ClosingPriceImportWindow::importFile() {
    // The menu entry reaches here whatever the state of the button: the date is checked again.
    if (isImporting() || !checkDateBeforeImport()) return;
    // The question, the job and the end handler work from this one snapshot, so later edits to the
    // boxes do not reach a job that is still waiting. It is not const because reimport may be set
    // below.
    closingprice::Request wanted = request();

    // The counter follows the job.
    counterBox->clear();
    // An MD file over a date already priced asks first, before the import's transaction opens.
    bool replaces = false;
    // The lambda writes replaces by reference and the value is used straight after, so the read
    // has to be complete when runRead() returns. A failed read ends the import here.
    if (!runRead([&](db::Database& db) {
            replaces = closingprice::mdImportWouldReplace(db, wanted);
            return core::Outcome();
        }))
        return;
    if (replaces) {
        // Any answer but Yes takes this branch and starts no job.
        if (msg::show(QStringLiteral("Closing Rates Already imported for this date! Want to ReImport?"), {},
                      msg::Icon::None, msg::Buttons::YesNo) != msg::Answer::Yes) {
            // Nothing changes; the program's closing date moves to the date all the same.
            functions::gPClosDate = dates::toText(dates::fromText(wanted.tradeDate));
            return;
        }
        // Only a Yes leads here, so the flag carries the user's consent into the job's copy of the
        // request.
        wanted.reimport = true;
    }
    // Stays empty when there is no shared runner; disconnecting an empty connection does nothing.
    // It must be filled before runJob() is called, because the end handler captures it by value.
    QMetaObject::Connection counting;
    if (core::JobRunner* runner = core::JobRunner::shared()) {
        // The runner's signal carries a job name, so only values under this window's title are
        // shown. A done of 250 shows "250", 0 shows "0" and -1 blanks the box.
        counting = connect(runner, &core::JobRunner::valueChanged, this,
                           [this, name = windowTitle()](const QString& job, qint64 done, qint64) {
                               if (job == name)
                                   counterBox->setText(done < 0 ? QString() : QString::number(done));
                           });
    }
    // Shared by the two lambdas: the job fills it and the end handler reads the error, the date
    // flag and the focus flag, which the handler's outcome argument is not used for.
    auto result = std::make_shared<closingprice::Result>();
    // A local copy, so that the job's lambda need not capture the window.
    const closingprice::Readers readers = readers_;
    const bool started = runJob(
        [wanted, readers, result](db::Database& db, core::Progress& progress) {
            *result = closingprice::ClosingPriceImport(db, readers).run(wanted, progress);
            return result->outcome;
        },
        [this, wanted, result, counting](const core::Outcome& outcome) {
            // Dropped first, so that a late progress value cannot overwrite the final count.
            disconnect(counting);
            counterBox->setText(outcome.records ? QString::number(*outcome.records) : QString());
            if (!result->error.isEmpty()) functions::ShowError(result->error);
            // The program-wide closing date moves once the import is committed.
            if (result->closingDateMoved)
                functions::gPClosDate = dates::toText(dates::fromText(wanted.tradeDate));
            // Undoes the setEnabled(false) of jobStarted. It must come before setFocus(), since a
            // disabled widget does not take the focus.
            setEnabled(true);
            if (result->focusFileName) fileNameBox->setFocus(Qt::OtherFocusReason);
        });
    // A job that did not start has no end to drop the connection, and each refused try would
    // otherwise leave one more behind.
    if (!started) disconnect(counting);
}

void ClosingPriceImportWindow::exitWindow() {
    close();
}

}  // namespace market
