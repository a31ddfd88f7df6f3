/*
 * Collects the settings of a margin file import, checks them and runs importMg13 as a job. The
 * button and the F9 menu entry share Command2_Click, which copies the widgets into a request
 * before the job starts, so the work itself reads no widget. The stage text reaches the window by
 * two ways: the shared runner's status signal while the job runs, and a shared string once it has
 * finished. isImporting guards the code check and the start against a running import.
 */
#include "margin/ui/mg13importwindow.h"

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
    // The count is passed on only for a successful import with at least one row: ok with 0 rows,
    // or a failure after 120, leaves `records` at its default. The message is passed on in either
    // case.
    core::Outcome outcome;
    outcome.changed = result.ok;
    if (result.ok && result.imported > 0) outcome.records = result.imported;
    outcome.messages << result.message;
    return outcome;
}

}  // namespace

frmmargin::frmmargin(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Margin File Import"), parent) {
    QMenu* options = addMenu(QStringLiteral("&Options"));
    mnuProceed = addMenuEntry(options, QStringLiteral("Proceed"), QStringLiteral("mnuProceed"),
                              QKeySequence(Qt::Key_F9));
    mnuExit = addMenuEntry(options, QStringLiteral("Exit"), QStringLiteral("mnuExit"));

    Text1 = addDateBox(QStringLiteral("Trade Date"), QStringLiteral("Text1"));
    Text3 = addFileBox(QStringLiteral("File Path"), QStringLiteral("Text3"));
    Command1 = addBrowseButton(QStringLiteral("Command1"), kOpenFileTitle);
    Command1->setToolTip(QStringLiteral("Open File to Import"));
    Combo2 =
        controls::fixedList(QStringLiteral("Combo2"), {QStringLiteral("ACTUAL"), QStringLiteral("SHORT")});
    Combo2->setCurrentIndex(0);
    addRow(QStringLiteral("Import Basis"), Combo2);
    Check1 = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Delete Previous import only"));
    addRow(QString(), Check1);
    Check2 = controls::checkBox(QStringLiteral("Check2"), QStringLiteral("Trade Import Basis"));
    // This box goes into no row, so it gets its parent by hand: the window then owns and deletes
    // it. Without the hide it would appear at the window's top left corner.
    Check2->setParent(this);
    Check2->hide();
    Text2 = controls::textBox(QStringLiteral("Text2"), 15);
    // setText does not emit editingFinished, so this default is not checked until the box is left
    // or an import is started.
    Text2->setText(QStringLiteral("PRO"));
    addRow(QStringLiteral("PRO Code"), Text2);
    Text4 = addCounter(QStringLiteral("Text4"), QStringLiteral("Imported Records"));
    Label8 = controls::label(QStringLiteral("Label8"), QString());
    Label8->setFrameShape(QFrame::Panel);
    Label8->setFrameShadow(QFrame::Sunken);
    Label8->setMinimumWidth(220);
    addRow(QStringLiteral("Status"), Label8);
    Command2 = addImportButton(QStringLiteral("Proceed(F9)"), QStringLiteral("Command2"));
    Command3 = addExitButton(QStringLiteral("Command3"));

    selectAllOnFocus({Text1, Text3});
    enterMovesOn({Text1, Text3, Combo2});
    // File names are case-sensitive here: the path keeps what is typed.
    upperCase({Text1});

    connect(Command1, &QToolButton::clicked, this, &frmmargin::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmmargin::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmmargin::Command3_Click);
    connect(mnuProceed, &QAction::triggered, this, &frmmargin::Command2_Click);
    connect(mnuExit, &QAction::triggered, this, &frmmargin::Command3_Click);
    // Qt emits editingFinished on Enter as well as on loss of focus, so either one runs the check.
    connect(Text2, &QLineEdit::editingFinished, this, &frmmargin::Text2_LostFocus);
}

void frmmargin::Command1_Click() {
    browseForFile();
}

// An empty code passes without a lookup. A code that is not found brings a message and returns the
// focus to the box; Command2_Click also stops on the false result.
bool frmmargin::proCodeIsValid() {
    const QString code = Text2->text();
    if (code.isEmpty() || partyCodeExists(database(), code)) return true;
    msg::show(QStringLiteral("Invalid Code!"), QStringLiteral("Validate"), msg::Icon::Information);
    Text2->setFocus();
    return false;
}

void frmmargin::Text2_LostFocus() {
    if (isImporting()) return;
    proCodeIsValid();
}

void frmmargin::Command2_Click() {
    // A second start, by button or F9, is dropped here while an import runs.
    if (isImporting()) return;
    if (Text1->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("Trade Date is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        Text1->setFocus();
        return;
    }
    // Comes after the empty test, so that a missing date gets its own message.
    if (!checkDateBeforeImport()) return;
    // Deleting alone reads no file, so the path may then stay empty.
    if (Text3->text().isEmpty() && !Check1->isChecked()) {
        msg::show(QStringLiteral("File Path is Missing!"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        Text3->setFocus();
        return;
    }
    // Checked again because the box may never have been left, and leaving it with a wrong code
    // does not block the button.
    if (!proCodeIsValid()) return;

    Mg13Request request;
    request.tradeDate = Text1->text();
    request.filePath = Text3->text();
    // The hidden trade-import basis stays clear, so the codes are mapped by the chosen basis.
    request.basis =
        Combo2->currentText() == QLatin1String("SHORT") ? ImportBasis::Short : ImportBasis::Actual;
    request.deleteOnly = Check1->isChecked();
    request.proCode = Text2->text();
    Text4->setText(QStringLiteral("0"));
    Label8->clear();

    // Stays an empty connection when there is no shared runner; disconnecting it then does
    // nothing, and the stage is still shown by the finishing lambda.
    QMetaObject::Connection following;
    if (core::JobRunner* runner = core::JobRunner::shared()) {
        following = connect(runner, &core::JobRunner::statusChanged, this,
                            [this, name = windowTitle()](const QString& job, const QString& text) {
                                // The runner is shared, so the status of other jobs arrives here
                                // too; only the job named like this window's title may change the
                                // label.
                                if (job == name) Label8->setText(text);
                            });
    }
    // Shared ownership, because both lambdas can outlive this method: the work stores the latest
    // stage text and the finishing lambda reads it.
    auto stage = std::make_shared<QString>();
    const bool started = runJob(
        [request, stage](db::Database& db, core::Progress& progress) {
            const Mg13Outcome result = importMg13(db, request, [&](const QString& text, qint64 count) {
                *stage = text;
                progress.setStatus(text);
                progress.setValue(count);
            });
            return toOutcome(result);
        },
        [this, stage, following](const core::Outcome&) {
            // Disconnected before the last text is set, so no further status signal replaces it.
            disconnect(following);
            Label8->setText(*stage);
        });
    // A job that did not start leaves the connection in place; without this each refused start
    // would add another one.
    if (!started) disconnect(following);
}

void frmmargin::Command3_Click() {
    close();
}

}  // namespace margin
