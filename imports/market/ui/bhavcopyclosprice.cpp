/*
 * Runs the closing price import for a chosen file type and trade date and shows its progress. The
 * constructor enables only what the supplied readers can handle, and Form_Load sets the starting
 * date and type. Command2_Click copies the fields into a request, disables the window, follows the
 * shared job runner's counter and starts the job. The finishing step reports the result, moves the
 * program-wide closing date if needed and enables the window again; a job that does not start is
 * undone on the spot.
 */
#include "imports/market/ui/bhavcopyclosprice.h"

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

namespace market {

namespace {

// The caption label the form made for a field.
QLabel* labelOf(QWidget* window, QWidget* field, const QString& name) {
    // addDateBox and addFileBox return the field and not its label, so the label is found through
    // its buddy link and given its object name here. The result is null when no label points to
    // the field.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == field) {
            label->setObjectName(name);
            return label;
        }
    }
    return nullptr;
}

}  // namespace

// Delegates to the constructor below, which does all the work and lets a caller supply other
// readers.
bhavcopyclosprice::bhavcopyclosprice(db::Database& db, QWidget* parent)
    : bhavcopyclosprice(db, closingprice::Readers::standard(), parent) {}

bhavcopyclosprice::bhavcopyclosprice(db::Database& db, closingprice::Readers readers, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Bhav Copy From NSE"), parent), readers_(std::move(readers)) {
    QStringList types;
    // Entries follow the order of fileTypes(), so index i in the list is also index i there. The
    // loop that enables entries depends on this.
    for (const closingprice::FileType type : closingprice::fileTypes()) types << closingprice::caption(type);
    Combo1 = controls::fixedList(QStringLiteral("Combo1"), types);
    // Single entries can be disabled only through a standard item model. With another model the
    // cast gives null and all entries stay selectable.
    if (auto* model = qobject_cast<QStandardItemModel*>(Combo1->model())) {
        for (int i = 0; i < types.size(); ++i)
            model->item(i)->setEnabled(readers_.offers(closingprice::fileTypes()[i]));
    }
    Label1 = addRow(QStringLiteral("File Type"), Combo1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = addDateBox(QStringLiteral("Trade Date"), QStringLiteral("Text1"));
    Label2 = labelOf(this, Text1, QStringLiteral("Label2"));
    Check2 = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Using Loader"), true);
    addRow(QString(), Check2);
    Text2 = addFileBox(QStringLiteral("File Name"), QStringLiteral("Text2"));
    Label3 = labelOf(this, Text2, QStringLiteral("Label3"));
    // The browse dialog of this window has no title and no filter.
    Command1 = addBrowseButton(QStringLiteral("Command1"), QString());
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete For The Day"));
    addRow(QString(), Check1);
    Check3 = controls::checkBox(QStringLiteral("Check3"), QStringLiteral("Import For Open Interest"));
    // Without a reader for open interest the box stays disabled and unchecked.
    Check3->setEnabled(readers_.has(closingprice::ReaderKind::OpenInterest));
    addRow(QString(), Check3);
    Text3 = controls::statusField(QStringLiteral("Text3"));
    Label4 = addRow(QStringLiteral("Records"), Text3);
    Label4->setObjectName(QStringLiteral("Label4"));
    Command2 = addImportButton(QStringLiteral("Import(F9)"), QStringLiteral("Command2"));
    Command3 = addExitButton(QStringLiteral("Command3"));
    QMenu* options = addMenu(QStringLiteral("&Options"));
    m_import =
        addMenuEntry(options, QStringLiteral("Import"), QStringLiteral("m_import"), QKeySequence(Qt::Key_F9));
    m_exit = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("m_exit"));

    connect(Command1, &QToolButton::clicked, this, &bhavcopyclosprice::Command1_Click);
    connect(Check1, &QCheckBox::toggled, this, &bhavcopyclosprice::Check1_Click);
    connect(Command2, &QPushButton::clicked, this, &bhavcopyclosprice::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &bhavcopyclosprice::Command3_Click);
    connect(m_import, &QAction::triggered, this, &bhavcopyclosprice::m_import_Click);
    connect(m_exit, &QAction::triggered, this, &bhavcopyclosprice::m_exit_Click);
}

void bhavcopyclosprice::Form_Load() {
    // The date comes from the program's clock, not straight from the system.
    Text1->setText(dates::toText(core::Clock::current().today()));
    Combo1->setCurrentIndex(0);
}

void bhavcopyclosprice::Command1_Click() {
    browseForFile();
}

void bhavcopyclosprice::Check1_Click() {
    // The same counter shows deleted or imported records, so its caption follows the box. Until
    // the first toggle it reads "Records".
    Label4->setText(Check1->isChecked() ? QStringLiteral("Rec. Deleted") : QStringLiteral("Rec. Imported"));
}

closingprice::Request bhavcopyclosprice::request() const {
    closingprice::Request request;
    // The chosen caption is translated back into its type; a text that matches none falls back to
    // CnFo. The trade date stays text in the request.
    request.type = closingprice::fileTypeOf(controls::chosen(Combo1)).value_or(closingprice::FileType::CnFo);
    request.tradeDate = Text1->text();
    request.fileName = Text2->text();
    request.usingLoader = Check2->isChecked();
    request.deleteForTheDay = Check1->isChecked();
    request.openInterest = Check3->isChecked();
    return request;
}

void bhavcopyclosprice::Command2_Click() {
    // The menu entry reaches here whatever the state of the button: the date is checked again.
    if (isImporting() || !checkDateBeforeImport()) return;
    // One copy serves both the job and the finishing step, so the closing date is set from the
    // date that was imported and not from whatever the field holds later.
    const closingprice::Request wanted = request();

    // The window takes no input while the import runs; the counter follows the job.
    setEnabled(false);
    // Removes the last run's count before new values arrive.
    Text3->clear();
    QMetaObject::Connection counting;
    // Without a shared runner there is no live count. The connection then stays empty, and
    // disconnecting it later does nothing.
    if (core::JobRunner* runner = core::JobRunner::shared()) {
        // The runner announces values for other jobs too, so only those under this window's title
        // are taken. A negative value clears the field.
        counting = connect(runner, &core::JobRunner::valueChanged, this,
                           [this, name = windowTitle()](const QString& job, qint64 done, qint64) {
                               if (job == name) Text3->setText(done < 0 ? QString() : QString::number(done));
                           });
    }
    // Shared by the job, which fills it, and the finishing step, which reads it after this method
    // has returned.
    auto result = std::make_shared<closingprice::Result>();
    const closingprice::Readers readers = readers_;
    const bool started = runJob(
        [wanted, readers, result](db::Database& db, core::Progress& progress) {
            *result = closingprice::ClosingPriceImport(db, readers).run(wanted, progress);
            return result->outcome;
        },
        [this, wanted, result, counting](const core::Outcome& outcome) {
            // Disconnected first, so that a late counter value cannot overwrite the final count
            // set next.
            disconnect(counting);
            Text3->setText(outcome.records ? QString::number(*outcome.records) : QString());
            // The error appears while the window is still disabled, so no second import can be
            // started behind the message.
            if (!result->error.isEmpty()) functions::ShowError(result->error);
            // The program-wide closing date moves once the import is committed.
            if (result->closingDateMoved)
                functions::gPClosDate = dates::toText(dates::fromText(wanted.tradeDate));
            // Must precede the focus change, because a disabled field cannot take the focus.
            setEnabled(true);
            if (result->focusFileName) Text2->setFocus(Qt::OtherFocusReason);
        });
    // The finishing step is not relied on when the job does not start, so its two clean-up steps
    // are done here. Otherwise the window would stay disabled.
    if (!started) {
        disconnect(counting);
        setEnabled(true);
    }
}

void bhavcopyclosprice::Command3_Click() {
    close();
}

void bhavcopyclosprice::m_import_Click() {
    // Uses the button's own slot, so the checks for a running import and a valid date hold for the
    // menu and F9 as well.
    Command2_Click();
}

void bhavcopyclosprice::m_exit_Click() {
    Command3_Click();
}

}  // namespace market
